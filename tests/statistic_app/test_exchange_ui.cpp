// The window's export and import buttons: dialogs, messages, the device list
// and the view after an exchange file has been read.

#include "appfixture.h"

#include "statistic/app/progressseam.h"
#include "statistic/core/exchangefile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QToolButton>

using namespace vrd;
using namespace vrd::statistic;
using namespace vrd::statistic::testing;
using Icon = seam::MessageSeam::Icon;

namespace {

QDateTime DaysAgo(int days, int hour = 10)
{
    return QDateTime(QDate::currentDate().addDays(-days), QTime(hour, 0));
}

// Serial numbers of an exchange file's rows.
QList<qint64> FileSerials(const QString &path)
{
    QList<qint64> serials;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("exchange-reader"));
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
        QSqlQuery query(QStringLiteral("SELECT SerialNo FROM TestsExport ORDER BY SerialNo"), db);
        while (query.next())
            serials << query.value(0).toLongLong();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("exchange-reader"));
    return serials;
}

// The window shows the last seven days of every terminal; one row is older.
class StatisticExchange : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        Store({
            Row("012345", 1, DaysAgo(1), 1),
            Row("012345", 2, DaysAgo(2), 4, 0.12),
            Row("777777", 3, DaysAgo(3), 2),
            Row("012345", 4, DaysAgo(30), 5, 0.61),
        });
        Window().show();
    }

    // An exchange file made on another PC, holding `rows`.
    QString OtherPcFile(const QList<TestRow> &rows)
    {
        const QString db = m_dir.filePath(QStringLiteral("other.mdb"));
        const QString file = m_dir.filePath(QStringLiteral("other-export.mdb"));
        QString error;
        EXPECT_TRUE(SqliteTestStore::CreateDatabase(db, &error)) << error.toStdString();
        SqliteTestStore other;
        EXPECT_TRUE(other.Open(db, &error)) << error.toStdString();
        int stored = 0;
        EXPECT_TRUE(other.StoreBlock(rows, &stored, &error)) << error.toStdString();
        EXPECT_TRUE(ExchangeFile::Export(other, file, ViewFilter{}).ok);
        return file;
    }

    int StoredRows()
    {
        int n = 0;
        QString error;
        EXPECT_TRUE(m_window->Store().ForEachRow({}, [&](const TestRow &) { return ++n, true; }, &error));
        return n;
    }

    QStringList Devices() const
    {
        auto *combo = m_window->findChild<QComboBox *>(QStringLiteral("DeviceComboBox"));
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        return items;
    }
};

TEST_F(StatisticExchange, ExportOfAnEmptyViewIsRefusedBeforeAnyDialog)
{
    // 777777 has a row in the range, but not a result: the view is empty.
    m_window->SelectDevice(QStringLiteral("777777"));
    Control<QCheckBox>("OnlyResultCheckBox")->click();
    ASSERT_TRUE(Shown().isEmpty());

    m_window->ExportBitBtnClick();

    ASSERT_EQ(m_messages.messages.size(), 1);
    EXPECT_EQ(m_messages.messages[0].text, QStringLiteral("Нет данных для экспорта!"));
    EXPECT_EQ(m_messages.messages[0].caption, QStringLiteral("Ошибка!"));
    EXPECT_EQ(m_messages.messages[0].icon, Icon::Error);
    EXPECT_TRUE(m_messages.fileDialogs.isEmpty());
}

TEST_F(StatisticExchange, ExportWritesEveryEventOfTheRangeAndTerminal)
{
    m_window->SelectDevice(QStringLiteral("012345"));
    Control<QCheckBox>("OnlyResultCheckBox")->click();
    ASSERT_EQ(Shown(), (QList<qint64>{2}));

    // Cancelled: nothing written, nothing said.
    m_window->ExportBitBtnClick();
    ASSERT_EQ(m_messages.fileDialogs.size(), 1);
    EXPECT_TRUE(m_messages.messages.isEmpty());

    const QString path = m_dir.filePath(QStringLiteral("week.mdb"));
    QFile old(path);   // an earlier export the user agreed to replace
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("not a database");
    old.close();
    // Readable by every account: the new file stays so, and the user is told.
    ASSERT_TRUE(old.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    m_messages.fileAnswers = {path};
    m_window->ExportBitBtnClick();

    const auto &dialog = m_messages.fileDialogs.last();
    EXPECT_TRUE(dialog.save);
    EXPECT_EQ(dialog.caption, QStringLiteral("Экспорт данных из базы"));
    EXPECT_EQ(dialog.filter, QStringLiteral("Access Data Base (*.mdb)"));
    EXPECT_EQ(dialog.defaultSuffix, QStringLiteral("mdb"));
    ASSERT_EQ(m_messages.messages.size(), 1);
    EXPECT_EQ(m_messages.messages[0].text,
              QStringLiteral("Экспортировано 2 записей.\nВнимание: базу данных %1 могут читать все пользователи"
                             " компьютера. Закрыть её для них: chmod 600 %1")
                  .arg(path));
    EXPECT_EQ(m_messages.messages[0].caption, QStringLiteral("Информация."));
    EXPECT_EQ(m_messages.messages[0].icon, Icon::Warning);
    // Results-only narrows the view, not the export; the old row is out of range.
    EXPECT_EQ(FileSerials(path), (QList<qint64>{1, 2}));
}

TEST_F(StatisticExchange, ExportToAPlaceThatCannotHoldTheFileWarns)
{
    m_messages.fileAnswers = {m_dir.filePath(QStringLiteral("no-such-folder/week.mdb"))};
    m_window->ExportBitBtnClick();

    ASSERT_EQ(m_messages.messages.size(), 1);
    EXPECT_TRUE(m_messages.messages[0].text.startsWith(QStringLiteral("Невозможно создать базу данных!")))
        << m_messages.messages[0].text.toStdString();
    EXPECT_EQ(m_messages.messages[0].caption, QStringLiteral("Ошибка!"));
    EXPECT_EQ(m_messages.messages[0].icon, Icon::Warning);
}

TEST_F(StatisticExchange, ExportNameIsTodayInTheShortDateFormatUsableAsAFileName)
{
    const QDate today = QDate::currentDate();
    struct Case {
        QLocale locale;
        QString expected;
    };
    const QList<Case> cases = {
        {QLocale(QLocale::Russian, QLocale::Russia), today.toString(QStringLiteral("dd.MM.yyyy")) + ".mdb"},
        // "M/d/yy": the slashes cannot stand in a file name.
        {QLocale(QLocale::English, QLocale::UnitedStates), today.toString(QStringLiteral("M.d.yy")) + ".mdb"},
    };
    const QLocale saved;
    for (const Case &c : cases) {
        QLocale::setDefault(c.locale);
        m_messages.fileDialogs.clear();
        m_window->ExportBitBtnClick();
        ASSERT_EQ(m_messages.fileDialogs.size(), 1);
        EXPECT_EQ(m_messages.fileDialogs[0].preset, c.expected) << c.locale.name().toStdString();
    }
    QLocale::setDefault(saved);
}

TEST_F(StatisticExchange, ImportingTheSameFileTwiceAddsOnlyOnce)
{
    const QString file = OtherPcFile({Row("012345", 10, DaysAgo(0), 4, 0.20), Row("012345", 11, DaysAgo(0), 1),
                                      Row("012345", 1, DaysAgo(1), 1)});   // already here
    QSignalSpy reopened(m_window->Model(), &QAbstractItemModel::modelReset);

    m_messages.fileAnswers = {file, file};
    m_window->ImportBitBtnClick();
    ASSERT_EQ(m_messages.fileDialogs.size(), 1);
    EXPECT_FALSE(m_messages.fileDialogs[0].save);
    EXPECT_EQ(m_messages.fileDialogs[0].caption, QStringLiteral("Импорт файлов в базу"));
    EXPECT_EQ(m_messages.fileDialogs[0].filter, QStringLiteral("Access Data Base (*.mdb)"));
    ASSERT_EQ(m_messages.messages.size(), 1);
    EXPECT_EQ(m_messages.messages[0].text, QStringLiteral("Импортировано 3 записей. Из них новых 2."));
    EXPECT_EQ(m_messages.messages[0].caption, QStringLiteral("Информация."));
    EXPECT_EQ(m_messages.messages[0].icon, Icon::Information);
    EXPECT_EQ(reopened.count(), 1);
    // Imported rows keep the other PC's Counter, which the view sorts by.
    EXPECT_EQ(Shown(), (QList<qint64>{1, 10, 2, 11, 3}));

    m_window->ImportBitBtnClick();
    ASSERT_EQ(m_messages.messages.size(), 2);
    EXPECT_EQ(m_messages.messages[1].text, QStringLiteral("Импортировано 3 записей. Из них новых 0."));
    EXPECT_EQ(reopened.count(), 1);   // nothing new: the view is left alone
    EXPECT_EQ(StoredRows(), 6);
}

TEST_F(StatisticExchange, ImportedTerminalJoinsTheListAndTheSelectionStays)
{
    const QString file = OtherPcFile({Row("555555", 20, DaysAgo(0), 1), Row("012345", 21, DaysAgo(0), 1)});
    m_window->SelectDevice(QStringLiteral("012345"));
    ASSERT_EQ(Devices(), (QStringList{"Все", "012345", "777777"}));

    m_messages.fileAnswers = {file};
    m_window->ImportBitBtnClick();

    EXPECT_EQ(Devices(), (QStringList{"Все", "012345", "555555", "777777"}));
    EXPECT_EQ(Control<QComboBox>("DeviceComboBox")->currentText(), QStringLiteral("012345"));
    EXPECT_EQ(Shown(), (QList<qint64>{1, 2, 21}));
}

TEST_F(StatisticExchange, BadFileShowsTheErrorAndChangesNothing)
{
    const QString garbage = m_dir.filePath(QStringLiteral("garbage.mdb"));
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    // A database, but a stat.mdb rather than an exchange file.
    const QString noTable = m_dir.filePath(QStringLiteral("stat-copy.mdb"));
    QString error;
    ASSERT_TRUE(SqliteTestStore::CreateDatabase(noTable, &error));

    for (const QString &path : {garbage, noTable, m_dir.filePath(QStringLiteral("missing.mdb"))}) {
        SCOPED_TRACE(path.toStdString());
        m_messages.messages.clear();
        const QStringList devices = Devices();
        QSignalSpy reopened(m_window->Model(), &QAbstractItemModel::modelReset);
        m_messages.fileAnswers = {path};

        m_window->ImportBitBtnClick();

        ASSERT_EQ(m_messages.messages.size(), 1);
        EXPECT_TRUE(m_messages.messages[0].text.startsWith(QStringLiteral("Ошибка импорта данных!\n")))
            << m_messages.messages[0].text.toStdString();
        EXPECT_GT(m_messages.messages[0].text.size(), QStringLiteral("Ошибка импорта данных!\n").size());
        EXPECT_EQ(m_messages.messages[0].caption, QStringLiteral("Ошибка!"));
        EXPECT_EQ(m_messages.messages[0].icon, Icon::Warning);
        EXPECT_EQ(StoredRows(), 4);
        EXPECT_EQ(Devices(), devices);
        EXPECT_EQ(reopened.count(), 0);
    }
}

// Records an import's progress; stops it at the first step when asked.
struct StoppingProgress : ProgressSeam {
    void Begin(const QString &label, qint64) override { labels << label; }
    bool Step(qint64, qint64) override { return ++steps, !stop; }
    void End() override { ++ends; }
    QStringList labels;
    int steps = 0;
    int ends = 0;
    bool stop = false;
};

// A large file shows that it is being imported, and "Отмена" stops it in
// the middle with nothing added: all rows or none.
TEST_F(StatisticExchange, LargeImportShowsProgressAndStopsWhole)
{
    QList<TestRow> rows;
    for (int n = 0; n < 3000; ++n)
        rows << Row("555555", 1000 + n, DaysAgo(0).addSecs(-n), 1);
    const QString file = OtherPcFile(rows);
    StoppingProgress progress;
    TMainForm::Environment environment;
    environment.progress = &progress;
    Window(environment).show();

    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stopped" : "to the end");
        progress = {};
        progress.stop = stop;
        m_messages.messages.clear();
        m_messages.fileAnswers = {file};
        m_window->ImportBitBtnClick();
        EXPECT_EQ(progress.labels, QStringList{QStringLiteral("Импорт файла other-export.mdb…")});
        EXPECT_GE(progress.steps, 1);
        EXPECT_EQ(progress.ends, 1);
        ASSERT_EQ(m_messages.messages.size(), 1);
        if (stop) {
            EXPECT_EQ(m_messages.messages[0].text, QStringLiteral("Импорт остановлен; ни одна запись не добавлена."));
            EXPECT_EQ(m_messages.messages[0].icon, Icon::Information);
            EXPECT_EQ(StoredRows(), 4);
            EXPECT_FALSE(Devices().contains(QStringLiteral("555555")));
        } else {
            EXPECT_EQ(m_messages.messages[0].text, QStringLiteral("Импортировано 3000 записей. Из них новых 3000."));
            EXPECT_EQ(StoredRows(), 3004);
        }
    }
}

} // namespace
