// The event rules: the rule dialog set from and composed back to every pair
// of bytes, then opened, painted and saved on every pair; the dialog opened
// from a full table until it has painted; and random edits of a full table
// with every reference checked after each.
//   rules_bench [--quick] [edits]   (default 10000 edits; runs offscreen)
// --quick leaves out opening the dialog modally on every pair (a quarter of
// an hour). Times are wall clock and, where the machine is shared, the
// thread's own processor time.
#include "setup/app/teventeditform.h"
#include "setup/core/ruletable.h"
#include "setup/core/ruletableeditor.h"
#include "setup/core/ruletablemodel.h"

#include "seam/messageseam.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <unordered_map>
#include <vector>

using namespace vrd::setup;

namespace {

double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Opens the real dialog modally and, as soon as it has painted once, presses
// "Сохранить" (or "Отмена").
class TimedDialog final : public RuleDialog, public QObject
{
public:
    TimedDialog(TEventEditForm &form, bool save) : m_form(form), m_save(save) { m_form.installEventFilter(this); }
    ~TimedDialog() override { m_form.removeEventFilter(this); }

    std::optional<Rule> Open(Rule rule) override
    {
        m_painted = false;
        m_clock.start();
        m_cpuStart = ThreadCpuMs();
        const std::optional<Rule> result = m_form.Open(rule);
        return result;
    }
    double LastMs() const { return m_ms; }
    double LastCpuMs() const { return m_cpuMs; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &m_form && event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            // The whole window has painted when the event loop turns again.
            QTimer::singleShot(0, &m_form, [this] {
                m_ms = m_clock.nsecsElapsed() / 1e6;
                m_cpuMs = ThreadCpuMs() - m_cpuStart;
                const char *button = m_save ? "LoadAllDeviceParamButton" : "CloseButton";
                m_form.findChild<QPushButton *>(QString::fromLatin1(button))->click();
            });
        }
        return false;
    }

private:
    TEventEditForm &m_form;
    bool m_save;
    QElapsedTimer m_clock;
    bool m_painted = false;
    double m_ms = 0;
    double m_cpuStart = 0;
    double m_cpuMs = 0;
};

// The rule a scripted dialog gives back: random bytes.
class RandomDialog final : public RuleDialog
{
public:
    explicit RandomDialog(std::mt19937 &random) : m_random(random) {}
    std::optional<Rule> Open(Rule) override { return RandomRule(m_random); }

    static Rule RandomRule(std::mt19937 &random)
    {
        // Half of them name another rule.
        const int kind = static_cast<int>(random() % 4);
        const auto bt2 = static_cast<std::uint8_t>(random() % 256);
        if (kind == 0)
            return {0x01, static_cast<std::uint8_t>(bt2 | 0x80)};
        if (kind == 1)
            return {static_cast<std::uint8_t>(0x06 + 8 * (random() % 32)), bt2};
        return {static_cast<std::uint8_t>((random() % 32) * 8 + random() % 6 * (kind == 2)), bt2};
    }

private:
    std::mt19937 &m_random;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void DialogRoundTrips(TEventEditForm &form, bool everyOpen)
{
    // The controls alone: set from the bytes, composed back.
    int changed = 0;
    int kept = 0;
    QElapsedTimer clock;
    clock.start();
    for (int bt1 = 0; bt1 < 256; ++bt1) {
        for (int bt2 = 0; bt2 < 256; ++bt2) {
            const Rule rule{static_cast<std::uint8_t>(bt1), static_cast<std::uint8_t>(bt2)};
            form.SetRule(rule);
            changed += form.Compose() != rule;
            kept += form.KeepsUnlistedRule();
        }
    }
    double ms = clock.nsecsElapsed() / 1e6;
    std::printf("dialog: 65536 pairs set and composed in %.0f ms (%.1f us a pair); %d changed, %d kept as bytes\n",
                ms, ms * 1000 / 65536, changed, kept);

    if (!everyOpen)
        return;
    // The dialog itself: opened modally on each pair, painted, saved.
    TimedDialog dialog(form, true);
    std::vector<double> times;
    changed = 0;
    clock.start();
    for (int bt1 = 0; bt1 < 256; ++bt1) {
        for (int bt2 = 0; bt2 < 256; ++bt2) {
            const Rule rule{static_cast<std::uint8_t>(bt1), static_cast<std::uint8_t>(bt2)};
            changed += dialog.Open(rule) != rule;
            times.push_back(dialog.LastMs());
        }
    }
    ms = clock.nsecsElapsed() / 1e6;
    std::printf("dialog: 65536 pairs opened, painted and saved in %.0f ms; open until painted: median %.1f ms,"
                " max %.1f ms; %d changed\n",
                ms, Median(times), *std::max_element(times.begin(), times.end()), changed);
}

void DialogOpening(TEventEditForm &form)
{
    RuleTable table;
    RuleTableModel model(table);
    std::mt19937 random(7);
    std::vector<Rule> rules;
    for (int i = 0; i < RuleTable::kMaxRules; ++i)
        rules.push_back(RandomDialog::RandomRule(random));
    table.Replace(rules);
    TimedDialog dialog(form, false);
    vrd::seam::RecordingMessageSeam messages;
    RuleTableEditor editor(table, dialog, messages);

    std::vector<double> times;
    std::vector<double> cpu;
    for (int i = 0; i < 200; ++i) {
        table.SetCurrent((i * 37) % table.Count());
        editor.Edit();
        times.push_back(dialog.LastMs());
        cpu.push_back(dialog.LastCpuMs());
    }
    std::printf("dialog: opened from a full table until painted (%zu openings): first %.1f ms (processor %.1f ms), median %.1f ms,"
                " max %.1f ms; processor time median %.1f ms, max %.1f ms\n",
                times.size(), times.front(), cpu.front(), Median(times), *std::max_element(times.begin(), times.end()),
                Median(cpu), *std::max_element(cpu.begin(), cpu.end()));
}

// Every rule's reference, by the identity of the row it names; -1 when it
// names no rule of the table.
using Targets = std::unordered_map<int, int>;

int TargetOf(const RuleTable &table, Rule rule)
{
    return rule.Reference() < table.Count() ? table.Id(rule.Reference()) : -1;
}

bool Check(const RuleTable &table, const Targets &targets)
{
    for (int row = 0; row < table.Count(); ++row) {
        const Rule rule = table.At(row);
        if (!rule.HasReference())
            continue;
        const auto target = targets.find(table.Id(row));
        if (target == targets.end() || target->second < 0)
            continue;
        if (rule.Reference() >= table.Count() || table.Id(rule.Reference()) != target->second)
            return false;
    }
    return true;
}

void TableEdits(int edits)
{
    std::mt19937 random(11);
    RuleTable table;
    RuleTableModel model(table);
    RandomDialog dialog(random);
    vrd::seam::RecordingMessageSeam messages;   // answers Yes
    RuleTableEditor editor(table, dialog, messages);

    std::vector<Rule> rules;
    for (int i = 0; i < RuleTable::kMaxRules; ++i)
        rules.push_back(RandomDialog::RandomRule(random));
    table.Replace(rules);
    Targets targets;
    for (int row = 0; row < table.Count(); ++row)
        targets[table.Id(row)] = table.At(row).HasReference() ? TargetOf(table, table.At(row)) : -1;

    enum { Add, Edit, Delete, Up, Down, Move };
    int failures = 0;
    int counts[6] = {};
    qint64 editNs = 0;
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < edits; ++i) {
        int op = static_cast<int>(random() % 6);
        // Keep the table full or nearly so.
        if (op == Add && table.Count() >= RuleTable::kMaxRules)
            op = Delete;
        if (op == Delete && table.Count() < RuleTable::kMaxRules - 4)
            op = Add;
        ++counts[op];

        const int current = table.Current();
        std::vector<int> before;
        for (int row = 0; row < table.Count(); ++row)
            before.push_back(table.Id(row));
        QElapsedTimer clock;
        clock.start();
        switch (op) {
        case Add: editor.Add(); break;
        case Edit: editor.Edit(); break;
        case Delete: editor.Delete(); break;
        case Up: editor.Up(); break;
        case Down: editor.Down(); break;
        default: table.SetCurrent(static_cast<int>(random() % 128)); break;
        }
        editNs += clock.nsecsElapsed();

        // What each changed rule names now, by identity.
        if (op == Add || op == Edit) {
            const int row = op == Add ? current + 1 : current;
            const Rule rule = table.At(row);
            int target = -1;
            if (rule.HasReference() && op == Edit) {
                target = TargetOf(table, rule);
            } else if (rule.HasReference() && rule.Reference() < 127) {
                // The number the dialog gave, before the insert moved it on.
                const int x = rule.Reference() > row ? rule.Reference() - 1 : rule.Reference();
                target = x < static_cast<int>(before.size()) ? before[static_cast<std::size_t>(x)] : -1;
            }
            targets[table.Id(row)] = target;
        } else if (op == Delete) {
            const int deleted = before[static_cast<std::size_t>(current)];
            const int successor = current < table.Count() ? table.Id(current) : -1;
            targets.erase(deleted);
            for (auto &[id, target] : targets) {
                if (target == deleted)
                    target = successor;
            }
        }
        if (!Check(table, targets))
            ++failures;
    }
    const double ms = total.nsecsElapsed() / 1e6;
    std::printf("table: %d random edits of a full table (add %d, edit %d, delete %d, up %d, down %d, move %d):"
                " %.1f ms for the edits (%.1f us each), %.0f ms with the checks; references wrong after %d\n",
                edits, counts[Add], counts[Edit], counts[Delete], counts[Up], counts[Down], counts[Move],
                editNs / 1e6, editNs / 1e3 / edits, ms, failures);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bool quick = false;
    int edits = 10000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
        else
            edits = std::max(1, std::atoi(argv[i]));
    }

    vrd::seam::RecordingMessageSeam messages;
    TEventEditForm form(messages);
    DialogRoundTrips(form, !quick);
    DialogOpening(form);
    TableEdits(edits);
    return 0;
}
