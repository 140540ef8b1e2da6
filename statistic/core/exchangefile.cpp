#include "exchangefile.h"

#include "messages.h"
#include "oledate.h"
#include "privatefile.h"
#include "storesql.h"
#include "testcolumns.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace vrd::statistic {

namespace {

// The one table of an exchange file.
const QString kTable = QStringLiteral("TestsExport");

// Whether `target` is the store's database or one of its companion files:
// replacing any of them would destroy stored rows.
bool IsStoreFile(const TestStore &store, const QString &target)
{
    const QString own = QFileInfo(store.Path()).canonicalFilePath();
    if (own.isEmpty())
        return false;
    const QFileInfo info(target);
    const QString canonical = info.exists() ? info.canonicalFilePath()
                                            : QDir(info.absolutePath()).canonicalPath() + QLatin1Char('/')
                                                  + info.fileName();
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        if (canonical == own + QLatin1String(suffix))
            return true;
    return false;
}

// The file is read by SQLite whatever the store: its texts are worded
// alike for both, the engine's own words only.
QString FileText(const QSqlError &error)
{
    const QString text = error.databaseText().simplified();
    return text.isEmpty() ? NoEngineText() : text;
}

// What is wrong with a value; with the column's index, the row check's
// result: index * kFaultKinds + kind.
enum FaultKind { Missing = 1, NotText, HasNul, TooLong, NotWholeNumber, NotDate, NotNumber, kFaultKinds };

// The first row with a value `Tests` cannot take as it is, on either engine:
// a missing value where one is required, a value of another type, a text
// holding a NUL character or longer than allowed, a date-time the program
// cannot show. Every bound value in `values`, in the order of the marks.
QString RowCheckSql(const QString &source, QVariantList *values)
{
    QStringList cases;
    QStringList columns;
    for (std::size_t i = 0; i < kTestColumns.size(); ++i) {
        const TestColumnInfo &column = kTestColumns[i];
        const QString name = QLatin1String(column.name);
        columns << name;
        const auto when = [&](const QString &condition, FaultKind kind) {
            cases << QStringLiteral("WHEN %1 THEN %2").arg(condition.arg(name)).arg(int(i) * kFaultKinds + kind);
        };
        if (!column.nullable)
            when(QStringLiteral("%1 IS NULL"), Missing);
        switch (column.type) {
        case TestColumnInfo::Type::Text:
            when(QStringLiteral("typeof(%1) NOT IN ('text', 'null')"), NotText);
            when(QStringLiteral("instr(%1, char(0)) > 0"), HasNul);
            when(QStringLiteral("length(CAST(%1 AS BLOB)) > ?"), TooLong);
            *values << (column.identity ? ExchangeFile::kMaxIdentityBytes : ExchangeFile::kMaxTextBytes);
            break;
        case TestColumnInfo::Type::Integer:
            when(QStringLiteral("typeof(%1) NOT IN ('integer', 'null')"), NotWholeNumber);
            break;
        case TestColumnInfo::Type::Real:
            when(QStringLiteral("typeof(%1) NOT IN ('integer', 'real', 'null')"), NotNumber);
            break;
        case TestColumnInfo::Type::DateTime:
            when(QStringLiteral("typeof(%1) NOT IN ('integer', 'real', 'null') OR %1 < ? OR %1 >= ?"), NotDate);
            *values << kOleDateMin << kOleDateEnd;
            break;
        }
    }
    return QStringLiteral("SELECT r, fault, %1 FROM ("
                          " SELECT rowid AS r, %1, CASE %2 END AS fault FROM %3 NOT INDEXED)"
                          " WHERE fault IS NOT NULL ORDER BY r LIMIT 1")
        .arg(columns.join(QStringLiteral(", ")), cases.join(QLatin1Char(' ')), source);
}

// A value of a file as a message shows it: NULL for none, control characters
// escaped, a long text cut short.
QString Shown(const QVariant &value)
{
    if (value.isNull())
        return QStringLiteral("NULL");
    constexpr int kShownChars = 40;
    const QString text = value.toString();
    QString shown = EscapedText(text.left(kShownChars));
    if (text.size() > kShownChars)
        shown += QStringLiteral("…");
    return shown;
}

// The message naming the row the check found (`query` stands on it); `table`
// is the table's name as the user knows it.
QString RowFault(const QSqlQuery &query, const QString &table)
{
    constexpr int kFirstColumn = 2;
    const int code = query.value(1).toInt();
    const int index = code / kFaultKinds;
    const QString name = QLatin1String(kTestColumns[std::size_t(index)].name);
    const QString value = Shown(query.value(kFirstColumn + index));
    QString fault;
    switch (code % kFaultKinds) {
    case Missing:
        fault = QStringLiteral("%1 не задан").arg(name);
        break;
    case NotText:
        fault = QStringLiteral("%1 не текст: %2").arg(name, value);
        break;
    case HasNul:
        fault = QStringLiteral("%1 содержит символ NUL").arg(name);
        break;
    case TooLong:
        fault = QStringLiteral("%1 длиннее %2 байт")
                    .arg(name)
                    .arg(kTestColumns[std::size_t(index)].identity ? ExchangeFile::kMaxIdentityBytes
                                                                   : ExchangeFile::kMaxTextBytes);
        break;
    case NotDate:
        fault = QStringLiteral("%1 не дата: %2").arg(name, value);
        break;
    default:
        fault = QStringLiteral("%1 не число: %2").arg(name, value);
        break;
    }
    const auto shown = [&query](TestColumn column) { return Shown(query.value(kFirstColumn + int(IndexOf(column)))); };
    return QStringLiteral("Запись %1 таблицы %2 (DeviceID %3, SerialNo %4): %5.")
        .arg(query.value(0).toString(), table, shown(TestColumn::DeviceID), shown(TestColumn::SerialNo), fault);
}

} // namespace

SqlDialect ExchangeFile::FileDialect(const SqlDialect &engine)
{
    SqlDialect dialect = engine;
    dialect.engineText = FileText;
    return dialect;
}

QString ExchangeFile::TableStatement(const QString &table)
{
    QStringList columns;
    for (const TestColumnInfo &column : kTestColumns)
        columns << QLatin1String(column.name) + QLatin1Char(' ') + SqliteType(column.type);
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(table, columns.join(QStringLiteral(", ")));
}

bool ExchangeFile::CheckSchema(QSqlQuery &query, const QString &schema, const QString &table,
                               const SqlDialect &engine, QString *failure)
{
    const SqlDialect dialect = FileDialect(engine);
    // Only a plain table: a view or a virtual table would run the SQL of the
    // file's author while it is read, and a table without row ids cannot be
    // read in the file's order. Also the check that the file is a database.
    // Schema and table are the callers' constants, never outside input. The
    // pragmas name their schema: they read no other, and an import that
    // checks its file inside its transaction does not hold the store's
    // snapshot while it waits for the store's write lock.
    if (!dialect.Exec(query, QStringLiteral("PRAGMA %1.table_list('%2')").arg(schema, table), failure))
        return false;
    if (!query.next()) {
        query.finish();
        *failure = QStringLiteral("В файле нет таблицы %1.").arg(table);
        return false;
    }
    const QString type = query.value(2).toString();
    const bool withoutRowId = query.value(4).toInt() != 0;
    query.finish();
    if (type != QLatin1String("table") || withoutRowId) {
        *failure = QStringLiteral("%1 в файле не обычная таблица (%2).")
                       .arg(table, withoutRowId ? QStringLiteral("without rowid") : type);
        return false;
    }

    // Exactly the columns of Tests, in any order, none of them computed: a
    // file of another layout is not an exchange file of ours.
    if (!dialect.Exec(query, QStringLiteral("PRAGMA %1.table_xinfo('%2')").arg(schema, table), failure))
        return false;
    QSet<QString> found;
    bool computed = false;
    while (query.next()) {   // cid, name, type, notnull, dflt_value, pk, hidden
        found.insert(query.value(1).toString().toLower());
        computed = computed || query.value(6).toInt() != 0;
    }
    query.finish();
    QSet<QString> wanted;
    for (const TestColumnInfo &column : kTestColumns)
        wanted.insert(QString::fromLatin1(column.name).toLower());
    if (found != wanted || computed) {
        *failure = QStringLiteral("Столбцы таблицы %1 не совпадают со столбцами Tests (%2).").arg(table, ColumnList());
        return false;
    }
    return true;
}

bool ExchangeFile::CheckTable(QSqlQuery &query, const QString &schema, const QString &table,
                              const SqlDialect &engine, qint64 *rows, QString *failure)
{
    const SqlDialect dialect = FileDialect(engine);
    if (!CheckSchema(query, schema, table, dialect, failure))
        return false;

    // A damaged file is refused before its rows are read. The schema's name
    // is the caller's constant.
    if (!dialect.Exec(query, QStringLiteral("PRAGMA %1.quick_check(1)").arg(schema), failure))
        return false;
    const QString verdict = query.next() ? query.value(0).toString() : dialect.engineText(query.lastError());
    query.finish();
    if (verdict != QLatin1String("ok")) {
        *failure = QStringLiteral("Файл повреждён: %1").arg(verdict);
        return false;
    }

    // The table's own rows, never an index's copy of them.
    const QString source = schema + QLatin1Char('.') + table;
    if (!dialect.Exec(query, QStringLiteral("SELECT COUNT(*) FROM %1 NOT INDEXED").arg(source), failure))
        return false;
    if (!query.next()) {
        *failure = dialect.engineText(query.lastError());
        return false;
    }
    *rows = query.value(0).toLongLong();
    query.finish();
    if (*rows > kMaxRows) {
        *failure = QStringLiteral("В таблице %1 больше %2 записей.").arg(table).arg(kMaxRows);
        return false;
    }

    // Values neither engine could store as they are, or the program could
    // not match or show, are refused before anything is written, naming the
    // first such row: the file goes in whole or not at all.
    QVariantList values;
    if (!dialect.Exec(query, RowCheckSql(source, &values), failure, values))
        return false;
    if (query.next()) {
        *failure = RowFault(query, table);
        query.finish();
        return false;
    }
    if (query.lastError().isValid()) {
        *failure = dialect.engineText(query.lastError());
        return false;
    }
    query.finish();
    return true;
}

QString ExchangeFile::NoDataMessage()
{
    return QStringLiteral("Нет данных для экспорта!");
}

QString ExchangeFile::CannotCreateMessage()
{
    return QStringLiteral("Невозможно создать базу данных!");
}

QString ExchangeFile::ExportedMessage(qint64 rows)
{
    return QStringLiteral("Экспортировано ") + QString::number(rows) + QStringLiteral(" записей.");
}

QString ExchangeFile::ExportErrorMessage(const QString &engineText)
{
    return QStringLiteral("Ошибка экспорта данных!\n") + engineText;
}

QString ExchangeFile::ImportedMessage(qint64 total, qint64 added)
{
    return QStringLiteral("Импортировано ") + QString::number(total) + QStringLiteral(" записей. Из них новых ")
           + QString::number(added) + QStringLiteral(".");
}

QString ExchangeFile::ImportErrorMessage(const QString &engineText)
{
    return QStringLiteral("Ошибка импорта данных!\n") + engineText;
}

ExchangeFile::ExportResult ExchangeFile::Export(TestStore &store, const QString &path,
                                                const ViewFilter &rangeAndDevice)
{
    ExportResult result;
    const auto cannotCreate = [&result](const QString &why) {
        result.error = CannotCreateMessage();
        result.detail = why;
        result.cannotCreate = true;
        return result;
    };
    if (!store.IsOpen()) {
        result.error = ExportErrorMessage(DatabaseNotOpenText());
        return result;
    }
    if (path.isEmpty())
        return cannotCreate(QStringLiteral("Не задано имя файла."));
    const QFileInfo target(path);
    if (IsStoreFile(store, path))
        return cannotCreate(QStringLiteral("Это файл открытой базы данных: %1").arg(path));

    // The user has agreed to replace an existing file; it stays until the new
    // one is complete and takes its name, so a failed export keeps it.
    if (target.isDir())
        return cannotCreate(QStringLiteral("Это папка: %1").arg(path));

    // Built under a hidden name beside the target, private from its first
    // byte, and given the replaced file's owner, group and mode at the end.
    // The engine opens its file by name; it takes an empty file as an empty
    // database. In a folder where other accounts may replace files, it
    // builds the file in a private folder of the user's own instead, and the
    // file reaches the target's folder only through the temporary's
    // descriptor.
    ReplacementFile file(path);
    QString why;
    QString building;
    if (!file.CreateForNamedWriter(&building, &why))
        return cannotCreate(why);

    const auto fail = [&](const QString &message, const QString &detail, bool creating) {
        file.Discard();
        result.ok = false;
        result.rows = 0;
        result.error = message;
        result.detail = detail;
        result.cannotCreate = creating;
        return result;
    };

    ViewFilter filter = rangeAndDevice;
    filter.ResultsOnly = false;   // the results-only box narrows the view, not the export
    qint64 rows = 0;
    bool created = false;
    QString engineText;
    if (!store.ExportRows(building, kTable, filter, &rows, &created, &engineText)) {
        if (!created)
            return fail(CannotCreateMessage(), engineText, true);
        return fail(ExportErrorMessage(engineText), engineText, false);
    }
    // Flushed before the rename: the store writes it without a journal.
    if (!file.Commit(&why))
        return fail(CannotCreateMessage(), why, true);

    result.ok = true;
    result.rows = rows;
    // The new file took the mode of the one it replaced.
    result.warning = ReadableByOthersWarning(path);
    return result;
}

ExchangeFile::ImportResult ExchangeFile::Import(TestStore &store, const QString &path,
                                                const std::function<bool()> &keepGoing)
{
    ImportResult result;
    const auto fail = [&result](const QString &engineText) {
        result.ok = false;
        result.total = result.added = 0;
        result.error = ImportErrorMessage(engineText);
        return result;
    };
    if (!store.IsOpen())
        return fail(DatabaseNotOpenText());
    const QFileInfo info(path);
    if (!info.exists())
        return fail(QStringLiteral("Файл не найден: %1").arg(path));
    if (!info.isFile())
        return fail(QStringLiteral("Это не файл базы данных: %1").arg(path));

    QString engineText;
    bool stopped = false;
    std::function<bool()> watch;
    if (keepGoing)
        watch = [&] { return keepGoing() || (stopped = true, false); };
    if (!store.ImportRows(path, kTable, &result.total, &result.added, &engineText, watch)) {
        fail(engineText);
        if (stopped) {
            result.stopped = true;
            result.error = ImportStoppedText();
        }
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace vrd::statistic
