#include "link/linuxserialdriver.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace vrd::link;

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
