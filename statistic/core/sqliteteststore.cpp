#include "sqliteteststore.h"

#include "downloadjournal.h"
#include "exchangefile.h"
#include "exchangeguard.h"
#include "messages.h"
#include "oledate.h"
#include "privatefile.h"
#include "storesql.h"
#include "testcolumns.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUrl>
#include <QUuid>

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace vrd::statistic {

namespace {

const QString kDriver = QStringLiteral("QSQLITE");
const QString kColumns = ColumnList();

// The statements run for every block and every download; each is answered
// from an index (see HotStatements).

// A row whose identity is stored already is left out by the unique index;
// so is a row without one (NOT NULL). The counter is bound: the block reads
// the highest one once, under its write lock.
// One row's placeholders, "(?, ?, ...)".
const QString kRowMarks =
    QLatin1Char('(') + QStringList(kTestColumns.size(), QStringLiteral("?")).join(QStringLiteral(", ")) + QLatin1Char(')');
const QString kInsertSql = QStringLiteral("INSERT OR IGNORE INTO Tests (") + kColumns + QStringLiteral(") VALUES ")
                           + kRowMarks;
// The highest counter of all, as the highest of each terminal's: found by
// jumping from terminal to terminal in Tests_DeviceCounter, a few seeks per
// block. An index on Counter alone would cost every block about two more
// pages written to the log.
const QString kMaxCounterSql =
    QStringLiteral("WITH RECURSIVE d(id) AS ("
                   " SELECT MIN(DeviceID) FROM Tests"
                   " UNION ALL"
                   " SELECT (SELECT MIN(DeviceID) FROM Tests WHERE DeviceID > d.id)"
                   " FROM d WHERE d.id IS NOT NULL)"
                   " SELECT IFNULL(MAX((SELECT MAX(Counter) FROM Tests WHERE DeviceID = d.id)), 0)"
                   " FROM d WHERE d.id IS NOT NULL");

// `Tests`. Only columns that may be unassigned take NULL: a row without its
// identity could never be matched against a stored one. Counter is not
// unique on purpose: imported rows keep the counters of their file.
QString CreateTestsSql()
{
    QStringList columns;
    for (const TestColumnInfo &column : kTestColumns)
        columns << QLatin1String(column.name) + QLatin1Char(' ') + SqliteType(column.type)
                       + (column.nullable ? QString() : QStringLiteral(" NOT NULL"));
    return QStringLiteral("CREATE TABLE Tests (%1)").arg(columns.join(QStringLiteral(", ")));
}

// A row is identified by its identity columns: downloads and imports never
// store one twice. Also serves the device list.
const QString kIdentityIndex = QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS Tests_Identity ON Tests (%1)")
                                   .arg(IdentityColumns().join(QStringLiteral(", ")));
// In a file that holds a row twice already (written by other means) the
// unique index cannot be made; the same columns without it let the storing
// look a row up before it writes it. The old repeats stay as they are.
const QString kIdentityLookupName = QStringLiteral("Tests_IdentityLookup");
const QString kIdentityLookupIndex = QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON Tests (%2)")
                                         .arg(kIdentityLookupName, IdentityColumns().join(QStringLiteral(", ")));

// One row, stored only when no stored row has its identity: for a file
// without the unique index. One row a statement, so a repeat inside the block
// finds the row stored before it.
const QString kInsertNewSql =
    QStringLiteral("INSERT INTO Tests (%1) SELECT %1 FROM (SELECT %2) AS v"
                   " WHERE NOT EXISTS (SELECT 1 FROM Tests AS t WHERE %3)")
        .arg(kColumns,
             [] {
                 QStringList marks;
                 for (const TestColumnInfo &column : kTestColumns)
                     marks << QStringLiteral("? AS ") + QLatin1String(column.name);
                 return marks.join(QStringLiteral(", "));
             }(),
             IdentityColumns(QStringLiteral("t.%1 = v.%1")).join(QStringLiteral(" AND ")));

// Every store has a connection name of its own: two stores in one program
// (a window and a test, an export's source and target) never share one.
std::atomic<int> g_storeCount{0};

// The driver takes an SQLite URI, and ATTACH honours one as well: "mode=rw"
// makes a missing file an error instead of a new empty database, "mode=ro"
// keeps an imported file untouched. '?', '#', '%' and anything outside ASCII
// in the path must be escaped there.
QString UriFor(const QString &path, const char *mode = "rw")
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    return QStringLiteral("file:") + QString::fromLatin1(QUrl::toPercentEncoding(absolute, "/"))
           + QStringLiteral("?mode=") + QLatin1String(mode);
}

// The engine's word for a write that found no room on the disk.
bool IsFullResult(int code)
{
    return (code & 0xff) == SQLITE_FULL;
}

bool IsFullError(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    if (ok)
        return IsFullResult(code);
    // Qt's failed COMMIT keeps the engine's text but not its code.
    return error.databaseText().trimmed() == QLatin1String(sqlite3_errstr(SQLITE_FULL));
}

QString EngineText(const QSqlError &error)
{
    const QString text = error.text().trimmed();
    return text.isEmpty() ? NoEngineText() : text;
}

const SqlDialect kDialect{
    .rowId = QStringLiteral("rowid"),
    .keyMark = QStringLiteral("?"),
    // The unary plus keeps the engine from reading the view through the
    // EventCode index and sorting it all: the view's order comes from its own
    // index; only counting uses this one.
    .viewEventCode = QStringLiteral("+EventCode"),
    .nullsPlaced = false,   // the engine puts NULL first going up by itself
    // A record number the download can take (a row edited by hand or from a
    // foreign file may hold text there); answered from the index.
    .lastRowCondition = QStringLiteral(" AND typeof(SerialNo) = 'integer'"),
    .keptRowCount = {},   // every count is counted
    .keepsStatements = true,
    .engineText = EngineText,
    .diskFull = IsFullError,
    .wholeOf = QStringLiteral("CAST(%1 AS INTEGER)"),
    .findText = QStringLiteral("instr(%1, %2)"),
    .scannedOrder = QStringLiteral("+%1"),
    .holdsText = QStringLiteral("instr(%1, ?) > 0"),
    // The connection's own function (FoldCase), as the grid compares.
    .foldedText = QStringLiteral("vrd_fold(%1)"),
    // Days since 30.12.1899 as a Julian day; the engine rounds to the
    // millisecond as the grid does, then cuts the seconds.
    .dateTimeText = QStringLiteral("strftime('%d.%m.%Y %H:%M:%S', %1 + 2415018.5)"),
    .resultText = QStringLiteral("printf('%.2f', %1)"),
    .indexTail = {},   // every index ends in the row id by itself
};

// The indexes every file gets besides the identity's.
QStringList Indexes()
{
    QStringList list = {
        // newest row of a terminal, the highest counter, and the view's order
        // for one terminal or all
        QStringLiteral("CREATE INDEX IF NOT EXISTS Tests_DeviceCounter ON Tests (DeviceID, Counter, DateTime, SerialNo)"),
        // the date range of the view, and the grid's order by date
        QStringLiteral("CREATE INDEX IF NOT EXISTS Tests_DateTime ON Tests (DateTime)"),
        // the size of a results-only view, counted without reading the rows
        QStringLiteral("CREATE INDEX IF NOT EXISTS Tests_EventCode ON Tests (EventCode)"),
        // a summary's days in their order: a year by day is read without
        // sorting its rows (the expression is the dialect's whole days of DateTime)
        QStringLiteral("CREATE INDEX IF NOT EXISTS Tests_Day ON Tests (CAST(DateTime AS INTEGER))"),
        // one card's rows
        SqlDialect::CardIndexSql(),
    };
    // The grid's order by any other column it shows, a page and the place of
    // the current row read along it; the search reads the distinct events
    // and texts along them.
    for (const TestColumn column :
         {TestColumn::DeviceID, TestColumn::SerialNo, TestColumn::Event, TestColumn::Info, TestColumn::Result})
        list << kDialect.OrderIndexSql(column);
    return list;
}

// vrd_fold(text): the text as QString::toCaseFolded() makes it, so that the
// search ignores case in every alphabet, as the grid's own comparison does.
void FoldCase(sqlite3_context *context, int, sqlite3_value **values)
{
    const void *data = sqlite3_value_text16(values[0]);
    if (!data) {
        sqlite3_result_null(context);
        return;
    }
    const int bytes = sqlite3_value_bytes16(values[0]);
    const QString folded =
        QString::fromRawData(static_cast<const QChar *>(data), bytes / 2).toCaseFolded();
    sqlite3_result_text16(context, folded.utf16(), static_cast<int>(folded.size() * 2), SQLITE_TRANSIENT);
}

// Connection settings whose failure only costs speed: run them, read nothing.
void RunSettings(QSqlQuery &query, std::initializer_list<const char *> statements)
{
    for (const char *statement : statements) {
        query.exec(QString::fromLatin1(statement));
        query.finish();
    }
}

// Results that refuse one row (constraints, sizes, types), not the database:
// the rest of a block goes on. Anything else (I/O, full disk, lost lock) may
// have ended the transaction, so the block stops.
bool IsRowResult(int code)
{
    code &= 0xff;
    return code == SQLITE_TOOBIG || code == SQLITE_CONSTRAINT || code == SQLITE_MISMATCH || code == SQLITE_RANGE;
}

bool IsRowError(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok && IsRowResult(code);
}

// Why a write to `file` failed: a full disk by the file's folder, anything
// else in the engine's words.
QString WriteFault(const QSqlError &error, const QString &file)
{
    return IsFullError(error) ? DiskFullText(file) : EngineText(error);
}

QSqlDatabase AddConnection(const QString &name, const QString &path)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(kDriver, name);
    db.setDatabaseName(UriFor(path));
    // Another program may hold the file for a moment (a second instance, a
    // scheduled download): wait for it instead of failing at once.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
    return db;
}

bool HasNoWriteBit(const QFileInfo &info)
{
    const auto write = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return (info.permissions() & write) == 0;
}

bool IndexExists(QSqlQuery &query, const QString &name, bool *exists, QString *engineText)
{
    if (!kDialect.Exec(query, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ?"),
              engineText, {name})
        || !query.next())
        return false;
    *exists = query.value(0).toInt() > 0;
    query.finish();
    return true;
}

// Why an opened file cannot serve as the test database; empty when it can.
// `unique` tells whether the identity is kept by a unique index; `note` is
// for the user when this open had to do without one for the first time.
QString CheckDatabase(const QSqlDatabase &db, const QString &path, bool *unique, QString *note)
{
    QSqlQuery query(db);
    QString engineText;
    if (!kDialect.Exec(query, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'Tests'"),
              &engineText))
        return QStringLiteral("Файл %1 не является базой данных: %2").arg(path, engineText);
    if (!query.next() || query.value(0).toInt() != 1)
        return QStringLiteral("В базе данных %1 нет таблицы Tests.").arg(path);
    query.finish();
    if (!kDialect.Exec(query, QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM Tests WHERE 0"), &engineText))
        return QStringLiteral("Таблица Tests в базе данных %1 не подходит: %2").arg(path, engineText);
    query.finish();

    // A real write, taken back at once: catches a file or folder that cannot
    // be written (the journal is created beside the file).
    bool writable = kDialect.Exec(query, QStringLiteral("BEGIN IMMEDIATE"), &engineText);
    qint64 version = 0;
    if (writable && kDialect.Exec(query, QStringLiteral("PRAGMA user_version"), &engineText) && query.next())
        version = query.value(0).toLongLong();
    query.finish();
    writable = writable && kDialect.Exec(query, QStringLiteral("PRAGMA user_version = %1").arg(version), &engineText);
    query.exec(QStringLiteral("ROLLBACK"));
    if (!writable)
        return QStringLiteral("База данных %1 недоступна для записи: %2").arg(path, engineText);

    // A file made by other means may lack the indexes that de-duplication and
    // the look-ups rely on; add them (nothing happens when they are there).
    // A file that was found holding repeats keeps its lookup index: the unique
    // one is not tried again on every open (that reads the whole table).
    bool indexed = kDialect.Exec(query, QStringLiteral("BEGIN IMMEDIATE"), &engineText);
    bool lookup = false;
    indexed = indexed && IndexExists(query, kIdentityLookupName, &lookup, &engineText);
    *unique = !lookup;
    if (indexed && !lookup) {
        indexed = kDialect.Exec(query, QStringLiteral("SAVEPOINT identity"), &engineText);
        if (indexed && !kDialect.Exec(query, kIdentityIndex, &engineText)) {
            if (!IsRowError(query.lastError())) {
                indexed = false;
            } else {
                query.exec(QStringLiteral("ROLLBACK TO identity"));
                query.finish();
                indexed = kDialect.Exec(query, kIdentityLookupIndex, &engineText);
                *unique = false;
                *note = QStringLiteral("В базе данных %1 есть повторяющиеся записи. Ничего не удалено и не"
                                       " потеряно: они остаются в базе как были, а загрузка и импорт новых"
                                       " повторов не добавляют.")
                            .arg(path);
            }
        }
        indexed = indexed && kDialect.Exec(query, QStringLiteral("RELEASE identity"), &engineText);
    }
    for (const QString &statement : Indexes())
        indexed = indexed && kDialect.Exec(query, statement, &engineText);
    indexed = indexed && kDialect.Exec(query, QStringLiteral("COMMIT"), &engineText);
    if (!indexed) {
        query.exec(QStringLiteral("ROLLBACK"));
        return QStringLiteral("Невозможно создать индексы таблицы Tests в базе данных %1: %2").arg(path, engineText);
    }
    return {};
}

// A file made before the download journal gets it here, in one
// transaction. A failure leaves the file as it was: the downloads still
// store their rows and say that the journal could not be written.
void AddJournal(const QSqlDatabase &db)
{
    QSqlQuery query(db);
    // No write lock taken when the journal is there already.
    if (kDialect.Exec(query, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'Downloads'"),
                      nullptr)
        && query.next() && query.value(0).toInt() > 0)
        return;
    query.finish();
    bool ok = kDialect.Exec(query, QStringLiteral("BEGIN IMMEDIATE"), nullptr);
    for (const QString &statement : JournalTableStatements(false))
        ok = ok && kDialect.Exec(query, statement, nullptr);
    ok = ok && kDialect.Exec(query, QStringLiteral("COMMIT"), nullptr);
    if (!ok)
        query.exec(QStringLiteral("ROLLBACK"));
}

constexpr int kMaxRowsPerInsert = 64;   // 512 values, far below the engine's limit

// Every statement lists the columns in the table's order.
void BindRow(QSqlQuery &query, const TestRow &row, qint64 counter)
{
    for (const TestColumnInfo &column : kTestColumns)
        query.bindValue(static_cast<int>(IndexOf(column.id)), StoredValue(row, column.id, counter));
}

// The schema name an exchange file is attached under while it is in use.
const QString kExchangeAlias = QStringLiteral("vrd_exchange");

bool Attach(QSqlDatabase db, const QString &path, const char *mode, QString *engineText,
            const SqlDialect &dialect = kDialect)
{
    QSqlQuery query(db);
    // A leftover from a run that could not detach would block the name.
    query.exec(QStringLiteral("DETACH DATABASE ") + kExchangeAlias);
    query.finish();
    return dialect.Exec(query, QStringLiteral("ATTACH DATABASE ? AS ") + kExchangeAlias, engineText,
                {UriFor(path, mode)});
}

bool Detach(QSqlDatabase db, QString *engineText)
{
    QSqlQuery query(db);
    return kDialect.Exec(query, QStringLiteral("DETACH DATABASE ") + kExchangeAlias, engineText);
}

} // namespace

SqliteTestStore::SqliteTestStore()
    : SqlTestStore(QStringLiteral("vrd-store-%1").arg(++g_storeCount), kDialect)
{
}

SqliteTestStore::~SqliteTestStore()
{
    Close();
}

bool SqliteTestStore::CreateDatabase(const QString &path, QString *error, const QString &group)
{
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (path.isEmpty())
        return fail(QStringLiteral("Не задан путь к файлу базы данных."));
    gid_t gid = 0;
    if (!group.isEmpty()) {
        const std::optional<gid_t> found = GroupId(group);
        if (!found)
            return fail(QStringLiteral("Группа %1 не найдена.").arg(group));
        gid = *found;
    }
    // The name is claimed atomically, so a file that appears meanwhile is
    // never overwritten; its mode and group are set before the engine writes
    // a byte. SQLite takes the empty file as an empty database, and gives
    // its journal the database's mode.
    QString why;
    const int fd = CreateFileWithMode(path, group.isEmpty() ? kPrivateFileMode : kSharedDatabaseMode, &why);
    if (fd < 0) {
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            return fail(QStringLiteral("Файл уже существует: %1").arg(path));
        return fail(QStringLiteral("Невозможно создать файл %1: %2").arg(path, why));
    }
    if (!group.isEmpty() && ::fchown(fd, static_cast<uid_t>(-1), gid) != 0) {
        const int reason = errno;
        ::close(fd);
        QFile::remove(path);
        if (reason == EPERM)
            return fail(QStringLiteral("Невозможно передать файл %1 группе %2: пользователь не входит в эту группу.")
                            .arg(path, group));
        return fail(QStringLiteral("Невозможно передать файл %1 группе %2: %3")
                        .arg(path, group, QString::fromLocal8Bit(std::strerror(reason))));
    }
    ::close(fd);

    const QString name = QStringLiteral("vrd-create-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString engineText;
    bool ok = false;
    {
        QSqlDatabase db = AddConnection(name, path);
        if (!db.open()) {
            engineText = EngineText(db.lastError());
        } else {
            QSqlQuery query(db);
            ok = kDialect.Exec(query, QStringLiteral("BEGIN"), &engineText);
            ok = ok && kDialect.Exec(query, CreateTestsSql(), &engineText);
            ok = ok && kDialect.Exec(query, kIdentityIndex, &engineText);
            for (const QString &statement : Indexes() + JournalTableStatements(false))
                ok = ok && kDialect.Exec(query, statement, &engineText);
            ok = ok && kDialect.Exec(query, QStringLiteral("COMMIT"), &engineText);
        }
    }
    DropConnection(name);
    if (!ok) {
        QFile::remove(path);
        return fail(QStringLiteral("Невозможно создать базу данных %1: %2").arg(path, engineText));
    }
    return true;
}

QStringList SqliteTestStore::Candidates(const QString &programDir, const QString &systemDataDir)
{
    const QString relative = QStringLiteral("StatisticVRD/stat.mdb");
    QStringList list;
    list << QDir(programDir).filePath(QStringLiteral("stat.mdb"));
    // $XDG_DATA_HOME, or ~/.local/share when it is not set
    const QString userData = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!userData.isEmpty())
        list << QDir(userData).filePath(relative);
    if (!systemDataDir.isEmpty())
        list << QDir(systemDataDir).filePath(relative);
    return list;
}

bool SqliteTestStore::Prepare(std::unique_ptr<QSqlQuery> &query, const QString &sql, QString *error)
{
    query = std::make_unique<QSqlQuery>(Database());
    if (query->prepare(sql))
        return true;
    return Fail(error, QStringLiteral("Ошибка подготовки запроса к базе данных %1: %2")
                           .arg(m_path, EngineText(query->lastError())));
}

bool SqliteTestStore::Open(const QString &path, QString *error)
{
    Close();
    m_openNote.clear();
    if (path.isEmpty())
        return Fail(error, QStringLiteral("Не задан путь к файлу базы данных."));
    const QFileInfo info(path);
    if (!info.exists())
        return Fail(error, QStringLiteral("Файл базы данных не найден: %1").arg(path));
    if (!info.isFile())
        return Fail(error, QStringLiteral("Это не файл базы данных: %1").arg(path));
    // SQLite would quietly open such a file read-only and fail only at the
    // first stored row; refuse it here. The write bits count even for root,
    // who could write anyway: they are how the file was marked read-only.
    if (!info.isWritable() || HasNoWriteBit(info))
        return Fail(error, QStringLiteral("Файл базы данных доступен только для чтения: %1").arg(path));

    QString failure;
    {
        QSqlDatabase db = AddConnection(m_connectionName, path);
        if (!db.open()) {
            failure = QStringLiteral("Ошибка открытия базы данных %1: %2").arg(path, EngineText(db.lastError()));
        } else {
            failure = CheckDatabase(db, path, &m_uniqueIdentity, &m_openNote);
            if (failure.isEmpty())
                AddJournal(db);
        }
    }
    if (!failure.isEmpty()) {
        DropConnection(m_connectionName);
        return Fail(error, failure);
    }

    {
        QSqlQuery query(Database());
        // WAL with synchronous=NORMAL: a committed block survives a crash of
        // the program, and a commit costs no disk flush, which one small
        // transaction per download block needs. Close() turns the file back
        // into a single self-contained file. If another program holds the
        // file now, the mode stays as it is; storing is then only slower.
        // Each checkpoint flushes the disk twice; with the default (every
        // 1000 pages) a long download spent most of its time there. The log
        // may grow to about 40 MB while the program runs.
        RunSettings(query, {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = NORMAL",
                            "PRAGMA wal_autocheckpoint = 10000", "PRAGMA journal_size_limit = 67108864"});
    }

    m_path = path;
    QString engineText;
    sqlite3 *handle = Handle();
    if (!handle
        || sqlite3_create_function_v2(handle, "vrd_fold", 1, SQLITE_UTF16 | SQLITE_DETERMINISTIC, nullptr, FoldCase,
                                      nullptr, nullptr, nullptr)
               != SQLITE_OK) {
        Close();
        return Fail(error, QStringLiteral("Ошибка подготовки запроса к базе данных %1: %2")
                               .arg(path, handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : NoEngineText()));
    }
    const bool prepared =
        Prepare(m_begin, QStringLiteral("BEGIN IMMEDIATE"), error)
        && Prepare(m_commit, QStringLiteral("COMMIT"), error)
        && Prepare(m_rollback, QStringLiteral("ROLLBACK"), error)
        && Prepare(m_insert, m_uniqueIdentity ? kInsertSql : kInsertNewSql, error)
        && Prepare(m_maxCounter, kMaxCounterSql, error)
        && (PrepareKept(&engineText)
            || Fail(error, QStringLiteral("Ошибка подготовки запроса к базе данных %1: %2").arg(m_path, engineText)));
    if (!prepared) {
        Close();
        return false;
    }
    return true;
}

sqlite3 *SqliteTestStore::Handle() const
{
    const QVariant handle = Database().driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.data());
}

int SqliteTestStore::InsertBlock(const QList<TestRow> &rows, qint64 firstCounter, int *inserted, QString *engineText)
{
    *inserted = 0;
    sqlite3 *db = Handle();
    if (!db)
        return SQLITE_MISUSE;
    sqlite3_stmt *&statement = m_insertMany[static_cast<int>(rows.size())];
    if (!statement) {
        QStringList tuples(rows.size(), kRowMarks);
        const QByteArray sql = (QStringLiteral("INSERT OR IGNORE INTO Tests (") + kColumns
                                + QStringLiteral(") VALUES ") + tuples.join(QStringLiteral(", "))).toUtf8();
        const int rc = sqlite3_prepare_v3(db, sql.constData(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                          &statement, nullptr);
        if (rc != SQLITE_OK) {
            *engineText = QString::fromUtf8(sqlite3_errmsg(db));
            m_insertMany.erase(static_cast<int>(rows.size()));
            return rc;
        }
    }
    // Each row's placeholders follow the previous row's, in the table's
    // order. The values stay in m_bound until the statement has run, so the
    // engine reads the texts where they are.
    m_bound.clear();
    m_bound.reserve(static_cast<std::size_t>(rows.size()) * kTestColumns.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        for (const TestColumnInfo &column : kTestColumns) {
            const QVariant &value = m_bound.emplace_back(StoredValue(rows.at(i), column.id, firstCounter + i));
            const int index = static_cast<int>(m_bound.size());
            switch (value.typeId()) {
            case QMetaType::QString: {
                const QString &text = *static_cast<const QString *>(value.constData());
                sqlite3_bind_text16(statement, index, text.utf16(), static_cast<int>(text.size() * 2), SQLITE_STATIC);
                break;
            }
            case QMetaType::Int:
            case QMetaType::LongLong:
                sqlite3_bind_int64(statement, index, value.toLongLong());
                break;
            case QMetaType::Double:
                sqlite3_bind_double(statement, index, value.toDouble());
                break;
            default:   // NULL
                sqlite3_bind_null(statement, index);
                break;
            }
        }
    }
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE)
        *inserted = sqlite3_changes(db);
    else
        *engineText = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    m_bound.clear();
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

void SqliteTestStore::RestoreRollbackJournal()
{
    QSqlQuery query(Database());
    // Do not wait for other programs here: if one still has the file open, it
    // stays in WAL mode and SQLite folds the log in when the last one closes.
    RunSettings(query, {"PRAGMA busy_timeout = 0", "PRAGMA wal_checkpoint(TRUNCATE)", "PRAGMA journal_mode = DELETE"});
}

void SqliteTestStore::Close()
{
    m_begin.reset();
    m_commit.reset();
    m_rollback.reset();
    m_insert.reset();
    for (auto &[rows, statement] : m_insertMany)
        sqlite3_finalize(statement);
    m_insertMany.clear();
    m_maxCounter.reset();
    m_counterCache = {};
    ForgetStatements();
    if (QSqlDatabase::contains(m_connectionName)) {
        if (Database().isOpen() && !m_path.isEmpty())
            RestoreRollbackJournal();
        DropConnection(m_connectionName);
    }
    m_path.clear();
}

bool SqliteTestStore::IsOpen() const
{
    return !m_path.isEmpty() && Database().isOpen();
}

QString SqliteTestStore::Path() const
{
    return m_path;
}

QString SqliteTestStore::OpenNote() const
{
    return m_openNote;
}

bool SqliteTestStore::StoreBlock(const QList<TestRow> &rows, int *stored, QString *error)
{
    return Store(rows, stored, error, {});
}

bool SqliteTestStore::StoreLastBlock(const QList<TestRow> &rows, int *stored, QString *error,
                                     const JournalEntryOf &entry, QString *journalError)
{
    if (rows.isEmpty())
        return TestStore::StoreLastBlock(rows, stored, error, entry, journalError);
    return Store(rows, stored, error, [&](int count) {
        QString failure;
        RecordInTransaction(entry(count), &failure);
        if (journalError)
            *journalError = failure;
    });
}

bool SqliteTestStore::Store(const QList<TestRow> &rows, int *stored, QString *error,
                            const std::function<void(int)> &beforeCommit)
{
    if (stored)
        *stored = 0;
    if (!IsOpen())
        return Fail(error, DatabaseNotOpenText());
    if (rows.isEmpty())
        return true;

    // IMMEDIATE takes the write lock up front, so the busy time-out applies
    // and the counters cannot interleave with another writer's.
    if (!m_begin->exec())
        return Fail(error, DatabaseWriteErrorText(WriteFault(m_begin->lastError(), m_path)));

    const auto abandon = [this, error](const QSqlError &failure) {
        m_rollback->exec();
        m_counterCache.valid = false;
        return Fail(error, DatabaseWriteErrorText(WriteFault(failure, m_path)));
    };
    qint64 changes = 0;
    qint64 version = 0;
    if (!ReadChanges(&changes, &version))
        return abandon(Database().lastError());
    qint64 counter = 0;
    if (m_counterCache.valid && m_counterCache.changes == changes && m_counterCache.version == version) {
        counter = m_counterCache.highest;
    } else {
        if (!m_maxCounter->exec() || !m_maxCounter->next())
            return abandon(m_maxCounter->lastError());
        counter = m_maxCounter->value(0).toLongLong();
        m_maxCounter->finish();
    }
    qint64 highest = counter;

    // The whole block in one statement: far less work per row for the engine
    // than one statement each. Counters are numbered by position, so a
    // skipped row leaves a gap; they still grow in the order of storing.
    int count = 0;
    bool done = false;
    if (m_uniqueIdentity && rows.size() >= 2 && rows.size() <= kMaxRowsPerInsert) {
        QString engineText;
        const int rc = InsertBlock(rows, counter + 1, &count, &engineText);
        if (rc == SQLITE_OK) {
            highest = counter + rows.size();
            done = true;
        } else if (!IsRowResult(rc)) {
            m_rollback->exec();
            m_counterCache.valid = false;
            return Fail(error, DatabaseWriteErrorText(IsFullResult(rc) ? DiskFullText(m_path) : engineText));
        }
        // else one row is refused (the statement undid itself): row by row below
    }
    QSqlQuery &insert = *m_insert;
    for (int i = 0; !done && i < rows.size(); ++i) {
        BindRow(insert, rows.at(i), counter + 1);
        if (insert.exec()) {
            if (insert.numRowsAffected() > 0) {
                ++count;
                ++counter;
                highest = counter;
            }
            continue;
        }
        const QSqlError failure = insert.lastError();
        if (!IsRowError(failure))
            return abandon(failure);
        // otherwise only this row is lost; the rest of the block goes on
    }
    if (beforeCommit)
        beforeCommit(count);
    if (!m_commit->exec()) {
        const QString text = WriteFault(m_commit->lastError(), m_path);
        m_rollback->exec();
        m_counterCache.valid = false;
        return Fail(error, DatabaseWriteErrorText(text));
    }
    m_counterCache.valid = ReadChanges(&m_counterCache.changes, &m_counterCache.version);
    m_counterCache.highest = highest;
    if (stored)
        *stored = count;
    return true;
}

void SqliteTestStore::WatchStatements(const std::function<bool()> *keepGoing, bool *stopped)
{
    sqlite3 *db = Handle();
    if (!db)
        return;
    m_keepGoing = keepGoing;
    m_stopped = stopped;
    if (!keepGoing) {
        sqlite3_progress_handler(db, 0, nullptr, nullptr);
        return;
    }
    // About every millisecond or two of the engine's work.
    sqlite3_progress_handler(db, 20000, [](void *store) -> int {
        auto *self = static_cast<SqliteTestStore *>(store);
        if ((*self->m_keepGoing)())
            return 0;
        *self->m_stopped = true;
        return 1;   // the statement ends as interrupted
    }, this);
}

bool SqliteTestStore::DataVersion(qint64 *version)
{
    if (!IsOpen())
        return false;
    QSqlQuery query(Database());
    if (!kDialect.Exec(query, QStringLiteral("PRAGMA data_version"), nullptr) || !query.next())
        return false;
    *version = query.value(0).toLongLong();
    query.finish();
    return true;
}

bool SqliteTestStore::ReadChanges(qint64 *changes, qint64 *version)
{
    sqlite3 *db = Handle();
    unsigned int dataVersion = 0;
    if (!db || sqlite3_file_control(db, "main", SQLITE_FCNTL_DATA_VERSION, &dataVersion) != SQLITE_OK)
        return false;
    *changes = sqlite3_total_changes64(db);
    *version = dataVersion;
    return true;
}

QStringList SqliteTestStore::HotStatements()
{
    QStringList list{kInsertSql, kInsertNewSql, kMaxCounterSql, kDialect.LastRowSql(), SqlDialect::DeviceIdsSql()};
    ViewFilter filter;
    filter.UseDates = true;
    filter.From = filter.To = QDate(2025, 3, 7);
    list << ViewStatement(filter).sql;
    filter.ResultsOnly = true;
    list << ViewStatement(filter).sql;
    filter.DeviceID = QStringLiteral("012345");
    list << ViewStatement(filter).sql;
    filter.UseDates = false;
    list << ViewStatement(filter).sql;
    return list;
}

SqliteTestStore::Statement SqliteTestStore::ViewStatement(const ViewFilter &filter, const QString &orderBy)
{
    const SqlDialect::View view = kDialect.ViewOf(filter, orderBy);
    return {kDialect.ViewSql(view), view.values};
}

bool SqliteTestStore::AttachExchangeFile(const QString &file, const char *mode, QString *engineText)
{
    if (!IsOpen()) {
        *engineText = DatabaseNotOpenText();
        return false;
    }
    return Attach(Database(), file, mode, engineText);
}

// The exchange table's name is the exchange file's own constant, never
// outside input; values are bound as everywhere else.
bool SqliteTestStore::ExportRows(const QString &file, const QString &table, const ViewFilter &filter,
                                 qint64 *rows, bool *created, QString *engineText)
{
    *rows = 0;
    *created = false;
    if (!AttachExchangeFile(file, "rw", engineText))
        return false;
    QSqlDatabase db = Database();
    QSqlQuery query(db);
    const auto fail = [&] {
        if (IsFullError(query.lastError()))
            *engineText = DiskFullText(file);
        query.finish();
        Detach(db, nullptr);
        return false;
    };
    // No journal: the file is new and is thrown away on any failure.
    query.exec(QStringLiteral("PRAGMA %1.journal_mode = OFF").arg(kExchangeAlias));
    query.finish();
    query.exec(QStringLiteral("PRAGMA %1.synchronous = OFF").arg(kExchangeAlias));
    query.finish();
    if (!kDialect.Exec(query, ExchangeFile::TableStatement(kExchangeAlias + QLatin1Char('.') + table), engineText))
        return fail();
    *created = true;

    const SqlDialect::View view = kDialect.ViewOf(filter);
    const QString copy = QStringLiteral("INSERT INTO %1.%2 (%3) SELECT %3 FROM main.Tests")
                             .arg(kExchangeAlias, table, kColumns)
                         + view.where;
    if (!kDialect.Exec(query, copy, engineText, view.values))
        return fail();
    const qint64 copied = query.numRowsAffected();
    query.finish();
    if (!Detach(db, engineText))
        return fail();
    *rows = copied;
    return true;
}

bool SqliteTestStore::ImportRows(const QString &file, const QString &table, qint64 *total, qint64 *added,
                                 QString *engineText, const std::function<bool()> &keepGoing)
{
    *total = *added = 0;
    if (!IsOpen()) {
        *engineText = DatabaseNotOpenText();
        return false;
    }
    QSqlDatabase db = Database();
    // From the attach on, the file's schema is the engine's: under guard.
    const ExchangeGuard guard(db);
    if (!guard.Active()) {
        *engineText = ExchangeGuard::NotGuardedText();
        return false;
    }
    // Worded as the server store words the same file.
    if (!Attach(db, file, "ro", engineText, ExchangeFile::FileDialect(kDialect))) {
        *engineText = guard.Worded(*engineText);
        return false;
    }
    QSqlQuery query(db);
    // The check and the insert are single statements: the engine asks
    // between its steps, and a stop ends the statement, which is undone.
    bool stopped = false;
    if (keepGoing)
        WatchStatements(&keepGoing, &stopped);
    const auto abandon = [&](const QString &text, bool inTransaction) {
        WatchStatements(nullptr, nullptr);
        query.finish();
        if (inTransaction)
            query.exec(QStringLiteral("ROLLBACK"));
        query.finish();
        Detach(db, nullptr);
        *engineText = guard.Worded(text);
        return false;
    };

    // The file is checked before the store's write lock is taken, inside
    // the transaction: its read lock keeps it as checked until the rows are
    // in. The insert takes the write lock, so nothing changes `Tests`
    // between its look-ups and its writes.
    QString text;
    if (!kDialect.Exec(query, QStringLiteral("BEGIN DEFERRED"), &text))
        return abandon(text, false);

    qint64 rows = 0;
    if (!ExchangeFile::CheckTable(query, kExchangeAlias, table, kDialect, &rows, &text))
        return abandon(stopped ? ImportStoppedText() : text, true);

    // Rows with an identity already in Tests are skipped; so are repeats of
    // one identity inside the file (its first row wins), which would
    // otherwise all go in. The probe is answered from Tests_Identity; only
    // the new rows are grouped, so a file imported again costs little. The
    // file's own indexes are never read: only its table was checked.
    const QString insert =
        QStringLiteral("INSERT INTO main.Tests (%3)"
                       " SELECT %3 FROM ("
                       "  SELECT %3, MIN(f.rowid) FROM %1.%2 AS f NOT INDEXED"
                       "  WHERE NOT EXISTS (SELECT 1 FROM main.Tests AS t WHERE %4)"
                       "  GROUP BY %5)")
            .arg(kExchangeAlias, table, kColumns,
                 IdentityColumns(QStringLiteral("t.%1 = f.%1")).join(QStringLiteral(" AND ")),
                 IdentityColumns(QStringLiteral("f.%1")).join(QStringLiteral(", ")));
    if (!kDialect.Exec(query, insert, &text))
        return abandon(stopped ? ImportStoppedText() : WriteFault(query.lastError(), m_path), true);
    const qint64 inserted = query.numRowsAffected();
    query.finish();
    WatchStatements(nullptr, nullptr);   // the commit is not stopped halfway
    if (stopped)
        return abandon(ImportStoppedText(), true);

    if (!kDialect.Exec(query, QStringLiteral("COMMIT"), &text))
        return abandon(WriteFault(query.lastError(), m_path), true);
    query.finish();
    Detach(db, nullptr);   // the rows are in; a file that stays attached is only reused by name

    *total = rows;
    *added = inserted;
    return true;
}

} // namespace vrd::statistic
