#include "link/clock.h"
#include "link/linkchannel.h"
#include "link/linuxserialdriver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

using namespace vrd::link;

namespace {

// A pseudo-terminal standing in for the adapter. The test keeps a descriptor
// of the port side, opened before the driver's, to look at what the driver
// leaves on the tty.
class Pty
{
public:
    Pty()
    {
        char name[256] = {};
        if (::openpty(&m_master, &m_port, name, nullptr, nullptr) == 0)
            m_path = QString::fromLocal8Bit(name);
    }
    ~Pty()
    {
        for (int fd : {m_port, m_master}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    bool Valid() const { return !m_path.isEmpty(); }
    const QString &Path() const { return m_path; }
    int Port() const { return m_port; }

    // Whether new opens of the tty are refused to all but root.
    bool Exclusive() const
    {
        int exclusive = 0;
        return ::ioctl(m_port, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
    }

private:
    int m_master = -1;
    int m_port = -1;
    QString m_path;
};

bool Write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray Contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

} // namespace

TEST(LinuxSerialDriver, OpenFailuresNameThePortAndTheReason)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile plain(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // Nothing named anywhere, and a /sys without adapters.
    qunsetenv("VRD_PORT");
    for (QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
        QSettings::setPath(QSettings::NativeFormat, scope, dir.filePath(QStringLiteral("config")));
    const QString noAdapters = dir.filePath(QStringLiteral("sys"));

    struct Case {
        const char *name;
        QString port;
        DriverStatus status;   // StatusOk: any failure
        QString why;
    };
    const std::vector<Case> cases = {
        {"missing", QStringLiteral("/nonexistent/ttyX"), StatusDeviceNotFound,
         QStringLiteral("Порт /nonexistent/ttyX: нет такого файла или каталога")},
        {"a folder", dir.path(), StatusDeviceNotOpened, QStringLiteral("Порт %1: это каталог").arg(dir.path())},
        {"a plain file has no termios", plain.fileName(), StatusOk,
         QStringLiteral("Порт %1: это не последовательный порт").arg(plain.fileName())},
        {"nothing named, no adapter", QString(), StatusDeviceNotFound,
         QStringLiteral("Адаптер FTDI не найден: укажите порт (--port или VRD_PORT)")},
    };
    for (const Case &c : cases) {
        LinuxSerialDriver driver(PortLocator(c.port, noAdapters));
        const DriverStatus status = driver.Open(0);
        if (c.status == StatusOk)
            EXPECT_NE(status, StatusOk) << c.name;
        else
            EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(driver.LastError(), c.why) << c.name;
        EXPECT_EQ(driver.Close(), StatusInvalidHandle) << c.name;  // nothing was left open
    }
}

TEST(LinuxSerialDriver, ThePortIsOursAloneUntilClosed)
{
    Pty pty;
    ASSERT_TRUE(pty.Valid());
    LinuxSerialDriver first(pty.Path());
    ASSERT_EQ(first.Open(0), StatusOk) << first.LastError().toStdString();
    EXPECT_TRUE(pty.Exclusive());

    // A second program (here a second driver: the lock is per open) is
    // refused at once, and told who is to blame.
    LinuxSerialDriver second(pty.Path());
    EXPECT_EQ(second.Open(0), StatusDeviceNotOpened);
    EXPECT_EQ(second.LastError(), QStringLiteral("Порт %1 занят другой программой").arg(pty.Path()));

    EXPECT_EQ(first.Close(), StatusOk);
    EXPECT_FALSE(pty.Exclusive());
    EXPECT_EQ(second.Open(0), StatusOk) << second.LastError().toStdString();
    EXPECT_EQ(second.Close(), StatusOk);
}

// Settings other programs leave on a port (a terminal program with hardware
// flow control, a cooked console) must not survive our open: each case spoils
// the pseudo-terminal first, and the settings read back after the link opened
// it must be the link's in every field it depends on.
TEST(LinuxSerialDriver, OpenReplacesWhateverLineSettingsWereLeft)
{
    struct Case {
        const char *name;
        std::function<void(termios &)> spoil;
    };
    const std::vector<Case> cases = {
        {"hardware flow control", [](termios &t) { t.c_cflag |= CRTSCTS; }},
        {"software flow control", [](termios &t) { t.c_iflag |= IXON | IXOFF | IXANY; }},
        {"hang-up on close", [](termios &t) { t.c_cflag |= HUPCL; }},
        {"two stop bits", [](termios &t) { t.c_cflag |= CSTOPB; }},
        {"modem lines obeyed", [](termios &t) { t.c_cflag &= ~CLOCAL; }},
        {"cooked console",
         [](termios &t) {
             t.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
             t.c_iflag |= ICRNL | INLCR | ISTRIP;
             t.c_oflag |= OPOST | ONLCR;
         }},
        {"reads that block", [](termios &t) { t.c_cc[VMIN] = 1; t.c_cc[VTIME] = 10; }},
        {"other speeds each way",
         [](termios &t) {
             ::cfsetispeed(&t, B9600);
             ::cfsetospeed(&t, B115200);
         }},
    };
    for (const Case &c : cases) {
        Pty pty;
        ASSERT_TRUE(pty.Valid());
        termios t{};
        ASSERT_EQ(::tcgetattr(pty.Port(), &t), 0);
        c.spoil(t);
        ASSERT_EQ(::tcsetattr(pty.Port(), TCSANOW, &t), 0) << c.name;

        LinuxSerialDriver driver(pty.Path());
        LinkChannel channel(driver, SystemClock::Instance(), LinkSettings::Statistics());
        ASSERT_TRUE(channel.Open()) << c.name << ": " << channel.LastError().toStdString();
        ASSERT_EQ(::tcgetattr(pty.Port(), &t), 0);
        EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8)) << c.name;
        EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS | HUPCL), 0u) << c.name;
        EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD)) << c.name;
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | INPCK | PARMRK), 0u) << c.name;
        EXPECT_EQ(t.c_oflag & OPOST, 0u) << c.name;
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u) << c.name;
        EXPECT_EQ(::cfgetispeed(&t), speed_t(B38400)) << c.name;
        EXPECT_EQ(::cfgetospeed(&t), speed_t(B38400)) << c.name;
        EXPECT_EQ(t.c_cc[VMIN], 0) << c.name;
        EXPECT_EQ(t.c_cc[VTIME], 0) << c.name;
        EXPECT_TRUE(channel.Close()) << c.name;
    }
}

// The adapter's latency timer and the thread's timer slack are not the
// program's own: what Open changed goes back on Close, and what it found
// already as it wants them is left alone.
TEST(LinuxSerialDriver, CloseGivesBackWhatOpenChangedOutsideTheProgram)
{
    struct Case {
        const char *name;
        QByteArray latencyBefore;
    };
    const std::vector<Case> cases = {
        {"adapter at its default 16 ms", "16\n"},
        {"adapter already at 1 ms", "1\n"},
    };
    for (const Case &c : cases) {
        Pty pty;
        ASSERT_TRUE(pty.Valid());
        // A /sys of our own where the pseudo-terminal has the adapter's knob.
        QTemporaryDir sys;
        ASSERT_TRUE(sys.isValid());
        const QString name = QFileInfo(pty.Path()).canonicalFilePath().section(QLatin1Char('/'), -1);
        ASSERT_TRUE(QDir(sys.path()).mkpath(name + QStringLiteral("/device")));
        const QString timer = sys.filePath(name + QStringLiteral("/device/latency_timer"));
        ASSERT_TRUE(Write(timer, c.latencyBefore));
        ASSERT_EQ(::prctl(PR_SET_TIMERSLACK, 50000UL, 0UL, 0UL, 0UL), 0);

        LinuxSerialDriver driver(PortLocator(pty.Path(), sys.path()));
        ASSERT_EQ(driver.Open(0), StatusOk) << c.name << ": " << driver.LastError().toStdString();
        EXPECT_EQ(Contents(timer).trimmed(), QByteArray("1")) << c.name;
        EXPECT_EQ(::prctl(PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL), 1) << c.name;

        EXPECT_EQ(driver.Close(), StatusOk) << c.name;
        EXPECT_EQ(Contents(timer), c.latencyBefore) << c.name;   // as it was, byte for byte
        EXPECT_EQ(::prctl(PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL), 50000) << c.name;
    }
}
