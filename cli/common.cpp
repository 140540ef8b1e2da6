/*
 * Shared helpers for the command-line tool: text streams on stdout and stderr, option parsing with
 * help, the serial-port option, and dispatch of a command word to its handler. Dispatch rewrites
 * the arguments so that each command's parser, through Parse, names itself '<program> <command>'
 * in its errors and help.
 */
#include "common.h"

#include <QCoreApplication>

namespace vrd::cli {

QTextStream &Out()
{
    // Built on first use and shared by every caller afterwards.
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &Err()
{
    static QTextStream stream(stderr);
    return stream;
}

bool Parse(QCommandLineParser &parser, const QStringList &args, const QString &summary, int *exitCode)
{
    parser.setApplicationDescription(summary);
    parser.addHelpOption();
    // Both a parse error and --help return false; exitCode tells the caller whether to exit with 2
    // or with 0.
    if (!parser.parse(args)) {
        Err() << parser.errorText() << "\n";
        *exitCode = 2;
        return false;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        // Qt names the program by its path; we name the command.
        QString text = parser.helpText();
        // args[0] is the name Dispatch built, so the help shows the command's own name.
        text.replace(QCoreApplication::arguments().constFirst(), args.constFirst());
        Out() << text;
        *exitCode = 0;
        return false;
    }
    return true;
}

QCommandLineOption PortOption()
{
    return QCommandLineOption({QStringLiteral("port")},
                              QStringLiteral("Serial port of the adapter (default: VRD_PORT, else [Link] Port of "
                                             "~/.config/zorvex/VRD.conf, else the first FTDI adapter)."),
                              QStringLiteral("PATH"));
}

link::PortLocator Port(const QCommandLineParser &parser)
{
    // The locator gets an empty string when --port was not given.
    return link::PortLocator(parser.value(QStringLiteral("port")));
}

int Dispatch(const QStringList &args, const QString &program, const char *usage,
             const std::map<QString, Command> &commands)
{
    const QString command = args.size() > 1 ? args[1] : QString();
    if (command.isEmpty() || command == QLatin1String("--help") || command == QLatin1String("-h")
        || command == QLatin1String("help")) {
        Out() << usage;
        // A missing command is a usage error (2), while asking for help is not (0).
        return command.isEmpty() ? 2 : 0;
    }
    // The command's own parser sees "<program> <command> options...".
    QStringList rest = args;
    rest.removeAt(1);
    rest[0] = program + QLatin1Char(' ') + command;
    const auto found = commands.find(command);
    if (found != commands.end())
        return found->second(rest);
    Err() << "Неизвестная команда '" << command << "'\n\n" << usage;
    return 2;
}

} // namespace vrd::cli
