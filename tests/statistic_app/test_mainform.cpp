// The main window: start-up, the filter, the grid, the number dialog and the
// stored position.

#include "appfixture.h"

#include "statistic/app/inputnumberform.h"
#include "statistic/app/searchform.h"
#include "statistic/app/windowplacement.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QFile>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace vrd;
using namespace vrd::statistic;
using namespace vrd::statistic::testing;
using Answer = seam::MessageSeam::Answer;
using Icon = seam::MessageSeam::Icon;

namespace {

// Drives the statistics main window through a fixture that stores rows, builds the window and
// records every message. The tests cover start-up without a database, the filter controls and the
// statement they produce, card, terminal and number selection, row markers, sorting, search,
// deletion, row colours, focus order, layout at the minimum size, column fitting and the stored
// window position. Most tests store rows, show the window, set controls, call ApplyFilter or a
// handler, and then compare the displayed serial numbers or widget state with a table of cases.
// The message seam replies with the answers queued in it. At builds a QDateTime from a date and
// optional time parts.
QDateTime At(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0)
{
    return QDateTime(QDate(y, m, d), QTime(hh, mm, ss));
}

using StatisticWindow = WindowFixture;

} // namespace

TEST(StatisticStartUp, WithoutDatabaseOnlyTheMessageAppearsAndTheProgramEnds)
{
    QTemporaryDir dir;
    seam::RecordingMessageSeam messages;
    TMainForm::Environment environment;
    environment.messages = &messages;
    // A folder in the way of the name and a missing file: neither opens.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("folder/stat.mdb")));
    // Both candidates end in the same file name, and the single expected message names only that
    // name, not either folder.
    environment.databaseCandidates = {dir.filePath(QStringLiteral("stat.mdb")),
                                      dir.filePath(QStringLiteral("folder/stat.mdb"))};

    // Run returns a non-zero code when no candidate opens, and it must not leave the main window
    // shown, which the loop over top-level widgets checks.
    EXPECT_NE(TMainForm::Run(environment), 0);

    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("Ошибка открытия файла базы данных 'stat.mdb'!"));
    EXPECT_EQ(messages.messages[0].caption, QStringLiteral("Ошибка!"));
    EXPECT_EQ(messages.messages[0].icon, Icon::Error);
    for (QWidget *widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(widget->isVisible()) << widget->objectName().toStdString();
}

// The window's filter controls, and the rows each setting shows.
class StatisticFilter : public WindowFixture
{
protected:
    // Six rows sit around a seven-day range, with the comments marking the boundary cases for the
    // date filter; serials 5 and 6 belong to a second terminal, and every row with a result has
    // code 4 or 5.
    void SetUp() override
    {
        WindowFixture::SetUp();
        Store({
            Row("012345", 1, At(2025, 3, 1), 1),                 // first day, midnight
            Row("012345", 2, At(2025, 3, 7, 12), 4, 0.12),
            Row("012345", 3, At(2025, 3, 8), 5, 0.61),           // midnight after the last day
            Row("012345", 4, At(2025, 3, 8, 0, 0, 1), 5, 0.70),  // one second later
            Row("777777", 5, At(2025, 3, 5, 10), 2),
            Row("777777", 6, At(2025, 2, 28, 23, 59, 59), 4, 0.05),
        });
        // The window is shown here, so every test starts from the first display that
        // FirstDisplayShowsTheLastSevenDaysOfEveryTerminal describes.
        Window().show();
    }
};

TEST_F(StatisticFilter, ControlsDecideRowsAndStatement)
{
    // One case sets the filter controls and states what the grid and the generated statement must
    // then hold.
    struct Case {
        const char *name;
        bool dates;
        QDate from, to;
        const char *device;  // nullptr: "Все"
        bool results;
        // The serial numbers in their expected display order.
        QList<qint64> shown;
        bool where;          // the statement has a WHERE clause
    };
    const QDate first(2025, 3, 1), last(2025, 3, 7);
    // 'Everything' groups rows by terminal number, then by serial. In 'date range', row 3, stamped
    // at the midnight after the last day, is shown, while row 4 one second later and row 6 one
    // second before the first day are not, so the upper bound takes in that midnight. In 'all
    // three', the range starts on row 6's day, so its 23:59:59 stamp is inside.
    const QList<Case> cases = {
        {"everything", false, first, last, nullptr, false,
         {1, 2, 3, 4, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 5, 6}, false},
        {"device only", false, first, last, "777777", false, {5, 6}, true},
        {"date range", true, first, last, nullptr, false, {1, 2, 3, 5}, true},
        {"one day", true, QDate(2025, 3, 7), QDate(2025, 3, 7), "012345", false, {2, 3}, true},
        {"results only", false, first, last, nullptr, true, {2, 3, 4, 104, 105, 6}, true},
        {"all three", true, QDate(2025, 2, 28), last, "777777", true, {6}, true},
        {"empty range", true, last, first, nullptr, false, {}, true},
    };
    auto *device = Control<QComboBox>("DeviceComboBox");
    auto *toggle = Control<QToolButton>("FilterSpeedButton");
    auto *from = Control<QDateEdit>("DateTimePicker1");
    auto *to = Control<QDateEdit>("DateTimePicker2");
    auto *results = Control<QCheckBox>("OnlyResultCheckBox");
    // The three items are the 'all' item and the two terminals stored in SetUp; 333333 is stored
    // only after this check.
    ASSERT_EQ(device->count(), 3);
    EXPECT_EQ(device->itemText(0), QStringLiteral("Все"));
    // One row of every event code, before every range: only 4 and 5 are results.
    QList<TestRow> everyCode;
    // Codes 0 to 11 are stored on 333333 with no result value. 'Results only' still expects 104
    // and 105, so that filter goes by event code rather than by a stored result.
    for (int code = 0; code <= 11; ++code)
        everyCode << Row("333333", 100 + code, At(2025, 1, 15, 8, code), code);
    Store(everyCode);

    // All cases run in one window one after another, so each case sets every control instead of
    // relying on the previous case.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        toggle->setChecked(c.dates);
        from->setDate(c.from);
        to->setDate(c.to);
        // nullptr picks index 0, the 'all' item; any other terminal is looked up by its text.
        device->setCurrentIndex(c.device ? device->findText(QString::fromLatin1(c.device)) : 0);
        results->setChecked(c.results);
        // The controls are set first and the query is then run explicitly.
        m_window->ApplyFilter();

        EXPECT_EQ(Shown(), c.shown);
        // The statement is rebuilt from the model's filter, so it reflects what ApplyFilter
        // stored; 'empty range' still expects a WHERE even though no row can match.
        const SqliteTestStore::Statement statement = SqliteTestStore::ViewStatement(m_window->Model()->Filter());
        EXPECT_EQ(statement.sql.contains(QStringLiteral(" WHERE ")), c.where) << statement.sql.toStdString();
        // Conditions are joined, never started, with AND; values are bound.
        EXPECT_FALSE(statement.sql.contains(QStringLiteral("WHERE AND"))) << statement.sql.toStdString();
        // The terminal number must not appear as literal text in the SQL, which shows it is passed
        // as a bound value.
        if (c.device) {
            EXPECT_FALSE(statement.sql.contains(QString::fromLatin1(c.device))) << statement.sql.toStdString();
        }
        // The tooltip text depends only on whether the date range is on.
        EXPECT_EQ(toggle->toolTip(), c.dates ? QStringLiteral("Показаны записи за выбранный промежуток")
                                             : QStringLiteral("Показать записи за выбранный период"));
    }
    EXPECT_TRUE(m_messages.messages.isEmpty());
}

// One card's events: from the grid's context menu on a row with a card code,
// and typed into the card field.
TEST_F(StatisticFilter, CardMenuAndFieldShowEveryEventOfOneCard)
{
    // Each row goes to terminal 444444, and its serial doubles as its minute of the hour.
    const auto carded = [](qint64 serial, int code, const QString &info) {
        TestRow row = Row("444444", serial, At(2025, 1, 10, 9, static_cast<int>(serial)), code);
        row.Info = info;
        return row;
    };
    // Rows 200 and 201 name the card with its label, 203 holds only the code, and 202 holds a
    // longer number ending in the same digits.
    Store({carded(200, 4, QStringLiteral("Концентрация: 0.12 мг/л. Код карты: 142-20109.")),
           carded(201, 6, QStringLiteral("Код карты: 142-20109.")),
           carded(202, 5, QStringLiteral("Концентрация: 0.61 мг/л. Код карты: 1142-20109.")),
           carded(203, 9, QStringLiteral("142-20109."))});
    Control<QToolButton>("FilterSpeedButton")->setChecked(false);   // every date
    m_window->ApplyFilter();
    // The menu is requested by display row, so serial 200's row index is looked up first.
    const int carded200 = static_cast<int>(Shown().indexOf(200));
    ASSERT_GE(carded200, 0);

    QMenu none;
    // Serial 1's row has no card code in its text, so AddGridMenuActions returns false and leaves
    // the menu empty.
    EXPECT_FALSE(m_window->AddGridMenuActions(static_cast<int>(Shown().indexOf(1)), &none));   // no card
    EXPECT_TRUE(none.actions().isEmpty());
    QMenu menu;
    ASSERT_TRUE(m_window->AddGridMenuActions(carded200, &menu));
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions().first()->text(), QStringLiteral("Все события карты 142-20109"));
    // The single action filters to that card. Rows 200, 201 and 203 match, but 202's 1142-20109
    // does not, so a match is on the whole code, not a substring; the card field then shows the
    // bare code.
    menu.actions().first()->trigger();
    EXPECT_EQ(Shown(), (QList<qint64>{200, 201, 203}));
    auto *field = Control<QLineEdit>("CardEdit");
    EXPECT_EQ(field->text(), QStringLiteral("142-20109"));

    struct Case {
        QString typed;
        QList<qint64> shown;
    };
    // Each typed code is tried with Return. For 202, leading zeros and the trailing dot of the log
    // format are accepted, while a shortened code or text that is not a code matches nothing.
    const QList<Case> cases = {
        {QStringLiteral("01142-20109."), {202}},   // written as the log writes it
        {QStringLiteral("142-2010"), {}},
        {QStringLiteral("not a card"), {}},        // no card's code: no rows, not every row
    };
    for (const Case &c : cases) {
        field->setText(c.typed);
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(Shown(), c.shown) << c.typed.toStdString();
    }
    field->clear();   // the clear button: every card again
    // This counts the six rows from SetUp plus the four carded rows, with every date shown.
    EXPECT_EQ(Shown().size(), 6 + 4);
    EXPECT_TRUE(m_messages.messages.isEmpty());
}

TEST_F(StatisticFilter, FirstDisplayShowsTheLastSevenDaysOfEveryTerminal)
{
    // The defaults are: all terminals, the date range on, the range ending today and starting six
    // days earlier, which spans seven days counting both ends.
    EXPECT_EQ(Control<QComboBox>("DeviceComboBox")->currentIndex(), 0);
    EXPECT_TRUE(Control<QToolButton>("FilterSpeedButton")->isChecked());
    EXPECT_EQ(Control<QDateEdit>("DateTimePicker2")->date(), QDate::currentDate());
    EXPECT_EQ(Control<QDateEdit>("DateTimePicker1")->date(), QDate::currentDate().addDays(-6));
    EXPECT_TRUE(Shown().isEmpty());   // every stored row is older
    EXPECT_FALSE(Control<QPushButton>("PrintBitBtn")->isEnabled());   // no report template yet
}

TEST_F(StatisticFilter, NewRowsAppearAtTheNextQueryAndSelectDeviceAddsUnknownNumbers)
{
    Control<QToolButton>("FilterSpeedButton")->setChecked(false);
    // SelectDevice with a number the combo lacks adds it as a fourth item and selects it; no
    // stored row has that number yet.
    m_window->SelectDevice(QStringLiteral("555555"));
    auto *device = Control<QComboBox>("DeviceComboBox");
    EXPECT_EQ(device->count(), 4);
    EXPECT_EQ(device->currentText(), QStringLiteral("555555"));
    EXPECT_TRUE(Shown().isEmpty());

    // The row is stored while the window is open and appears once ApplyFilter runs the query
    // again.
    Store({Row("555555", 9, At(2025, 1, 1), 0)});
    m_window->ApplyFilter();
    EXPECT_EQ(Shown(), QList<qint64>{9});
    m_window->SelectDevice(QStringLiteral("555555"));   // found again, not added twice
    EXPECT_EQ(device->count(), 4);
}

TEST_F(StatisticFilter, RowMarkersAreTheSelectionAndEveryQueryEmptiesThem)
{
    Control<QToolButton>("FilterSpeedButton")->setChecked(false);
    m_window->ApplyFilter();
    QTableView *grid = m_window->Grid();
    TestsModel *model = m_window->Model();
    // With all dates shown, display row r holds serial r + 1 until the order changes.
    ASSERT_EQ(Shown(), (QList<qint64>{1, 2, 3, 4, 5, 6}));
    // Moving the current row by mouse or keyboard marks nothing.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(model->index(1, 3)).center());
    QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(model->MarkedCount(), 0);
    // The row header's boxes and the space bar do, and do not move the cursor.
    const int current = grid->currentIndex().row();
    // ClickMarker toggles a row's header box. Row 4 is marked and then cleared, leaving rows 0 and
    // 5, and Space then adds the current row that the click and Shift+Down left behind.
    ClickMarker(0);
    ClickMarker(4);
    ClickMarker(4);   // cleared again
    ClickMarker(5);
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_EQ(grid->currentIndex().row(), current);
    EXPECT_TRUE(model->IsMarked(0));
    EXPECT_FALSE(model->IsMarked(4));
    EXPECT_TRUE(model->IsMarked(current));
    // The vertical header reports a marked row through the check-state role.
    EXPECT_EQ(model->headerData(5, Qt::Vertical, Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(model->MarkedCount(), 3);
    // A new order keeps them on their rows.
    model->sort(TestsModel::SerialNoColumn, Qt::DescendingOrder);
    QList<qint64> marked;
    // MarkedRows yields row and key pairs. After a descending sort by serial, the serials read
    // back are 6, the current row's serial, then 1, so the marks follow their rows, not their
    // positions.
    for (const auto &[row, key] : model->MarkedRows())
        marked << model->Row(row)->SerialNo;
    EXPECT_EQ(marked, (QList<qint64>{6, qint64(current + 1), 1}));

    EXPECT_TRUE(grid->grab().save(ScreenshotPath(QStringLiteral("statistic_marked_rows.png"))));

    // Clicking the results box runs the query again, which empties the markers; serials 2, 3, 4
    // and 6 have code 4 or 5.
    Control<QCheckBox>("OnlyResultCheckBox")->click();
    EXPECT_EQ(model->MarkedCount(), 0);
    EXPECT_EQ(Shown(), (QList<qint64>{2, 3, 4, 6}));
}

// The row Ctrl+End and Ctrl+Home move to is highlighted like any current row.
TEST_F(StatisticFilter, CtrlEndAndCtrlHomeHighlightTheirRow)
{
    Control<QToolButton>("FilterSpeedButton")->setChecked(false);
    m_window->ApplyFilter();
    QTableView *grid = m_window->Grid();
    grid->setFocus();
    // The cursor starts on a middle row, so both keys actually move it.
    grid->setCurrentIndex(m_window->Model()->index(2, 1));
    const int last = m_window->Model()->rowCount() - 1;
    struct Case {
        Qt::Key key;
        int row;
    };
    for (const Case &c : {Case{Qt::Key_End, last}, Case{Qt::Key_Home, 0}}) {
        SCOPED_TRACE(c.row);
        QTest::keyClick(grid, c.key, Qt::ControlModifier);
        EXPECT_EQ(grid->currentIndex().row(), c.row);
        // The target row must be selected and be the only selected row, while the markers stay
        // untouched.
        EXPECT_TRUE(grid->selectionModel()->isRowSelected(c.row));
        EXPECT_EQ(grid->selectionModel()->selectedRows().size(), 1);
    }
    EXPECT_EQ(m_window->Model()->MarkedCount(), 0);
}

// While the range is off its dates are greyed, and still open.
TEST_F(StatisticFilter, DatesThatDoNotApplyAreGreyed)
{
    auto *toggle = Control<QToolButton>("FilterSpeedButton");
    for (const char *name : {"DateTimePicker1", "DateTimePicker2"}) {
        SCOPED_TRACE(name);
        auto *picker = Control<QDateEdit>(name);
        // The disabled text colour is read once per picker as the grey to compare with.
        const QColor grey = picker->palette().color(QPalette::Disabled, QPalette::Text);
        ASSERT_TRUE(toggle->isChecked());
        EXPECT_NE(picker->palette().color(QPalette::Active, QPalette::Text), grey);
        // Turning the range off repaints the active text grey but leaves the picker enabled, so
        // its dates can still be changed.
        toggle->click();
        EXPECT_EQ(picker->palette().color(QPalette::Active, QPalette::Text), grey);
        EXPECT_TRUE(picker->isEnabled());
        toggle->click();
        EXPECT_NE(picker->palette().color(QPalette::Active, QPalette::Text), grey);
    }
    // Each loop pass clicks twice and ends with the range on; this last click turns it off for the
    // screenshot.
    toggle->click();
    EXPECT_TRUE(Control<QWidget>("FilterGroupBox")->grab().save(ScreenshotPath(QStringLiteral("statistic_dates_off.png"))));
}

TEST_F(StatisticFilter, TitleClickSortsInTheDatabaseAndApplyFilterResetsIt)
{
    Control<QToolButton>("FilterSpeedButton")->setChecked(false);
    m_window->ApplyFilter();
    QHeaderView *header = m_window->Grid()->horizontalHeader();
    // This clicks the middle of a column's title, in the header viewport's coordinates.
    const auto click = [&](int column) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                                 header->height() / 2));
    };
    // Ascending by time gives 6 (one second before the first day), 1, 5, 2, 3, 4; the second click
    // reverses that order.
    click(TestsModel::DateTimeColumn);
    EXPECT_EQ(Shown(), (QList<qint64>{6, 1, 5, 2, 3, 4}));
    EXPECT_EQ(header->sortIndicatorSection(), TestsModel::DateTimeColumn);
    click(TestsModel::DateTimeColumn);
    EXPECT_EQ(Shown(), (QList<qint64>{4, 3, 2, 5, 1, 6}));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);

    // ApplyFilter drops the title sort, returning to the default order and clearing the header's
    // indicator to -1.
    m_window->ApplyFilter();
    EXPECT_EQ(Shown(), (QList<qint64>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(header->sortIndicatorSection(), -1);
}

TEST_F(StatisticFilter, CtrlDelDeletesTheCurrentRowOnlyAfterYes)
{
    Control<QToolButton>("FilterSpeedButton")->setChecked(false);
    m_window->ApplyFilter();
    QTableView *grid = m_window->Grid();
    // Row 1 holds serial 2, the row that the Yes case removes.
    grid->setCurrentIndex(m_window->Model()->index(1, 0));

    // The seam returns the queued answers in turn; No must leave every row in place after exactly
    // one question.
    m_messages.answers = {Answer::No};
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(m_messages.messages.size(), 1);
    EXPECT_EQ(m_messages.messages[0].icon, Icon::Question);
    EXPECT_EQ(Shown(), (QList<qint64>{1, 2, 3, 4, 5, 6}));

    m_messages.answers = {Answer::Yes};
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    // Yes removes the row from the model at once, leaving five rows.
    EXPECT_EQ(m_window->Model()->rowCount(), 5);
    m_window->ApplyFilter();   // gone from the database, not only from the grid
    EXPECT_EQ(Shown(), (QList<qint64>{1, 3, 4, 5, 6}));
}

TEST_F(StatisticFilter, SearchMovesToTheNextMatchInAnyOrOneColumn)
{
    Control<QToolButton>("FilterSpeedButton")->setChecked(false);
    m_window->ApplyFilter();
    QTableView *grid = m_window->Grid();
    TSearchForm *search = m_window->SearchForm();
    // Each step is one search that starts from the current row the previous step left.
    struct Step {
        const char *text;
        int column;  // -1: any
        int row;     // current row afterwards
        bool found;
    };
    // Display rows 0 to 5 hold serials 1 to 6. 777777 is on rows 4 and 5, so three searches give
    // 4, 5 and, wrapping past the end, 4 again. 0.61 is in row 2's result column but not its event
    // column, where the search fails and the cursor stays on 2. The date text with seconds, as the
    // grid shows it, picks row 3.
    const QList<Step> steps = {
        {"777777", -1, 4, true},
        {"777777", -1, 5, true},
        {"777777", -1, 4, true},   // from the top again
        {"0.61", TestsModel::ResultColumn, 2, true},
        {"0.61", TestsModel::EventColumn, 2, false},
        {"08.03.2025 00:00:01", -1, 3, true},
    };
    QList<int> rows;
    QList<bool> found;
    // FindButtonClick returns only once the dialog closes, so the steps are queued on a zero timer
    // and end with reject.
    QTimer::singleShot(0, search, [&] {
        for (const Step &step : steps) {
            search->TextEdit()->setText(QString::fromUtf8(step.text));
            // Item 0 of the column box means any column, so column c is item c + 1.
            search->ColumnBox()->setCurrentIndex(step.column + 1);
            QTest::mouseClick(search->FindNextButton(), Qt::LeftButton);
            rows << grid->currentIndex().row();
            // An empty status counts as a match found.
            found << search->Status().isEmpty();
        }
        search->reject();
    });
    m_window->FindButtonClick();
    ASSERT_EQ(rows.size(), steps.size());
    for (int i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(rows[i], steps[i].row) << steps[i].text;
        EXPECT_EQ(found[i], steps[i].found) << steps[i].text;
    }
}

// A search over a large view keeps the dialog answering: Esc or "Отмена"
// stops it and the dialog stays for another try; Esc then closes it.
TEST(SearchDialog, EscOrCancelStopsARunningSearch)
{
    using Outcome = TSearchForm::Outcome;
    // The check runs once with Esc and once with the close button, which carries the cancel
    // caption while a search runs.
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Esc" : "Отмена");
        int asked = 0;
        // The search function counts keepGoing calls and returns Stopped when told to stop. The
        // ten-second limit only keeps a stop that never comes from hanging the run, and would show
        // up as NotFound.
        TSearchForm form({QStringLiteral("Зав. №")}, [&](const QString &, int, const std::function<bool()> &keepGoing) {
            // As the store asks while the engine reads, until told to stop.
            QElapsedTimer timer;
            timer.start();
            while (keepGoing()) {
                ++asked;
                if (timer.elapsed() > 10000)
                    return Outcome::NotFound;
            }
            return Outcome::Stopped;
        });
        form.show();
        form.TextEdit()->setText(QStringLiteral("нет такого"));
        bool searching = false;
        QString cancelText;
        // The timer fires 100 ms into the search. Its lambda can run then only if events are
        // handled inside keepGoing, which the expectations after the click rely on. It records the
        // mid-search state and then stops the search.
        QTimer::singleShot(100, &form, [&] {
            searching = form.Searching();
            cancelText = form.CloseButton()->text();
            if (escape) {
                EXPECT_TRUE(form.grab().save(ScreenshotPath(QStringLiteral("statistic_search_running.png"))));
            }
            if (escape)
                QTest::keyClick(&form, Qt::Key_Escape);
            else
                QTest::mouseClick(form.CloseButton(), Qt::LeftButton);
        });
        // The click returns once the search function has returned.
        QTest::mouseClick(form.FindNextButton(), Qt::LeftButton);
        EXPECT_TRUE(searching);
        EXPECT_EQ(cancelText, QStringLiteral("Отмена"));
        EXPECT_GT(asked, 0);
        EXPECT_EQ(form.Status(), QStringLiteral("Поиск остановлен."));
        // Stopping leaves the dialog open, with its find button enabled and its caption back to
        // close; only a second Esc then hides it.
        EXPECT_TRUE(form.isVisible());
        if (escape) {
            EXPECT_TRUE(form.grab().save(ScreenshotPath(QStringLiteral("statistic_search_stopped.png"))));
        }
        EXPECT_TRUE(form.FindNextButton()->isEnabled());
        EXPECT_EQ(form.CloseButton()->text(), QStringLiteral("Закрыть"));
        QTest::keyClick(&form, Qt::Key_Escape);
        EXPECT_FALSE(form.isVisible());
    }
}

TEST_F(StatisticWindow, RowColoursFollowTheEventCode)
{
    // These are the expected colour roles per event code; an empty QVariant means the model
    // supplies nothing for that role.
    struct Case {
        int code;
        QVariant background;
        QVariant text;
    };
    const QList<Case> cases = {
        {0, {}, {}},
        {1, {}, {}},
        {2, QColor(255, 0, 0), {}},
        {3, QColor(255, 255, 0), {}},
        {4, {}, QColor(0, 128, 0)},
        {5, {}, QColor(255, 0, 0)},
        {11, {}, {}},
    };
    QList<TestRow> rows;
    // Serial and seconds both equal the code, so display order follows the table.
    for (const Case &c : cases)
        rows << Row("012345", c.code, At(2025, 1, 1, 0, 0, c.code), c.code);
    Store(rows);
    Window().show();
    Control<QToolButton>("FilterSpeedButton")->setChecked(false);
    m_window->ApplyFilter();
    TestsModel *model = m_window->Model();
    ASSERT_EQ(model->rowCount(), cases.size());
    // Every column of a row must carry the same colours.
    for (int r = 0; r < cases.size(); ++r)
        for (int c = 0; c < TestsModel::ColumnCount; ++c) {
            SCOPED_TRACE(cases[r].code);
            EXPECT_EQ(model->index(r, c).data(Qt::BackgroundRole), cases[r].background);
            EXPECT_EQ(model->index(r, c).data(Qt::ForegroundRole), cases[r].text);
        }
}

TEST_F(StatisticWindow, NumberDialogSelectsAKnownTerminalAndIgnoresOthers)
{
    // Three terminals with one row each, so selecting any of them shows exactly one row.
    Store({Row("012345", 1, At(2025, 1, 1), 1), Row("777777", 2, At(2025, 1, 1), 1),
           Row("004711", 3, At(2025, 1, 1), 1)});
    Window().show();
    Control<QToolButton>("FilterSpeedButton")->setChecked(false);
    auto *device = Control<QComboBox>("DeviceComboBox");
    struct Case {
        const char *typed;
        Qt::Key key;
        const char *selected;   // afterwards
        const char *shown;      // as the field shows it before the key
    };
    // The field right-aligns digits and pads with zeros: '7' shows as 000007 and '4711' as 004711.
    // A number no terminal has leaves the selection unchanged, Esc cancels, Enter acts like
    // Return, a letter is dropped and a seventh digit is refused, so 7777778 selects 777777.
    const QList<Case> cases = {
        {"777777", Qt::Key_Return, "777777", "777777"},
        {"7", Qt::Key_Return, "777777", "000007"},         // not there, ignored
        {"4711", Qt::Key_Return, "004711", "004711"},      // untyped positions come first
        {"012345", Qt::Key_Escape, "004711", "012345"},    // cancelled
        {"012345", Qt::Key_Enter, "012345", "012345"},
        {"", Qt::Key_Return, "012345", "000000"},
        {"47x11", Qt::Key_Return, "004711", "004711"},     // only digits
        {"7777778", Qt::Key_Return, "777777", "777777"},   // a seventh digit is refused
    };
    TInputNumberForm *dialog = m_window->InputNumberForm();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        QString shown;
        // NumberSpeedButtonClick returns only after the dialog closes, so the typing is queued on
        // a zero timer; shown is read before the closing key.
        QTimer::singleShot(0, dialog, [&] {
            QTest::keyClicks(dialog->Edit(), QString::fromLatin1(c.typed));
            shown = dialog->Text();
            QTest::keyClick(dialog->Edit(), c.key);
        });
        m_window->NumberSpeedButtonClick();
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(shown, QString::fromLatin1(c.shown));
        EXPECT_EQ(device->currentText(), QString::fromLatin1(c.selected));
        // The model's filter follows the combo, so the query ran for the new terminal too.
        EXPECT_EQ(m_window->Model()->Filter().DeviceID, QString::fromLatin1(c.selected));
        EXPECT_EQ(Shown().size(), 1);
    }
    EXPECT_TRUE(m_messages.messages.isEmpty());
}

// A place saved on a monitor that is gone must not leave the window where
// it cannot be grabbed; one partly off the edge stays where it was put.
TEST_F(StatisticWindow, APlaceNoScreenShowsComesBackOntoTheScreen)
{
    struct Case {
        const char *name;
        int left;
        int top;
        bool kept;
    };
    // (-25, 10) leaves most of the window on screen and is kept; each of the others puts the
    // window's top off every screen and must be moved back.
    const std::vector<Case> cases = {
        {"partly off the left edge", -25, 10, true},
        {"far right, a monitor unplugged", 5000, 40, false},
        {"below every screen", 20, 3000, false},
        {"title bar above the screen", 20, -400, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Top and Left are stored as strings and read when the window is built.
            QSettings settings(QStringLiteral("zorvex"), QStringLiteral("StatisticVRD"));
            settings.setValue(QStringLiteral("Position/Top"), QString::number(c.top));
            settings.setValue(QStringLiteral("Position/Left"), QString::number(c.left));
        }
        TMainForm &window = Window();
        window.show();
        const QRect area = window.screen()->availableGeometry();
        if (c.kept) {
            EXPECT_EQ(window.pos(), QPoint(c.left, c.top));
        } else {
            // The window's top 30 pixels are taken as the part to grab. At least 100 pixels of
            // that band must lie in the available area, and the band must sit between the area's
            // top and bottom.
            const QRect band(window.x(), window.y(), window.width(), 30);
            EXPECT_GE(band.intersected(area).width(), 100) << window.x() << "," << window.y();
            EXPECT_GE(window.y(), area.top());
            EXPECT_LE(window.y() + 30, area.bottom());
        }
        // Closing asks before exit; Yes lets it close, and reset makes the next case build a new
        // window that reads the new settings.
        m_messages.answers = {Answer::Yes};
        window.close();
        m_window.reset();
    }
}

TEST_F(StatisticWindow, PositionComesBackFromTheSettings)
{
    {
        QSettings settings(QStringLiteral("zorvex"), QStringLiteral("StatisticVRD"));
        settings.setValue(QStringLiteral("Position/Top"), QStringLiteral("120"));
        settings.setValue(QStringLiteral("Position/Left"), QStringLiteral("130"));
        settings.setValue(QStringLiteral("Position/Width"), QStringLiteral("abc"));   // leaves the width
        settings.setValue(QStringLiteral("Position/Height"), QStringLiteral("600"));
    }
    TMainForm &window = Window();
    // The width before show is the design width, which the non-numeric stored width leaves in
    // place.
    const int designWidth = window.width();
    window.show();
    EXPECT_EQ(window.pos(), QPoint(130, 120));
    EXPECT_EQ(window.size(), QSize(designWidth, 600));

    window.move(40, 50);
    window.resize(1100, 500);   // room for the saved widths: none is narrowed
    // One column is narrowed so its width can be checked after the restart.
    window.Grid()->horizontalHeader()->resizeSection(TestsModel::EventColumn, 93);
    m_messages.answers = {Answer::No};
    EXPECT_FALSE(window.close());   // "No" keeps the program running, nothing saved
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(m_messages.messages.size(), 1);
    EXPECT_EQ(m_messages.messages[0].text, QStringLiteral("Выйти из программы?"));
    EXPECT_EQ(m_messages.messages[0].caption, QStringLiteral("Выход"));
    // The settings still hold the first values, so nothing was written on the refused close.
    EXPECT_EQ(QSettings(QStringLiteral("zorvex"), QStringLiteral("StatisticVRD")).value("Position/Top").toString(),
              QStringLiteral("120"));

    m_messages.answers = {Answer::Yes};
    // Yes closes the window and stores position, size and column widths; the new window below
    // reads them back.
    EXPECT_TRUE(window.close());
    m_window.reset();

    TMainForm &again = Window();
    again.show();
    EXPECT_EQ(again.pos(), QPoint(40, 50));
    EXPECT_EQ(again.size(), QSize(1100, 500));
    EXPECT_EQ(again.Grid()->horizontalHeader()->sectionSize(TestsModel::EventColumn), 93);
    QSettings settings(QStringLiteral("zorvex"), QStringLiteral("StatisticVRD"));
    // The width is stored as text, like the values written at the start.
    EXPECT_EQ(settings.value(QStringLiteral("Position/Width")).toString(), QStringLiteral("1100"));
}

TEST_F(StatisticWindow, ScreenshotOfTheMainWindow)
{
    // Rows are spread over the last seven days relative to now, so the default seven-day filter
    // shows them without touching the controls.
    const QDateTime now = QDateTime::currentDateTime();
    QList<TestRow> rows;
    const int codes[] = {0, 1, 3, 4, 5, 4, 2, 6, 4, 5, 11, 4};
    int serial = 100;
    for (int day = 6; day >= 0; --day)
        for (int code : codes) {
            // Each row falls three hours before now on its day, plus seven seconds per serial,
            // which keeps a day's rows in serial order.
            const QDateTime when = now.addDays(-day).addSecs(-3600 * 3 + serial * 7);
            std::optional<double> result;
            std::optional<QString> info;
            if (code == 4 || code == 5 || code == 11) {
                // Codes 4, 5 and 11 get a result: code 5 always gets 0.64, and the others get
                // serial mod 7 in hundredths. For example, serial 103 gives 0.05 and the info text
                // '0.05 мг/л'.
                result = code == 5 ? 0.64 : (serial % 7) / 100.0;
                info = QStringLiteral("%1 мг/л").arg(*result, 0, 'f', 2);
            }
            // Odd days go to 012345 and even days to 104233.
            rows << Row(day % 2 ? "012345" : "104233", serial++, when, code, result, info);
        }
    Store(rows);
    TMainForm &window = Window();
    window.show();
    // A row is selected so the screenshot shows the selection colour.
    window.Grid()->selectRow(2);
    QApplication::processEvents();
    ASSERT_GT(window.Model()->rowCount(), 0);
    EXPECT_TRUE(window.grab().save(ScreenshotPath(QStringLiteral("statistic_main.png"))));
}

// The window opens with the focus on "Загрузить"; Tab goes down the buttons,
// then through the filter to the grid.
TEST_F(StatisticWindow, TheFocusStartsOnLoadAndTabWalksTheControlsInOrder)
{
    Store({Row("012345", 1, QDateTime::currentDateTime(), 4, 0.1)});
    TMainForm &window = Window();
    window.show();
    QApplication::processEvents();
    // processEvents lets the focus set at show time settle before it is read.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("LoadBitBtn"));

    // The stops in the window's focus chain, from the window on; the parts
    // of compound controls (the date's line edit) are not stops of their own.
    QStringList stops;
    // The walk follows nextInFocusChain from the window until it comes back round to it, keeping
    // widgets that accept Tab.
    for (QWidget *w = window.nextInFocusChain(); w != &window; w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && !w->objectName().startsWith(QLatin1String("qt_")))
            stops << w->objectName();
    EXPECT_EQ(stops, QStringList({"LoadBitBtn", "PortBitBtn", "PrintBitBtn", "SummaryBitBtn", "ExportBitBtn",
                                  "ImportBitBtn", "TerminalsBitBtn", "CloseBitBtn", "DeviceComboBox",
                                  "NumberSpeedButton", "DateTimePicker1", "DateTimePicker2", "FilterSpeedButton",
                                  "FindButton", "OnlyResultCheckBox", "CardEdit", "StatDBGridEh"}));
}

// At the window's minimum size every control keeps the room it needs: the
// dates, the buttons and the filter are whole, and none lies outside its box.
TEST_F(StatisticWindow, NothingIsCutAtTheMinimumSize)
{
    Store({Row("012345", 1, QDateTime::currentDateTime(), 4, 0.1)});
    TMainForm &window = Window();
    window.show();
    // The window is resized to its minimum size and must actually reach it.
    window.resize(window.minimumSize());
    QApplication::processEvents();
    EXPECT_EQ(window.size(), window.minimumSize());
    EXPECT_TRUE(window.grab().save(ScreenshotPath(QStringLiteral("statistic_main_minimum.png"))));

    for (QWidget *control : window.findChildren<QWidget *>()) {
        // The checks skip hidden widgets, Qt's internal parts named qt_, widgets without a parent,
        // the grid's own children and widgets inside a scroll area's viewport.
        if (!control->isVisibleTo(&window) || control->objectName().startsWith(QLatin1String("qt_"))
            || !control->parentWidget() || qobject_cast<QTableView *>(control->parentWidget())
            || qobject_cast<QAbstractScrollArea *>(control->parentWidget()->parentWidget()))
            continue;
        const QString name = control->objectName().isEmpty() ? QString::fromLatin1(control->metaObject()->className())
                                                             : control->objectName();
        SCOPED_TRACE(name.toStdString());
        // Every remaining control must lie wholly inside its parent's rectangle.
        EXPECT_TRUE(control->parentWidget()->rect().contains(control->geometry()))
            << "outside its box";
        if (qobject_cast<QDateEdit *>(control) || qobject_cast<QPushButton *>(control)
            || qobject_cast<QCheckBox *>(control) || qobject_cast<QLabel *>(control)
            || qobject_cast<QComboBox *>(control)) {
            // Controls that show text must be at least as wide as their size hint and at least as
            // tall as their minimum size hint.
            EXPECT_GE(control->width(), control->sizeHint().width()) << "narrower than its text";
            EXPECT_GE(control->height(), control->minimumSizeHint().height()) << "lower than its text";
        }
        // Buttons side by side or one under another, never over one another.
        if (qobject_cast<QPushButton *>(control))
            for (QPushButton *other : control->parentWidget()->findChildren<QPushButton *>(Qt::FindDirectChildrenOnly))
                if (other != control && other->isVisibleTo(&window))
                    EXPECT_FALSE(control->geometry().intersects(other->geometry())) << "over " << other->objectName().toStdString();
    }
}

// A file holding repeated rows (made elsewhere) opens; the window says once
// that nothing of it is lost, and shows every row.
TEST_F(StatisticWindow, ADatabaseWithRepeatedRowsOpensWithANoteOnce)
{
    // The fixture's database file is replaced with one built here through a separate named
    // connection.
    ASSERT_TRUE(QFile::remove(m_path));
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("repeats"));
        database.setDatabaseName(m_path);
        ASSERT_TRUE(database.open());
        QSqlQuery query(database);
        // The Tests table has no key, so serial 1 can be stored twice.
        ASSERT_TRUE(query.exec(QStringLiteral("CREATE TABLE Tests (DeviceID TEXT, SerialNo INTEGER, DateTime REAL,"
                                              " Event TEXT, EventCode INTEGER, Info TEXT, Result REAL, Counter INTEGER)")));
        ASSERT_TRUE(query.prepare(QStringLiteral("INSERT INTO Tests VALUES ('000001', ?, ?, 'x', 0, NULL, NULL, ?)")));
        // DateTime holds an OLE date as REAL; today's value puts every row inside the default
        // seven-day range.
        const double today = ToOleDate(QDateTime::currentDateTime());
        for (const int serial : {1, 1, 2}) {
            // counter is static and initialised once, so the three rows get 1, 2 and 3, and the
            // two serial-1 rows differ only in Counter.
            static int counter = 0;
            query.addBindValue(serial);
            query.addBindValue(today);
            query.addBindValue(++counter);
            ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
        }
        database.close();
    }
    // The connection is removed only after the database object has gone out of scope.
    QSqlDatabase::removeDatabase(QStringLiteral("repeats"));
    // Closed to others, or that would be worth a word too.
    ASSERT_TRUE(QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    TMainForm &window = Window();
    // The window opens the file when it is built but holds back the note until it is shown.
    ASSERT_TRUE(window.DatabaseOpened());
    EXPECT_TRUE(m_messages.messages.isEmpty());   // not before the window is there
    window.show();
    ASSERT_EQ(m_messages.messages.size(), 1);
    EXPECT_TRUE(m_messages.messages[0].text.contains(QStringLiteral("потеряно"))) << m_messages.messages[0].text.toStdString();
    EXPECT_EQ(m_messages.messages[0].caption, QStringLiteral("Информация."));
    EXPECT_EQ(m_messages.messages[0].icon, seam::MessageSeam::Icon::Information);
    // All three rows are shown, the repeats included.
    EXPECT_EQ(Shown().size(), 3);
    // Hiding and showing again must not repeat the note.
    window.hide();
    window.show();
    EXPECT_EQ(m_messages.messages.size(), 1);
}

// Far more rows than one fetch: the grid has the view's size from the start,
// Ctrl+End reaches the true last row and the count under the filter follows
// the view.
TEST_F(StatisticWindow, TheGridHasTheWholeViewFromTheStart)
{
    // Ten thousand rows a minute apart: odd indices get code 4 and a result, even indices get code
    // 1 and none.
    constexpr int kRows = 10000;
    QList<TestRow> rows;
    for (int i = 0; i < kRows; ++i)
        rows << Row("012345", i + 1, At(2025, 1, 1).addSecs(60 * i), i % 2 ? 4 : 1, i % 2 ? std::optional(0.1) : std::nullopt);
    Store(rows);
    Window().show();
    Control<QToolButton>("FilterSpeedButton")->setChecked(false);
    m_window->ApplyFilter();
    QTableView *grid = m_window->Grid();
    auto *count = Control<QLabel>("RecordCountLabel");

    // The full count is there right after the query, not only a first batch.
    EXPECT_EQ(m_window->Model()->rowCount(), kRows);
    EXPECT_EQ(count->text(), QStringLiteral("Записей: 10000"));
    QApplication::processEvents();
    // A maximum above kRows - 100 means the grid is sized for nearly every row rather than for a
    // first fetch.
    EXPECT_GT(grid->verticalScrollBar()->maximum(), kRows - 100);
    grid->setFocus();
    grid->setCurrentIndex(m_window->Model()->index(0, 0));
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(grid->currentIndex().row(), kRows - 1);
    // value_or supplies a default row when Row has nothing, so a missing row fails on the serial
    // comparison.
    EXPECT_EQ(m_window->Model()->Row(kRows - 1).value_or(TestRow{}).SerialNo, kRows);
    // Rows in the middle are read where the grid looks, in the view's order.
    EXPECT_EQ(m_window->Model()->Row(kRows / 2).value_or(TestRow{}).SerialNo, kRows / 2 + 1);

    // Only odd indices carry code 4, which leaves 5000 rows with serials 2, 4, up to 10000.
    Control<QCheckBox>("OnlyResultCheckBox")->click();
    EXPECT_EQ(m_window->Model()->rowCount(), kRows / 2);
    EXPECT_EQ(count->text(), QStringLiteral("Записей: 5000"));

    grid->setCurrentIndex(m_window->Model()->index(0, 0));
    m_messages.answers = {Answer::Yes};
    // Deleting display row 0 (serial 2) lowers the label to 4999 and moves serial 10000 to index
    // 4998.
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(count->text(), QStringLiteral("Записей: 4999"));
    EXPECT_EQ(m_window->Model()->Row(4998).value_or(TestRow{}).SerialNo, kRows);
}

// The last column takes the room the window has; widths saved in a wider
// window are narrowed until every column is on the grid; at the width the
// window asks for, long event and information texts are not cut.
TEST_F(StatisticWindow, ColumnsUseTheWindow)
{
    // Two rows with long event and info texts, the widest cells the columns must hold.
    TestRow longest = Row("012345", 1, At(2025, 1, 1), 5, 0.27,
                          QStringLiteral("Концентрация: 0.27 мг/л. Код карты: 251-52843."));
    longest.Event = QStringLiteral("Выход из измерения из-за прерванного выдоха.");
    TestRow other = Row("012345", 2, At(2025, 1, 1, 0, 1), 4, 0.01, QStringLiteral("Концентрация: 0.01 мг/л."));
    other.Event = QStringLiteral("Изменение открытых настроек газоанализатора.");
    Store({longest, other});

    const auto settle = [] { QApplication::processEvents(); };
    // Bold metrics are used for every width check that follows.
    QFont bold = QApplication::font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);

    // The width the window asks for where the screen has room (this test's
    // screen is smaller): given it, no column is cut.
    const int preferred = Window().Placement().PreferredWidth();
    m_window.reset();
    QSettings(QStringLiteral("zorvex"), QStringLiteral("StatisticVRD")).setValue(QStringLiteral("Position/Width"), preferred);
    TMainForm &window = Window();
    window.show();
    settle();
    Control<QToolButton>("FilterSpeedButton")->setChecked(false);
    window.ApplyFilter();
    QTableView *grid = window.Grid();
    QHeaderView *header = grid->horizontalHeader();
    EXPECT_EQ(window.width(), preferred);
    for (int r = 0; r < window.Model()->rowCount(); ++r)
        for (int c = 0; c < TestsModel::ColumnCount; ++c) {
            const QString text = window.Model()->index(r, c).data().toString();
            // Each cell's text plus 6 pixels must fit within its column.
            EXPECT_GE(header->sectionSize(c), metrics.horizontalAdvance(text) + 6) << text.toStdString();
        }
    // There is no horizontal scrolling, so the columns together fit the viewport.
    EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0);

    const int last = header->sectionSize(TestsModel::InfoColumn);
    // Widening by 200 pixels gives all of it to the last column.
    window.resize(window.width() + 200, window.height());
    settle();
    EXPECT_EQ(header->sectionSize(TestsModel::InfoColumn), last + 200);

    // Widths from a much wider screen come back to a small window.
    for (int c = 0; c < TestsModel::ColumnCount; ++c)
        header->resizeSection(c, 500);
    // Every column is set to 500 and saved, and then the stored width is overwritten with 853. The
    // next window is therefore narrow but starts from the wide column widths.
    window.Placement().Save();
    QSettings(QStringLiteral("zorvex"), QStringLiteral("StatisticVRD")).setValue(QStringLiteral("Position/Width"), 853);
    m_window.reset();
    TMainForm &again = Window();
    again.show();
    settle();
    QHeaderView *restored = again.Grid()->horizontalHeader();
    // The restored widths are narrowed so nothing scrolls: the info column keeps at least its
    // title, and each column ends inside the viewport.
    EXPECT_EQ(again.Grid()->horizontalScrollBar()->maximum(), 0);
    EXPECT_GE(restored->sectionSize(TestsModel::InfoColumn), metrics.horizontalAdvance(QStringLiteral("Информация")));
    for (int c = 0; c < TestsModel::ColumnCount; ++c)
        EXPECT_LE(restored->sectionViewportPosition(c) + restored->sectionSize(c), again.Grid()->viewport()->width())
            << c;
}

// On a 1024 x 768 screen and at every size the window is given, the
// information column shows its texts before the event column gets more room
// than its title; the short columns stay whole.
TEST_F(StatisticWindow, ColumnsAreFittedAtEveryResize)
{
    const QString info = QStringLiteral("Концентрация: 0.27 мг/л. Код карты: 251-52843.");
    TestRow longest = Row("012345", 1, At(2025, 1, 1), 5, 0.27, info);
    longest.Event = QStringLiteral("Выход из измерения из-за прерванного выдоха.");
    Store({longest});
    QFont bold = QApplication::font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    TMainForm &window = Window();
    window.show();
    Control<QToolButton>("FilterSpeedButton")->setChecked(false);
    window.ApplyFilter();
    QHeaderView *header = window.Grid()->horizontalHeader();
    // Resizes the window to the given width at a height of 768 and lets the layout settle.
    const auto resize = [&](int width) {
        window.resize(width, 768);
        QApplication::processEvents();
    };
    // Narrowing to 900 and widening back to 1024 checks that the columns are fitted again on each
    // resize, in both directions.
    const QList<int> widths = {1280, 1024, 900, 1024};
    for (int width : widths) {
        SCOPED_TRACE(width);
        resize(width);
        EXPECT_EQ(window.Grid()->horizontalScrollBar()->maximum(), 0);
        if (width >= 1024) {   // narrower, no room for both: the event column has its title
            EXPECT_GE(header->sectionSize(TestsModel::InfoColumn), metrics.horizontalAdvance(info) + 6);
        }
        EXPECT_GE(header->sectionSize(TestsModel::EventColumn), metrics.horizontalAdvance(QStringLiteral("Событие")));
        // The terminal, serial, time and result columns must always fit their cell text plus 6
        // pixels.
        for (int c : {TestsModel::DeviceIDColumn, TestsModel::SerialNoColumn, TestsModel::DateTimeColumn,
                      TestsModel::ResultColumn})
            EXPECT_GE(header->sectionSize(c), metrics.horizontalAdvance(window.Model()->index(0, c).data().toString()) + 6)
                << c;
    }
    EXPECT_TRUE(window.grab().save(ScreenshotPath(QStringLiteral("statistic_1024.png"))));
}

// A click on a title re-sorts the view and leaves the user where they were:
// the same row current, in view where it now is.
TEST_F(StatisticWindow, SortingKeepsTheCurrentRowCurrentAndInView)
{
    // Even indices get code 1 and odd serials; odd indices get code 4 and even serials.
    constexpr int kRows = 2000;
    QList<TestRow> rows;
    for (int i = 0; i < kRows; ++i)
        rows << Row("012345", i + 1, At(2025, 1, 1).addSecs(60 * i), i % 2 ? 4 : 1);
    Store(rows);
    Window().show();
    Control<QToolButton>("FilterSpeedButton")->setChecked(false);
    m_window->ApplyFilter();
    QTableView *grid = m_window->Grid();
    QHeaderView *header = grid->horizontalHeader();
    const auto click = [&](int column) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                                 header->height() / 2));
        QApplication::processEvents();
    };
    const auto inView = [&] {
        return grid->viewport()->rect().contains(grid->visualRect(grid->currentIndex()).center());
    };
    // Serial 1000 is the 500th of the "Событие 4" rows, which sort after the
    // thousand "Событие 1" rows.
    grid->setCurrentIndex(m_window->Model()->index(999, TestsModel::SerialNoColumn));
    grid->scrollTo(grid->currentIndex());
    click(TestsModel::EventColumn);
    // Ascending by event puts the 1000 code-1 rows first. Serial 1000 is the 500th code-4 row, so
    // it lands on index 1000 + 499 = 1499, in the same column as before.
    EXPECT_EQ(grid->currentIndex().row(), 1499);
    EXPECT_EQ(grid->currentIndex().column(), TestsModel::SerialNoColumn);
    EXPECT_EQ(m_window->Model()->Row(grid->currentIndex().row()).value_or(TestRow{}).SerialNo, 1000);
    EXPECT_TRUE(inView());
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);

    click(TestsModel::EventColumn);   // descending: the "Событие 4" rows first, newest id last among equals
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // Whatever its new index, the current row must still hold serial 1000 and be visible.
    EXPECT_EQ(m_window->Model()->Row(grid->currentIndex().row()).value_or(TestRow{}).SerialNo, 1000);
    EXPECT_TRUE(inView());
    EXPECT_TRUE(header->grab().save(ScreenshotPath(QStringLiteral("statistic_sorted_header.png"))));
}

// The calendars speak Russian even when the system's locale does not.
TEST_F(StatisticWindow, CalendarsAreRussianWhateverTheSystemLocale)
{
    // The system locale is kept for restoring, and the default is set to US English before the
    // window is built.
    const QLocale system;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Window().show();
    for (const char *name : {"DateTimePicker1", "DateTimePicker2"}) {
        QCalendarWidget *calendar = Control<QDateEdit>(name)->calendarWidget();
        EXPECT_EQ(calendar->locale().language(), QLocale::Russian) << name;
        // standaloneMonthName(3) is the third month's name in its stand-alone form.
        EXPECT_EQ(calendar->locale().standaloneMonthName(3), QStringLiteral("март")) << name;
    }
    // Restoring the default keeps later tests from running under US English.
    QLocale::setDefault(system);
}
