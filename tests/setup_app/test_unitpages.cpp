// The interface unit's and the RS-485 unit's pages held against the controls
// table, their input limits, and the rule grid with its buttons.

#include "setup/app/interfacepage.h"
#include "setup/app/labelededit.h"
#include "setup/app/rs485page.h"
#include "setup/app/teventeditform.h"

#include "setup/core/controltable.h"
#include "setup/core/ruletable.h"

#include "seam/messageseam.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <iostream>

// Readable texts in failure messages.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList &texts, std::ostream *os)
{
    *os << '{' << texts.join(QStringLiteral(", ")).toStdString() << '}';
}

using namespace vrd::setup;
using vrd::seam::MessageSeam;
using vrd::seam::RecordingMessageSeam;

namespace {

// The size the window gives each unit page.
constexpr QSize kPageSize(760, 390);

// A label's text as shown: "&&" is one ampersand, a single "&" marks a mnemonic.
QString Shown(const QLabel *label)
{
    QString text = label->text();
    if (!label->buddy())
        return text;
    text.replace(QLatin1String("&&"), QString(QChar(1)));
    text.remove(QLatin1Char('&'));
    return text.replace(QChar(1), QLatin1Char('&'));
}

QString BuddyCaption(const QWidget *page, const QWidget *control)
{
    for (const QLabel *label : page->findChildren<QLabel *>()) {
        if (label->buddy() == control)
            return Shown(label);
    }
    return {};
}

// The table's controls of a page in the order the page holds them: those
// above the sub-pages, then each sub-page in tab order, depth first.
QStringList PageOrder(const QWidget *page, const QTabWidget *pages, Page which)
{
    QStringList order;
    const auto collect = [&](const QWidget *from, bool onSubPage) {
        for (QWidget *child : from->findChildren<QWidget *>()) {
            const Control *control = ControlTable::Find(child->objectName());
            if (control && control->page == which && (QLatin1String(control->subPage) != QLatin1String("")) == onSubPage)
                order << child->objectName();
        }
    };
    collect(page, false);
    for (int i = 0; i < pages->count(); ++i)
        collect(pages->widget(i), true);
    return order;
}

struct PageCase {
    const char *label;
    Page page;
    const char *top;
    const char *pageControl;
    std::vector<std::pair<const char *, const char *>> subPages;
    QStringList groups;
};

const std::vector<PageCase> &PageCases()
{
    static const std::vector<PageCase> cases = {
        {"interface", Page::Interface, "ControlTabSheet", "ControlPageControl",
         {{"ControlOpenTabSheet", "Открытые настройки"}, {"ControlEventsTabSheet", "Таблица событий"}},
         {"Параметры wiegand", "Вход", "Выход", "Параметры выходов Out1, Out2, Out3, Out4", "Режим работы",
          "По умолчанию", "Параметры внешнего тампера"}},
        {"rs485", Page::Rs485, "RS485TabSheet", "RS485PageControl",
         {{"RS485MainTabSheet", "Основные"}, {"RS485VReaderTabSheet", "Виртуальный считыватель"}},
         {"Параметры связи", "Режим ожидания и вывод результатов", "Передача кодов",
          "При получении команды \"Начать измерение\" при блокировке", "Защёлка",
          "Wiegand-коды для клавиатуры (мин 4 макс 8 бит)", "Функции выходов", "Функции входов"}},
    };
    return cases;
}

class UnitPages : public ::testing::Test
{
protected:
    QWidget *Make(Page page)
    {
        if (page == Page::Interface)
            return new InterfacePage(rules, messages);
        return new Rs485Page;
    }

    RuleTable rules;
    RecordingMessageSeam messages;
};

} // namespace

// Every control of the page is there, of its kind, with its caption and
// start-up value, on its sub-page, in the table's order.
TEST_F(UnitPages, HoldTheTablesControls)
{
    for (const PageCase &c : PageCases()) {
        SCOPED_TRACE(c.label);
        std::unique_ptr<QWidget> page(Make(c.page));
        EXPECT_EQ(page->objectName(), QLatin1String(c.top));
        auto *pages = page->findChild<QTabWidget *>(QLatin1String(c.pageControl));
        ASSERT_NE(pages, nullptr);
        ASSERT_EQ(pages->count(), static_cast<int>(c.subPages.size()));
        EXPECT_EQ(pages->currentIndex(), 0);
        for (int i = 0; i < pages->count(); ++i) {
            EXPECT_EQ(pages->widget(i)->objectName(), QLatin1String(c.subPages[i].first));
            EXPECT_EQ(pages->tabText(i), QString::fromUtf8(c.subPages[i].second));
        }
        QStringList groups;
        for (const QGroupBox *group : page->findChildren<QGroupBox *>())
            groups << group->title();
        groups.sort();
        QStringList expectedGroups = c.groups;
        expectedGroups.sort();
        EXPECT_EQ(groups.join(QLatin1String(" | ")).toStdString(), expectedGroups.join(QLatin1String(" | ")).toStdString());

        QStringList expectedOrder;
        for (const Control &control : ControlTable::All()) {
            if (control.page != c.page)
                continue;
            const QString name = ControlTable::Name(control);
            const QString caption = QString::fromUtf8(control.caption);
            expectedOrder << name;
            SCOPED_TRACE(control.name);
            auto *widget = page->findChild<QWidget *>(name);
            ASSERT_NE(widget, nullptr);

            // On its sub-page, or above the sub-pages.
            QString subPage;
            for (QWidget *above = widget; above && subPage.isEmpty(); above = above->parentWidget()) {
                if (pages->indexOf(above) >= 0)
                    subPage = above->objectName();
            }
            EXPECT_EQ(subPage, QLatin1String(control.subPage));

            switch (control.kind) {
            case ControlKind::Edit: {
                auto *edit = qobject_cast<QLineEdit *>(widget);
                ASSERT_NE(edit, nullptr);
                EXPECT_TRUE(edit->text().isEmpty());
                EXPECT_EQ(BuddyCaption(page.get(), edit), caption);
                break;
            }
            case ControlKind::LabeledEdit: {
                auto *edit = qobject_cast<LabeledEdit *>(widget);
                ASSERT_NE(edit, nullptr);
                EXPECT_EQ(edit->Caption(), caption);
                EXPECT_EQ(edit->Text(), QString::fromUtf8(control.start));
                break;
            }
            case ControlKind::List:
            case ControlKind::TypedList: {
                auto *list = qobject_cast<QComboBox *>(widget);
                ASSERT_NE(list, nullptr);
                EXPECT_EQ(list->isEditable(), control.kind == ControlKind::TypedList);
                EXPECT_EQ(BuddyCaption(page.get(), list), caption);
                QStringList items;
                for (int i = 0; i < list->count(); ++i)
                    items << list->itemText(i);
                if (control.items == ItemList::InputFunctions || control.items == ItemList::OutputFunctions) {
                    EXPECT_TRUE(items.isEmpty());   // the window fills them
                } else {
                    EXPECT_EQ(items, ControlTable::Items(control.items));
                    if (control.kind == ControlKind::List)
                        EXPECT_EQ(list->currentIndex(), QString::fromUtf8(control.start).toInt());
                    else
                        EXPECT_EQ(list->currentText(), QString::fromUtf8(control.start));
                }
                break;
            }
            case ControlKind::CheckBox: {
                auto *box = qobject_cast<QCheckBox *>(widget);
                ASSERT_NE(box, nullptr);
                EXPECT_EQ(box->text(), caption);
                EXPECT_FALSE(box->isChecked());
                break;
            }
            case ControlKind::RuleGrid:
                EXPECT_NE(qobject_cast<QTableView *>(widget), nullptr);
                break;
            }
        }
        EXPECT_EQ(PageOrder(page.get(), pages, c.page).join(QLatin1Char(' ')).toStdString(),
                  expectedOrder.join(QLatin1Char(' ')).toStdString());
    }
}

// What the user can type: digits only where the unit takes a number, and no
// more characters than its field holds.
TEST_F(UnitPages, FieldsTakeWhatTheirBytesHold)
{
    struct Case {
        Page page;
        const char *name;
        const char *typed;
        const char *shown;
    };
    const std::vector<Case> cases = {
        {Page::Interface, "WiegandInBitsLabeledEdit", "2a6b7", "267"},
        {Page::Interface, "WiegandOutPeriodLabeledEdit", "1234567", "12345"},
        {Page::Interface, "ControlOutDurLabeledEdit", "-1234567", "1234567"},
        {Page::Interface, "ControlTestCard5Edit", "2555", "255"},
        {Page::Interface, "ControlTestCardOut8Edit", "1.5", "15"},
        {Page::Interface, "ControlText2Part2Edit", "Проверка выдоха 123", "Проверка выдоха "},
        {Page::Rs485, "RS485Addr1Edit", "9x123", "912"},
        {Page::Rs485, "RS485BaseCardEdit", "65536", "65536"},
        {Page::Rs485, "WiegandKeyF41Edit", "-12", "12"},
        {Page::Rs485, "RS485ClickPeriodEdit", "1,55", "1,55"},
        {Page::Rs485, "RS485VirtTimerIn7Edit", "12.55", "12.5"},
        {Page::Rs485, "RS485SpeedComboBox", "1152000", "115200"},
        {Page::Rs485, "RS485VirtReaderOutText1Edit", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
         "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
    };
    std::unique_ptr<QWidget> pages[] = {std::unique_ptr<QWidget>(Make(Page::Interface)),
                                        std::unique_ptr<QWidget>(Make(Page::Rs485))};
    for (const Case &c : cases) {
        QWidget *page = pages[c.page == Page::Interface ? 0 : 1].get();
        QObject *control = page->findChild<QObject *>(QLatin1String(c.name));
        ASSERT_NE(control, nullptr) << c.name;
        QLineEdit *edit = qobject_cast<QLineEdit *>(control);
        if (auto *labeled = qobject_cast<LabeledEdit *>(control))
            edit = labeled->Edit();
        if (auto *combo = qobject_cast<QComboBox *>(control))
            edit = combo->lineEdit();
        ASSERT_NE(edit, nullptr) << c.name;
        edit->clear();
        // Typed key by key, Cyrillic letters too.
        for (const QChar ch : QString::fromUtf8(c.typed)) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(edit, &press);
        }
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.shown)) << c.name;
    }
    // The identity fields only show what was read.
    for (const char *name : {"ControlSerialLabeledEdit", "ControlFWLabeledEdit"})
        EXPECT_TRUE(pages[0]->findChild<LabeledEdit *>(QLatin1String(name))->Edit()->isReadOnly()) << name;
    for (const char *name : {"RS485SerialLabeledEdit", "RS485FWLabeledEdit"})
        EXPECT_TRUE(pages[1]->findChild<LabeledEdit *>(QLatin1String(name))->Edit()->isReadOnly()) << name;
}

namespace {

class RuleGrid : public ::testing::Test
{
protected:
    RuleGrid()
    {
        page.resize(kPageSize);
        page.findChild<QTabWidget *>(QStringLiteral("ControlPageControl"))->setCurrentIndex(1);
        page.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&page));
    }

    QToolButton *Button(const char *name) { return page.findChild<QToolButton *>(QLatin1String(name)); }

    // up, edit, add, delete, clear, down
    std::vector<bool> Enabled()
    {
        std::vector<bool> enabled;
        for (const char *name : {"UpControlEventSpeedButton", "EditControlEventSpeedButton", "AddControlEventSpeedButton",
                                 "DeleteControlEventSpeedButton", "ClearControlEventSpeedButton",
                                 "DownControlEventSpeedButton"})
            enabled.push_back(Button(name)->isEnabled());
        return enabled;
    }

    // Saves the rule dialog as soon as it is open, with the rule it was given.
    void SaveDialogWhenOpen()
    {
        QTimer::singleShot(0, &page, [this] {
            auto &dialog = page.EventEditForm();
            EXPECT_TRUE(dialog.isVisible());
            dialog.findChild<QPushButton *>(QStringLiteral("LoadAllDeviceParamButton"))->click();
        });
    }

    RuleTable rules;
    RecordingMessageSeam messages;
    InterfacePage page{rules, messages};
    QTableView *grid = page.findChild<QTableView *>(QStringLiteral("ControlEventsDBGridEh"));
};

Rule R(int bt1, int bt2)
{
    return {static_cast<std::uint8_t>(bt1), static_cast<std::uint8_t>(bt2)};
}

} // namespace

// The grid shows the table and its current row both ways; the buttons follow
// the table and work on its current row.
TEST_F(RuleGrid, FollowsTheTableAndItsButtonsAct)
{
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->model()->rowCount(), 0);
    EXPECT_EQ(Enabled(), (std::vector<bool>{false, false, true, false, false, false}));
    EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);

    rules.Replace(std::vector<Rule>{R(0x00, 1), R(0x08, 2), R(0x98, 0x05)});
    EXPECT_EQ(grid->model()->rowCount(), 3);
    EXPECT_EQ(grid->model()->headerData(2, Qt::Vertical).toInt(), 3);
    EXPECT_EQ(grid->currentIndex().row(), 0);
    EXPECT_EQ(Enabled(), (std::vector<bool>{false, true, true, true, true, true}));

    // A click on a row makes it the table's current one.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(2, 0)).center());
    EXPECT_EQ(rules.Current(), 2);
    EXPECT_EQ(Enabled(), (std::vector<bool>{true, true, true, true, true, false}));

    // Up moves the rule and the grid's current row with it.
    Button("UpControlEventSpeedButton")->click();
    EXPECT_EQ(rules.At(1), R(0x98, 0x05));
    EXPECT_EQ(grid->currentIndex().row(), 1);
    EXPECT_TRUE(grid->selectionModel()->isRowSelected(1));

    // Add opens the dialog from 0, 0 and puts the rule right after row 2.
    SaveDialogWhenOpen();
    Button("AddControlEventSpeedButton")->click();
    ASSERT_EQ(rules.Count(), 4);
    EXPECT_EQ(rules.At(2), R(0, 0));
    EXPECT_EQ(grid->currentIndex().row(), 2);

    // Delete asks first; No keeps the rule, Yes removes it.
    messages.answers = {MessageSeam::Answer::No, MessageSeam::Answer::Yes};
    Button("DeleteControlEventSpeedButton")->click();
    EXPECT_EQ(rules.Count(), 4);
    Button("DeleteControlEventSpeedButton")->click();
    EXPECT_EQ(rules.Count(), 3);
    EXPECT_EQ(grid->model()->rowCount(), 3);
    EXPECT_EQ(grid->currentIndex().row(), rules.Current());

    // Clear, then a double click on the empty grid makes rule 1.
    messages.answers = {MessageSeam::Answer::Yes};
    Button("ClearControlEventSpeedButton")->click();
    EXPECT_EQ(rules.Count(), 0);
    EXPECT_EQ(Enabled(), (std::vector<bool>{false, false, true, false, false, false}));
    SaveDialogWhenOpen();
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->viewport()->rect().center());
    EXPECT_EQ(rules.Rules(), std::vector<Rule>{R(0, 0)});
    EXPECT_EQ(grid->currentIndex().row(), 0);

    // A full table refuses more.
    std::vector<Rule> full(RuleTable::kMaxRules, R(0, 5));
    rules.Replace(full);
    EXPECT_FALSE(Button("AddControlEventSpeedButton")->isEnabled());
}

// The keyboard comes back to the grid once the rule dialog closes, saved or
// cancelled, and after a button's question: the user goes on with the arrows.
TEST_F(RuleGrid, TheGridHasTheKeyboardAgainWhenTheDialogCloses)
{
    rules.Replace(std::vector<Rule>{R(0x00, 1), R(0x08, 2)});
    struct Case {
        const char *button;
        const char *dialogButton;   // nullptr: no dialog, a question
    };
    const std::vector<Case> cases = {
        {"AddControlEventSpeedButton", "LoadAllDeviceParamButton"},
        {"EditControlEventSpeedButton", "CloseButton"},
        {"DeleteControlEventSpeedButton", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        page.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
        Button(c.button)->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(page.focusWidget(), Button(c.button));
        if (c.dialogButton) {
            QTimer::singleShot(0, &page, [this, name = c.dialogButton] {
                page.EventEditForm().findChild<QPushButton *>(QLatin1String(name))->click();
            });
        } else {
            messages.answers = {MessageSeam::Answer::No};
        }
        Button(c.button)->click();
        QCoreApplication::processEvents();
        // The widget that has the keyboard whenever the page's window is active.
        EXPECT_EQ(page.focusWidget(), grid);
    }
}

// The buttons carry pictures only, so each says in its tooltip what it does.
TEST_F(RuleGrid, ButtonsSayWhatTheyDo)
{
    const struct {
        const char *button;
        const char *tip;
    } cases[] = {
        {"UpControlEventSpeedButton", "Переместить событие вверх"},
        {"EditControlEventSpeedButton", "Изменить событие"},
        {"AddControlEventSpeedButton", "Добавить событие"},
        {"DeleteControlEventSpeedButton", "Удалить событие"},
        {"ClearControlEventSpeedButton", "Удалить все события"},
        {"DownControlEventSpeedButton", "Переместить событие вниз"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        ASSERT_NE(Button(c.button), nullptr);
        EXPECT_EQ(Button(c.button)->toolTip(), QString::fromUtf8(c.tip));
    }
}

// Pictures of both pages and their sub-pages at the size the window gives
// them, for people to look at.
TEST_F(UnitPages, Screenshots)
{
    const QString folder = QStringLiteral(VRD_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    rules.Replace(std::vector<Rule>{{0x00, 0x01}, {0x28, 0x2B}, {0x99, 0x85}, {0x02, 0x4F}, {0x0E, 0x84},
                                    {0x7D, 0x84}, {0x07, 0x2D}, {0x9B, 0x21}});
    for (const PageCase &c : PageCases()) {
        std::unique_ptr<QWidget> page(Make(c.page));
        // The window fills the function lists; so does the picture.
        for (const Control &control : ControlTable::All()) {
            if (control.page == c.page &&
                (control.items == ItemList::InputFunctions || control.items == ItemList::OutputFunctions))
                page->findChild<QComboBox *>(ControlTable::Name(control))->addItems(ControlTable::Items(control.items));
        }
        // Every field as full as it gets, to see that it shows all of it.
        for (QLineEdit *edit : page->findChildren<QLineEdit *>()) {
            const int length = edit->maxLength() < 32767 ? edit->maxLength() : 3;
            if (length == 16)
                edit->setText(QStringLiteral("ВЫДОХНИТЕ В ТРУБ"));
            else if (length == 32)
                edit->setText(QStringLiteral("Проход разрешён, доброго утра!!!"));
            else
                edit->setText(QString(length, QLatin1Char('8')));
        }
        page->resize(kPageSize);
        page->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        auto *pages = page->findChild<QTabWidget *>(QLatin1String(c.pageControl));
        std::cout << c.label << " minimum " << page->minimumSizeHint().width() << " x "
                  << page->minimumSizeHint().height() << std::endl;
        for (int i = 0; i < pages->count(); ++i) {
            pages->setCurrentIndex(i);
            const QString path = folder + QStringLiteral("/setup_page_%1_%2.png").arg(QLatin1String(c.label)).arg(i + 1);
            EXPECT_TRUE(page->grab().save(path)) << path.toStdString();
        }
    }
}
