#include "link/linuxserialdriver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vrd::link;

namespace {

// A tiny /sys: class/tty/<name>/device -> devices/<usb>/<interface>, with
// idVendor on the USB device.
void AddTty(const QString &root, const QString &name, const QString &vendor)
{
    QDir dir(root);
    const QString iface = QStringLiteral("devices/usb-%1/%1:1.0").arg(name);
    dir.mkpath(iface);
    QFile id(dir.filePath(QStringLiteral("devices/usb-%1/idVendor").arg(name)));
    ASSERT_TRUE(id.open(QIODevice::WriteOnly));
    id.write(vendor.toLatin1() + "\n");
    dir.mkpath(QStringLiteral("class/tty/") + name);
    ASSERT_TRUE(QFile::link(dir.filePath(iface), dir.filePath(QStringLiteral("class/tty/%1/device").arg(name))));
}

} // namespace

TEST(LinuxSerialDriver, FindsTheFirstFtdiAdapter)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    AddTty(root.path(), QStringLiteral("ttyUSB10"), QStringLiteral("0403"));
    AddTty(root.path(), QStringLiteral("ttyUSB0"), QStringLiteral("1a86"));  // another maker's adapter
    AddTty(root.path(), QStringLiteral("ttyUSB2"), QStringLiteral("0403"));
    QDir(root.path()).mkpath(QStringLiteral("class/tty/tty0"));               // no device at all
    EXPECT_EQ(LinuxSerialDriver::FindFtdiPort(root.filePath(QStringLiteral("class/tty"))),
              QStringLiteral("/dev/ttyUSB2"));
}

TEST(LinuxSerialDriver, NoAdapterNoPort)
{
    QTemporaryDir root;
    EXPECT_TRUE(LinuxSerialDriver::FindFtdiPort(root.path()).isEmpty());
}

TEST(LinuxSerialDriver, ExplicitPortThenEnvironment)
{
    qputenv("VRD_PORT", "/dev/ttyFromEnv");
    EXPECT_EQ(LinuxSerialDriver::ResolvePort(QStringLiteral("/dev/ttyGiven")), QStringLiteral("/dev/ttyGiven"));
    EXPECT_EQ(LinuxSerialDriver::ResolvePort({}), QStringLiteral("/dev/ttyFromEnv"));
    qunsetenv("VRD_PORT");
}

TEST(LinuxSerialDriver, OpenFailures)
{
    LinuxSerialDriver missing(QStringLiteral("/nonexistent/ttyX"));
    EXPECT_EQ(missing.Open(0), StatusDeviceNotFound);
    EXPECT_EQ(missing.Close(), StatusInvalidHandle);

    QTemporaryDir dir;
    QFile plain(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    LinuxSerialDriver notATty(plain.fileName());
    EXPECT_NE(notATty.Open(0), StatusOk);  // a plain file has no termios
}
