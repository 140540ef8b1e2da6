// "Порт…": the adapter a desktop user chooses without --port or VRD_PORT.

#include "appfixture.h"

#include "statistic/app/portform.h"

#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

using namespace vrd::statistic;
using namespace vrd::statistic::testing;

namespace {

using PortChoice = WindowFixture;

QStringList Items(const TPortForm &form)
{
    QStringList texts;
    for (int i = 0; i < form.List()->count(); ++i)
        texts << form.List()->item(i)->text();
    return texts;
}

// The FTDI adapters are listed by the names udev keeps for them, another
// maker's is not; the choice becomes [Link] Port, which every later download
// uses, and "the first adapter found" removes it again. With neither a port
// nor an adapter, the download's message points to the button, not to the
// command line's --port.
TEST_F(PortChoice, AdaptersByNameAndTheChoiceIsKept)
{
    QTemporaryDir byId;
    ASSERT_TRUE(byId.isValid());
    const QString first = QStringLiteral("usb-FTDI_FT232R_USB_UART_A1-if00-port0");
    const QString second = QStringLiteral("usb-FTDI_FT232R_USB_UART_B2-if00-port0");
    for (const QString &name : {first, second, QStringLiteral("usb-Prolific_PL2303-if00-port0")})
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), byId.filePath(name)));
    QSettings(QStringLiteral("zorvex"), QStringLiteral("VRD")).remove(QStringLiteral("Link/Port"));
    const auto kept = [] { return QSettings(QStringLiteral("zorvex"), QStringLiteral("VRD")).value(QStringLiteral("Link/Port")); };

    TMainForm::Environment environment;
    environment.serialById = byId.path();
    TMainForm &window = Window(std::move(environment));
    window.show();
    QPushButton *button = Control<QPushButton>("PortBitBtn");
    ASSERT_NE(button, nullptr);

    // Choose with the dialog open, as a user would: `pick` the item's row.
    const auto choose = [&](int pick, QStringList *shown, QString *current) {
        QTimer::singleShot(0, &window, [&, pick] {
            auto *form = window.findChild<TPortForm *>();
            ASSERT_NE(form, nullptr);
            *shown = Items(*form);
            *current = form->List()->currentItem() ? form->List()->currentItem()->text() : QString();
            if (pick == 2)
                form->grab().save(ScreenshotPath(QStringLiteral("statistic_port.png")));
            form->List()->setCurrentRow(pick);
            form->accept();
        });
        button->click();
    };
    QStringList shown;
    QString current;
    choose(2, &shown, &current);
    EXPECT_EQ(shown, QStringList({QStringLiteral("Первый найденный адаптер FTDI"), first, second}));
    EXPECT_EQ(current, QStringLiteral("Первый найденный адаптер FTDI"));
    EXPECT_EQ(kept().toString(), byId.filePath(second));

    choose(0, &shown, &current);
    EXPECT_EQ(current, second) << "the kept choice is the one shown";
    EXPECT_FALSE(kept().isValid());

    // No port chosen and, on a test machine, no FTDI adapter plugged in.
    window.LoadBitBtnClick();
    ASSERT_FALSE(m_messages.messages.isEmpty());
    const QString text = m_messages.messages.last().text;
    EXPECT_TRUE(text.contains(QStringLiteral("кнопкой «Порт…»"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("--port"))) << text.toStdString();
}

} // namespace
