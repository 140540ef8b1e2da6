// vrd-stat: the statistics core from the command line, for unattended
// downloads, scripts and reports.

#include "statcommon.h"
#include "statistic/core/pglocation.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <map>
#include <memory>

using namespace vrd::cli;

namespace {

// The general help handed to Dispatch with the command table; each command's options live in its
// own parser.
const char *const kUsage =
    "Usage: vrd-stat <command> [options]\n"
    "\n"
    "Commands:\n"
    "  init-db FILE      create an empty test database (never overwrites)\n"
    "  download          download the new part of the terminal's log\n"
    "  list              print the stored rows, filtered like the program's view\n"
    "                    (--card CODE: every row of one card)\n"
    "  summary           tests, results above and below the threshold, stopped tests\n"
    "                    and faults by --by day|week|month|hour|terminal|card\n"
    "  identity          read the terminal's serial number and version\n"
    "  export FILE       write the rows of a date range and terminal to an exchange file\n"
    "                    (--force to replace an existing FILE)\n"
    "  import FILE       add the rows of an exchange file that are not stored yet\n"
    "  report            print the rows through report.fr3 to PDF (--pdf) or .xlsx (--xlsx)\n"
    "  status            one line per terminal: last download, rows, overdue ones (exit 1)\n"
    "  history           the download journal\n"
    "\n"
    "Run 'vrd-stat <command> --help' for the options of a command.\n"
    "Without --db the database is the one the statistics program opens: VRD_DB, else\n"
    "[Database] Url of ~/.config/zorvex/StatisticVRD.conf, else stat.mdb beside the\n"
    "program, then in ~/.local/share/StatisticVRD/, then /usr/local/share/StatisticVRD/.\n"
    "Without --port the port named by VRD_PORT is used, else [Link] Port of\n"
    "~/.config/zorvex/VRD.conf, else the first FTDI adapter.\n";

// Built once, on the first call, as a function-local static; the keys are the words typed after
// vrd-stat, each mapped to its command function.
const std::map<QString, Command> &Commands()
{
    static const std::map<QString, Command> commands = {
        {QStringLiteral("init-db"), InitDb},
        {QStringLiteral("identity"), Identity},
        {QStringLiteral("download"), Download},
        {QStringLiteral("list"), List},
        {QStringLiteral("summary"), Summary},
        {QStringLiteral("export"), Export},
        {QStringLiteral("import"), Import},
        {QStringLiteral("report"), Report},
        {QStringLiteral("status"), Status},
        {QStringLiteral("history"), History},
    };
    return commands;
}

} // namespace

int main(int argc, char *argv[])
{
    // Only the report needs fonts and paint devices, and so a GUI application;
    // without a display it draws offscreen.
    const bool report = argc > 1 && qstrcmp(argv[1], "report") == 0;
    // A platform the user has already chosen is kept; this must happen before the application
    // object exists, because Qt picks its platform when QGuiApplication is constructed.
    if (report && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application type is fixed at construction, so argv[1] is checked by hand before any Qt
    // parsing; argc > 1 keeps argv[1] from being read when no command is given.
    std::unique_ptr<QCoreApplication> app;
    if (report)
        app = std::make_unique<QGuiApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vrd-stat"));
    // The arguments are copied before the masking below rewrites argv in place, so the commands
    // still receive the full database URI.
    const QStringList args = app->arguments();
    // A password in a database URI is read; from here on the process list
    // shows '*' in its place.
    for (int i = 1; i < argc; ++i)
        vrd::statistic::PgLocation::MaskPassword(argv[i]);
    return Dispatch(args, QStringLiteral("vrd-stat"), kUsage, Commands());
}
