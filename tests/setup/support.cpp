/*
 * Helpers for the setup tests that stand in for a terminal on the link. ScriptedLink answers each
 * request from a table filled by On; SimRig answers from a simulated terminal unless a listed
 * fault matches first. Both add each request's key to the link journal, and the expected read
 * sequences below use SimRig's key form. Snapshot and MessageLine turn fields and messages into
 * strings that tests can compare.
 */
#include "support.h"

#include "link/frame.h"
#include "sim/scenario.h"
#include "sim/terminal.h"

#include <gtest/gtest.h>

namespace vrd::setup::test {

QByteArray Hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

QByteArray AnswerFrame(int address, const QByteArray &payload)
{
    std::uint8_t out[link::kBufferSize];
    const std::size_t n =
        link::BuildFrame(static_cast<std::uint8_t>(address),
                         {reinterpret_cast<const std::uint8_t *>(payload.constData()),
                          static_cast<std::size_t>(payload.size())},
                         out);
    return QByteArray(reinterpret_cast<const char *>(out), static_cast<qsizetype>(n));
}

ScriptedLink::ScriptedLink()
{
    // The key is the address byte, a colon, and the hex of the bytes from index 4 up to but not
    // including the last byte. This is the form On builds, and a request with no entry gets an
    // empty QByteArray.
    driver.responder = [this](const QByteArray &frame) {
        const QString key = QStringLiteral("%1:%2").arg(static_cast<std::uint8_t>(frame[2]))
                                .arg(QString::fromLatin1(frame.mid(4, frame.size() - 5).toHex()));
        asked << key;
        journal << key;
        return answers.value(key);
    };
}

void ScriptedLink::On(int address, const char *request, const char *answer)
{
    On(address, request, Hex(answer));
}

void ScriptedLink::On(int address, const char *request, const QByteArray &answerPayload)
{
    // The request is parsed with spaces dropped and written back as lower-case hex, so "C3 01" and
    // "c301" share one entry. A later On for the same key replaces the earlier one.
    answers[QStringLiteral("%1:%2").arg(address).arg(QString::fromLatin1(Hex(request).toHex()))] =
        AnswerFrame(address, answerPayload);
}

QString MessageLine(const QString &text, const QString &caption, seam::MessageSeam::Icon icon)
{
    static const char *const icons[] = {"none", "information", "warning", "error", "question"};
    // Icon names follow the enum's order, so Icon value 2 prints as warning.
    return text + QLatin1Char('|') + caption + QLatin1Char('|') + QLatin1String(icons[static_cast<int>(icon)]);
}

QStringList ScriptedLink::Messages() const
{
    QStringList out;
    for (const auto &m : messages.messages)
        out << MessageLine(m.text, m.caption, m.icon);
    return out;
}

QStringList Snapshot(const MemoryFields &fields)
{
    QStringList out;
    for (const QString &name : fields.Names()) {
        // Gives one line per field, in Names() order: name=text, then item index, checked, caption
        // and marked.
        out << QStringLiteral("%1=%2|%3|%4|%5|%6")
                   .arg(name, fields.Text(name))
                   .arg(fields.ItemIndex(name))
                   .arg(fields.IsChecked(name))
                   .arg(fields.Caption(name))
                   .arg(fields.IsMarked(name));
    }
    return out;
}

void ExpectFields(const MemoryFields &fields, const Texts &texts, const Switches &switches)
{
    for (const auto &[name, text] : texts)
        EXPECT_EQ(fields.Text(QLatin1String(name)), QString::fromUtf8(text)) << name;
    for (const auto &[name, on] : switches)
        EXPECT_EQ(fields.IsChecked(QLatin1String(name)), on) << name;
}

namespace {

sim::Scenario MakeScenario(int units, IgnoredWrites ignored = {})
{
    sim::Scenario scenario = sim::Scenario::Default();
    scenario.interfaceUnit = (units & WithInterface) != 0;
    scenario.rs485Unit = (units & WithRs485) != 0;
    scenario.ignored = std::move(ignored);
    return scenario;
}

} // namespace

// Expected journal keys for reading each unit. A control request to address 0 keeps its whole
// payload, as in "0:c501"; every other request keeps only its first byte, as in "1:c2".
const QStringList kGasAnalyserRead = {"0:c3", "0:c2", "0:c6", "0:c1", "0:c4", "0:c4", "0:c4", "0:c4"};
const QStringList kInterfaceRead = {"0:c501", "1:c2", "1:c3", "1:c4", "1:c5"};
const QStringList kRs485Read = {"0:c502", "0:c502", "2:c2", "2:c3"};

SimRig::SimRig(int units, IgnoredWrites ignored)
    : terminal(std::make_unique<sim::Terminal>(MakeScenario(units, std::move(ignored))))
{
    link.driver.responder = [this](const QByteArray &frame) -> QByteArray {
        const QByteArray payload = frame.mid(4, frame.size() - 5);
        const bool control = frame[2] == 0 && (payload[0] == char(0xC5) || payload[0] == char(0xD0));
        const QString key = QStringLiteral("%1:%2").arg(int(frame[2])).arg(
            QString::fromLatin1((control ? payload : payload.left(1)).toHex()));
        frames << key;
        link.journal << key;
        // The key is counted after it is appended, so its first request sees 1. A fault with
        // occurrence 2 hits only the second request, or every later one too when onward is set;
        // occurrence 0 hits them all.
        const int seen = static_cast<int>(frames.count(key));
        for (const Fault &fault : faults) {
            const bool hit = fault.occurrence == 0 || fault.occurrence == seen
                             || (fault.onward && seen >= fault.occurrence);
            if (key == QLatin1String(fault.request) && hit)
                return fault.answer ? AnswerFrame(frame[2], Hex(fault.answer)) : QByteArray();
        }
        return terminal->Answer({reinterpret_cast<const std::uint8_t *>(frame.constData()),
                                 static_cast<std::size_t>(frame.size())});
    };
    // Marker texts that show whether a flow rewrote either panel.
    status.SetPanel(0, QStringLiteral("before 0"));
    status.SetPanel(1, QStringLiteral("before 1"));
}

SimRig::~SimRig() = default;

// Reads from a default terminal with all units, then restores the test's own terminal and clears
// what the read recorded, so journals and fault counts start from zero.
void SimRig::ReadValidSettings()
{
    std::unique_ptr<sim::Terminal> own = std::move(terminal);
    terminal = std::make_unique<sim::Terminal>(MakeScenario(AllUnits));
    const FlowOutcome read = ReadTerminal(flows);
    ASSERT_TRUE(read.Succeeded());
    ASSERT_EQ(read.done.size(), 3);
    terminal = std::move(own);
    Forget();
}

void SimRig::Forget()
{
    frames.clear();
    link.journal.clear();
    link.messages.messages.clear();
    status.SetPanel(0, QStringLiteral("before 0"));
    status.SetPanel(1, QStringLiteral("before 1"));
}

} // namespace vrd::setup::test
