// vrd-setup: the configurator's reads, writes and settings files from the
// command line, for service engineers' scripts and for checking a file
// against a terminal before writing it.

#include "cli/common.h"
#include "setupcommands.h"

#include <QCoreApplication>

using namespace vrd::cli;

namespace {

// Usage text handed to Dispatch; it names six commands, one for each entry of the map in main, so
// a command added to the map needs a line here as well.
const char *const kUsage =
    "Usage: vrd-setup <command> [options]\n"
    "\n"
    "Commands:\n"
    "  read FILE         read the terminal's settings into a settings file\n"
    "  write FILE        write a settings file's settings to the terminal\n"
    "  diff FILE         print the keys whose values differ between a settings file and\n"
    "                    the terminal (exit status 0 same, 1 different, 2 failure)\n"
    "  sync-clock        set the terminal's clock to the PC's time\n"
    "  rules FILE        print the rule table of an .acf or .ccf settings file\n"
    "  history           list the copies of terminals' settings kept before writes\n"
    "                    and after whole-terminal reads\n"
    "\n"
    "FILE's extension says what it holds: .acf all units, .dcf the gas analyser,\n"
    ".ccf the interface unit, .rcf the RS-485 unit.\n"
    "Run 'vrd-setup <command> --help' for the options of a command.\n"
    "Without --port the port named by VRD_PORT is used, else [Link] Port of\n"
    "~/.config/zorvex/VRD.conf, else the first FTDI adapter.\n"
    "The history is kept in $XDG_DATA_HOME/SetupVRD/history (default\n"
    "~/.local/share/SetupVRD/history), one folder per factory number.\n";

} // namespace

int main(int argc, char *argv[])
{
    // Built before anything else, since app.arguments() below reads the command line through it.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vrd-setup"));
    // Each command word leads to its handler; Dispatch gets the whole argument list, so a
    // handler's args start with "vrd-setup <command>". For example, "vrd-setup diff a.acf" is
    // meant to reach SetupDiff.
    static const std::map<QString, Command> commands = {
        {QStringLiteral("read"), SetupRead},
        {QStringLiteral("write"), SetupWrite},
        {QStringLiteral("diff"), SetupDiff},
        {QStringLiteral("sync-clock"), SetupSyncClock},
        {QStringLiteral("rules"), SetupRules},
        {QStringLiteral("history"), SetupHistory},
    };
    // Whatever Dispatch returns becomes the process's exit status.
    return Dispatch(app.arguments(), QStringLiteral("vrd-setup"), kUsage, commands);
}
