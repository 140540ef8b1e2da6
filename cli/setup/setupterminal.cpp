// vrd-setup's commands that talk to the terminal: read, write, diff and
// sync-clock. Each runs the configurator's own flow on in-memory controls
// that start with the program's start-up values.

#include "cli/common.h"
#include "consolepresenter.h"
#include "setupcommands.h"

#include "setup/core/controlflows.h"
#include "setup/core/gasanalyserblock.h"
#include "setup/core/interfaceblock.h"
#include "setup/core/memoryfields.h"
#include "setup/core/rs485block.h"
#include "setup/core/ruletable.h"
#include "setup/core/terminalflows.h"
#include "setup/core/units.h"
#include "setup/core/writeguard.h"

#include "link/clock.h"
#include "link/devicetext.h"
#include "link/linkchannel.h"
#include "link/linuxserialdriver.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <map>
#include <vector>

namespace vrd::cli {

using setup::Page;
using setup::SettingsScope;

namespace {

// The three pages a scope may cover, in the order PagesOf returns them and in which read and diff
// name unread units.
constexpr Page kPages[] = {Page::GasAnalyser, Page::Interface, Page::Rs485};

// The unit of a page as the configurator's messages name it.
QString UnitName(Page page)
{
    switch (page) {
    case Page::GasAnalyser:
        return QStringLiteral("Блок газоанализатора");
    case Page::Interface:
        return QStringLiteral("Блок сопряжения");
    case Page::Rs485:
        // Rs485 breaks out to the return after the switch, which also serves any value not listed.
        break;
    }
    return QStringLiteral("Блок RS-485");
}

// The state of the configurator's window without the window: the controls
// with their start-up values, the units state and the rule table.
struct Settings {
    setup::MemoryFields fields;
    setup::Units units;
    setup::RuleTable rules;
};

// The link to the terminal and the settings a flow fills or sends.
struct Session {
    // Members are built in declaration order (driver, presenter, lastAbsent, channel, settings),
    // so the driver exists before channel is given it; moving channel above driver would break
    // that. Port(parser) yields --port or the located port.
    explicit Session(const QCommandLineParser &parser, bool quiet = false)
        : driver(Port(parser)), presenter(quiet),
          channel(driver, link::SystemClock::Instance(), link::LinkSettings::Configurator())
    {
    }

    setup::FlowContext Context()
    {
        // The flows fill or send session.settings through this context, and the commands look at
        // those settings afterwards.
        return {channel, settings.fields, settings.units, settings.rules};
    }

    // Tells the flow's outcome and, after a failure, what the window's words
    // lack. True when the flow did all it was to do: a unit left out of a
    // whole-terminal flow is a failure too.
    bool Tell(const setup::FlowOutcome &outcome)
    {
        // The notices are printed for every outcome, success or not; PresentFailure then adds only
        // what they lack.
        presenter.Present(outcome);
        if (outcome.Complete())
            return true;
        presenter.PresentFailure(outcome, settings.fields);
        return false;
    }

    link::LinuxSerialDriver driver;
    ConsolePresenter presenter;
    QList<Page> lastAbsent;   // the units the last read found absent
    link::LinkChannel channel;
    Settings settings;
};

// Reads the units of `scope` into the session's settings: the whole-terminal
// read for all units, else the single-unit read of that page. Returns the
// pages that were read (empty after a failure, told with its reason); the
// others keep their start-up values.
std::vector<Page> ReadScope(Session &session, SettingsScope scope, bool *complete = nullptr)
{
    const setup::FlowOutcome outcome =
        scope.page ? setup::ReadUnit(session.Context(), *scope.page) : setup::ReadTerminal(session.Context());
    // Kept so that SetupRead can check that read and absent units together account for all three
    // pages before keeping a history copy.
    session.lastAbsent = outcome.absent;
    const bool told = session.Tell(outcome);
    if (complete)
        *complete = told;
    // done can be partial while complete is false: e.g. the gas analyser read and the interface
    // unit failed gives {GasAnalyser}, and the caller still writes the file, with start-up values
    // for the rest.
    return std::vector<Page>(outcome.done.begin(), outcome.done.end());
}

std::vector<Page> PagesOf(SettingsScope scope)
{
    std::vector<Page> pages;
    for (Page page : kPages) {
        if (scope.Covers(page))
            pages.push_back(page);
    }
    return pages;
}

bool Contains(const std::vector<Page> &pages, Page page)
{
    return std::find(pages.begin(), pages.end(), page) != pages.end();
}

// Prints "KEY<TAB>file value<TAB>terminal value" for every key whose value
// differs between two saves of the same scope (a key missing on one side has
// an empty value there). True when something differs.
bool PrintDifferences(const QByteArray &fromFile, const QByteArray &fromTerminal)
{
    // SettingsLines splits each save into key/value pairs. The maps only answer whether a key
    // exists on the other side; printing follows the lines' own order, the file's keys first, then
    // keys found only on the terminal.
    const auto fileLines = setup::SettingsLines(fromFile);
    const auto terminalLines = setup::SettingsLines(fromTerminal);
    std::map<QString, QString> terminal(terminalLines.begin(), terminalLines.end());
    std::map<QString, QString> file(fileLines.begin(), fileLines.end());
    bool differs = false;
    const auto print = [&differs](const QString &key, const QString &a, const QString &b) {
        Out() << key << '\t' << a << '\t' << b << '\n';
        differs = true;
    };
    // Example: file A=1, B=2 and terminal A=1, C=3 print "B\t2\t" and then "C\t\t3", while A
    // matches and stays silent. A key that is empty in the file and missing on the terminal still
    // prints, although both values show empty.
    for (const auto &[key, value] : fileLines) {
        const auto found = terminal.find(key);
        const QString other = found == terminal.end() ? QString() : found->second;
        if (found == terminal.end() || other != value)
            print(key, value, other);
    }
    for (const auto &[key, value] : terminalLines) {
        if (file.find(key) == file.end())
            print(key, QString(), value);
    }
    return differs;
}

} // namespace

// A wrong FILE count always gives 2. notSettings lets each command pick the status for a bad
// extension: read, write and rules pass 1, while diff passes 2 because 1 there means "differs".
std::optional<SettingsFileArgument> SettingsFileOf(const QCommandLineParser &parser, const QString &command,
                                                   int notSettings, int *code)
{
    if (parser.positionalArguments().size() != 1) {
        Err() << command << ": нужен ровно один FILE\n";
        *code = 2;
        return std::nullopt;
    }
    const QString file = parser.positionalArguments().first();
    const auto scope = setup::ScopeOfFile(file);
    if (!scope) {
        Err() << file << ": не файл настроек: имя файла настроек оканчивается на .acf (все блоки), "
                         ".dcf (газоанализатор), .ccf (блок сопряжения) или .rcf (блок RS-485)\n";
        *code = notSettings;
        return std::nullopt;
    }
    return SettingsFileArgument{file, *scope};
}

int SetupRead(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addOption(PortOption());
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("Settings file to write: .acf all units, .dcf the gas analyser, "
                                                ".ccf the interface unit, .rcf the RS-485 unit."));
    int code = 0;
    if (!Parse(parser, args,
               QStringLiteral("Reads the units of FILE's kind from the terminal and saves them to FILE.\n"
                              "A unit that was not read is named on standard error: its keys in FILE\n"
                              "hold the program's start-up values, not the terminal's settings."),
               &code))
        return code;
    const auto argument = SettingsFileOf(parser, QStringLiteral("read"), 1, &code);
    if (!argument)
        return code;
    const QString &file = argument->file;
    const setup::SettingsScope &scope = argument->scope;

    Session session(parser);
    bool complete = false;
    // The flow's notices are told inside ReadScope, and complete records whether every unit it was
    // to read was read.
    const std::vector<Page> read = ReadScope(session, scope, &complete);
    // Nothing read means no file is written. A partial read still writes the file, with each
    // unread unit named below.
    if (read.empty()) {
        Err() << "Файл " << file << " не записан.\n";
        return 1;
    }
    for (Page page : PagesOf(scope)) {
        if (!Contains(read, page))
            Err() << UnitName(page) << " не загружен: в файле " << file
                  << " его настройки - начальные значения программы, а не настройки терминала.\n";
    }
    // The unit warnings are flushed before WriteSettingsFile's own notices, so they keep their
    // order on the console.
    Err().flush();
    Settings &s = session.settings;
    // Present is false when the save failed, and its notices have already said why.
    if (!session.presenter.Present(setup::WriteSettingsFile(file, scope, s.fields, s.units, s.rules)))
        return 1;
    // A unit that is there but failed to read makes the file incomplete, and
    // keeps it out of the history: it would put start-up values there.
    if (!complete)
        return 1;
    // A whole terminal read whole goes into its history too.
    if (!scope.page && static_cast<std::size_t>(read.size()) + static_cast<std::size_t>(session.lastAbsent.size()) == 3) {
        // Reached only for a whole-terminal scope whose read and absent units add up to all three
        // pages. The copy is filed under the factory-number field's text and stamped with the
        // current time.
        const setup::HistoryOutcome kept = setup::KeepTerminalRead(
            setup::HistoryRoot(), s.fields.Text(QStringLiteral("DevSerialLabeledEdit")),
            setup::SaveSettings(s.fields, s.units, s.rules, scope), QDateTime::currentDateTime());
        // Failing to keep the history copy is only a warning: FILE is already written and the
        // status stays 0.
        if (!kept.error.isEmpty())
            Err() << "Копия настроек не сохранена в истории (" << kept.file << "): " << kept.error << '\n';
    }
    return 0;
}

// The steps run in order: load FILE over the start-up values; unless --no-backup, read the
// terminal's units and keep them in the history; write; then, unless --no-verify, read back and
// compare.
int SetupWrite(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addOption(PortOption());
    const QCommandLineOption noBackup(QStringLiteral("no-backup"),
                                      QStringLiteral("Do not read the units into the history before writing."));
    const QCommandLineOption noVerify(QStringLiteral("no-verify"),
                                      QStringLiteral("Do not read the units back after writing."));
    parser.addOptions({noBackup, noVerify});
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("Settings file to send: .acf all units, .dcf the gas analyser, "
                                                ".ccf the interface unit, .rcf the RS-485 unit."));
    int code = 0;
    if (!Parse(parser, args,
               QStringLiteral("Loads FILE onto the program's start-up values and writes the units of its kind\n"
                              "to the terminal in service mode. A field failing its check writes nothing;\n"
                              "the field is named on standard error.\n"
                              "First the units about to be written are read and kept as a settings file in\n"
                              "$XDG_DATA_HOME/SetupVRD/history/FACTORY-NUMBER/ (default ~/.local/share/...);\n"
                              "when that copy cannot be taken nothing is written. After the write the units\n"
                              "are read back and compared with what was sent: each field that differs is a\n"
                              "line KEY<TAB>written<TAB>read on standard error, and the exit status is 1."),
               &code))
        return code;
    const auto argument = SettingsFileOf(parser, QStringLiteral("write"), 1, &code);
    if (!argument)
        return code;
    const QString &file = argument->file;
    const setup::SettingsScope &scope = argument->scope;

    Session session(parser);
    Settings &s = session.settings;
    // FILE is loaded before any flow runs, so an unreadable file ends with status 1 before
    // anything reaches the terminal through a flow.
    if (!session.presenter.Present(setup::ReadSettingsFile(file, s.fields, s.units, s.rules)))
        return 1;

    if (!parser.isSet(noBackup)) {
        // The copy is given only the channel and the scope, not the settings, so FILE's values
        // loaded above stay in session.settings for the write.
        const setup::TerminalCopy copy = setup::ReadTerminalCopy(session.channel, scope);
        if (!copy.Taken()) {
            session.presenter.PresentFailure(copy.read, s.fields);
            Err() << "Копия настроек терминала не снята";
            // Without a copy nothing is written. The message then names the unit that was absent
            // (Presence step) or unreadable.
            if (copy.read.failedUnit)
                Err() << ": " << UnitName(*copy.read.failedUnit)
                      << (copy.read.failedStep == setup::FlowStep::Presence ? " отсутствует" : " не прочитан");
            Err() << ". Настройки не записаны.\n";
            return 1;
        }
        // Copying one terminal's settings to another is a normal job: said, not refused.
        const QString fileNumber = s.fields.Text(QStringLiteral("DevSerialLabeledEdit")).trimmed();
        // The numbers are compared only when both are known; an empty number on either side skips
        // the warning.
        if (!fileNumber.isEmpty() && !copy.terminal.isEmpty() && fileNumber != copy.terminal)
            Err() << "Внимание: " << file << " - настройки терминала с заводским номером " << fileNumber
                  << ", подключен терминал с заводским номером " << copy.terminal << ".\n";
        // A copy is kept only for a write that will go ahead: a field failing
        // its check in a unit to be written stops the write below, with nothing sent.
        bool valid = true;
        // Every copied unit within the scope is checked. The call comes before "&& valid", so
        // checking continues after a failure and each failing field is reported.
        for (Page page : copy.units) {
            if (scope.Covers(page))
                valid = setup::CheckUnitFields(session.Context(), page) && valid;
        }
        // An invalid field skips keeping the copy but does not return here: the write flow below
        // meets the same field and sends nothing.
        if (valid) {
            const setup::HistoryOutcome kept =
                setup::KeepBeforeWrite(setup::HistoryRoot(), copy, QDateTime::currentDateTime());
            // Unlike SetupRead's history copy, a copy here that cannot be stored stops the write
            // with status 1.
            if (!kept.kept) {
                Err() << "Копия настроек терминала не сохранена в " << kept.file << ": " << kept.error
                      << ". Настройки не записаны.\n";
                return 1;
            }
            Out() << "Копия настроек терминала: " << kept.file << '\n';
        }
    }

    const setup::FlowOutcome outcome =
        scope.page ? setup::WriteUnit(session.Context(), *scope.page) : setup::WriteTerminal(session.Context());
    // A failed write, or one with --no-verify, ends here with Tell deciding the status.
    // Verification follows only a write that succeeded.
    if (!outcome.Succeeded() || parser.isSet(noVerify))
        return session.Tell(outcome) ? 0 : 1;

    // Only the units the write actually finished (outcome.done) are read back and compared.
    const setup::WriteCheck check = setup::VerifyWrite(session.Context(), outcome.done);
    if (check.Succeeded())
        return session.Tell(outcome) ? 0 : 1;
    // Both kinds of failed check give status 1 without Tell, so the write's success notices are
    // not printed: either the read-back failed, or it succeeded with differing fields, listed
    // below.
    if (!check.read.Succeeded()) {
        session.presenter.PresentFailure(check.read, s.fields);
        Err() << "Записанные настройки не проверены: "
              << (check.read.failedUnit ? UnitName(*check.read.failedUnit) : QStringLiteral("терминал"))
              << " не прочитан после записи.\n";
        return 1;
    }
    Err() << "Терминал подтвердил запись, но прочитанные из него настройки отличаются от записанных "
             "(поле, записано, прочитано):\n";
    for (const setup::FieldDifference &d : check.differences)
        Err() << d.key << '\t' << d.written << '\t' << d.read << '\n';
    return 1;
}

int SetupHistory(const QStringList &args)
{
    QCommandLineParser parser;
    const QCommandLineOption terminal(QStringLiteral("terminal"),
                                      QStringLiteral("Only the copies of the terminal with factory number N."),
                                      QStringLiteral("N"));
    parser.addOption(terminal);
    int code = 0;
    if (!Parse(parser, args,
               QStringLiteral("Lists the copies of terminals' settings kept before writes and after reads of\n"
                              "whole terminals, oldest first: TIME<TAB>TERMINAL<TAB>KIND<TAB>FILE. They are in\n"
                              "$XDG_DATA_HOME/SetupVRD/history (default ~/.local/share/SetupVRD/history)."),
               &code))
        return code;
    // The command takes no positional arguments, so any one is a usage error with status 2.
    if (!parser.positionalArguments().isEmpty()) {
        Err() << "history: лишний аргумент " << parser.positionalArguments().first() << '\n';
        return 2;
    }
    // Without --terminal, value() is an empty string, and that is what ListHistory receives. Times
    // print as year-month-day, so the text sorts like the times.
    for (const setup::HistoryEntry &e : setup::ListHistory(setup::HistoryRoot(), parser.value(terminal)))
        Out() << e.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << '\t' << e.terminal << '\t' << e.kind
              << '\t' << e.file << '\n';
    return 0;
}

// Status 0 means nothing differs and 1 means something does. Every failure gives 2: a wrong FILE
// count, a bad extension, an unreadable FILE, or a read that got nothing.
int SetupDiff(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addOption(PortOption());
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("Settings file to compare: .acf all units, .dcf the gas analyser, "
                                                ".ccf the interface unit, .rcf the RS-485 unit."));
    int code = 0;
    if (!Parse(parser, args,
               QStringLiteral("Reads the units of FILE's kind from the terminal and prints one line per key\n"
                              "whose value differs: KEY<TAB>file value<TAB>terminal value (values as a\n"
                              "settings file writes them; TBL, the rule table, compared whole).\n"
                              "Keys of a unit that was not read are not compared; standard error names it.\n"
                              "Exit status 0 when nothing differs, 1 when something does, 2 on failure."),
               &code))
        return code;
    const auto argument = SettingsFileOf(parser, QStringLiteral("diff"), 2, &code);
    if (!argument)
        return code;
    const QString &file = argument->file;
    const setup::SettingsScope &scope = argument->scope;

    // Standard output is the difference: the flows' reports of success stay off it.
    Session session(parser, true);
    // FILE's values go into their own Settings while the terminal read fills session.settings, so
    // the two sides never mix.
    Settings fromFile;
    if (!session.presenter.Present(setup::ReadSettingsFile(file, fromFile.fields, fromFile.units, fromFile.rules)))
        return 2;
    // The complete flag is not asked for: a partial read still compares the units it did read, and
    // unread ones are named below.
    const std::vector<Page> read = ReadScope(session, scope);
    if (read.empty())
        return 2;
    bool differs = false;
    for (Page page : PagesOf(scope)) {
        if (!Contains(read, page)) {
            Err() << UnitName(page) << " не загружен: его ключи не сравнивались.\n";
            continue;
        }
        Settings &terminal = session.settings;
        // Each page is saved under its own scope, so keys are compared unit by unit; an .acf file
        // gives up to three saves per side.
        const SettingsScope pageScope = SettingsScope::Of(page);
        const QByteArray a = setup::SaveSettings(fromFile.fields, fromFile.units, fromFile.rules, pageScope);
        const QByteArray b = setup::SaveSettings(terminal.fields, terminal.units, terminal.rules, pageScope);
        // PrintDifferences is called before the "||", so every page's differences print even after
        // an earlier page differed.
        differs = PrintDifferences(a, b) || differs;
    }
    return differs ? 1 : 0;
}

int SetupSyncClock(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addOption(PortOption());
    int code = 0;
    if (!Parse(parser, args,
               QStringLiteral("Sets the terminal's clock to the PC's date and time (hours and minutes),\n"
                              "in service mode, without asking."),
               &code))
        return code;
    // Not quiet, so the clock flow's success report goes to standard output. The PC time is taken
    // once, when the flow starts.
    Session session(parser);
    return session.Tell(setup::SynchroniseClock(session.channel, QDateTime::currentDateTime())) ? 0 : 1;
}

} // namespace vrd::cli
