#include "link/linuxserialdriver.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pty.h>
#include <sys/ioctl.h>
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
