// A download that cannot connect says why under the usual first line.

#include "appfixture.h"

#include "link/linuxserialdriver.h"

#include <QPushButton>
#include <QTest>

#include <vector>

using namespace vrd;
using namespace vrd::statistic::testing;

namespace {

class ConnectFailure : public WindowFixture
{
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
    const std::vector<Case> cases = {
        {"no such port", missing,
         QStringLiteral("Ошибка подключения!\nПорт %1: нет такого файла или каталога").arg(missing)},
    };
    for (const Case &c : cases) {
        m_messages.messages.clear();
        const QString port = c.port;
        Window([port] { return std::make_unique<link::LinuxSerialDriver>(port); });
        QTest::mouseClick(Control<QPushButton>("LoadBitBtn"), Qt::LeftButton);
        ASSERT_EQ(m_messages.messages.size(), 1) << c.name;
        EXPECT_EQ(m_messages.messages[0].text.toStdString(), c.text.toStdString()) << c.name;
        EXPECT_EQ(m_messages.messages[0].caption, QStringLiteral("ВИРДАН!")) << c.name;
        EXPECT_EQ(m_messages.messages[0].icon, link::MessageSeam::Icon::Warning) << c.name;
    }
}
