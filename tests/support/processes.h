#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// vrd-sim on a pseudo-terminal linked at a path of a temporary folder, for as
// long as the object lives. Its standard error goes to `errorFile` when one is
// given (with --verbose, the frames it received), else to the test's.
class SimProcess
{
public:
    SimProcess(const QString &linkPath, const QString &scenarioJson, const QStringList &extra = {},
               const QString &errorFile = {});
    ~SimProcess();
    bool Ready() const { return m_ready; }
    void Kill();
    QString Port() const { return m_link; }

private:
    QString m_link;
    QString m_scenarioFile;
    std::unique_ptr<QProcess> m_process;
    bool m_ready = false;
};

struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a program with the arguments and waits for it (killed after the time-out).
ProgramRun RunProgram(const QString &program, const QStringList &args, int timeoutMs = 120000);
// The same with these variables set (an empty value removes the variable).
ProgramRun RunProgram(const QString &program, const QStringList &args,
                      const QList<QPair<QString, QString>> &variables, int timeoutMs = 120000);
// Waits for a started program (killed after the time-out) and collects what it wrote.
ProgramRun FinishProgram(QProcess &process, int timeoutMs = 120000);
// Runs vrd-stat or vrd-setup with the arguments and waits for it.
ProgramRun VrdStat(const QStringList &args, int timeoutMs = 120000);
ProgramRun VrdSetup(const QStringList &args, int timeoutMs = 120000);
QString VrdStatPath();
QString VrdSetupPath();
QString VrdSimPath();

// The variables that make a program's writes to files under `folder` fail
// with ENOSPC once `bytes` bytes have gone there, as on a disk that fills up
// (a preloaded library). Empty where it cannot be preloaded: skip then.
QList<QPair<QString, QString>> DiskFullAfter(const QString &folder, qint64 bytes);

// A scenario with one generated log.
QString Scenario(const QString &serial, int start, int count, int seed = 3, const QString &codes = {});
