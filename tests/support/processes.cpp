/*
 * Starts the project's command-line programs and the vrd-sim simulator for tests, and collects
 * what they print. RunProgram builds the child's environment, starts the program and hands it to
 * FinishProgram, which waits, kills it on time-out and gathers the exit code and output; VrdStat
 * and VrdSetup run fixed binaries under the build folder through it. SimProcess writes its
 * scenario JSON beside the link path, starts vrd-sim on it and stops it on destruction. Scenario
 * builds that JSON text.
 */
#include "tests/support/processes.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

QString VrdStatPath()
{
    return QStringLiteral(VRD_BINARY_DIR "/cli/vrd-stat");
}

QString VrdSetupPath()
{
    return QStringLiteral(VRD_BINARY_DIR "/cli/vrd-setup");
}

// The folder is resolved with canonicalPath, which gives an empty string for a folder that does
// not exist yet, so create it before calling.
QList<QPair<QString, QString>> DiskFullAfter(const QString &folder, qint64 bytes)
{
#ifdef VRD_NOSPACE_SHIM
    return {{QStringLiteral("LD_PRELOAD"), QStringLiteral(VRD_NOSPACE_SHIM)},
            {QStringLiteral("VRD_NOSPACE_DIR"), QDir(folder).canonicalPath()},
            {QStringLiteral("VRD_NOSPACE_AFTER"), QString::number(bytes)}};
#else
    Q_UNUSED(folder);
    Q_UNUSED(bytes);
    return {};
#endif
}

QString VrdSimPath()
{
    return QStringLiteral(VRD_BINARY_DIR "/sim/vrd-sim");
}

// If the scenario file cannot be written or vrd-sim fails to start within 10 seconds, the
// constructor returns early and Ready stays false.
SimProcess::SimProcess(const QString &linkPath, const QString &scenarioJson, const QStringList &extra,
                       const QString &errorFile)
    : m_link(linkPath), m_scenarioFile(linkPath + QStringLiteral(".json")), m_process(std::make_unique<QProcess>())
{
    QFile file(m_scenarioFile);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(scenarioJson.toUtf8());
    file.close();
    if (errorFile.isEmpty())
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    else
        m_process->setStandardErrorFile(errorFile);
    m_process->start(VrdSimPath(), QStringList{QStringLiteral("--link"), m_link, QStringLiteral("--scenario"),
                                               m_scenarioFile} + extra);
    if (!m_process->waitForStarted(10000))
        return;
    // The first line of its output is the port, printed once it is there.
    const QDeadlineTimer deadline(10000);
    // The port line is only waited for, in 100 ms steps for up to 10 seconds, never read;
    // readiness is decided solely by whether the link file exists afterwards.
    while (!deadline.hasExpired() && !m_process->canReadLine())
        m_process->waitForReadyRead(100);
    m_ready = QFileInfo::exists(m_link);
}

SimProcess::~SimProcess()
{
    // Asks politely first and kills only if the simulator is still running after 5 seconds.
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000))
            m_process->kill();
        m_process->waitForFinished(2000);
    }
}

void SimProcess::Kill()
{
    m_process->kill();
    m_process->waitForFinished(5000);
}

ProgramRun VrdStat(const QStringList &args, int timeoutMs)
{
    return RunProgram(VrdStatPath(), args, timeoutMs);
}

ProgramRun VrdSetup(const QStringList &args, int timeoutMs)
{
    return RunProgram(VrdSetupPath(), args, timeoutMs);
}

ProgramRun RunProgram(const QString &program, const QStringList &args, int timeoutMs)
{
    return RunProgram(program, args, {}, timeoutMs);
}

ProgramRun RunProgram(const QString &program, const QStringList &args,
                      const QList<QPair<QString, QString>> &variables, int timeoutMs)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, value] : variables) {
        // An empty value removes the variable, which is how an empty value from DiskFullAfter or a
        // caller unsets it.
        if (value.isEmpty())
            environment.remove(name);
        else
            environment.insert(name, value);
    }
    process.setProcessEnvironment(environment);
    process.start(program, args);
    return FinishProgram(process, timeoutMs);
}

ProgramRun FinishProgram(QProcess &process, int timeoutMs)
{
    ProgramRun run;
    // On time-out the child is killed, its output is dropped and exitCode stays -1, so callers
    // tell this from a crash only by err reading "timed out".
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("timed out");
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QString Scenario(const QString &serial, int start, int count, int seed, const QString &codes)
{
    // codes goes into the JSON array as written, so codes "1, 2" yields , "codes": [1, 2] and must
    // already be valid JSON elements.
    const QString codesPart = codes.isEmpty() ? QString() : QStringLiteral(", \"codes\": [%1]").arg(codes);
    return QStringLiteral(R"({"serial": "%1", "version": "3.05",
        "log": {"start": %2, "entries": [{"generate": {"count": %3, "seed": %4,
                "from": "2026-03-01T08:00:00", "stepSeconds": 90%5}}]}})")
        .arg(serial)
        .arg(start)
        .arg(count)
        .arg(seed)
        .arg(codesPart);
}
