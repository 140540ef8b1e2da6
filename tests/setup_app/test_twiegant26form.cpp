// The Wiegand-26 calculator: its controls and input limits, and the page's
// codes edited through it by the interface unit page's button.

#include "setup/app/twiegant26form.h"

#include "setup/core/memoryfields.h"
#include "setup/core/wiegand26.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace vrd::setup;

namespace {

class Wiegant26Form : public ::testing::Test
{
protected:
    // Looks a child up by object name. A missing one is recorded as a failure naming it, and the
    // null pointer is still returned.
    template <typename T>
    T *Find(const char *name)
    {
        T *child = form.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    // A line edit of the form found by its object name.
    QLineEdit *Edit(const char *name) { return Find<QLineEdit>(name); }

    // The page's button with the real calculator, doing `act` while it is open.
    bool Click(const std::function<void()> &act)
    {
        QTimer::singleShot(0, &form, act);
        // The page's button handler reads its codes from `fields` and hands them to the callable.
        // Here that callable runs the real dialog, and the handler's result is whether the dialog
        // was saved.
        return Wiegand26ButtonClick(fields, [this](Wiegand26Codes &codes) { return form.Run(codes); });
    }

    // Writes each named text into the in-memory page fields.
    void SetPage(const std::vector<std::pair<const char *, const char *>> &texts)
    {
        for (const auto &[name, text] : texts)
            fields.SetText(QString::fromLatin1(name), QString::fromLatin1(text));
    }

    // Every field's text and check state.
    QStringList Page() const
    {
        QStringList page;
        // Each entry is "name=text", with a trailing "+" when the field is checked. Comparing two
        // snapshots therefore covers both text and check state.
        for (const QString &name : fields.Names())
            page << name + QLatin1Char('=') + fields.Text(name) + (fields.IsChecked(name) ? QStringLiteral("+") : QString());
        return page;
    }

    MemoryFields fields;
    TWiegant26Form form;
};

} // namespace

TEST_F(Wiegant26Form, AsCreated)
{
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Wiegant-26"));
    EXPECT_EQ(form.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    // The test card's and the base code's first edits start at 255, the largest one-byte value.
    // The second edits start at 65535, the largest two-byte value.
    for (const char *name : {"tCard1Edit", "osn1Edit"})
        EXPECT_EQ(Edit(name)->text(), QStringLiteral("255")) << name;
    for (const char *name : {"tCard2Edit", "osn2Edit"})
        EXPECT_EQ(Edit(name)->text(), QStringLiteral("65535")) << name;
    EXPECT_EQ(Find<QPushButton>("SaveButton")->text(), QStringLiteral("Сохранить"));
    EXPECT_EQ(Find<QPushButton>("CancelButton")->text(), QStringLiteral("Отмена"));

    // The column captions stand over their edits, the row captions beside them.
    form.show();
    // Equal centres along x put a caption over its column of edits; equal centres along y put it
    // beside its row.
    const auto centreX = [](const QWidget *w) { return w->geometry().center().x(); };
    const auto centreY = [](const QWidget *w) { return w->geometry().center().y(); };
    auto *facility = Find<QLabel>("FacilityLabel");
    auto *card = Find<QLabel>("CardNumberLabel");
    auto *testCard = Find<QLabel>("TestCardLabel");
    auto *baseCode = Find<QLabel>("BaseCodeLabel");
    EXPECT_EQ(facility->text(), QStringLiteral("Код организации"));
    EXPECT_EQ(card->text(), QStringLiteral("Номер карты"));
    EXPECT_EQ(testCard->text(), QStringLiteral("Тестовая карта"));
    EXPECT_EQ(baseCode->text(), QStringLiteral("Начало диапазона сообщений"));
    EXPECT_EQ(centreX(facility), centreX(Edit("tCard1Edit")));
    EXPECT_EQ(centreX(card), centreX(Edit("osn2Edit")));
    EXPECT_EQ(centreY(testCard), centreY(Edit("tCard2Edit")));
    EXPECT_EQ(centreY(baseCode), centreY(Edit("osn1Edit")));
}

// Facility codes take any three characters, card numbers digits only.
TEST_F(Wiegant26Form, InputLimits)
{
    struct Case {
        const char *edit;
        const char *typed;
        const char *text;
    };
    // Three-character edits keep the first three characters of any kind, so "a-#9" becomes "a-#".
    // The card-number edits drop non-digits, which turns "12a3-4 .5" into "12345". Typed card
    // numbers are not capped at 65535, so "70000" stays.
    const std::vector<Case> cases = {
        {"tCard1Edit", "12345", "123"}, {"tCard1Edit", "a-#9", "a-#"}, {"osn1Edit", "2555", "255"},
        {"tCard2Edit", "12a3-4 .5", "12345"}, {"osn2Edit", "-70000", "70000"}, {"osn2Edit", "x", ""},
    };
    for (const Case &c : cases) {
        QLineEdit *edit = Edit(c.edit);
        // Several cases share an edit, so each one starts from an empty text.
        edit->clear();
        QTest::keyClicks(edit, QString::fromUtf8(c.typed));
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.text)) << c.edit << " " << c.typed;
    }
    // Pasted text is held to the same rule.
    Edit("tCard2Edit")->clear();
    // Unlike typing, insert offers the whole string at once. "1e5" is rejected as a whole and
    // leaves the edit empty.
    Edit("tCard2Edit")->insert(QStringLiteral("1e5"));
    EXPECT_EQ(Edit("tCard2Edit")->text(), QString());
}

// Typed into the calculator and saved: both codes' bytes, 26 bits with parity.
TEST_F(Wiegant26Form, SavedThroughTheButton)
{
    // The page starts with out-of-range bit counts, parity cleared and a non-numeric byte in
    // "abc", so the save must overwrite all of these.
    SetPage({{"ControlTestCard1Edit", "12"}, {"ControlTestCard2Edit", "1"}, {"ControlTestCard3Edit", "44"},
             {"ControlTestCard6Edit", "9"}, {"ControlTestCardOut1Edit", "3"}, {"ControlTestCardOut2Edit", "abc"},
             {"ControlTestCardOut3Edit", "7"}, {"WiegandInBitsLabeledEdit", "34"}, {"WiegandOutBitsLabeledEdit", "37"}});
    fields.SetChecked(QStringLiteral("WiegandInEvenBitsCheckBox"), false);
    fields.SetChecked(QStringLiteral("WiegandOutEvenBitsCheckBox"), false);

    EXPECT_TRUE(Click([this] {
        EXPECT_EQ(Edit("tCard1Edit")->text(), QStringLiteral("12"));
        // The card number is built from two bytes: 1 * 256 + 44 = 300. In the same way, "abc"
        // reads as 0, so the base code's number is 0 * 256 + 7 = 7.
        EXPECT_EQ(Edit("tCard2Edit")->text(), QStringLiteral("300"));
        EXPECT_EQ(Edit("osn1Edit")->text(), QStringLiteral("3"));
        EXPECT_EQ(Edit("osn2Edit")->text(), QStringLiteral("7"));
        for (const auto &[name, typed] : {std::pair{"tCard2Edit", "65535"}, std::pair{"osn1Edit", "200"},
                                          std::pair{"osn2Edit", "70000"}}) {
            // Selecting everything first makes the typed text replace the old value instead of
            // being appended to it.
            Edit(name)->selectAll();
            QTest::keyClicks(Edit(name), QString::fromLatin1(typed));
        }
        Find<QPushButton>("SaveButton")->click();
    }));

    // 65535 splits into bytes 255 and 255. 70000 splits into 273 and 112, because 273 * 256 + 112
    // = 70000, so the high byte is stored above 255. The other listed bytes are zeroed, and both
    // bit counts become 26.
    const std::vector<std::pair<const char *, const char *>> expected = {
        {"ControlTestCard1Edit", "12"}, {"ControlTestCard2Edit", "255"}, {"ControlTestCard3Edit", "255"},
        {"ControlTestCard4Edit", "0"}, {"ControlTestCard6Edit", "0"}, {"ControlTestCard8Edit", "0"},
        {"ControlTestCardOut1Edit", "200"}, {"ControlTestCardOut2Edit", "273"}, {"ControlTestCardOut3Edit", "112"},
        {"ControlTestCardOut4Edit", "0"}, {"ControlTestCardOut8Edit", "0"},
        {"WiegandInBitsLabeledEdit", "26"}, {"WiegandOutBitsLabeledEdit", "26"}};
    for (const auto &[name, text] : expected)
        EXPECT_EQ(fields.Text(QString::fromLatin1(name)), QString::fromLatin1(text)) << name;
    EXPECT_TRUE(fields.IsChecked(QStringLiteral("WiegandInEvenBitsCheckBox")));
    EXPECT_TRUE(fields.IsChecked(QStringLiteral("WiegandOutEvenBitsCheckBox")));
}

// "Отмена", the close box and Esc leave the page as it was, edits and all.
TEST_F(Wiegant26Form, ClosedWithoutSaving)
{
    SetPage({{"ControlTestCard1Edit", "12"}, {"ControlTestCard2Edit", "1"}, {"ControlTestCard3Edit", "44"},
             {"WiegandInBitsLabeledEdit", "34"}});
    // This snapshot is compared after each way of closing, using the same form and page every
    // time.
    const QStringList before = Page();
    const std::vector<std::pair<const char *, std::function<void()>>> closes = {
        {"Отмена", [this] { Find<QPushButton>("CancelButton")->click(); }},
        {"close box", [this] { form.close(); }},
        {"Esc", [this] { QTest::keyClick(&form, Qt::Key_Escape); }},
    };
    for (const auto &[name, close] : closes) {
        EXPECT_FALSE(Click([&] {
            // These edits are made inside the open dialog. None of them may reach the page when it
            // is closed without saving.
            Edit("tCard2Edit")->setText(QStringLiteral("65535"));
            Edit("osn1Edit")->setText(QStringLiteral("1"));
            close();
        })) << name;
        EXPECT_EQ(Page(), before) << name;
    }
}

// The calculator opens centred on the window that owns it.
TEST(Wiegant26FormPlacement, CentredOnItsParent)
{
    QWidget window;
    // An odd width and height make the centre fall between pixels, hence the one-pixel tolerance
    // at the end.
    window.setGeometry(100, 80, 881, 446);
    window.show();
    TWiegant26Form form(&window);
    Wiegand26Codes codes;
    QPoint centre;
    // The timer records where the open dialog stands and then rejects it, so Run returns false.
    QTimer::singleShot(0, &form, [&] {
        centre = form.geometry().center();
        form.reject();
    });
    EXPECT_FALSE(form.Run(codes));
    EXPECT_LE((centre - window.geometry().center()).manhattanLength(), 1);
}

// A picture of the dialog for people to look at.
TEST_F(Wiegant26Form, Screenshot)
{
    const QString folder = QStringLiteral(VRD_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    form.show();
    // The shown dialog is saved as a PNG under the build tree's screenshots folder, which is
    // created first if missing.
    EXPECT_TRUE(form.grab().save(folder + QStringLiteral("/setup_wiegand26.png")));
}
