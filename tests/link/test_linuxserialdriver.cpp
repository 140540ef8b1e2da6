#include "link/linuxserialdriver.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vrd::link;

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
