// The window's safety net around the terminal: the copy before a write and
// the read-back after it, the history of copies, the comparison with the
// terminal, and the questions about another terminal's settings.

#include "tmainform.h"

#include "settingstabledialog.h"
#include "widgetfields.h"

#include "setup/core/controltable.h"
#include "setup/core/guardnotice.h"
#include "setup/core/settingsfile.h"
#include "setup/core/settingshistory.h"
#include "setup/core/terminalflows.h"
#include "setup/core/writeguard.h"

#include "seam/messageseam.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTableWidget>

namespace vrd::setup {

namespace {

// The object name of the gas analyser page's factory number field; TerminalNumber, GuardedWrite
// and NoteTerminalRead read it through the widget fields, always trimmed.
const QString kSerialField = QStringLiteral("DevSerialLabeledEdit");

// All three pages, in the order NoteFileLoaded walks them, so a file with no known scope marks
// each page as loaded.
constexpr Page kPages[] = {Page::GasAnalyser, Page::Interface, Page::Rs485};

// The page a settings file key belongs to; the rule table is the interface unit's.
std::optional<Page> PageOfKey(const QString &key)
{
    // Case is ignored, so "tbl" also maps to the interface page; other keys go through the control
    // table, and a key found in neither yields no page, which CompareNClick keeps as a difference.
    if (key.compare(QStringLiteral("TBL"), Qt::CaseInsensitive) == 0)
        return Page::Interface;
    if (const Control *control = ControlTable::Find(key))
        return control->page;
    return std::nullopt;
}

QString KindText(const QString &kind)
{
    // The two history kinds get a Russian label for the history table; any other kind string is
    // shown as it stands.
    if (kind == QLatin1String(kBeforeWrite))
        return QStringLiteral("перед записью");
    if (kind == QLatin1String(kTerminalRead))
        return QStringLiteral("загрузка терминала");
    return kind;
}

QString ScopeText(const QString &file)
{
    const std::optional<SettingsScope> scope = ScopeOfFile(file);
    // A file whose scope cannot be told, or whose scope names no single page, is listed as
    // covering all units.
    if (!scope || !scope->page)
        return QStringLiteral("все блоки");
    return ControlTable::PageCaption(*scope->page);
}

} // namespace

bool TMainForm::AskDefaultNo(const FlowNotice &question)
{
    return Presenter().Confirm(question, true);
}

QString TMainForm::TerminalNumber() const
{
    // The number read from the terminal wins; before any read that reached the gas analyser page,
    // the window's field is used, so the history list can show the copies of the terminal the
    // loaded settings name.
    return m_terminal.isEmpty() ? m_fields->Text(kSerialField).trimmed() : m_terminal;
}

// The steps run in order: field check, copy read from the terminal, confirmation of a number
// mismatch, copy kept in the history, write, read-back. Any step that fails returns at once, so
// nothing is written without a kept copy.
void TMainForm::GuardedWrite(SettingsScope scope)
{
    // Used both for the early check failures and for the real write: with invalid fields the write
    // flow reports the check error itself, so the user sees the same notices either way.
    const auto writeAndTell = [&] {
        const FlowOutcome outcome =
            Waiting([&] { return scope.page ? WriteUnit(Context(), *scope.page) : WriteTerminal(Context()); });
        NoteTerminalOutcome(outcome);
        return outcome;
    };
    // A unit's fields failing their check: its write says so with nothing sent,
    // and no copy is needed.
    if (scope.page && !CheckUnitFields(Context(), *scope.page)) {
        Presenter().Present(writeAndTell());
        return;
    }

    // Built for the scope so it exists before the lambda runs; the read's result replaces it.
    TerminalCopy copy(scope);
    Waiting([&] {
        copy = ReadTerminalCopy(Channel(), scope);
        return copy.read;
    });
    if (!copy.Taken()) {
        // An adapter that cannot be opened is told as for any flow.
        if (copy.read.failedStep == FlowStep::Open)
            Presenter().Present(copy.read);
        else
            Presenter().Show({CopyNotTakenNotice(copy)});
        return;
    }
    // Set even if the user then declines the write, so later file loads and history lookups
    // compare against the terminal actually connected.
    m_terminal = copy.terminal;
    const QString settingsNumber = m_fields->Text(kSerialField).trimmed();
    // The window's settings are those of the terminal its gas analyser page
    // names, whichever unit is written.
    if (!settingsNumber.isEmpty() && settingsNumber != copy.terminal
        && !AskDefaultNo(WriteOtherTerminalQuestion(settingsNumber, copy.terminal)))
        return;
    // Putting the call before `&& valid` keeps every covered unit checked, so each unit's errors
    // are reported rather than stopping at the first; units not in the copy are not checked.
    bool valid = true;
    for (Page page : copy.units) {
        if (scope.Covers(page))
            valid = CheckUnitFields(Context(), page) && valid;
    }
    if (!valid) {
        Presenter().Present(writeAndTell());
        return;
    }
    // The copy is stored before any write is sent; if it cannot be kept, the write is refused and
    // the notice says why.
    const HistoryOutcome kept = KeepBeforeWrite(HistoryRoot(), copy, QDateTime::currentDateTime());
    if (!kept.kept) {
        Presenter().Show({CopyNotKeptNotice(kept)});
        return;
    }

    const FlowOutcome outcome = writeAndTell();
    // The failure is shown first; the restore question follows only when serviceModeLeft holds a
    // value, and loading the kept copy only refills the window.
    if (!outcome.Succeeded()) {
        Presenter().Present(outcome);
        // Once service mode was asked for, part of the terminal may hold the new settings.
        if (outcome.serviceModeLeft.has_value() && AskDefaultNo(RestoreCopyQuestion(kept.file)))
            LoadSettingsCopy(kept.file);
        return;
    }
    WriteCheck check;
    // Only the pages the write reports as done are read back and compared.
    Waiting([&] {
        check = VerifyWrite(Context(), outcome.done);
        return check.read;
    });
    // A mismatch leaves the pages unmarked, so they still count as unwritten; panel 0 names the
    // unit, or the whole device for a full write.
    if (!check.Succeeded()) {
        BoxPresenter presenter = Presenter();
        presenter.Show({FlowNotice::Panel(0, scope.page ? ControlTable::PageCaption(*scope.page)
                                                        : QStringLiteral("Устройство"))});
        presenter.Show(CheckNotices(check));
        return;
    }
    // Pages become clean only after a verified write.
    MarkClean(outcome.done);
    Presenter().Present(outcome);
}

void TMainForm::NoteTerminalRead(const FlowOutcome &outcome)
{
    // A read that did not reach the gas analyser page leaves m_terminal as it was, since the
    // factory number comes from that page.
    if (!outcome.done.contains(Page::GasAnalyser))
        return;
    m_terminal = m_fields->Text(kSerialField).trimmed();
    // Only a whole read with every present unit read: a page that failed
    // holds no terminal values.
    if (outcome.flow != FlowKind::ReadTerminal || !outcome.Complete())
        return;
    // The settings are serialised with the All scope from the fields the read just filled; a
    // non-empty error means the copy was not stored, and the user is warned while the read itself
    // still stands.
    const HistoryOutcome kept = KeepTerminalRead(HistoryRoot(), m_terminal,
                                                 SaveSettings(*m_fields, m_units, m_rules, SettingsScope::All()),
                                                 QDateTime::currentDateTime());
    if (!kept.error.isEmpty())
        Messages().Show(QStringLiteral("Копия настроек не сохранена в истории ('%1'): %2.").arg(kept.file, kept.error),
                        QStringLiteral("Загрузка настроек"), seam::MessageSeam::Icon::Warning);
}

bool TMainForm::MayLoadFile(const QString &fileName)
{
    const QString fileNumber = FileFactoryNumber(fileName);
    // With either number unknown there is nothing to compare, so the file loads without a
    // question; before any read m_terminal is empty and every file loads.
    if (m_terminal.isEmpty() || fileNumber.isEmpty() || fileNumber == m_terminal)
        return true;
    return AskDefaultNo(LoadOtherTerminalQuestion(fileNumber, m_terminal));
}

void TMainForm::NoteFileLoaded(const QString &fileName)
{
    // A file whose scope cannot be read is treated as covering every page.
    const std::optional<SettingsScope> scope = ScopeOfFile(fileName);
    QList<Page> loaded;
    for (Page page : kPages) {
        if (!scope || scope->Covers(page)) {
            SetSource(page, Source::File);
            loaded << page;
        }
    }
    // The loaded values become the baseline against which unwritten changes are judged.
    MarkClean(loaded);
}

void TMainForm::LoadSettingsCopy(const QString &fileName)
{
    // The outcome is always presented; pages are marked as coming from the file only when the load
    // is done.
    const SettingsFileOutcome outcome = ReadSettingsFile(fileName, *m_fields, m_units, m_rules);
    if (outcome.done)
        NoteFileLoaded(fileName);
    Presenter().Present(outcome);
}

void TMainForm::CompareNClick()
{
    // The comparison always reads all units and writes nothing.
    TerminalCopy copy(SettingsScope::All());
    Waiting([&] {
        copy = ReadTerminalCopy(Channel(), SettingsScope::All());
        return copy.read;
    });
    const QString caption = QStringLiteral("Сравнение с устройством");
    if (!copy.Taken()) {
        if (copy.read.failedStep == FlowStep::Open) {
            Presenter().Present(copy.read);
            return;
        }
        FlowNotice notice = CopyNotTakenNotice(copy);
        // Only the first line of the notice, up to the first '\r', is kept, reworded from a copy
        // to a read, with a line saying nothing was compared; e.g. "Копия настроек терминала не
        // снята: X\rY" becomes "Настройки терминала не прочитаны: X\rНичего не сравнивалось.".
        notice.text = notice.text.section(u'\r', 0, 0).replace(QStringLiteral("Копия настроек терминала не снята"),
                                                               QStringLiteral("Настройки терминала не прочитаны"))
                      + QStringLiteral("\rНичего не сравнивалось.");
        notice.caption = caption;
        Presenter().Show({notice});
        return;
    }
    QList<FieldDifference> differences;
    for (const FieldDifference &d :
         CompareSettings(SaveSettings(*m_fields, m_units, m_rules, SettingsScope::All()), copy.bytes)) {
        const std::optional<Page> page = PageOfKey(d.key);
        // Differences on pages of units not in the copy are dropped, since those pages hold no
        // terminal values; keys with no page are kept.
        if (!page || copy.units.contains(*page))
            differences << d;
    }
    // One line per absent unit, joined with '\r' for the message box and turned into '\n' for the
    // dialog heading.
    QString absent;
    for (Page page : copy.read.absent)
        absent += QStringLiteral("\rБлок \"%1\" не подключен, его страница не сравнивалась.").arg(ControlTable::PageCaption(page));
    // With no differences only a message is shown, the absent units listed after it.
    if (differences.isEmpty()) {
        Messages().Show(QStringLiteral("Настройки в окне совпадают с настройками терминала %1.").arg(copy.terminal) + absent,
                        caption, seam::MessageSeam::Icon::Information);
        return;
    }

    SettingsTableDialog::Setup setup;
    setup.objectName = QStringLiteral("CompareDialog");
    setup.title = caption;
    setup.heading = QStringLiteral("Поля, значения которых в окне отличаются от настроек терминала %1 (ничего не записано):")
                        .arg(copy.terminal)
                    + QString(absent).replace(u'\r', u'\n');
    setup.columns = {QStringLiteral("Поле"), QStringLiteral("В окне"), QStringLiteral("В терминале")};
    for (const FieldDifference &d : differences)
        setup.rows << QStringList{FieldCaption(d.key), FieldValueText(d.key, d.written), FieldValueText(d.key, d.read)};
    // Captured by value because setup is moved into the dialog below.
    const QList<QStringList> rows = setup.rows;
    const QString terminal = copy.terminal;
    setup.save = [this, rows, terminal, caption] {
        const QString file = Messages().SaveFileName(caption, terminal + QStringLiteral("-сравнение.txt"),
                                                     QStringLiteral("Текст, поля через табуляцию (*.txt *.tsv)"),
                                                     QStringLiteral("txt"));
        // A cancelled save dialog gives an empty name and nothing is written.
        if (file.isEmpty())
            return;
        QString text = QStringLiteral("Поле\tВ окне\tВ терминале\n");
        for (const QStringList &row : rows)
            text += row.join(u'\t') + u'\n';
        QSaveFile out(file);
        const QByteArray bytes = text.toUtf8();
        // QSaveFile replaces the target only on commit, so a failed or short write leaves any
        // existing file as it was and is reported.
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
            Messages().Show(QStringLiteral("Ошибка записи в файл '%1'!").arg(file), caption,
                            seam::MessageSeam::Icon::Error);
    };
    SettingsTableDialog dialog(std::move(setup), this);
    dialog.exec();
}

void TMainForm::HistoryReadNClick()
{
    // The terminal last read, else the one the fields name; with neither there is no history
    // folder to list.
    const QString terminal = TerminalNumber();
    const QString caption = QStringLiteral("Загрузка из истории");
    const QList<HistoryEntry> copies = terminal.isEmpty() ? QList<HistoryEntry>() : ListHistory(HistoryRoot(), terminal);
    if (copies.isEmpty()) {
        Messages().Show(terminal.isEmpty()
                            ? QStringLiteral("Терминал не загружен: не известно, копии какого терминала показать.")
                            : QStringLiteral("Копий настроек терминала %1 нет в истории (%2).")
                                  .arg(terminal, HistoryRoot() + u'/' + HistoryFolderName(terminal)),
                        caption, seam::MessageSeam::Icon::Information);
        return;
    }
    // Asked only once there are copies to choose from, since choosing one replaces the fields.
    if (!MayDiscardChanges())
        return;

    SettingsTableDialog::Setup setup;
    setup.objectName = QStringLiteral("HistoryDialog");
    setup.title = caption;
    setup.heading = QStringLiteral("Копии настроек терминала %1, последняя внизу. Выбранная копия загружается в окно; "
                                   "в терминал она записывается как обычно.")
                        .arg(terminal);
    setup.columns = {QStringLiteral("Дата"), QStringLiteral("Снята"), QStringLiteral("Блоки"),
                     QStringLiteral("Отличий от окна")};
    setup.choosing = true;
    // Each row counts the fields of the copy that differ from the window, compared over the copy's
    // own scope (all units when it cannot be told); a file that cannot be opened shows "?".
    for (const HistoryEntry &entry : copies) {
        QFile file(entry.file);
        QString differing = QStringLiteral("?");
        if (file.open(QIODevice::ReadOnly)) {
            const std::optional<SettingsScope> scope = ScopeOfFile(entry.file);
            differing = QString::number(
                CompareSettings(SaveSettings(*m_fields, m_units, m_rules, scope.value_or(SettingsScope::All())),
                                file.readAll())
                    .size());
        }
        setup.rows << QStringList{entry.time.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")), KindText(entry.kind),
                                  ScopeText(entry.file), differing};
    }
    SettingsTableDialog dialog(std::move(setup), this);
    // Cancel or no selection leaves the fields alone; ChosenRow indexes copies directly because
    // the rows were added in the same order.
    if (dialog.exec() != QDialog::Accepted || dialog.ChosenRow() < 0)
        return;
    LoadSettingsCopy(copies[dialog.ChosenRow()].file);
}

} // namespace vrd::setup
