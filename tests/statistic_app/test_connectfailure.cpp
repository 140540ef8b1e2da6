// A download that cannot connect says why under the usual first line.

#include "appfixture.h"

#include "link/linuxserialdriver.h"

#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

using namespace vrd;
using namespace vrd::statistic::testing;

namespace {

class ConnectFailure : public WindowFixture
{
protected:
    void TearDown() override
    {
        WindowFixture::TearDown();
        if (m_master >= 0)
            ::close(m_master);
    }

    // A pseudo-terminal's port side, to stand in for an adapter.
    QString OpenPty()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return {};
        return QString::fromLocal8Bit(::ptsname(m_master));
    }

    int m_master = -1;
};

} // namespace

TEST_F(ConnectFailure, TheMessageNamesThePortAndTheReason)
{
    struct Case {
        const char *name;
        QString port;
        QString text;
    };
    const QString missing = m_dir.filePath(QStringLiteral("ttyGone"));
    const QString pty = OpenPty();
    ASSERT_FALSE(pty.isEmpty());
    link::LinuxSerialDriver otherProgram(pty);
    ASSERT_EQ(otherProgram.Open(0), link::StatusOk) << otherProgram.LastError().toStdString();
    const std::vector<Case> cases = {
        {"no such port", missing,
         QStringLiteral("Ошибка подключения!\nПорт %1: нет такого файла или каталога").arg(missing)},
        {"port in use", pty, QStringLiteral("Ошибка подключения!\nПорт %1 занят другой программой").arg(pty)},
    };
    for (const Case &c : cases) {
        m_messages.messages.clear();
        const QString port = c.port;
        Window([port] { return std::make_unique<link::LinuxSerialDriver>(port); });
        QTest::mouseClick(Control<QPushButton>("LoadBitBtn"), Qt::LeftButton);
        ASSERT_EQ(m_messages.messages.size(), 1) << c.name;
        EXPECT_EQ(m_messages.messages[0].text.toStdString(), c.text.toStdString()) << c.name;
        EXPECT_EQ(m_messages.messages[0].caption, QStringLiteral("ВИРДАН!")) << c.name;
        EXPECT_EQ(m_messages.messages[0].icon, seam::MessageSeam::Icon::Warning) << c.name;
    }
}
