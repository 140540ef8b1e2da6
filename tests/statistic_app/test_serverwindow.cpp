// The window on a PostgreSQL server: the throw-away server CTest starts
// (scripts/pgtest.sh, its URI in build/pgtest/uri, or VRD_TEST_PG). Every
// test starts from an empty `Tests` of its own; without a server the tests
// are skipped with the reason.

#include "tests/support/pgtestserver.h"
#include "appfixture.h"
#include "otherprogram.h"

#include "statistic/app/loadform.h"
#include "statistic/app/reportactions.h"
#include "statistic/app/searchform.h"
#include "statistic/core/pglocation.h"
#include "statistic/core/pgteststore.h"
#include "statistic/core/storefactory.h"

#include "link/clock.h"
#include "link/testing/fakeserialdriver.h"
#include "sim/scenario.h"
#include "sim/terminal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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

namespace {

// Seconds, minutes and hours default to zero, so At(2025, 3, 8) is the midnight that starts 8
// March, the instant the date-range rows below sit on.
QDateTime At(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0)
{
    return QDateTime(QDate(y, m, d), QTime(hh, mm, ss));
}

// Runs a statement on a connection of the test's own, as another PC would.
bool ExecOnServer(const QString &uri, const QString &sql, QString *error)
{
    // A URI that does not parse returns false before any connection is made, with the error passed
    // through to Parse.
    PgLocation location;
    if (!PgLocation::Parse(uri, &location, error))
        return false;
    // A fixed name is fine for repeated calls because the connection is removed again before the
    // function returns.
    const QString name = QStringLiteral("test-serverwindow-side");
    bool ok = false;
    {
        // The handle lives only in this inner block so that it is destroyed before removeDatabase
        // runs; Qt refuses to remove cleanly a connection whose handle is still alive.
        QSqlDatabase db = location.AddConnection(name);
        if (db.open()) {
            QSqlQuery query(db);
            // ok turns true only when the statement succeeds; an open failure leaves it false with
            // the driver's error instead.
            ok = query.exec(sql);
            if (!ok)
                *error = query.lastError().text();
        } else {
            *error = db.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// The rows every view test stores, on both engines.
QList<TestRow> SampleRows()
{
    // Serials 1 to 4 bracket the first and last day of March 1–7: midnight of 8 March must fall
    // inside a range ending on the 7th, one second later outside, and serial 6 at 23:59:59 on 28
    // February just before it. Rows given a fifth argument are the ones the "results only" case
    // shows.
    return {
        Row("012345", 1, At(2025, 3, 1), 1),                 // first day, midnight
        Row("012345", 2, At(2025, 3, 7, 12), 4, 0.12, QStringLiteral("карта 7")),
        Row("012345", 3, At(2025, 3, 8), 5, 0.61),           // midnight after the last day
        Row("012345", 4, At(2025, 3, 8, 0, 0, 1), 5, 0.70),  // one second later
        Row("777777", 5, At(2025, 3, 5, 10), 2),
        Row("777777", 6, At(2025, 2, 28, 23, 59, 59), 4, 0.05),
        Row("333333", 7, At(2025, 1, 15, 8), 0),
        Row("333333", 8, At(2025, 1, 15, 8, 1), 4, 0.12),
    };
}

// One window on the server and one on an SQLite file, holding the same rows
// when the test stores them.
class ServerWindow : public ::testing::Test
{
protected:
    // Every test gets a settings store without leftovers, an empty server table and a fresh SQLite
    // file in its own temporary directory; without a server the test is skipped here and its body
    // never runs.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Clears values such as the database URL that SettingOpensTheServer writes, so a later
        // window opens the location it is given.
        QSettings(QStringLiteral("zorvex"), QStringLiteral("StatisticVRD")).clear();
        const vrd::testing::PgTestServer server = vrd::testing::TestServer();
        m_uri = server.uri;
        if (m_uri.isEmpty())
            GTEST_SKIP() << "PostgreSQL window tests skipped: " << server.skipped.toStdString();
        QString error;
        // The table is dropped with its dependents before it is created again, so rows from an
        // earlier test or run cannot leak in; IF EXISTS lets the first run pass.
        ASSERT_TRUE(ExecOnServer(m_uri, QStringLiteral("DROP TABLE IF EXISTS Tests CASCADE"), &error))
            << error.toStdString();
        ASSERT_TRUE(CreateTestDatabase(m_uri, &error)) << error.toStdString();
        m_file = m_dir.filePath(QStringLiteral("stat.mdb"));
        ASSERT_TRUE(CreateTestDatabase(m_file, &error)) << error.toStdString();
    }

    // Closing a window may ask a question through the message seam, so a Yes is queued for each
    // window before it closes; windows a test never opened are still null and passed over.
    void TearDown() override
    {
        for (std::unique_ptr<TMainForm> *window : {&m_server, &m_local}) {
            if (*window) {
                m_messages.answers = {Answer::Yes};
                (*window)->close();
                window->reset();
            }
        }
    }

    // The same rows go to the server and the file, and every row must be stored on each; a failed
    // ASSERT here returns only from this helper, not from the test.
    void StoreOnBoth(const QList<TestRow> &rows)
    {
        for (const QString &location : {m_uri, m_file}) {
            QString error;
            // The store is dropped at the end of each pass, so its connection is closed before any
            // window opens the location.
            const std::unique_ptr<TestStore> store = OpenTestStore(location, &error);
            ASSERT_TRUE(store) << error.toStdString();
            int stored = 0;
            ASSERT_TRUE(store->StoreBlock(rows, &stored, &error)) << error.toStdString();
            ASSERT_EQ(stored, rows.size());
        }
    }

    // The driver factory and clock are left empty unless a test passes them; the open is only
    // EXPECTed, so the window is still returned and callers decide whether to stop.
    std::unique_ptr<TMainForm> OpenWindow(const QString &location, TMainForm::DriverFactory driver = {},
                                          link::Clock *clock = nullptr)
    {
        TMainForm::Environment environment;
        environment.messages = &m_messages;
        environment.databaseLocation = location;
        environment.driverFactory = std::move(driver);
        environment.clock = clock;
        auto window = std::make_unique<TMainForm>(environment);
        EXPECT_TRUE(window->DatabaseOpened());
        // Showing the window gives the grid and headers a geometry, which the mouse clicks and
        // rowAt calls in the tests need.
        window->show();
        return window;
    }

    void OpenBoth()
    {
        m_server = OpenWindow(m_uri);
        m_local = OpenWindow(m_file);
        ASSERT_TRUE(m_server->DatabaseOpened() && m_local->DatabaseOpened());
        // Guards that the URI was opened as a server store and not taken for a file path.
        ASSERT_NE(dynamic_cast<PgTestStore *>(&m_server->Store()), nullptr);
    }

    template <typename T>
    static T *Control(TMainForm &window, const char *name)
    {
        // Controls are found by object name; a missing one records a failure naming it.
        T *control = window.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }

    // Every row of the view as the grid shows it, cell by cell.
    static QList<QStringList> Cells(TMainForm &window)
    {
        // Cells are read through the model's display data, so the engines are compared on the text
        // the grid shows, not on raw values.
        TestsModel *model = window.Model();
        QList<QStringList> rows;
        for (int r = 0; r < model->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < model->columnCount(); ++c)
                cells << model->data(model->index(r, c)).toString();
            rows << cells;
        }
        return rows;
    }

    static QList<qint64> Serials(TMainForm &window)
    {
        QList<qint64> serials;
        // Row returns an optional; a row it cannot give counts with a default TestRow's serial.
        for (int r = 0; r < window.Model()->rowCount(); ++r)
            serials << window.Model()->Row(r).value_or(TestRow{}).SerialNo;
        return serials;
    }

    static QStringList DeviceList(TMainForm &window)
    {
        // Items in the combo's own order; the expected lists show the all-terminals entry first,
        // then device IDs ascending.
        auto *combo = Control<QComboBox>(window, "DeviceComboBox");
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        return items;
    }

    QTemporaryDir m_dir;
    QString m_uri, m_file;
    // Records every message a window shows and hands out queued answers; tests end by checking it
    // stayed empty.
    seam::RecordingMessageSeam m_messages;
    // Declared after m_messages, so the windows, which hold a pointer to it, are destroyed first.
    std::unique_ptr<TMainForm> m_server, m_local;
};

// Each case sets the same filter controls on both windows and checks the server shows the rows,
// order and cell text of the SQLite file.
TEST_F(ServerWindow, FilterGivesTheRowsOfAnSqliteFile)
{
    StoreOnBoth(SampleRows());
    OpenBoth();
    const QStringList devices = {QStringLiteral("Все"), QStringLiteral("012345"), QStringLiteral("333333"),
                                 QStringLiteral("777777")};
    EXPECT_EQ(DeviceList(*m_server), devices);
    EXPECT_EQ(DeviceList(*m_local), devices);

    // One filter setting and the serials it must show, in view order.
    struct Case {
        const char *name;
        bool dates;
        QDate from, to;
        const char *device;   // nullptr: every terminal
        bool results;
        QList<qint64> shown;
    };
    // The date cases run from 1 to 7 March.
    const QDate first(2025, 3, 1), last(2025, 3, 7);
    // Unfiltered, the view lists device 012345, then 333333, then 777777, serials ascending within
    // each. The date case keeps serial 1 at midnight of the first day and serial 3 at midnight
    // after the last, drops serial 4 one second later and serial 6 one second before; "all three"
    // leaves serial 6 alone, as serial 5 has no result; a from-date after the to-date shows
    // nothing.
    const QList<Case> cases = {
        {"everything", false, first, last, nullptr, false, {1, 2, 3, 4, 7, 8, 5, 6}},
        {"one terminal", false, first, last, "777777", false, {5, 6}},
        {"dates, both ends of the day", true, first, last, nullptr, false, {1, 2, 3, 5}},
        {"one day", true, last, last, "012345", false, {2, 3}},
        {"results only", false, first, last, nullptr, true, {2, 3, 4, 8, 6}},
        {"all three", true, QDate(2025, 2, 28), last, "777777", true, {6}},
        {"empty range", true, last, first, nullptr, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (TMainForm *window : {m_server.get(), m_local.get()}) {
            Control<QToolButton>(*window, "FilterSpeedButton")->setChecked(c.dates);
            Control<QDateEdit>(*window, "DateTimePicker1")->setDate(c.from);
            Control<QDateEdit>(*window, "DateTimePicker2")->setDate(c.to);
            auto *device = Control<QComboBox>(*window, "DeviceComboBox");
            // findText finds the terminal's entry; a null device selects index 0, every terminal.
            device->setCurrentIndex(c.device ? device->findText(QString::fromLatin1(c.device)) : 0);
            Control<QCheckBox>(*window, "OnlyResultCheckBox")->setChecked(c.results);
            // All controls are set first and the view is rebuilt once for the whole filter.
            window->ApplyFilter();
        }
        // Order is checked on the server; the file's window only has to agree cell by cell.
        EXPECT_EQ(Serials(*m_server), c.shown);
        EXPECT_EQ(m_server->Model()->rowCount(), c.shown.size());
        EXPECT_EQ(Cells(*m_server), Cells(*m_local));
        // The label is checked against the window's own formatter for the expected count,
        // including zero rows.
        EXPECT_EQ(Control<QLabel>(*m_server, "RecordCountLabel")->text(), TMainForm::RecordCountText(c.shown.size()));
        // What the grid paints: its first visible row is the view's first.
        if (!c.shown.isEmpty()) {
            // rowAt(0) is the view row painted at the top of the viewport; 0 means the grid shows
            // from the first row and is not left scrolled.
            EXPECT_EQ(m_server->Grid()->rowAt(0), 0);
            EXPECT_EQ(m_server->Model()->data(m_server->Model()->index(0, TestsModel::DeviceIDColumn)).toString(),
                      m_local->Model()->data(m_local->Model()->index(0, TestsModel::DeviceIDColumn)).toString());
        }
    }
    // No error or warning reached the user in any case.
    EXPECT_TRUE(m_messages.messages.isEmpty());
}

TEST_F(ServerWindow, TitleClickSortsLikeAnSqliteFile)
{
    StoreOnBoth(SampleRows());
    OpenBoth();
    // Results and texts with NULLs and ties: both engines put them alike.
    struct Case {
        int column;
        int clicks;   // 1: ascending, 2: descending
    };
    // The columns hold NULL results, empty texts and ties; the final case, Event descending, is
    // also checked after the loop.
    const Case cases[] = {
        {TestsModel::DateTimeColumn, 1}, {TestsModel::DateTimeColumn, 2}, {TestsModel::ResultColumn, 1},
        {TestsModel::ResultColumn, 2},   {TestsModel::InfoColumn, 1},     {TestsModel::EventColumn, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "column " << c.column << ", clicks " << c.clicks);
        for (TMainForm *window : {m_server.get(), m_local.get()}) {
            // The date filter is switched off so all eight rows take part in each sort.
            Control<QToolButton>(*window, "FilterSpeedButton")->setChecked(false);
            window->ApplyFilter();
            QHeaderView *header = window->Grid()->horizontalHeader();
            // Each click lands in the middle of the section, in the header viewport's coordinates,
            // so a horizontal scroll would not move it off the column.
            for (int i = 0; i < c.clicks; ++i)
                QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                                  QPoint(header->sectionViewportPosition(c.column) + header->sectionSize(c.column) / 2,
                                         header->height() / 2));
            // The sort indicator on the clicked column proves the click reached the header and was
            // taken as a sort.
            EXPECT_EQ(header->sortIndicatorSection(), c.column);
        }
        // Serials as well as cells must match, so rows whose keys tie have to come out in the same
        // order on both engines.
        EXPECT_EQ(Serials(*m_server), Serials(*m_local));
        EXPECT_EQ(Cells(*m_server), Cells(*m_local));
    }
    // Not merely alike: the last order, Event descending, starts with the highest.
    EXPECT_EQ(m_server->Model()->Row(0).value_or(TestRow{}).Event, QStringLiteral("Событие 5"));
}

// The rows ticked in the row header are what a print takes, in the view's
// order after a new sort, the same on both engines; a clicked row is not.
TEST_F(ServerWindow, MarkedRowsPrintInTheViewsOrder)
{
    StoreOnBoth(SampleRows());
    OpenBoth();
    for (TMainForm *window : {m_server.get(), m_local.get()}) {
        Control<QToolButton>(*window, "FilterSpeedButton")->setChecked(false);
        window->ApplyFilter();
        QTableView *grid = window->Grid();
        // A plain click on a cell makes it current but marks nothing, so the print job still takes
        // the whole view.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(window->Model()->index(3, TestsModel::EventColumn)).center());
        EXPECT_EQ(window->Reports().BuildPrintJob(false).source, PrintJob::Source::View);
        QHeaderView *rows = grid->verticalHeader();
        for (int row : {6, 1, 4})   // SerialNo 5, 2, 7
            QTest::mouseClick(rows->viewport(), Qt::LeftButton, {},
                              QPoint(rows->width() / 2, rows->sectionViewportPosition(row) + rows->sectionSize(row) / 2));
        // Sorting after the marks were made checks that marks follow the rows, not their former
        // positions.
        window->Model()->sort(TestsModel::SerialNoColumn, Qt::DescendingOrder);
        const PrintJob job = window->Reports().BuildPrintJob(false);
        EXPECT_EQ(job.source, PrintJob::Source::Selection);
        QList<qint64> serials;
        for (int row : job.gridRows)
            serials << window->Model()->Row(row).value_or(TestRow{}).SerialNo;
        // Serial numbers descending put the marked serials 5, 2 and 7 in the order 7, 5, 2.
        EXPECT_EQ(serials, (QList<qint64>{7, 5, 2}));
        EXPECT_EQ(job.Scope(), QStringLiteral("выделенные записи: 3"));
    }
    EXPECT_TRUE(m_messages.messages.isEmpty());
}

// "Найти далее" is answered by the engine: the server's window moves to the
// rows the file's window moves to, in a sorted view too.
TEST_F(ServerWindow, SearchMovesToTheRowsAnSqliteFileMovesTo)
{
    StoreOnBoth(SampleRows());
    OpenBoth();
    struct Step {
        const char *text;
        int column;   // -1: any
        int sortClicks;   // on "Результат" before the search, to sort the view
    };
    // The same text three times checks that each press goes on from the current row; an upper-case
    // text is matched in the info column against the lower-case text of serial 2; the last step's
    // text is in no row.
    const Step steps[] = {
        {"0.12", -1, 0}, {"0.12", -1, 0}, {"0.12", -1, 0}, {"КАРТА", TestsModel::InfoColumn, 0},
        {"777777", -1, 1}, {"08.03.2025 00:00", -1, 2}, {"08.03.2025 00:00", -1, 0}, {"нет такого", -1, 0},
    };
    // The filter is cleared once; later steps keep the current row and sort that earlier steps
    // left, so the steps build on one another.
    for (TMainForm *window : {m_server.get(), m_local.get()}) {
        Control<QToolButton>(*window, "FilterSpeedButton")->setChecked(false);
        window->ApplyFilter();
    }
    for (const Step &step : steps) {
        SCOPED_TRACE(step.text);
        QList<qint64> current;
        for (TMainForm *window : {m_server.get(), m_local.get()}) {
            QHeaderView *header = window->Grid()->horizontalHeader();
            for (int i = 0; i < step.sortClicks; ++i)
                emit header->sectionClicked(TestsModel::ResultColumn);
            TSearchForm *search = window->SearchForm();
            // The zero-delay timer fires once FindButtonClick has the search dialog running its
            // own event loop; the lambda fills it in, presses Find next, notes the result and
            // rejects the dialog, which lets FindButtonClick return.
            QTimer::singleShot(0, search, [&] {
                search->TextEdit()->setText(QString::fromUtf8(step.text));
                // Item 0 of the column box is "any", so column -1 maps to index 0 and every real
                // column sits one higher.
                search->ColumnBox()->setCurrentIndex(step.column + 1);
                QTest::mouseClick(search->FindNextButton(), Qt::LeftButton);
                current << window->Model()->Row(window->Grid()->currentIndex().row()).value_or(TestRow{}).SerialNo;
                // 1 when the dialog shows no status, taken as found; each window appends a serial
                // and this flag, server first.
                current << (search->Status().isEmpty() ? 1 : 0);
                search->reject();
            });
            window->FindButtonClick();
        }
        // Server serial, server found, file serial, file found.
        ASSERT_EQ(current.size(), 4);
        EXPECT_EQ(current[0], current[2]);
        EXPECT_EQ(current[1], current[3]);
        // Only the absent text may leave a status; every other step must find a row.
        EXPECT_EQ(current[1], qstrcmp(step.text, "нет такого") == 0 ? 0 : 1);
    }
    EXPECT_TRUE(m_messages.messages.isEmpty());
}

// "Отмена" while the server scans for absent text stops the scan there and
// then; the window reads the server on as before.
TEST_F(ServerWindow, CancellingASearchStopsTheServersScan)
{
    // Enough rows that a scan of them all takes longer than the 100 ms before the cancel.
    constexpr int kRows = 300000;
    QString error;
    // The rows are made on the server in one statement; each g adds one minute (1/1440 of a day)
    // to DateTime, and Info repeats a near miss of the searched text, so no row matches and the
    // scan cannot end early.
    ASSERT_TRUE(ExecOnServer(m_uri,
                             QStringLiteral("INSERT INTO Tests (DeviceID, SerialNo, DateTime, Event, EventCode, Info,"
                                            " Counter) SELECT '012345', g, 45000 + g / 1440.0,"
                                            " 'Результат ниже порога.', 4, repeat('НЕТ ТАКОГО ТЕКС ', 12) || g, g"
                                            " FROM generate_series(1, %1) AS g")
                                 .arg(kRows),
                             &error))
        << error.toStdString();
    m_server = OpenWindow(m_uri);
    Control<QToolButton>(*m_server, "FilterSpeedButton")->setChecked(false);
    m_server->ApplyFilter();
    // The whole table is in the view, so the search has every row to scan.
    ASSERT_EQ(m_server->Model()->rowCount(), kRows);

    TSearchForm *search = m_server->SearchForm();
    QString status;
    QTimer::singleShot(0, search, [&] {
        search->TextEdit()->setText(QStringLiteral("нет такого текста"));
        // This timer can only fire while the Find next click is still scanning, as long as the
        // scan keeps processing events; it cancels the dialog from inside the scan.
        QTimer::singleShot(100, search, [&] { search->reject(); });
        QTest::mouseClick(search->FindNextButton(), Qt::LeftButton);
        // Read after the click returns, which happens once the scan stopped.
        status = search->Status();
        // Closes the dialog in case the cancel left it open, so FindButtonClick returns.
        search->reject();
    });
    m_server->FindButtonClick();
    EXPECT_EQ(status, QStringLiteral("Поиск остановлен.")) << status.toStdString();

    // A sort after the cancel must still be answered by the server in full, first serial 1,
    // proving the connection was left usable.
    emit m_server->Grid()->horizontalHeader()->sectionClicked(TestsModel::SerialNoColumn);
    ASSERT_EQ(m_server->Model()->rowCount(), kRows);
    EXPECT_EQ(m_server->Model()->Row(0).value_or(TestRow{}).SerialNo, 1);
    EXPECT_TRUE(m_messages.messages.isEmpty());
}

TEST_F(ServerWindow, CtrlDelDeletesTheCurrentRowOnTheServer)
{
    StoreOnBoth(SampleRows());
    m_server = OpenWindow(m_uri);
    Control<QToolButton>(*m_server, "FilterSpeedButton")->setChecked(false);
    m_server->ApplyFilter();
    QTableView *grid = m_server->Grid();
    // In the unfiltered view, row 1 is serial 2.
    grid->setCurrentIndex(m_server->Model()->index(1, 0));   // SerialNo 2

    // Yes answers the confirmation the delete asks for.
    m_messages.answers = {Answer::Yes};
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(m_server->Model()->rowCount(), 7);

    // Gone from the server, as another PC sees it.
    QString error;
    // A separate store opens its own connection, as another program would.
    const std::unique_ptr<TestStore> other = OpenTestStore(m_uri, &error);
    ASSERT_TRUE(other) << error.toStdString();
    QList<qint64> stored;
    // The comma expression appends the serial and returns true, which lets the walk go on.
    ASSERT_TRUE(other->ForEachRow({}, [&](const TestRow &row) { return stored << row.SerialNo, true; }, &error))
        << error.toStdString();
    // Serial 2 is gone; the others come in the order the view lists them.
    EXPECT_EQ(stored, (QList<qint64>{1, 3, 4, 7, 8, 5, 6}));
    m_server->ApplyFilter();
    EXPECT_EQ(Serials(*m_server), stored);
}

// The simulated terminal behind the fake adapter, downloaded through the
// window's dialog into the server: every row once, and nothing the second time.
TEST_F(ServerWindow, DownloadStoresEachRowOnceOnTheServer)
{
    // One virtual clock is given both to the fake driver and to the window.
    link::VirtualClock clock;
    sim::Terminal terminal(sim::Scenario::Default());
    m_server = OpenWindow(
        m_uri,
        [&] {
            // The factory builds a new fake driver each time the window asks for one.
            auto driver = std::make_unique<link::testing::FakeSerialDriver>(clock);
            driver->responder = [&terminal](const QByteArray &frame) {
                // Each frame's bytes are handed to the simulated terminal as an unsigned byte
                // span; its answer is the driver's reply.
                return terminal.Answer({reinterpret_cast<const std::uint8_t *>(frame.constData()),
                                        static_cast<std::size_t>(frame.size())});
            };
            return driver;
        },
        &clock);
    Control<QToolButton>(*m_server, "FilterSpeedButton")->setChecked(false);
    m_server->ApplyFilter();

    TLoadForm *dialog = m_server->LoadForm();
    bool completed = false;
    // When the download ends, its outcome is recorded and the stop/close button is clicked from a
    // zero-delay timer, after the signal's emission has finished.
    QObject::connect(dialog, &TLoadForm::DownloadFinished, dialog, [&](bool done) {
        completed = done;
        QTimer::singleShot(0, dialog, [dialog] {
            dialog->findChild<QPushButton *>(QStringLiteral("StopCloseBitBtn"))->click();
        });
    });
    // The click returns only after the dialog closed, so the results below are final.
    QTest::mouseClick(Control<QPushButton>(*m_server, "LoadBitBtn"), Qt::LeftButton);
    EXPECT_TRUE(completed);
    EXPECT_TRUE(m_messages.messages.isEmpty());

    const auto storedRows = [&] {
        QString error;
        const std::unique_ptr<TestStore> other = OpenTestStore(m_uri, &error);
        EXPECT_TRUE(other) << error.toStdString();
        QList<qint64> serials;
        if (other) {
            EXPECT_TRUE(other->ForEachRow({}, [&](const TestRow &row) { return serials << row.SerialNo, true; },
                                          &error))
                << error.toStdString();
        }
        return serials;
    };
    const QList<qint64> first = storedRows();
    // The default scenario holds 40 rows.
    ASSERT_EQ(first.size(), 40);
    // A set of the same size as the list means no serial was stored twice.
    EXPECT_EQ(QSet<qint64>(first.begin(), first.end()).size(), 40) << "each row once";
    // After the download the window shows the terminal it read.
    EXPECT_EQ(Control<QComboBox>(*m_server, "DeviceComboBox")->currentText(), QStringLiteral("012345"));
    EXPECT_EQ(Serials(*m_server).size(), 40);

    // Again: nothing new, and nothing stored twice.
    QTest::mouseClick(Control<QPushButton>(*m_server, "LoadBitBtn"), Qt::LeftButton);
    // The second download finds nothing new and says so once; nothing is stored again.
    ASSERT_EQ(m_messages.messages.size(), 1);
    EXPECT_EQ(m_messages.messages[0].text, QStringLiteral("Нет новых записей!"));
    EXPECT_EQ(storedRows(), first);
}

// The setting alone points the window at the server; the password it may
// carry shows nowhere.
// Another PC stores rows on the server: the open window hears of it and
// shows them, keeping the user's place.
TEST_F(ServerWindow, AnotherPcsRowsShowWithinSecondsInPlace)
{
    QList<TestRow> rows;
    // Sixty rows of one terminal, one minute apart from 08:01 onward.
    for (int i = 1; i <= 60; ++i)
        rows << Row("777777", i, At(2025, 3, 1, 8).addSecs(60 * i), 4, 0.1);
    {
        QString error;
        const std::unique_ptr<TestStore> store = OpenTestStore(m_uri, &error);
        ASSERT_TRUE(store) << error.toStdString();
        int stored = 0;
        ASSERT_TRUE(store->StoreBlock(rows, &stored, &error)) << error.toStdString();
    }
    m_server = OpenWindow(m_uri);
    Control<QToolButton>(*m_server, "FilterSpeedButton")->setChecked(false);
    m_server->ApplyFilter();
    // The shared helper does the storing from another program and the checks, given the temporary
    // directory and the server URI.
    ExpectOtherProgramsRowsShowInPlace(*m_server, 60, m_dir.path(), m_uri);
}

TEST_F(ServerWindow, SettingOpensTheServer)
{
    PgLocation location;
    QString error;
    // Parsing gives the shown form of the location and any password, to compare with what the
    // window shows.
    ASSERT_TRUE(PgLocation::Parse(m_uri, &location, &error)) << error.toStdString();
    QSettings(QStringLiteral("zorvex"), QStringLiteral("StatisticVRD")).setValue(QStringLiteral("Database/Url"), m_uri);
    StoreOnBoth({SampleRows().first()});

    TMainForm::Environment environment;
    environment.messages = &m_messages;
    // The window gets no location of its own, only the file among its candidates.
    environment.databaseCandidates = {m_file};   // there, but the setting wins
    m_server = std::make_unique<TMainForm>(environment);
    ASSERT_TRUE(m_server->DatabaseOpened());
    EXPECT_NE(dynamic_cast<PgTestStore *>(&m_server->Store()), nullptr);
    // The store's path is the shown form of the URI, not the URI itself.
    EXPECT_EQ(m_server->Store().Path(), location.Shown());
    // The password checks apply only when the test server's URI carries one.
    if (location.hasPassword) {
        EXPECT_FALSE(m_server->windowTitle().contains(location.password));
        EXPECT_FALSE(m_server->Store().Path().contains(location.password));
    }
    EXPECT_TRUE(m_messages.messages.isEmpty());
}

} // namespace
