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

// The first row whose SerialNo is no whole number, whose DateTime is no date
// the program can show, or whose Counter is missing, and why (field 5). The
// query binds the lowest date and the end of the dates, in that order.
QString RowCheckSql(const QString &table)
{
    return QStringLiteral("SELECT r, DeviceID, SerialNo, DateTime, Counter, fault FROM ("
                          " SELECT rowid AS r, DeviceID, SerialNo, DateTime, Counter, CASE"
                          "  WHEN typeof(SerialNo) <> 'integer' THEN 1"
                          "  WHEN typeof(DateTime) NOT IN ('integer', 'real') OR DateTime < ? OR DateTime >= ? THEN 2"
                          "  WHEN Counter IS NULL THEN 3"
                          "  WHEN typeof(Counter) <> 'integer' THEN 4 END AS fault"
                          " FROM %1)"
                          " WHERE fault IS NOT NULL ORDER BY r LIMIT 1")
        .arg(table);
}

// The message naming the row the check found (`query` stands on it); `table`
// is the table's name as the user knows it.
QString RowFault(const QSqlQuery &query, const QString &table)
{
    const auto shown = [&query](int field) {
        return query.isNull(field) ? QStringLiteral("NULL") : query.value(field).toString();
    };
    QString fault;
    switch (query.value(5).toInt()) {
    case 1:
        fault = QStringLiteral("SerialNo не число: %1").arg(shown(2));
        break;
    case 2:
        fault = QStringLiteral("DateTime не дата: %1").arg(shown(3));
        break;
    case 3:
        fault = QStringLiteral("Counter не задан");
        break;
    default:
        fault = QStringLiteral("Counter не число: %1").arg(shown(4));
        break;
    }
    return QStringLiteral("Запись %1 таблицы %2 (DeviceID %3, SerialNo %4): %5.")
        .arg(query.value(0).toString(), table, shown(1), shown(2), fault);
}

} // namespace

QString ExchangeFile::TableStatement(const QString &table)
{
    QStringList columns;
    for (const TestColumnInfo &column : kTestColumns)
        columns << QLatin1String(column.name) + QLatin1Char(' ') + SqliteType(column.type);
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(table, columns.join(QStringLiteral(", ")));
}

bool ExchangeFile::CheckTable(QSqlQuery &query, const QString &schema, const QString &table,
                              const SqlDialect &dialect, qint64 *rows, QString *failure)
{
    // Also the check that the file is a database and holds the table.
    if (!dialect.Exec(query, QStringLiteral("SELECT COUNT(*) FROM %1%2").arg(schema, table), failure))
        return false;
    if (!query.next()) {
        *failure = dialect.engineText(query.lastError());
        return false;
    }
    *rows = query.value(0).toLongLong();
    query.finish();

    // Exactly the columns of Tests, in any order: a file of another layout is
    // not an exchange file of ours.
    if (!dialect.Exec(query, QStringLiteral("PRAGMA %1table_info(%2)").arg(schema, table), failure))
        return false;
    QSet<QString> found;
    while (query.next())
        found.insert(query.value(1).toString().toLower());
    query.finish();
    QSet<QString> wanted;
    for (const TestColumnInfo &column : kTestColumns)
        wanted.insert(QString::fromLatin1(column.name).toLower());
    if (found != wanted) {
        *failure = QStringLiteral("Столбцы таблицы %1 не совпадают со столбцами Tests (%2).").arg(table, ColumnList());
        return false;
    }

    // Values the program could not match or show are refused before anything
    // is written, naming the first such row: the file goes in whole or not at all.
    if (!dialect.Exec(query, RowCheckSql(schema + table), failure, {kOleDateMin, kOleDateEnd}))
        return false;
    if (query.next()) {
        *failure = RowFault(query, table);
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
    ReplacementFile file(path);
    QString why;
    if (!file.Create(&why))
        return cannotCreate(why);
    file.Close();   // the engine opens it by name; it takes the empty file as an empty database
    const QString temporary = file.TemporaryPath();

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
    if (!store.ExportRows(temporary, kTable, filter, &rows, &created, &engineText)) {
        if (!created)
            return fail(CannotCreateMessage(), engineText, true);
        return fail(ExportErrorMessage(engineText), engineText, false);
    }

    // Flushed before the rename: the store writes it without a journal.
    if (!file.Commit(&why))
        return fail(CannotCreateMessage(), why, true);

    result.ok = true;
    result.rows = rows;
    return result;
}

ExchangeFile::ImportResult ExchangeFile::Import(TestStore &store, const QString &path)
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
    if (!store.ImportRows(path, kTable, &result.total, &result.added, &engineText))
        return fail(engineText);
    result.ok = true;
    return result;
}

} // namespace vrd::statistic
