// The configurator's main window: start-up, its controls against the
// controls table, field marking, the units button, the menus and screenshots.

#include "setup/app/interfacepage.h"
#include "setup/app/labelededit.h"
#include "setup/app/teventeditform.h"
#include "setup/app/tmainform.h"
#include "setup/app/widgetfields.h"

#include "setup/core/controltable.h"
#include "setup/core/rs485functions.h"
#include "setup/core/units.h"
#include "setup/core/wiegand26.h"

#include "seam/messageseam.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

using namespace vrd;
using namespace vrd::setup;
using Answer = seam::MessageSeam::Answer;

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Makes sure the screenshots folder exists under the build directory, then returns the path of the
// named file inside it. mkpath also succeeds when the folder is already there, so calling this
// once per shot is harmless. VRD_BINARY_DIR must expand to a string literal, because it is joined
// to the suffix at compile time.
QString ScreenshotPath(const QString &name)
{
    QDir().mkpath(QStringLiteral(VRD_BINARY_DIR "/screenshots"));
    return QStringLiteral(VRD_BINARY_DIR "/screenshots/") + name;
}

// A page is in place when it holds controls; until then it is only named.
bool PageBuilt(TMainForm &window, Page page)
{
    // Looks up the page's sheet by the object name the controls table gives it. A sheet that is
    // missing, or that has no child widgets yet, counts as not built, so tests skip that page
    // instead of failing on it.
    auto *sheet = window.findChild<QWidget *>(ControlTable::PageSheet(page));
    return sheet && !sheet->findChildren<QWidget *>().isEmpty();
}

// Each test gets a fresh main window, wired to a recording message seam and to two dialog hooks
// that the test may set. The window is declared last so it is destroyed first, before the seam and
// the hooks that its environment refers to.
struct MainWindow : ::testing::Test {
    // Stands in for message boxes and file dialogs: it records every message shown and hands back
    // the answers queued in answers and fileAnswers.
    seam::RecordingMessageSeam messages;
    // While this is left empty, the units button behaves as if its dialog were cancelled, because
    // the lambda in SetUp then returns false.
    std::function<bool(Units &)> unitsDialog;
    // Same rule for the Wiegand 26 calculator: left empty, it counts as cancelled.
    std::function<bool(Wiegand26Codes &)> wiegandDialog;
    std::unique_ptr<TMainForm> window;

    void SetUp() override
    {
        TMainForm::Environment environment;
        environment.messages = &messages;
        // The lambdas capture this and read the hook only when called, so a test can reassign a
        // hook between clicks and the next click runs the new one.
        environment.runUnitsDialog = [this](Units &units) { return unitsDialog ? unitsDialog(units) : false; };
        environment.runWiegand26Dialog = [this](Wiegand26Codes &codes) {
            return wiegandDialog ? wiegandDialog(codes) : false;
        };
        window = std::make_unique<TMainForm>(environment);
    }

    // Key presses and focus only reach an active window, so every test that types, tabs or checks
    // focus calls this first. The ASSERT inside a void helper ends only this helper, not the
    // calling test.
    void ShowActive()
    {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // Returns null when no tab widget has this object name; the tests that use the result check it
    // or rely on it being there.
    QTabWidget *MainPages() { return window->findChild<QTabWidget *>(QStringLiteral("MainPageControl")); }
};

TEST_F(MainWindow, StartsWithItsCaptionPagesListsAndAnEmptyRuleTable)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Настройка ВИРДАН 0.06"));
    QTabWidget *pages = MainPages();
    ASSERT_TRUE(pages);
    // The loop below assumes each Page value, cast to int, is the index of its tab: GasAnalyser 0,
    // Interface 1, Rs485 2.
    ASSERT_EQ(pages->count(), 3);
    for (Page page : {Page::GasAnalyser, Page::Interface, Page::Rs485}) {
        const int index = static_cast<int>(page);
        EXPECT_EQ(pages->widget(index)->objectName(), ControlTable::PageSheet(page));
        EXPECT_EQ(pages->tabText(index), ControlTable::PageCaption(page));
    }
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_EQ(window->ActivePage(), Page::GasAnalyser);
    // An inner tab widget is absent while its page is not built; findChild then returns null and
    // that check is skipped.
    for (const char *name : {"ControlPageControl", "RS485PageControl"})
        if (auto *inner = window->findChild<QTabWidget *>(QLatin1String(name))) {
            EXPECT_EQ(inner->currentIndex(), 0) << name;
        }

    // The function-list counts are checked only once the RS-485 page holds controls; before that,
    // the lists are not expected to exist.
    if (PageBuilt(*window, Page::Rs485)) {
        int inputs = 0;
        int outputs = 0;
        // Every control whose items are the input or output functions must be a drop-down holding
        // the whole list, with its first entry chosen. The totals are then checked too, so a
        // control missing from the table fails as well.
        for (const Control &control : ControlTable::All()) {
            const bool input = control.items == ItemList::InputFunctions;
            if (!input && control.items != ItemList::OutputFunctions)
                continue;
            auto *list = window->findChild<QComboBox *>(ControlTable::Name(control));
            ASSERT_TRUE(list) << control.name;
            EXPECT_EQ(list->count(), input ? 53 : 45) << control.name;
            EXPECT_EQ(list->currentIndex(), 0) << control.name;
            // The conditional chooses which counter to increment, as a reference to that counter.
            ++(input ? inputs : outputs);
        }
        EXPECT_EQ(inputs, 8);
        EXPECT_EQ(outputs, 16);
    }

    EXPECT_TRUE(window->Rules().IsEmpty());
    RuleButtons empty;
    empty.add = true;
    // The expected buttons are default-built with only add switched on. If any other button is
    // enabled for the empty table, the comparison fails.
    EXPECT_EQ(window->Rules().Buttons(), empty);
}

// For each control on a built page, this checks that its widget exists, sits inside its page sheet
// and sub-page, is the widget class its kind calls for, and shows the caption and start value from
// the table.
TEST_F(MainWindow, HasEveryControlOfTheTableWithItsKindAndCaption)
{
    WidgetFields &fields = window->Fields();
    for (const Control &control : ControlTable::All()) {
        if (!PageBuilt(*window, control.page))
            continue;
        const QString name = ControlTable::Name(control);
        SCOPED_TRACE(control.name);
        QWidget *widget = fields.Widget(name);
        ASSERT_TRUE(widget);
        // On its page, and on its sub-page when it has one.
        auto *sheet = window->findChild<QWidget *>(ControlTable::PageSheet(control.page));
        EXPECT_TRUE(sheet->isAncestorOf(widget));
        // Testing the first character treats an empty subPage string as meaning no sub-page. A
        // named sub-page that cannot be found skips only the ancestry check.
        if (auto *sub = *control.subPage ? window->findChild<QWidget *>(QLatin1String(control.subPage)) : nullptr) {
            EXPECT_TRUE(sub->isAncestorOf(widget));
        }
        switch (control.kind) {
        case ControlKind::Edit:
            EXPECT_TRUE(qobject_cast<QLineEdit *>(widget));
            break;
        case ControlKind::LabeledEdit:
            EXPECT_TRUE(qobject_cast<LabeledEdit *>(widget));
            break;
        case ControlKind::List:
        case ControlKind::TypedList: {
            auto *combo = qobject_cast<QComboBox *>(widget);
            ASSERT_TRUE(combo);
            // TypedList is the kind that may be typed into, so only it may be editable; a plain
            // List must not be.
            EXPECT_EQ(combo->isEditable(), control.kind == ControlKind::TypedList);
            QStringList items;
            for (int i = 0; i < combo->count(); ++i)
                items << combo->itemText(i);
            // The item texts must match the table's list entry for entry and in the same order.
            EXPECT_EQ(items, ControlTable::Items(control.items));
            break;
        }
        case ControlKind::CheckBox:
            EXPECT_TRUE(qobject_cast<QCheckBox *>(widget));
            break;
        case ControlKind::RuleGrid:
            EXPECT_TRUE(qobject_cast<QAbstractItemView *>(widget));
            break;
        }
        // An empty caption in the table means there is nothing to compare.
        if (*control.caption) {
            EXPECT_EQ(fields.Caption(name), QString::fromUtf8(control.caption));
        }
        // Start values as the in-memory fields have them.
        const QString start = QString::fromUtf8(control.start);
        // start holds text for every kind. A List reads it as the chosen item index, and a
        // CheckBox as a number where any nonzero value means checked, so "0" means unchecked. A
        // RuleGrid has no start value, and every other kind compares the text as it stands.
        if (control.kind == ControlKind::List) {
            EXPECT_EQ(fields.ItemIndex(name), start.toInt());
        } else if (control.kind == ControlKind::CheckBox) {
            EXPECT_EQ(fields.IsChecked(name), start.toInt() != 0);
        } else if (control.kind != ControlKind::RuleGrid) {
            EXPECT_EQ(fields.Text(name), start);
        }
    }
}

TEST_F(MainWindow, ButtonsAndMenusCarryTheirCaptions)
{
    const std::pair<const char *, const char *> buttons[] = {
        {"DevReadBitBtn", "Загрузить"},  {"DevWriteBitBtn", "Сохранить"}, {"CloseButton", "Выход"},
        {"SynchroBitBtn", "Синхр."},     {"DisplayTestBitBtn", "Посмотреть на дисплее загруженные значения"},
    };
    for (const auto &[name, caption] : buttons) {
        auto *button = window->findChild<QPushButton *>(QLatin1String(name));
        ASSERT_TRUE(button) << name;
        EXPECT_EQ(button->text(), QString::fromUtf8(caption)) << name;
    }
    // Only the presence of the units button is checked, not its text.
    EXPECT_TRUE(window->findChild<QPushButton *>(QStringLiteral("UnitsBitBtn")));
    // The right-hand panel is expected to be exactly 115 pixels wide.
    EXPECT_EQ(window->findChild<QWidget *>(QStringLiteral("RightPanel"))->width(), 115);

    // Each menu is written as objectName|text in order. A separator has an empty name and empty
    // text, so it appears as "|".
    const struct {
        QMenu *menu;
        QStringList items;
    } menus[] = {
        {window->ReadPopupMenu(),
         {"BlockReadN|Блок", "DevReadN|Устройство", "|", "FileReadN|Файл", "HistoryReadN|Из истории…"}},
        {window->WritePopupMenu(),
         {"BlockWriteN|Блок", "DevWriteN|Устройство", "|", "FileWriteN|Файл", "|", "CompareN|Сравнить с устройством"}},
    };
    for (const auto &menu : menus) {
        QStringList items;
        for (QAction *action : menu.menu->actions())
            items << action->objectName() + QLatin1Char('|') + action->text();
        EXPECT_EQ(items, menu.items);
    }

    // The menu opens one pixel right of the button's left edge, just below it.
    ShowActive();
    auto *read = window->findChild<QPushButton *>(QStringLiteral("DevReadBitBtn"));
    // A left click on the read button opens the read popup menu.
    QTest::mouseClick(read, Qt::LeftButton);
    EXPECT_TRUE(window->ReadPopupMenu()->isVisible());
    // Just below the button (a screen too narrow may move it sideways).
    EXPECT_EQ(window->ReadPopupMenu()->pos().y(), read->mapToGlobal(QPoint(1, read->height())).y());
    EXPECT_EQ(TMainForm::PopupPoint(*read), read->mapToGlobal(QPoint(1, read->height())));
    // Hiding the menu keeps it from taking the input of the steps that follow.
    window->ReadPopupMenu()->hide();

    auto *bar = window->findChild<QStatusBar *>(QStringLiteral("MainStatusBar"));
    ASSERT_TRUE(bar);
    // Panels are addressed by index. Panel 0 is expected 150 pixels wide, and panel 1 must return
    // the text it was given.
    window->SetPanel(0, QStringLiteral("Устройство"));
    window->SetPanel(1, QStringLiteral("Настройки загружены"));
    EXPECT_EQ(window->findChild<QLabel *>(QStringLiteral("StatusPanel0"))->width(), 150);
    EXPECT_EQ(window->Panel(1), QStringLiteral("Настройки загружены"));
}

// Nothing is cut off: the window is at least 881 x 446, and every caption
// on every page gets the room it asks for.
TEST_F(MainWindow, ShowsEveryCaptionWhole)
{
    ShowActive();
    EXPECT_GE(window->width(), TMainForm::kClientWidth);
    EXPECT_GE(window->height(), TMainForm::kClientHeight);
    // processEvents lets layouts settle before any width is read. Word-wrapped labels are skipped
    // because they can fit by wrapping rather than by width.
    auto check = [&](const QString &where) {
        QCoreApplication::processEvents();
        for (QLabel *label : window->findChildren<QLabel *>())
            if (label->isVisible() && !label->text().isEmpty() && !label->wordWrap()) {
                EXPECT_GE(label->width(), label->minimumSizeHint().width())
                    << where.toStdString() << ": " << label->text().toStdString();
            }
        for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
            if (!button->isVisible() || button->text().isEmpty())
                continue;
            // A push button's hint has a style minimum; its text is what must fit.
            const int needed = qobject_cast<QPushButton *>(button)
                ? button->fontMetrics().horizontalAdvance(button->text()) + 6
                : button->minimumSizeHint().width();
            EXPECT_GE(button->width(), needed) << where.toStdString() << ": " << button->text().toStdString();
        }
    };
    QTabWidget *pages = MainPages();
    // Widgets on tabs that are not current are invisible and are skipped by the check. So each
    // page is made current, and a page with inner tabs is checked once per sub-page. A page
    // without inner tabs is checked once, under its own object name.
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        const QList<QTabWidget *> inner = pages->widget(i)->findChildren<QTabWidget *>();
        if (inner.isEmpty())
            check(pages->widget(i)->objectName());
        for (QTabWidget *sub : inner)
            for (int j = 0; j < sub->count(); ++j) {
                sub->setCurrentIndex(j);
                check(sub->widget(j)->objectName());
            }
    }
}

// One field to mark: the page and sub-page that must come forward, whether the mark shows as a red
// background, and whether leaving with Tab clears it.
struct MarkCase {
    const char *field;
    Page page;
    const char *subPage;   // "" on the page itself
    bool coloured;
    bool leavingClears = true;   // a drop-down list's mark goes with a new choice instead
};

TEST_F(MainWindow, MarkingBringsTheFieldForwardAndLeavingItClearsTheMark)
{
    // The checkbox case expects focus but no red colour. The drop-down case keeps its mark after
    // Tab.
    const MarkCase cases[] = {
        {"DevPulseLabeledEdit", Page::GasAnalyser, "", true},
        {"DevText3Part2Edit", Page::GasAnalyser, "", true},
        {"VerifyWarnComboBox", Page::GasAnalyser, "", true, false},
        {"DevDispOnCheckBox", Page::GasAnalyser, "", false},
        {"WiegandInBitsLabeledEdit", Page::Interface, "ControlOpenTabSheet", true},
        {"ControlText2Part1Edit", Page::Interface, "ControlEventsTabSheet", true},
        {"RS485BlockTimeoutEdit", Page::Rs485, "RS485MainTabSheet", true},
        {"RS485VirtTimerIn5Edit", Page::Rs485, "RS485VReaderTabSheet", true},
    };
    ShowActive();
    WidgetFields &fields = window->Fields();
    for (const MarkCase &c : cases) {
        // Fields on a page that is not built are skipped.
        if (!PageBuilt(*window, c.page))
            continue;
        SCOPED_TRACE(c.field);
        const QString name = QLatin1String(c.field);
        // Start from another page and another sub-page.
        window->SetActivePage(c.page == Page::Rs485 ? Page::Interface : Page::Rs485);
        // Each inner tab widget is moved off the target sub-page. If the target is at index 0 it
        // goes to 1, otherwise to 0. For tab widgets that do not hold the sub-page, indexOf gives
        // -1, so they go to 0.
        for (QTabWidget *inner : window->findChildren<QTabWidget *>()) {
            if (inner == MainPages())
                continue;
            const int target = *c.subPage ? inner->indexOf(window->findChild<QWidget *>(QLatin1String(c.subPage))) : -1;
            inner->setCurrentIndex(target == 0 ? 1 : 0);
        }
        // Marking must bring the page and sub-page forward, give focus and set the colour, all in
        // this one call.
        fields.Mark(name);
        EXPECT_EQ(window->ActivePage(), c.page);
        if (*c.subPage) {
            QWidget *sub = window->findChild<QWidget *>(QLatin1String(c.subPage));
            ASSERT_TRUE(sub);
            EXPECT_TRUE(sub->isVisible());
        }
        // The focus widget may differ from the field widget; for a labeled edit the tests treat it
        // as the inner line edit.
        QWidget *focus = fields.FocusWidget(name);
        EXPECT_TRUE(focus->hasFocus());
        EXPECT_EQ(fields.IsMarked(name), c.coloured);
        const QColor base = focus->palette().color(QPalette::Base);
        // A mark is shown as a base colour of exactly 255, 0, 0; any other base colour counts as
        // unmarked.
        EXPECT_EQ(base == QColor(255, 0, 0), c.coloured);

        // Leaving it (Tab) clears the mark whatever its text.
        QTest::keyClick(focus, Qt::Key_Tab);
        QCoreApplication::processEvents();
        EXPECT_FALSE(focus->hasFocus());
        // Only a drop-down list that was coloured stays marked after Tab; every other field is
        // unmarked by then.
        EXPECT_EQ(fields.IsMarked(name), c.coloured && !c.leavingClears);
        if (c.leavingClears) {
            EXPECT_NE(focus->palette().color(QPalette::Base), QColor(255, 0, 0));
        }
        // Unmarking here lets the next case start from a clean field.
        fields.Unmark(name);
    }
}

// A marked field's mark goes as soon as it holds a value it takes, whichever
// way the value came: typed, from the calculator, from a file, or set as a
// read sets it. A value still refused keeps the mark.
TEST_F(MainWindow, AMarkGoesWhenTheValueBecomesOneTheFieldTakes)
{
    ShowActive();
    WidgetFields &fields = window->Fields();
    // Reads the mark from the colour of the focus widget's background, separately from the
    // IsMarked flag.
    const auto red = [&fields](const QString &name) {
        return fields.FocusWidget(name)->palette().color(QPalette::Base) == QColor(255, 0, 0);
    };

    // Typed.
    const QString blowTimeout = QStringLiteral("DevBlowTimeoutLabeledEdit");
    fields.SetText(blowTimeout, QStringLiteral("300"));
    fields.Mark(blowTimeout);
    auto *edit = qobject_cast<QLineEdit *>(fields.FocusWidget(blowTimeout));
    ASSERT_TRUE(edit);
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClick(edit, Qt::Key_Backspace);   // "30" fits
    EXPECT_FALSE(fields.IsMarked(blowTimeout));
    EXPECT_FALSE(red(blowTimeout));
    // The field is marked again while it holds "30". Typing "00" then leaves a refused value,
    // which keeps that mark.
    fields.Mark(blowTimeout);
    QTest::keyClicks(edit, QStringLiteral("00"));   // "3000" does not
    EXPECT_TRUE(fields.IsMarked(blowTimeout));

    // Set as a read sets it; the threshold by the unit's bounds.
    const QString threshold = QStringLiteral("DevMinResValueLabeledEdit");
    fields.SetText(threshold, QStringLiteral("0.04"));
    fields.Mark(threshold);
    // A value set through SetText, as a read sets it, clears the mark the same way typing does.
    fields.SetText(threshold, QStringLiteral("0.30"));
    EXPECT_FALSE(fields.IsMarked(threshold));
    EXPECT_FALSE(red(threshold));

    // From a file.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("blow.dcf"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // The file holds name=value lines ending in CR LF, where the name is the field's object
        // name.
        out.write("DevBlowTimeoutLabeledEdit=17\r\n");
    }
    window->SetActivePage(Page::GasAnalyser);
    // The queued path is what the window's file dialog returns, so the read takes this file
    // without a real dialog.
    messages.fileAnswers = {file};
    window->FileReadNClick();
    EXPECT_EQ(fields.Text(blowTimeout), QStringLiteral("17"));
    EXPECT_FALSE(fields.IsMarked(blowTimeout));

    // From the calculator, which sets both bit counts to 26.
    if (!PageBuilt(*window, Page::Interface))
        return;
    const QString bits = QStringLiteral("WiegandInBitsLabeledEdit");
    fields.SetText(bits, QStringLiteral("300"));
    fields.Mark(bits);
    // The hook saves without changing the codes, and the window still writes 26 into the bit
    // counts.
    wiegandDialog = [](Wiegand26Codes &) { return true; };
    window->Wiegand26ButtonClick();
    EXPECT_EQ(fields.Text(bits), QStringLiteral("26"));
    EXPECT_FALSE(fields.IsMarked(bits));
}

TEST_F(MainWindow, ChangingAMarkedListsChoiceClearsTheMark)
{
    WidgetFields &fields = window->Fields();
    const QString name = QStringLiteral("VerifyWarnComboBox");
    fields.Mark(name);
    ASSERT_TRUE(fields.IsMarked(name));
    // No window is shown here: choosing item 5 through SetItemIndex is enough to clear the mark,
    // without any focus change.
    fields.SetItemIndex(name, 5);
    EXPECT_FALSE(fields.IsMarked(name));
}

TEST_F(MainWindow, LeavingAShortNegativeResultTimeAsksAndNoKeepsTheField)
{
    ShowActive();
    WidgetFields &fields = window->Fields();
    const QString name = QStringLiteral("DevLowResViewLabeledEdit");
    const struct {
        const char *text;
        Answer answer;
        bool asked;
        bool staysMarked;
    } cases[] = {
        {"1", Answer::No, true, true},
        {"1", Answer::Yes, true, false},
        {"2", Answer::No, false, false},
        {"", Answer::No, false, false},
    };
    // A single answer is queued and the recorded messages are cleared for each case. A value of
    // "1" asks one question; "2" and an empty field ask none.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        messages.messages.clear();
        messages.answers = {c.answer};
        fields.SetText(name, QLatin1String(c.text));
        fields.Mark(name);
        QWidget *edit = fields.FocusWidget(name);
        ASSERT_TRUE(edit->hasFocus());
        QTest::keyClick(edit, Qt::Key_Tab);
        QCoreApplication::processEvents();
        // Exactly one message means the question was asked once, on leaving the field.
        EXPECT_EQ(messages.messages.size(), c.asked ? 1 : 0);
        if (c.asked) {
            EXPECT_EQ(messages.messages.constFirst().caption,
                      QStringLiteral("Время предъявления отрицательного результата"));
        }
        EXPECT_EQ(fields.IsMarked(name), c.staysMarked);
        // Answering No keeps both the mark and the focus in the field; in every other case both
        // go.
        EXPECT_EQ(edit->hasFocus(), c.staysMarked);
    }
}

TEST_F(MainWindow, UnitsButtonShowsTheSameByteInTheNewUnit)
{
    WidgetFields &fields = window->Fields();
    const QString threshold = QStringLiteral("DevMinResValueLabeledEdit");
    const QString units = QStringLiteral("DevUnitsLabeledEdit");
    auto *button = window->findChild<QPushButton *>(QStringLiteral("UnitsBitBtn"));
    ASSERT_TRUE(button);

    // Cancelled: the threshold is taken, nothing else changes.
    fields.SetText(threshold, QStringLiteral("0.20"));
    unitsDialog = [](Units &) { return false; };
    button->click();
    EXPECT_EQ(window->UnitsState().ThresholdRaw(), 20);
    EXPECT_EQ(fields.Text(threshold), QStringLiteral("0.20"));
    EXPECT_EQ(fields.Caption(threshold), QStringLiteral("Порог срабатывания (мг/л BrAC):"));
    EXPECT_TRUE(messages.messages.isEmpty());

    // Saved in µg/L, standard texts declined.
    unitsDialog = [](Units &u) { u.SetUnit(1); return true; };
    // No declines the standard texts, so the text field set just before keeps "as it was".
    messages.answers = {Answer::No};
    fields.SetText(QStringLiteral("DevText3Part2Edit"), QStringLiteral("as it was"));
    button->click();
    // The same raw value 20 is shown as "200" in the new unit, with the unit field and caption
    // changed to match.
    EXPECT_EQ(fields.Text(threshold), QStringLiteral("200"));
    EXPECT_EQ(fields.Caption(threshold), QStringLiteral("Порог срабатывания (мкг/л BrAC):"));
    EXPECT_EQ(fields.Text(units), QStringLiteral("BrAC, мкг/л"));
    // One message carries both the conversion note and the question about standard texts.
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_EQ(messages.messages[0].text,
              QStringLiteral("Порог срабатывания пересчитан в новые единицы: 0.20 мг/л BrAC = 200 мкг/л BrAC.\r\r"
                             "Установить стандартные текстовые значения?"));
    EXPECT_EQ(fields.Text(QStringLiteral("DevText3Part2Edit")), QStringLiteral("as it was"));

    // Then mg/100 ml with the standard texts.
    unitsDialog = [](Units &u) { u.SetUnit(5); u.SetRatio(0); return true; };
    // Yes writes the standard text into both display text fields. The raw value 20 is now shown as
    // "20".
    messages.answers = {Answer::Yes};
    button->click();
    EXPECT_EQ(fields.Text(threshold), QStringLiteral("20"));
    EXPECT_EQ(fields.Text(units), QStringLiteral("BAC (2100:1), мг/100 мл"));
    EXPECT_EQ(fields.Text(QStringLiteral("DevText3Part2Edit")), QStringLiteral("  $$# мг/100мл"));
    EXPECT_EQ(fields.Text(QStringLiteral("DevText4Part2Edit")), QStringLiteral("  $$# мг/100мл"));

    // A threshold that does not convert is marked and keeps the byte.
    fields.SetText(threshold, QStringLiteral("x"));
    unitsDialog = [](Units &) { return false; };
    button->click();
    EXPECT_TRUE(fields.IsMarked(threshold));
    EXPECT_EQ(window->UnitsState().ThresholdRaw(), 20);
}

TEST_F(MainWindow, Wiegand26ButtonRunsTheCalculatorOnThePagesCodes)
{
    if (!PageBuilt(*window, Page::Interface))
        GTEST_SKIP() << "the interface unit page is not in place";
    auto *button = window->findChild<QPushButton *>(QStringLiteral("Wiegand26Button"));
    ASSERT_TRUE(button);
    WidgetFields &fields = window->Fields();
    fields.SetText(QStringLiteral("ControlTestCard2Edit"), QStringLiteral("7"));
    // ReadWiegand26Codes reads the codes from the page's fields; before is what both clicks are
    // measured against.
    const Wiegand26Codes before = ReadWiegand26Codes(fields);
    const Wiegand26Code card{QStringLiteral("12"), QStringLiteral("3456")};

    // Cancelled: the page stays as it was.
    Wiegand26Codes seen;
    // The dialog changes only its own copy of the codes. Because it returns false, that change
    // must never reach the page.
    wiegandDialog = [&](Wiegand26Codes &codes) {
        seen = codes;
        codes.testCard = card;
        return false;
    };
    button->click();
    // The calculator must have been given exactly the codes the page held.
    EXPECT_EQ(seen, before);
    EXPECT_EQ(ReadWiegand26Codes(fields), before);

    // Saved: the codes go to the page.
    wiegandDialog = [&](Wiegand26Codes &codes) {
        codes.testCard = card;
        return true;
    };
    button->click();
    EXPECT_EQ(ReadWiegand26Codes(fields).testCard, card);
    EXPECT_EQ(ReadWiegand26Codes(fields).baseCode, before.baseCode);
}

// The rule dialog opens centred over the main window, wherever that stands,
// and in front of it; it stays a window of its own.
TEST_F(MainWindow, RuleDialogOpensCentredOverTheWindow)
{
    if (!PageBuilt(*window, Page::Interface))
        GTEST_SKIP() << "the interface unit page is not in place";
    ShowActive();
    auto *page = window->findChild<InterfacePage *>();
    ASSERT_TRUE(page);
    TEventEditForm &dialog = page->EventEditForm();
    // Having no parent widget makes the dialog a top-level window of its own; the transient-parent
    // check below still keeps it in front of the main window.
    EXPECT_EQ(dialog.parentWidget(), nullptr);
    auto *add = window->findChild<QToolButton *>(QStringLiteral("AddControlEventSpeedButton"));
    ASSERT_TRUE(add);
    const int rules = window->Rules().Count();

    for (const QPoint corner : {QPoint(40, 30), QPoint(300, 200)}) {
        window->move(corner);
        QRect shown;
        QWindow *inFront = nullptr;
        bool opened = false;
        // The zero timer fires inside the event loop that the click starts. It records whether the
        // dialog is showing, where it stands and its transient parent, then rejects it so the
        // click can return. If the click returned before the timer fired, opened would still be
        // false.
        QTimer::singleShot(0, &dialog, [&] {
            opened = dialog.isVisible();
            shown = dialog.geometry();
            inFront = dialog.windowHandle() ? dialog.windowHandle()->transientParent() : nullptr;
            // Rejecting the dialog adds no rule, which the count check after the loop confirms.
            dialog.reject();
        });
        add->click();
        ASSERT_TRUE(opened) << corner.x();
        // Centred on each axis unless the screen's edge (and room for the
        // window's frame) stops it there; never past the edge.
        const QRect available = window->screen()->availableGeometry();
        EXPECT_TRUE(available.contains(shown));
        const QPoint off = shown.center() - window->geometry().center();
        // The dialog counts as stopped by an edge within 8 pixels of the left, right or bottom, or
        // within 40 pixels of the top. Otherwise its centre may differ from the window's by at
        // most 1 pixel: centres at x 500 and 501 pass.
        const bool atLeftOrRight = shown.left() - available.left() <= 8 || available.right() - shown.right() <= 8;
        const bool atTopOrBottom = shown.top() - available.top() <= 40 || available.bottom() - shown.bottom() <= 8;
        EXPECT_TRUE(std::abs(off.x()) <= 1 || atLeftOrRight) << off.x();
        EXPECT_TRUE(std::abs(off.y()) <= 1 || atTopOrBottom) << off.y();
        // The dialog's own window must name the main window as its transient parent.
        EXPECT_EQ(inFront, window->windowHandle());
    }
    EXPECT_EQ(window->Rules().Count(), rules);
}

// The terminal's identity (factory number, versions, dates, the unit) is shown,
// not typed: Tab from the field before it goes on to the next one to edit,
// and a walk with Tab round each page never stops on such a field.
TEST_F(MainWindow, TabPassesOverTheFieldsThatOnlyShow)
{
    ShowActive();
    // Returns the inner line edit of the named labeled edit, or null when there is no such labeled
    // edit.
    const auto edit = [this](const char *name) {
        auto *labeled = window->findChild<LabeledEdit *>(QLatin1String(name));
        return labeled ? labeled->Edit() : nullptr;
    };

    QLineEdit *resultTime = edit("DevResTimeoutLabeledEdit");
    ASSERT_TRUE(resultTime);
    resultTime->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), resultTime);
    // Tab from the result time field must skip the read-only fields in between and land on the
    // units button.
    QTest::keyClick(resultTime, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), window->findChild<QPushButton *>(QStringLiteral("UnitsBitBtn")));

    auto *synchro = window->findChild<QPushButton *>(QStringLiteral("SynchroBitBtn"));
    ASSERT_TRUE(synchro);
    synchro->setFocus(Qt::OtherFocusReason);
    // Shift+Tab from the sync button must not stop on a read-only line edit. Focus landing on
    // anything other than a line edit also passes.
    QTest::keyClick(synchro, Qt::Key_Backtab, Qt::ShiftModifier);
    auto *before = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    EXPECT_FALSE(before && before->isReadOnly()) << before->objectName().toStdString();

    QStringList shownOnly;
    // Read-only line edits are collected under their parent's name, which is the name of their
    // labeled edit.
    for (QLineEdit *line : window->findChildren<QLineEdit *>()) {
        if (line->isReadOnly())
            shownOnly << line->parentWidget()->objectName();
    }
    for (const char *name : {"DevSerialLabeledEdit", "DevFWLabeledEdit", "DevDateLabeledEdit",
                             "VerifyDateLabeledEdit", "DevTimeLabeledEdit", "DevUnitsLabeledEdit"})
        EXPECT_TRUE(shownOnly.contains(QLatin1String(name))) << name;

    // On each page, focus starts at the main tab bar and Tab is pressed a fixed 150 times. Every
    // line edit reached is recorded, with "!" added when it is read-only, and no entry may carry
    // "!".
    for (Page page : {Page::GasAnalyser, Page::Interface, Page::Rs485}) {
        SCOPED_TRACE(static_cast<int>(page));
        MainPages()->setCurrentIndex(static_cast<int>(page));
        MainPages()->tabBar()->setFocus(Qt::TabFocusReason);
        QStringList visited;
        for (int step = 0; step < 150; ++step) {
            QWidget *focus = QApplication::focusWidget();
            ASSERT_TRUE(focus);
            QTest::keyClick(focus, Qt::Key_Tab);
            if (auto *line = qobject_cast<QLineEdit *>(QApplication::focusWidget()))
                visited << line->parentWidget()->objectName() + (line->isReadOnly() ? QStringLiteral("!") : QString());
        }
        EXPECT_FALSE(visited.isEmpty());
        for (const QString &name : visited)
            EXPECT_FALSE(name.endsWith(u'!')) << name.toStdString();
    }
    // A click still gives the field the focus, so its text can be copied.
    QLineEdit *serial = edit("DevSerialLabeledEdit");
    ASSERT_TRUE(serial);
    MainPages()->setCurrentIndex(0);
    // Read-only fields still take focus on a click, which is what lets their text be copied.
    QTest::mouseClick(serial, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), serial);
}

// Each page, or each sub-page of a page with inner tabs, is saved as setup_<page>.png or
// setup_<page>_<sub>.png in the screenshots folder. processEvents runs first so the tab just made
// current is laid out and painted.
TEST_F(MainWindow, Screenshots)
{
    ShowActive();
    QTabWidget *pages = MainPages();
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        const QString page = pages->widget(i)->objectName();
        QList<QTabWidget *> inner = pages->widget(i)->findChildren<QTabWidget *>();
        if (inner.isEmpty()) {
            QCoreApplication::processEvents();
            EXPECT_TRUE(window->grab().save(ScreenshotPath(QStringLiteral("setup_%1.png").arg(page))));
            continue;
        }
        for (QTabWidget *sub : inner)
            for (int j = 0; j < sub->count(); ++j) {
                sub->setCurrentIndex(j);
                QCoreApplication::processEvents();
                EXPECT_TRUE(window->grab().save(ScreenshotPath(
                    QStringLiteral("setup_%1_%2.png").arg(page, sub->widget(j)->objectName()))));
            }
    }
    // Two marked fields: an edit and a drop-down list.
    pages->setCurrentIndex(0);
    // Both fields belong to the first page, so that page is current while the marks are drawn.
    window->Fields().Mark(QStringLiteral("VerifyWarnComboBox"));
    window->Fields().Mark(QStringLiteral("DevPulseLabeledEdit"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->grab().save(ScreenshotPath(QStringLiteral("setup_marked_fields.png"))));
}

} // namespace
