// vrd-sim: the terminal on a pseudo-terminal, for tests, benchmarks and demos.

#include "faultplan.h"
#include "ptyserver.h"
#include "scenario.h"
#include "terminal.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>

#include <cstdio>
#include <sys/prctl.h>

namespace {

// Shown by --help through setApplicationDescription; it is a raw string so its line breaks and
// quotes stand as written, and the option texts below must agree with it.
constexpr const char *kDescription = R"(Plays the breath-alcohol terminal on a pseudo-terminal.

The first line on stdout is the port to open (the pty's slave, or the --link
path). The simulator keeps running while clients open and close the port.
SIGINT or SIGTERM end it (exit status 0, the link removed); SIGHUP reloads the
scenario file, so that log entries can be added while it runs.

Faults (--fault, repeatable), KIND[:ARG]@CMD[#N]: CMD is the command code in
hex; #N hits only its Nth request (counted from 1 since start), without #N
every one.
  none@CMD         no answer
  sum@CMD          wrong sum byte
  cut[:K]@CMD      the last K bytes missing (default: half the frame)
  marker@CMD       wrong marker (first payload byte), sum consistent
  noise[:K]@CMD    K random bytes before the answer (default 3)
  late:MS@CMD      answer held back MS ms (past the client's 10 s: late:11000)
  delay:MS@CMD     MS ms more before the answer
  repeat@CMD       the answer sent twice in a row
Examples: --fault none@E6#3  --fault late:11000@C2  --fault sum@C2#1

Refusals (--refuse, repeatable), UNIT:CMD: unit UNIT (0 gas analyser, 1
interface unit, 2 RS-485 unit) answers command CMD (hex) with acknowledgement
2 and does not carry it out. --refuse 0:D0 refuses service mode,
--refuse 2:D3 the RS-485 unit's settings write, --refuse 0:C5 every presence
query.

Ignored writes (--ignore, repeatable), UNIT:CMD: unit UNIT acknowledges
command CMD (hex) and does not carry it out, keeping its old values, as a
unit whose memory no longer takes writes. --ignore 2:D3 makes the RS-485 unit
keep its settings through a write that it confirms.

Log profiles (--profile) for generated entries that name none: "plain" (the
default) draws codes and fields at random, a fixed step apart; "site" plays a
checkpoint's working week for demonstrations - a fixed staff of 300 cards,
crowds at 7:00 and at the 16:00 shift change, few tests at night and at
weekends, nearly all results 0.00, some below the threshold, rare ones at or
above the terminal's threshold, now and then a stopped test or a fault.

Without --scenario: serial 012345, version 3.05, 40 generated log entries from
index 100. The scenario format is described in vrd-sim(1).)";

// Status 2 marks a wrong command line, kept apart from the 1 returned when the scenario cannot be
// loaded or the pty cannot be opened.
int Usage(const QString &message)
{
    std::fprintf(stderr, "vrd-sim: %s (see --help)\n", message.toLocal8Bit().constData());
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    // Before any thread exists, so that no thread takes them the default way.
    vrd::sim::PtyServer::BlockSignals();
    // Pacing hands over a byte every 260 us at 38400 baud: wake-ups may not
    // be rounded by the kernel's default 50 us of slack.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vrd-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(kDescription));
    parser.addHelpOption();
    const QCommandLineOption scenarioOption(QStringLiteral("scenario"),
                                            QStringLiteral("Scenario file (JSON)."), QStringLiteral("FILE"));
    const QCommandLineOption linkOption(QStringLiteral("link"),
                                        QStringLiteral("Make a symbolic link to the pty at PATH (a stale one is "
                                                       "replaced; removed on exit) and print PATH."),
                                        QStringLiteral("PATH"));
    const QCommandLineOption faultOption(QStringLiteral("fault"),
                                         QStringLiteral("Inject a fault, KIND[:ARG]@CMD[#N]; repeatable."),
                                         QStringLiteral("FAULT"));
    const QCommandLineOption delayOption(QStringLiteral("delay"),
                                         QStringLiteral("Wait MS ms before every answer."), QStringLiteral("MS"));
    const QCommandLineOption baudOption(QStringLiteral("baud"),
                                        QStringLiteral("Pace the answers at the wire rate RATE (10 bits a byte), "
                                                       "e.g. 38400."),
                                        QStringLiteral("RATE"));
    // This option has no value name, so it is a plain switch read with isSet; every other option
    // here takes an argument.
    const QCommandLineOption verboseOption(QStringLiteral("verbose"),
                                           QStringLiteral("Log every frame in hex on stderr."));
    const QCommandLineOption refuseOption(QStringLiteral("refuse"),
                                          QStringLiteral("Unit UNIT refuses command CMD (hex) with "
                                                         "acknowledgement 2; repeatable."),
                                          QStringLiteral("UNIT:CMD"));
    const QCommandLineOption ignoreOption(QStringLiteral("ignore"),
                                          QStringLiteral("Unit UNIT acknowledges command CMD (hex) but keeps "
                                                         "its old values; repeatable."),
                                          QStringLiteral("UNIT:CMD"));
    const QCommandLineOption profileOption(QStringLiteral("profile"),
                                           QStringLiteral("Log profile of generated entries that name none: plain "
                                                          "(default) or site."),
                                           QStringLiteral("NAME"));
    parser.addOptions({scenarioOption, linkOption, faultOption, delayOption, baudOption, verboseOption,
                       refuseOption, ignoreOption, profileOption});
    // process() handles --help itself and exits on an unknown option or a missing value, so
    // everything after it sees only well-formed options.
    parser.process(app);
    // No positional arguments are taken; the first stray one is named in the error, for instance a
    // scenario path given without --scenario.
    if (!parser.positionalArguments().isEmpty())
        return Usage(QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));

    vrd::sim::ServerOptions options;
    options.scenarioPath = parser.value(scenarioOption);
    options.linkPath = parser.value(linkOption);
    options.verbose = parser.isSet(verboseOption);
    // Checked only when given. The range 0 to 3600000 allows at most an hour's wait, which the
    // server adds to every answer on top of any delay a fault adds.
    if (parser.isSet(delayOption)) {
        bool ok = false;
        options.delayMs = parser.value(delayOption).toInt(&ok);
        if (!ok || options.delayMs < 0 || options.delayMs > 3600000)
            return Usage(QStringLiteral("--delay takes milliseconds, 0 to 3600000"));
    }
    if (parser.isSet(baudOption)) {
        bool ok = false;
        // Accepted rates run from 50 to 4000000. A rate of 0 cannot be asked for here, although
        // the server reads a baud of 0 as no pacing at all.
        options.baud = parser.value(baudOption).toUInt(&ok);
        if (!ok || options.baud < 50 || options.baud > 4000000)
            return Usage(QStringLiteral("--baud takes a rate from 50 to 4000000"));
    }
    // Any value other than site or plain is refused; plain leaves options.profile as it was.
    if (parser.isSet(profileOption)) {
        const QString profile = parser.value(profileOption);
        if (profile == QLatin1String("site"))
            options.profile = vrd::sim::LogProfile::Site;
        else if (profile != QLatin1String("plain"))
            return Usage(QStringLiteral("--profile takes plain or site"));
    }
    // Faults are parsed before the scenario is read, so a malformed --fault fails with status 2
    // without touching the file. Fault::Parse supplies the error text, and every fault goes into
    // one plan.
    vrd::sim::FaultPlan faults;
    for (const QString &text : parser.values(faultOption)) {
        QString error;
        const auto fault = vrd::sim::Fault::Parse(text, &error);
        if (!fault)
            return Usage(error);
        faults.Add(*fault);
    }

    // The built-in scenario comes first and is replaced whole by a loaded file. The profile goes
    // to both, so generated entries that name none follow --profile. A file that fails to load
    // ends the run with status 1 and its error.
    vrd::sim::Scenario scenario = vrd::sim::Scenario::Default(options.profile);
    if (!options.scenarioPath.isEmpty()) {
        QString error;
        auto loaded = vrd::sim::Scenario::Load(options.scenarioPath, &error, options.profile);
        if (!loaded) {
            std::fprintf(stderr, "vrd-sim: %s\n", error.toLocal8Bit().constData());
            return 1;
        }
        scenario = std::move(*loaded);
    }
    // Unit 0 to 2 and one or two hex digits: 0:D0 gives unit 0 and command 0xD0, while 3:D0 or
    // 0:1D0 fail. It is static, so it is compiled once and shared by both loops.
    static const QRegularExpression form(QStringLiteral("^([0-2]):([0-9A-Fa-f]{1,2})$"));
    for (const QString &text : parser.values(refuseOption)) {
        const auto match = form.match(text);
        if (!match.hasMatch())
            return Usage(QStringLiteral("refusal \"%1\": expected UNIT:CMD, e.g. 0:D0").arg(text));
        // Inserted into the scenario's set after any loading. PtyServer::Reload copies these sets
        // onto a reloaded scenario, so they survive SIGHUP.
        scenario.refused.insert({static_cast<std::uint8_t>(match.captured(1).toUInt()),
                                 static_cast<std::uint8_t>(match.captured(2).toUInt(nullptr, 16))});
    }
    // Same form and parsing as --refuse; only the target set and the example in the message
    // differ.
    for (const QString &text : parser.values(ignoreOption)) {
        const auto match = form.match(text);
        if (!match.hasMatch())
            return Usage(QStringLiteral("ignored write \"%1\": expected UNIT:CMD, e.g. 2:D3").arg(text));
        scenario.ignored.insert({static_cast<std::uint8_t>(match.captured(1).toUInt()),
                                 static_cast<std::uint8_t>(match.captured(2).toUInt(nullptr, 16))});
    }

    // The server takes ownership of the fault plan and of a terminal built from the final
    // scenario, with the refusals and ignored writes included.
    vrd::sim::PtyServer server(options, std::move(faults),
                               std::make_unique<vrd::sim::Terminal>(std::move(scenario)));
    QString error;
    // Open creates the signalfd, the pty and any --link; on failure it has already closed what it
    // made, and the run ends with status 1.
    if (!server.Open(&error)) {
        std::fprintf(stderr, "vrd-sim: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    // The client path is the first line on stdout. The flush matters when stdout is a pipe, where
    // the line would otherwise sit in the buffer while Run blocks.
    std::printf("%s\n", server.ClientPath().toLocal8Bit().constData());
    std::fflush(stdout);
    // Run returns only to end the process: 0 after SIGINT or SIGTERM, and 1 when ppoll fails.
    return server.Run();
}
