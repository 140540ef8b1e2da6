/*
 * Runs vrd-sim as a child process linked to a pseudo-terminal inside the Sim's temporary folder,
 * and stops it when the Sim is destroyed. The constructor writes the scenario file, starts the
 * simulator and waits up to ten seconds for its first output line. Ready then tells whether the
 * `tty` link exists.
 */
#include "benchsim.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>

namespace bench {

Sim::Sim(const QString &scenarioJson, const QStringList &extra)
{
    const QString scenario = m_dir.filePath(QStringLiteral("scenario.json"));
    QFile file(scenario);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(scenarioJson.toUtf8());
    file.close();
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(VRD_BINARY_DIR "/sim/vrd-sim"),
                    QStringList{QStringLiteral("--link"), Port(), QStringLiteral("--scenario"), scenario} + extra);
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && !m_process.canReadLine())
        m_process.waitForReadyRead(100);
    m_ready = QFileInfo::exists(Port());
}

Sim::~Sim()
{
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
}

} // namespace bench
