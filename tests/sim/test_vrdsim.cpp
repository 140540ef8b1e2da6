// vrd-sim as a process on a real pseudo-terminal, talked to through the link
// library exactly as the programs do.

#include "link/clock.h"
#include "link/linkchannel.h"
#include "link/linuxserialdriver.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using vrd::link::LinkChannel;
using vrd::link::LinkSettings;
using vrd::link::LinuxSerialDriver;
using vrd::link::SystemClock;

// lstat looks at the link itself rather than its target, so a dangling link such as the one
// pointing at /dev/pts/nonexistent still counts.
bool IsSymLink(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

class VrdSim : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The link lives inside the test's own temporary directory, so each test starts without
        // one and nothing outlives the test.
        m_link = m_dir.filePath("port");
    }

    void TearDown() override
    {
        // A simulator left running by a failed assertion is killed, and the fixture waits up to 5
        // s so it does not outlive the test.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Starts the simulator with `arguments` plus --link and waits for the
    // path on its first line.
    void Start(QStringList arguments)
    {
        // The simulator's error output passes straight through to the test's output, and its
        // standard output is read line by line.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setReadChannel(QProcess::StandardOutput);
        m_process.start(QStringLiteral(VRD_BINARY_DIR "/sim/vrd-sim"), arguments << "--link" << m_link);
        ASSERT_TRUE(m_process.waitForStarted(5000));
        // Each wait is limited to 5 s; the loop ends once a whole line is buffered.
        while (!m_process.canReadLine())
            ASSERT_TRUE(m_process.waitForReadyRead(5000)) << "vrd-sim printed no path";
        // The printed path must equal the requested link, which also shows the simulator is ready
        // for clients.
        ASSERT_EQ(m_process.readLine().trimmed(), QFile::encodeName(m_link));
    }

    // One request, one answer; the answer payload in hex, or "failed".
    static QByteArray Exchange(LinkChannel &channel, const QByteArray &payload)
    {
        const auto *bytes = reinterpret_cast<const std::uint8_t *>(payload.constData());
        if (!channel.SendFrame(0, std::span(bytes, static_cast<std::size_t>(payload.size()))))
            return "send failed";
        if (!channel.ReceiveFrame())
            return "failed";
        // Skips the four bytes before the payload and the one byte after it: a 13-byte
        // serial-number answer leaves its 8-byte payload.
        return QByteArray(reinterpret_cast<const char *>(channel.rx()) + 4,
                          static_cast<qsizetype>(channel.RxLength()) - 5)
            .toHex(' ');
    }

    void Stop()
    {
        // SIGTERM lets the simulator exit normally with code 0 and remove its link, which the
        // checks below require.
        m_process.terminate();   // SIGTERM
        ASSERT_TRUE(m_process.waitForFinished(5000));
        EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(m_process.exitCode(), 0);
        EXPECT_FALSE(IsSymLink(m_link));
    }

    QTemporaryDir m_dir;
    QString m_link;
    QProcess m_process;
};

TEST_F(VrdSim, AnswersAcrossClientsAndEndsCleanly)
{
    // A link left behind by a killed simulator is taken over.
    ASSERT_EQ(::symlink("/dev/pts/nonexistent", QFile::encodeName(m_link).constData()), 0);
    // The first serial-number request gets a wrong sum, later ones are fine.
    Start({"--fault", "sum@C2#1"});

    LinuxSerialDriver driver(m_link);
    {
        LinkChannel channel(driver, SystemClock::Instance(), LinkSettings::Statistics());
        ASSERT_TRUE(channel.Open());
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(Exchange(channel, QByteArray::fromHex("c2")), "failed");
        EXPECT_LT(timer.elapsed(), 5000) << "a wrong sum must fail at once, not time out";
        EXPECT_EQ(Exchange(channel, QByteArray::fromHex("c2")), "2c 00 01 23 45 01 09 24");
        EXPECT_EQ(Exchange(channel, QByteArray::fromHex("c3")), "3c 03 05 0b 0a e8 03 14 03 05 28 0f 00");
        ASSERT_TRUE(channel.Close());
    }
    {
        // The next client on the same port: nothing left over from the first.
        LinkChannel channel(driver, SystemClock::Instance(), LinkSettings::Statistics());
        ASSERT_TRUE(channel.Open());
        EXPECT_EQ(Exchange(channel, QByteArray::fromHex("e0")), "0e 64 00");
        // Index 0x6e is 110; the default log starts at 100 with 40 entries, so 30 (0x1e) remain
        // from 110.
        EXPECT_EQ(Exchange(channel, QByteArray::fromHex("e2 6e 00")), "2e 1e 00");
        ASSERT_TRUE(channel.Close());
    }
    Stop();
}

TEST_F(VrdSim, PacedBlockTakesAtLeastTheWireTime)
{
    Start({"--baud", "38400"});
    LinuxSerialDriver driver(m_link);
    LinkChannel channel(driver, SystemClock::Instance(), LinkSettings::Statistics());
    ASSERT_TRUE(channel.Open());
    QElapsedTimer timer;
    timer.start();
    const QByteArray block = Exchange(channel, QByteArray::fromHex("e6 64 00"));
    const qint64 elapsedNs = timer.nsecsElapsed();
    ASSERT_TRUE(block.startsWith("6e")) << block.toStdString();
    // Request and answer, 10 bits a byte at 38400 baud: a lower bound only.
    const qint64 wireBytes = 8 + (static_cast<qint64>(channel.RxLength()));
    // Worked bound: a 250-byte answer gives 258 bytes, 2580 bits, about 67 ms at 38400 baud.
    EXPECT_GE(elapsedNs, wireBytes * 10 * 1'000'000'000LL / 38400);
    channel.Close();
    Stop();
}

TEST_F(VrdSim, HangUpSignalReloadsTheScenario)
{
    const QString scenarioPath = m_dir.filePath("scenario.json");
    const auto writeScenario = [&](int count) {
        QFile file(scenarioPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // With start 65500 and 100 entries, the newest index is 65599, which wraps to 63 (0x3f);
        // "dc ff" asks for the count from 65500.
        file.write(QStringLiteral(R"({"log": {"start": 65500, "entries": [{"generate": {"count": %1, "seed": 3}}]}})")
                       .arg(count)
                       .toUtf8());
    };
    writeScenario(100);
    Start({"--scenario", scenarioPath});
    LinuxSerialDriver driver(m_link);
    LinkChannel channel(driver, SystemClock::Instance(), LinkSettings::Statistics());
    ASSERT_TRUE(channel.Open());
    EXPECT_EQ(Exchange(channel, QByteArray::fromHex("e2 dc ff")), "2e 64 00");
    const QByteArray lastBefore = Exchange(channel, QByteArray::fromHex("e6 3f 00"));

    writeScenario(120);
    // SIGHUP makes the simulator reread the rewritten file, now with 120 entries (0x78).
    ASSERT_EQ(::kill(static_cast<pid_t>(m_process.processId()), SIGHUP), 0);
    // The signal is taken before the next request is read; allow for
    // scheduling anyway.
    QByteArray count;
    // Up to 50 tries, 20 ms apart, give the reload about a second.
    for (int i = 0; i < 50 && count != "2e 78 00"; ++i) {
        count = Exchange(channel, QByteArray::fromHex("e2 dc ff"));
        if (count != "2e 78 00")
            ::usleep(20000);
    }
    EXPECT_EQ(count, "2e 78 00");
    // The old newest entry is unchanged and followed by new ones.
    const QByteArray lastAfter = Exchange(channel, QByteArray::fromHex("e6 3f 00"));
    // Same seed, so the longer log begins with the old one; the block from index 63 now holds the
    // old newest entry followed by new ones.
    EXPECT_TRUE(lastAfter.startsWith(lastBefore));
    EXPECT_GT(lastAfter.size(), lastBefore.size());
    channel.Close();
    Stop();
}

TEST_F(VrdSim, RefusesToReplaceAFileThatIsNotALink)
{
    QFile file(m_link);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Output is merged so any error text is captured.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral(VRD_BINARY_DIR "/sim/vrd-sim"), {"--link", m_link});
    ASSERT_TRUE(m_process.waitForFinished(5000));
    // Exit code 1 and the plain file left in place show the simulator only replaces a symbolic
    // link.
    EXPECT_EQ(m_process.exitCode(), 1);
    EXPECT_TRUE(QFile::exists(m_link));
    EXPECT_FALSE(IsSymLink(m_link));
}

TEST_F(VrdSim, RefusesBadOptions)
{
    // Each list carries one bad value, and each must end the process with a nonzero code.
    for (const QStringList &arguments : {QStringList{"--fault", "boom@C2"}, QStringList{"--baud", "fast"},
                                         QStringList{"--scenario", "/nonexistent.json"}, QStringList{"--refuse", "3:D0"},
                                         QStringList{"--ignore", "2"}, QStringList{"--profile", "busy"}}) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(VRD_BINARY_DIR "/sim/vrd-sim"), arguments);
        ASSERT_TRUE(process.waitForFinished(5000));
        EXPECT_NE(process.exitCode(), 0) << arguments.join(' ').toStdString();
        // Output is merged, so an error printed on either stream is enough to pass.
        EXPECT_FALSE(process.readAll().isEmpty());
    }
}

} // namespace
