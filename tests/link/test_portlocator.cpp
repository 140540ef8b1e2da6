/*
 * Tests how PortLocator picks the serial port, by scanning a /sys-like tree for an adapter with
 * the expected vendor id and by choosing among named sources. AddTty builds that tree in a
 * temporary folder, so FindFtdiPort and Choose run without real hardware. The order is command
 * line, then environment, then settings. The adapter from the tree is used only when all three are
 * empty, and an empty string counts as not named.
 */
#include "link/portlocator.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace vrd::link;

namespace {

// A tiny /sys: class/tty/<name>/device -> devices/<usb>/<interface>, with
// idVendor on the USB device.
void AddTty(const QString &root, const QString &name, const QString &vendor)
{
    QDir dir(root);
    // The tty's device link points at the interface folder while idVendor sits one level up on the
    // USB device folder, so the lookup has to reach the vendor from the interface.
    const QString iface = QStringLiteral("devices/usb-%1/%1:1.0").arg(name);
    dir.mkpath(iface);
    QFile id(dir.filePath(QStringLiteral("devices/usb-%1/idVendor").arg(name)));
    ASSERT_TRUE(id.open(QIODevice::WriteOnly));
    // The vendor is written with a trailing newline, which the lookup has to tolerate.
    id.write(vendor.toLatin1() + "\n");
    dir.mkpath(QStringLiteral("class/tty/") + name);
    ASSERT_TRUE(QFile::link(dir.filePath(iface), dir.filePath(QStringLiteral("class/tty/%1/device").arg(name))));
}

} // namespace

TEST(PortLocator, FindsTheFirstFtdiAdapter)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    AddTty(root.path(), QStringLiteral("ttyUSB10"), QStringLiteral("0403"));
    AddTty(root.path(), QStringLiteral("ttyUSB0"), QStringLiteral("1a86"));  // another maker's adapter
    AddTty(root.path(), QStringLiteral("ttyUSB2"), QStringLiteral("0403"));
    QDir(root.path()).mkpath(QStringLiteral("class/tty/tty0"));               // no device at all
    // ttyUSB0 has another vendor and tty0 no device link, so both are skipped. Of the two matches
    // ttyUSB2 is expected rather than ttyUSB10, which plain string order would put first, and the
    // result is the tty's name under /dev.
    EXPECT_EQ(PortLocator::FindFtdiPort(root.filePath(QStringLiteral("class/tty"))),
              QStringLiteral("/dev/ttyUSB2"));
}

TEST(PortLocator, NoAdapterNoPort)
{
    QTemporaryDir root;
    // An empty tree gives an empty path rather than an error.
    EXPECT_TRUE(PortLocator::FindFtdiPort(root.path()).isEmpty());
}

TEST(PortLocator, ExplicitPortThenEnvironment)
{
    // VRD_PORT is unset again at the end so later tests that expect no port from the environment
    // do not see it.
    qputenv("VRD_PORT", "/dev/ttyFromEnv");
    EXPECT_EQ(PortLocator(QStringLiteral("/dev/ttyGiven")).Locate(), QStringLiteral("/dev/ttyGiven"));
    // With no port given, the environment's value is used.
    EXPECT_EQ(PortLocator().Locate(), QStringLiteral("/dev/ttyFromEnv"));
    qunsetenv("VRD_PORT");
}

TEST(PortLocator, TheStrongestNamedSourceWinsAndTheAdapterComesLast)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    AddTty(root.path(), QStringLiteral("ttyUSB3"), QStringLiteral("0403"));
    const QString withAdapter = root.filePath(QStringLiteral("class/tty"));
    const QString noAdapter = root.filePath(QStringLiteral("nothing"));

    struct Case {
        const char *name;
        const char *commandLine, *environment, *settings;
        bool adapter;
        const char *expected;
    };
    const std::vector<Case> cases = {
        {"command line over everything", "/dev/a", "/dev/b", "/dev/c", true, "/dev/a"},
        {"environment over the settings", "", "/dev/b", "/dev/c", true, "/dev/b"},
        {"settings over the adapter", "", "", "/dev/c", true, "/dev/c"},
        {"the adapter when nothing is named", "", "", "", true, "/dev/ttyUSB3"},
        {"nothing named, no adapter", "", "", "", false, ""},
    };
    for (const Case &c : cases) {
        PortLocator::Sources sources;
        sources.commandLine = QString::fromUtf8(c.commandLine);
        sources.environment = QString::fromUtf8(c.environment);
        sources.settings = QString::fromUtf8(c.settings);
        // noAdapter names a folder that does not exist, so the scan finds no adapter.
        sources.sysClassTty = c.adapter ? withAdapter : noAdapter;
        EXPECT_EQ(PortLocator::Choose(sources), QString::fromUtf8(c.expected)) << c.name;
    }
}
