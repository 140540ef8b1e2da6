// The rule dialog: its controls set from two bytes, the bytes composed from
// them, the check lists' parameters and the linked formula controls.

#include "setup/app/dialogplacement.h"
#include "setup/app/labelededit.h"
#include "setup/app/radiogroup.h"
#include "setup/app/teventeditform.h"

#include "setup/core/ruletexts.h"

#include "seam/messageseam.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vrd::setup;
using vrd::seam::MessageSeam;
using vrd::seam::RecordingMessageSeam;

namespace {

class EventEditForm : public ::testing::Test
{
protected:
    EventEditForm()
    {
        form.show();
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    }

    template <typename T>
    T *Find(const char *name)
    {
        T *child = form.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    QListWidget *List(const char *name) { return Find<QListWidget>(name); }

    // A click on an item as the user makes it.
    void ClickItem(QListWidget *list, int row)
    {
        list->scrollToItem(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    }

    QStringList CheckedItems(QListWidget *list)
    {
        QStringList checked;
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->checkState() == Qt::Checked)
                checked << list->item(i)->text();
        }
        return checked;
    }

    std::optional<Rule> Save()
    {
        const std::optional<Rule> rule = form.Compose();
        return rule;
    }

    RecordingMessageSeam messages;
    TEventEditForm form{messages};
};

Rule R(int bt1, int bt2)
{
    return {static_cast<std::uint8_t>(bt1), static_cast<std::uint8_t>(bt2)};
}

} // namespace

TEST_F(EventEditForm, AsCreated)
{
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Редактирование события"));
    EXPECT_EQ(Find<RadioGroup>("ConditionRadioGroup")->Items(), ConditionNames());
    EXPECT_EQ(Find<RadioGroup>("ConditionRadioGroup")->ItemIndex(), 0);
    EXPECT_EQ(Find<RadioGroup>("JobsRadioGroup")->Items(), ActionTypeNames());
    EXPECT_EQ(Find<QPushButton>("LoadAllDeviceParamButton")->text(), QStringLiteral("Сохранить"));
    EXPECT_EQ(Find<QPushButton>("CloseButton")->text(), QStringLiteral("Отмена"));

    // Eight pages in the action types' order, none with a visible tab.
    auto *pages = Find<QTabWidget>("JobParamPageControl");
    const QStringList sheets = {"StateTabSheet",        "ControlTabSheet",      "CodeTimerTabSheet",
                                "SendCodeTabSheet",     "SendResultTabSheet",   "SendErrorCodeTabSheet",
                                "UnBlockEventTabSheet", "WiegandFTabSheet"};
    ASSERT_EQ(pages->count(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(pages->widget(i)->objectName(), sheets[i]);
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_FALSE(pages->tabBar()->isVisible());
    EXPECT_FALSE(Find<QTabWidget>("WiegandFPageControl")->tabBar()->isVisible());

    // Each list starts with item 0 checked and none chosen.
    const std::vector<std::pair<const char *, int>> lists = {
        {"StateCheckListBox", 84}, {"ControlCheckListBox", 24}, {"CodeTimerCheckListBox", 8}};
    for (const auto &[name, count] : lists) {
        QListWidget *list = List(name);
        EXPECT_EQ(list->count(), count) << name;
        EXPECT_EQ(CheckedItems(list), QStringList{list->item(0)->text()}) << name;
        EXPECT_TRUE(list->selectedItems().isEmpty()) << name;
    }
    EXPECT_EQ(List("ControlCheckListBox")->item(20)->text(), QStringLiteral("Пропустить след.соб.если побит. И маска (0)"));
    EXPECT_EQ(List("ControlCheckListBox")->item(23)->text(), QStringLiteral("Перейти к событию № 1"));
    EXPECT_EQ(List("CodeTimerCheckListBox")->item(1)->text(), QStringLiteral("Добавить задержку передачи 1 таймаутов"));
    EXPECT_EQ(List("CodeTimerCheckListBox")->item(7)->text(), QStringLiteral("Установить таймер3 на 0.1 сек"));

    EXPECT_EQ(Find<LabeledEdit>("CodeLabeledEdit")->Caption(), QStringLiteral("Код для передачи"));
    EXPECT_EQ(Find<LabeledEdit>("ErrorCodeLabeledEdit")->Text(), QStringLiteral("0"));
    EXPECT_EQ(Find<QLineEdit>("UnBlockEventNumberEdit")->text(), QStringLiteral("1"));
    EXPECT_EQ(Find<QComboBox>("UnBlockEventComboBox")->currentText(), QStringLiteral("Разблокировать событие"));
    EXPECT_EQ(Find<QCheckBox>("ResetResultCheckBox")->text(), QStringLiteral("Для события \"Передать результат + код\""));
    EXPECT_FALSE(Find<QLineEdit>("ResetCardBitsEdit")->isEnabled());
    EXPECT_EQ(Find<QComboBox>("WiegandFInsertConstShiftComboBox")->itemText(3), QStringLiteral("Смещение 4 бит"));
}

// Opening with a rule sets its page; saving without a change gives it back.
TEST_F(EventEditForm, OpensOnTheRulesPage)
{
    struct Case {
        Rule rule;
        int page;
        const char *list;        // the list whose item is checked, if any
        const char *checked;
    };
    const std::vector<Case> cases = {
        {R(0x00, 0x00), 0, "StateCheckListBox", "Сбросить выход 1"},
        {R(0xF8, 83), 0, "StateCheckListBox", "Установить вирт. считыватель 2"},
        {R(0x01, 0x85), 1, "ControlCheckListBox", "Перейти к событию № 6"},
        {R(0x01, 0x53), 1, "ControlCheckListBox", "Пропустить след.соб.если побит.И маска (3)"},
        {R(0x01, 0x7A), 1, "ControlCheckListBox", "Передать в качестве параметра значение (10)"},
        {R(0x02, 0x4F), 2, "CodeTimerCheckListBox", "Установить таймер1 на 1.5 сек "},
        {R(0x02, 0x05), 2, "CodeTimerCheckListBox", "Добавить задержку передачи 5 таймаутов"},
        {R(0x02, 0xC0), 2, "CodeTimerCheckListBox", "Сбросить таймер3"},
        {R(0x03, 0xFF), 3, nullptr, nullptr},
        {R(0x06, 0x84), 6, nullptr, nullptr},
        {R(0x07, 0x2D), 7, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        form.SetRule(c.rule);
        EXPECT_EQ(Find<QTabWidget>("JobParamPageControl")->currentIndex(), c.page);
        EXPECT_EQ(Find<RadioGroup>("ConditionRadioGroup")->ItemIndex(), c.rule.Condition());
        if (c.list != nullptr) {
            EXPECT_EQ(CheckedItems(List(c.list)), QStringList{QString::fromUtf8(c.checked)}) << c.checked;
        }
        EXPECT_FALSE(form.KeepsUnlistedRule());
        EXPECT_EQ(Save(), c.rule) << c.rule.bt1 << " " << c.rule.bt2;
    }
    EXPECT_EQ(Find<LabeledEdit>("CodeLabeledEdit")->Text(), QStringLiteral("255"));
    EXPECT_EQ(Find<QComboBox>("UnBlockEventComboBox")->currentIndex(), 1);
    EXPECT_EQ(Find<QLineEdit>("UnBlockEventNumberEdit")->text(), QStringLiteral("5"));
    EXPECT_TRUE(messages.messages.isEmpty());
}

// Every pair of bytes opens and, saved without a change, comes back as it
// was; those the controls cannot show are kept and said to be so.
TEST_F(EventEditForm, EveryPairSurvivesOpenAndSave)
{
    int unlisted = 0;
    for (int bt1 = 0; bt1 < 256; ++bt1) {
        for (int bt2 = 0; bt2 < 256; ++bt2) {
            form.SetRule(R(bt1, bt2));
            ASSERT_EQ(Save(), R(bt1, bt2)) << bt1 << " " << bt2;
            const bool shown = ActionText(static_cast<std::uint8_t>(bt1), static_cast<std::uint8_t>(bt2)) !=
                               QStringLiteral("0");
            ASSERT_EQ(form.KeepsUnlistedRule(), !shown) << bt1 << " " << bt2;
            unlisted += form.KeepsUnlistedRule();
        }
    }
    // Per condition: 172 state codes past the list and 110 formula codes.
    EXPECT_EQ(unlisted, 32 * (172 + 110));
    EXPECT_TRUE(messages.messages.isEmpty());
    EXPECT_TRUE(messages.inputs.isEmpty());
}

TEST_F(EventEditForm, UnlistedRuleKeptUntilItsActionIsEdited)
{
    form.SetRule(R(0x78, 0x54));   // type 0, code 84: no item
    EXPECT_TRUE(CheckedItems(List("StateCheckListBox")).isEmpty());
    EXPECT_TRUE(Find<QLabel>("RawRuleLabel")->isVisible());
    EXPECT_EQ(Find<QLabel>("RawRuleLabel")->text(), QStringLiteral("Байты правила: 120, 84 (действие не из списка)"));

    // Another condition keeps the action; a visit to another page too.
    Find<RadioGroup>("ConditionRadioGroup")->Button(3)->click();
    Find<RadioGroup>("JobsRadioGroup")->Button(3)->click();
    EXPECT_EQ(Save(), R(3 * 8 + 3, 0));
    Find<RadioGroup>("JobsRadioGroup")->Button(0)->click();
    EXPECT_EQ(Save(), R(3 * 8, 84));

    // Choosing an item is an edit.
    ClickItem(List("StateCheckListBox"), 9);
    EXPECT_FALSE(form.KeepsUnlistedRule());
    EXPECT_FALSE(Find<QLabel>("RawRuleLabel")->isVisible());
    EXPECT_EQ(Save(), R(3 * 8, 9));

    // A formula with a bit its page cannot show, then edited on that page.
    form.SetRule(R(0x07, 0x1D));
    EXPECT_EQ(Save(), R(0x07, 0x1D));
    Find<QCheckBox>("ResetContinueCheckBox")->click();
    EXPECT_EQ(Save(), R(0x07, 0x2D));
}

// Choosing an item asks for its parameter; a refused answer keeps the value.
TEST_F(EventEditForm, ParametersAskedForInInputBoxes)
{
    struct Case {
        Rule opened;
        const char *list;
        int row;
        const char *caption;   // the item's text when asked
        const char *prompt;
        const char *proposed;
        const char *answer;
        const char *refusal;   // empty when accepted
        const char *text;      // the item afterwards
        Rule saved;
    };
    const std::vector<Case> cases = {
        {R(0x02, 0x4F), "CodeTimerCheckListBox", 3, "Установить таймер1 на 1.5 сек ", "Значение:", "1.5", "6,3", "",
         "Установить таймер1 на 6.3 сек ", R(0x02, 0x7F)},
        {R(0x02, 0x4F), "CodeTimerCheckListBox", 3, "Установить таймер1 на 1.5 сек ", "Значение:", "1.5", "7",
         "Допустимые значения от 0.1 до 6.3!", "Установить таймер1 на 1.5 сек ", R(0x02, 0x4F)},
        {R(0x02, 0x4F), "CodeTimerCheckListBox", 3, "Установить таймер1 на 1.5 сек ", "Значение:", "1.5", "x",
         "Допустимые значения от 0.1 до 6.3!", "Установить таймер1 на 1.5 сек ", R(0x02, 0x4F)},
        {R(0x02, 0x4F), "CodeTimerCheckListBox", 5, "Установить таймер2 на 0.1 сек", "Значение:", "0.1", "0.25", "",
         "Установить таймер2 на 0.2 сек ", R(0x02, 0x82)},
        {R(0x01, 0x00), "ControlCheckListBox", 16, "Установить значение F=0", "Значение / Маска:", "0", "16",
         "Допустимые значения от 0 до 15!", "Установить значение F=0", R(0x01, 0x10)},
        {R(0x01, 0x00), "ControlCheckListBox", 20, "Пропустить след.соб.если побит. И маска (0)", "Значение / Маска:",
         "0", "12", "", "Пропустить след.соб.если побит.И маска (12)", R(0x01, 0x5C)},
        {R(0x01, 0x00), "ControlCheckListBox", 23, "Перейти к событию № 1", "Номер события:", "1", "129",
         "Допустимые значения от 1 до 128!", "Перейти к событию № 1", R(0x01, 0x80)},
        {R(0x01, 0x00), "ControlCheckListBox", 23, "Перейти к событию № 1", "Номер события:", "1", "128", "",
         "Перейти к событию № 128", R(0x01, 0xFF)},
        // A delay of 0 is accepted and is the same byte as the received code.
        {R(0x02, 0x05), "CodeTimerCheckListBox", 1, "Добавить задержку передачи 5 таймаутов", "Значение / Маска:", "5",
         "0", "", "Добавить задержку передачи 0 таймаутов", R(0x02, 0x00)},
        {R(0x02, 0x05), "CodeTimerCheckListBox", 1, "Добавить задержку передачи 5 таймаутов", "Значение / Маска:", "5",
         "64", "Допустимые значения от 0 до 63!", "Добавить задержку передачи 5 таймаутов", R(0x02, 0x05)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        messages.inputs.clear();
        messages.messages.clear();
        form.SetRule(c.opened);
        messages.inputAnswers = {QString::fromUtf8(c.answer)};
        ClickItem(List(c.list), c.row);
        ASSERT_EQ(messages.inputs.size(), 1);
        EXPECT_EQ(messages.inputs[0].caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(messages.inputs[0].prompt, QString::fromUtf8(c.prompt));
        EXPECT_EQ(messages.inputs[0].value, QString::fromUtf8(c.proposed));
        if (*c.refusal == 0) {
            EXPECT_TRUE(messages.messages.isEmpty());
        } else {
            ASSERT_EQ(messages.messages.size(), 1);
            EXPECT_EQ(messages.messages[0].text, QString::fromUtf8(c.refusal));
            EXPECT_EQ(messages.messages[0].caption, QStringLiteral("Ошибка"));
            EXPECT_EQ(messages.messages[0].icon, MessageSeam::Icon::Warning);
        }
        EXPECT_EQ(List(c.list)->item(c.row)->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(List(c.list)->item(c.row)->toolTip(), QString::fromUtf8(c.text));
        EXPECT_EQ(CheckedItems(List(c.list)), QStringList{QString::fromUtf8(c.text)});
        EXPECT_EQ(Save(), c.saved);
    }

    // A cancelled input box proposes the value again, which stays.
    messages.inputAnswers.clear();
    form.SetRule(R(0x01, 0x85));
    ClickItem(List("ControlCheckListBox"), 23);
    EXPECT_EQ(Save(), R(0x01, 0x85));
    // Plain items ask nothing.
    messages.inputs.clear();
    ClickItem(List("ControlCheckListBox"), 3);
    EXPECT_TRUE(messages.inputs.isEmpty());
    EXPECT_EQ(Save(), R(0x01, 0x03));
}

TEST_F(EventEditForm, ParameterValuesCarryOverToTheNextUse)
{
    form.SetRule(R(0x02, 0x4F));
    form.SetRule(R(0x00, 0x00));
    // The timer item keeps 1.5 s; choosing it proposes that.
    Find<RadioGroup>("JobsRadioGroup")->Button(2)->click();
    EXPECT_EQ(List("CodeTimerCheckListBox")->item(3)->text(), QStringLiteral("Установить таймер1 на 1.5 сек "));
    ClickItem(List("CodeTimerCheckListBox"), 3);
    ASSERT_EQ(messages.inputs.size(), 1);
    EXPECT_EQ(messages.inputs[0].value, QStringLiteral("1.5"));
    EXPECT_EQ(Save(), R(0x02, 0x4F));
}

// Switching the action type of a new rule without choosing an item composes
// the item checked at creation.
TEST_F(EventEditForm, ListNeverChosenFromGivesItsCheckedItem)
{
    form.SetRule(R(0, 0));
    Find<RadioGroup>("JobsRadioGroup")->Button(1)->click();
    EXPECT_EQ(Find<QTabWidget>("JobParamPageControl")->currentIndex(), 1);
    EXPECT_EQ(Save(), R(0x01, 0x00));
    Find<RadioGroup>("JobsRadioGroup")->Button(7)->click();
    EXPECT_EQ(Save(), R(0x07, 0x00));
}

// Numbers that their bits cannot carry are refused instead of being cut to
// their low bits (a code of 300 would go out as 44, rule 200 as rule 72).
TEST_F(EventEditForm, NumbersOutsideTheirBitsRefused)
{
    struct Case {
        int type;
        const char *field;
        const char *text;
        std::optional<int> bt2;
        const char *refusal;
    };
    const std::vector<Case> cases = {
        {3, "CodeLabeledEdit", "300", std::nullopt, "Допустимые значения от 0 до 255!"},
        {3, "CodeLabeledEdit", "255", 255, ""},
        {3, "CodeLabeledEdit", "", 0, ""},
        {4, "ResultCodeLabeledEdit", "256", std::nullopt, "Допустимые значения от 0 до 255!"},
        {5, "ErrorCodeLabeledEdit", "17", 17, ""},
        {6, "UnBlockEventNumberEdit", "0", std::nullopt, "Допустимые значения от 1 до 128!"},
        {6, "UnBlockEventNumberEdit", "200", std::nullopt, "Допустимые значения от 1 до 128!"},
        {6, "UnBlockEventNumberEdit", "128", 127, ""},
        {6, "UnBlockEventNumberEdit", "72", 71, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        messages.messages.clear();
        form.SetRule(R(c.type, 0));
        QWidget *field = form.findChild<QWidget *>(QString::fromLatin1(c.field));
        ASSERT_NE(field, nullptr);
        QLineEdit *edit = qobject_cast<QLineEdit *>(field);
        if (edit == nullptr)
            edit = static_cast<LabeledEdit *>(field)->Edit();
        edit->setText(QString::fromUtf8(c.text));
        const std::optional<Rule> rule = Save();
        if (c.bt2) {
            EXPECT_EQ(rule, R(c.type, *c.bt2));
            EXPECT_TRUE(messages.messages.isEmpty());
        } else {
            EXPECT_FALSE(rule);
            ASSERT_EQ(messages.messages.size(), 1);
            EXPECT_EQ(messages.messages[0].text, QString::fromUtf8(c.refusal));
            EXPECT_EQ(messages.messages[0].caption, QStringLiteral("Ошибка"));
            EXPECT_TRUE(edit->hasFocus());
        }
    }

    form.SetRule(R(7, 0x40));
    Find<QLineEdit>("WiegandFInsertConstValueEdit")->setText(QStringLiteral("16"));
    EXPECT_FALSE(Save());
    EXPECT_EQ(messages.messages.last().text, QStringLiteral("Допустимые значения от 0 до 15!"));
    Find<QLineEdit>("WiegandFInsertConstValueEdit")->setText(QStringLiteral("15"));
    Find<QComboBox>("WiegandFInsertConstShiftComboBox")->setCurrentIndex(1);
    EXPECT_EQ(Save(), R(7, 0x5F));
}

TEST_F(EventEditForm, FormulaControlsFollowEachOther)
{
    auto *card = Find<QCheckBox>("ResetCardCheckBox");
    auto *bits = Find<QLineEdit>("ResetCardBitsEdit");
    auto *code = Find<QCheckBox>("ResetCodeCheckBox");
    auto *result = Find<QCheckBox>("ResetResultCheckBox");
    auto *error = Find<QCheckBox>("ResetErrorCheckBox");

    // For a card of 5 bytes, continuing the formula: 0x2D.
    form.SetRule(R(7, 0));
    card->click();
    EXPECT_TRUE(bits->isEnabled());
    EXPECT_FALSE(code->isEnabled());
    bits->setText(QStringLiteral("5"));
    EXPECT_TRUE(code->isChecked());
    EXPECT_FALSE(result->isChecked());
    EXPECT_TRUE(error->isChecked());
    Find<QCheckBox>("ResetContinueCheckBox")->click();
    EXPECT_EQ(Save(), R(7, 0x2D));

    // The event boxes write the edit while it is off: code and error, 0x05.
    form.SetRule(R(7, 0));
    EXPECT_FALSE(bits->isEnabled());
    code->click();
    error->click();
    EXPECT_EQ(bits->text(), QStringLiteral("5"));
    EXPECT_EQ(Save(), R(7, 0x05));

    // Opening a card reset enables the edit and sets the boxes from its bits.
    form.SetRule(R(7, 0x0E));
    EXPECT_TRUE(card->isChecked());
    EXPECT_EQ(bits->text(), QStringLiteral("6"));
    EXPECT_TRUE(code->isChecked() && result->isChecked() && !error->isChecked());

    // Leaving the edit leaves the masked number in it.
    bits->setFocus();
    bits->setText(QStringLiteral("9"));
    EXPECT_TRUE(error->isChecked());
    Find<QPushButton>("CloseButton")->setFocus();
    EXPECT_EQ(bits->text(), QStringLiteral("1"));

    // The byte of an inserted value and its two groups.
    auto *value = Find<RadioGroup>("WiegandFInsertValueRadioGroup");
    auto *digit = Find<RadioGroup>("WiegandFInsertDigitRadioGroup");
    auto *byte = Find<QLineEdit>("WiegandFInsertByteEdit");
    form.SetRule(R(7, 0x80));
    byte->setText(QStringLiteral("6"));
    EXPECT_EQ(value->ItemIndex(), 1);   // "Аргумент"
    EXPECT_EQ(digit->ItemIndex(), 2);   // "Разряд десятков"
    byte->setText(QStringLiteral("1"));
    EXPECT_EQ(value->ItemIndex(), 0);   // back to "Код"
    value->Button(2)->click();           // "Код + аргумент"
    digit->Button(3)->click();           // "Разряд сотен"
    EXPECT_EQ(byte->text(), QStringLiteral("3"));
    byte->setText(QStringLiteral("2"));
    EXPECT_EQ(value->ItemIndex(), 2);   // the sum stays
    Find<QCheckBox>("WiegandFInsertBinAddCheckBox")->click();
    EXPECT_EQ(Save(), R(7, 0x80 + 0x10 + 8 + 2));

    // The formula's operation shows its page.
    Find<RadioGroup>("WiegandFRadioGroup")->Button(3)->click();
    EXPECT_EQ(Find<QTabWidget>("WiegandFPageControl")->currentIndex(), 3);
    Find<QCheckBox>("WiegandFSendParityCheckBox")->click();
    EXPECT_EQ(Save(), R(7, 0xC1));
}

TEST_F(EventEditForm, OpenedModally)
{
    form.hide();
    // "Сохранить" gives the composed rule.
    QTimer::singleShot(0, &form, [this] {
        Find<RadioGroup>("ConditionRadioGroup")->Button(31)->click();
        Find<QPushButton>("LoadAllDeviceParamButton")->click();
    });
    EXPECT_EQ(form.Open(R(0x01, 0xFF)), R(0xF9, 0xFF));
    EXPECT_EQ(form.Result(), R(0xF9, 0xFF));

    // "Отмена" and Esc give nothing.
    QTimer::singleShot(0, &form, [this] {
        Find<RadioGroup>("ConditionRadioGroup")->Button(5)->click();
        Find<QPushButton>("CloseButton")->click();
    });
    EXPECT_EQ(form.Open(R(0x06, 0x00)), std::nullopt);
    QTimer::singleShot(0, &form, [this] { QTest::keyClick(&form, Qt::Key_Escape); });
    EXPECT_EQ(form.Open(R(0x06, 0x00)), std::nullopt);
}

// The dialog fits the free area of a 1366 x 768 screen at 125 % and of a
// 1920 x 1080 screen at 150 %: its condition and action scroll, the buttons
// stay in sight. On a large screen it shows everything unscrolled.
TEST_F(EventEditForm, FitsSmallAndScaledScreens)
{
    const QString folder = QStringLiteral(VRD_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    form.SetRule(R(0x07, 0xB6));
    const QSize full = form.sizeHint();
    struct Case {
        const char *name;
        QSize screen;   // logical pixels, the task bar's 40 taken off
    };
    const std::vector<Case> cases = {
        {"1366x768_125", QSize(1093, 614 - 40)},
        {"1920x1080_150", QSize(1280, 720 - 40)},
        {"1920x1080_100", QSize(1920, 1080 - 40)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QRect available(QPoint(0, 0), c.screen);
        const QRect placed = FittedGeometry(full, available, available);
        EXPECT_TRUE(available.contains(placed));
        form.setGeometry(placed);
        QCoreApplication::processEvents();
        // The layout lets the dialog be that small, frame and all.
        EXPECT_EQ(form.size(), placed.size());
        EXPECT_LE(form.width() + 16, c.screen.width());
        EXPECT_LE(form.height() + 40, c.screen.height());
        for (const char *name : {"LoadAllDeviceParamButton", "CloseButton"}) {
            auto *button = Find<QPushButton>(name);
            EXPECT_TRUE(form.rect().contains(QRect(button->mapTo(&form, QPoint()), button->size()))) << name;
        }
        if (c.screen.height() > full.height() + 40) {
            EXPECT_EQ(form.size(), full);
        }
        EXPECT_TRUE(form.grab().save(folder + QStringLiteral("/setup_rule_fit_") + QLatin1String(c.name)
                                     + QStringLiteral(".png")));
    }
}

// Where a dialog goes: centred over its window, shrunk to the free area and
// moved back inside it where the window stands near an edge or past it.
TEST(DialogPlacement, FittedGeometry)
{
    struct Case {
        QSize wanted;
        QRect over;
        QRect available;
        QRect placed;
    };
    const std::vector<Case> cases = {
        {{400, 300}, {0, 0, 1000, 700}, {0, 0, 1280, 680}, {300, 200, 400, 300}},
        {{800, 900}, {0, 0, 1000, 700}, {0, 0, 1093, 574}, {100, 32, 800, 534}},
        {{1200, 500}, {0, 0, 1000, 700}, {0, 0, 1093, 574}, {8, 66, 1077, 500}},
        {{400, 300}, {900, 500, 400, 300}, {0, 0, 1093, 574}, {685, 266, 400, 300}},
        {{400, 300}, {-600, -400, 400, 300}, {0, 0, 1093, 574}, {8, 32, 400, 300}},
        {{400, 300}, {1000, 0, 600, 400}, {1093, 0, 1280, 680}, {1101, 50, 400, 300}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.placed.x());
        EXPECT_EQ(FittedGeometry(c.wanted, c.over, c.available), c.placed);
    }
}

// Pictures of the dialog on several kinds of rules, for people to look at.
TEST_F(EventEditForm, Screenshots)
{
    const QString folder = QStringLiteral(VRD_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    const std::vector<std::pair<const char *, Rule>> shots = {
        {"state", R(0x00, 0x2B)},    {"control_jump", R(0x99, 0x85)}, {"timer", R(0x02, 0x4F)},
        {"send_code", R(0x9B, 0x21)}, {"block", R(0x0E, 0x84)},       {"formula_reset", R(0x07, 0x2D)},
        {"formula_value", R(0x07, 0xB6)}, {"unlisted", R(0x00, 0xC8)},
    };
    for (const auto &[name, rule] : shots) {
        form.SetRule(rule);
        const QString path = folder + QStringLiteral("/setup_rule_") + QString::fromLatin1(name) + QStringLiteral(".png");
        EXPECT_TRUE(form.grab().save(path)) << name;
    }
}
