#include "exchangefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vrd::statistic {

namespace {

// The schema name the exchange file is attached under while it is in use.
const QString kAlias = QStringLiteral("vrd_exchange");
const QStringList kColumns = {
    QStringLiteral("DeviceID"), QStringLiteral("SerialNo"), QStringLiteral("DateTime"), QStringLiteral("Event"),
    QStringLiteral("EventCode"), QStringLiteral("Info"), QStringLiteral("Result"), QStringLiteral("Counter"),
};

QString ColumnList()
{
    return kColumns.join(QStringLiteral(", "));
}

QString EngineText(const QSqlError &error)
{
    const QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("(нет текста ошибки)") : text;
}

bool Exec(QSqlQuery &query, const QString &sql, QString *engineText, const QVariantList &values = {})
{
    bool ok = false;
    if (values.isEmpty()) {
        ok = query.exec(sql);
    } else if (query.prepare(sql)) {
        for (int i = 0; i < values.size(); ++i)
            query.bindValue(i, values.at(i));
        ok = query.exec();
    }
    if (!ok && engineText)
        *engineText = EngineText(query.lastError());
    return ok;
}

// The store's connection takes SQLite URIs, which ATTACH honours as well:
// "mode=ro" keeps an imported file untouched and makes a missing one an
// error instead of a new empty database.
QString AttachUri(const QString &path, const char *mode)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    return QStringLiteral("file:") + QString::fromLatin1(QUrl::toPercentEncoding(absolute, "/"))
           + QStringLiteral("?mode=") + QLatin1String(mode);
}

bool Attach(QSqlDatabase db, const QString &path, const char *mode, QString *engineText)
{
    QSqlQuery query(db);
    // A leftover from a run that could not detach would block the name.
    query.exec(QStringLiteral("DETACH DATABASE ") + kAlias);
    query.finish();
    return Exec(query, QStringLiteral("ATTACH DATABASE ? AS ") + kAlias, engineText,
                {AttachUri(path, mode)});
}

bool Detach(QSqlDatabase db, QString *engineText)
{
    QSqlQuery query(db);
    return Exec(query, QStringLiteral("DETACH DATABASE ") + kAlias, engineText);
}

// The view's WHERE clause (with its leading blank, or empty) and values; the
// view's own statement is the one place its conditions are written.
QString Condition(const ViewFilter &filter, QVariantList *values)
{
    const TestStore::Statement view = TestStore::ViewStatement(filter);
    *values = view.values;
    const QString from = QStringLiteral(" FROM Tests");
    const int start = view.sql.indexOf(from) + from.size();
    const int end = view.sql.lastIndexOf(QStringLiteral(" ORDER BY "));
    return view.sql.mid(start, end - start);
}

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

// Flushes a finished file to the disk before it gets its final name.
bool SyncFile(const QString &path, QString *why)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        *why = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

void SyncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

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

QString ExchangeFile::InfoCaption()
{
    return QStringLiteral("Информация.");
}

QString ExchangeFile::ErrorCaption()
{
    return QStringLiteral("Ошибка!");
}

bool ExchangeFile::HasRows(TestStore &store, const ViewFilter &view, bool *hasRows, QString *error)
{
    *hasRows = false;
    if (!store.IsOpen()) {
        if (error)
            *error = QStringLiteral("База данных не открыта.");
        return false;
    }
    QVariantList values;
    const QString where = Condition(view, &values);
    QSqlQuery query(store.Database());
    QString engineText;
    if (!Exec(query, QStringLiteral("SELECT EXISTS (SELECT 1 FROM Tests") + where + QStringLiteral(")"),
              &engineText, values)
        || !query.next()) {
        if (error)
            *error = QStringLiteral("Ошибка чтения базы данных: %1")
                         .arg(engineText.isEmpty() ? EngineText(query.lastError()) : engineText);
        return false;
    }
    *hasRows = query.value(0).toBool();
    return true;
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
        result.error = ExportErrorMessage(QStringLiteral("База данных не открыта."));
        return result;
    }
    if (path.isEmpty())
        return cannotCreate(QStringLiteral("Не задано имя файла."));
    const QFileInfo target(path);
    if (IsStoreFile(store, path))
        return cannotCreate(QStringLiteral("Это файл открытой базы данных: %1").arg(path));

    // The user has agreed to replace an existing file.
    if (target.exists() || target.isSymLink()) {
        QFile existing(path);
        if (!existing.remove())
            return cannotCreate(existing.errorString());
    }

    // A hidden name beside the target: same file system, so the final rename
    // is atomic. NewOnly never takes over someone else's file.
    const QString folder = target.absolutePath();
    QString temporary;
    {
        QFile file;
        for (int attempt = 0; attempt < 10 && temporary.isEmpty(); ++attempt) {
            file.setFileName(QDir(folder).filePath(
                QLatin1Char('.') + target.fileName() + QLatin1Char('.')
                + QUuid::createUuid().toString(QUuid::Id128).left(8) + QStringLiteral(".part")));
            if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                temporary = file.fileName();
            else if (!file.exists())
                return cannotCreate(file.errorString());
        }
        if (temporary.isEmpty())
            return cannotCreate(file.errorString());
        // SQLite takes the empty file as an empty database.
    }

    QSqlDatabase db = store.Database();
    bool attached = false;
    const auto fail = [&](const QString &message, const QString &detail, bool creating) {
        if (attached)
            Detach(db, nullptr);
        QFile::remove(temporary);
        result.ok = false;
        result.rows = 0;
        result.error = message;
        result.detail = detail;
        result.cannotCreate = creating;
        return result;
    };

    QString engineText;
    if (!Attach(db, temporary, "rw", &engineText))
        return fail(CannotCreateMessage(), engineText, true);
    attached = true;

    QSqlQuery query(db);
    // No journal: the file is new and is thrown away on any failure. It is
    // flushed once, before the rename.
    query.exec(QStringLiteral("PRAGMA %1.journal_mode = OFF").arg(kAlias));
    query.finish();
    query.exec(QStringLiteral("PRAGMA %1.synchronous = OFF").arg(kAlias));
    query.finish();
    if (!Exec(query,
              QStringLiteral("CREATE TABLE %1.TestsExport (DeviceID TEXT, SerialNo INTEGER, DateTime REAL,"
                             " Event TEXT, EventCode INTEGER, Info TEXT, Result REAL, Counter INTEGER)")
                  .arg(kAlias),
              &engineText))
        return fail(CannotCreateMessage(), engineText, true);

    QVariantList values;
    ViewFilter filter = rangeAndDevice;
    filter.ResultsOnly = false;   // the results-only box narrows the view, not the export
    const QString where = Condition(filter, &values);
    const QString copy = QStringLiteral("INSERT INTO %1.TestsExport (%2) SELECT %2 FROM main.Tests")
                             .arg(kAlias, ColumnList())
                         + where;
    if (!Exec(query, copy, &engineText, values))
        return fail(ExportErrorMessage(engineText), engineText, false);
    const qint64 rows = query.numRowsAffected();
    query.finish();

    if (!Detach(db, &engineText))
        return fail(ExportErrorMessage(engineText), engineText, false);
    attached = false;

    QString why;
    if (!SyncFile(temporary, &why))
        return fail(ExportErrorMessage(why), why, false);
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        why = QString::fromLocal8Bit(std::strerror(errno));
        return fail(CannotCreateMessage(), why, true);
    }
    SyncFolder(folder);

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
        return fail(QStringLiteral("База данных не открыта."));
    const QFileInfo info(path);
    if (!info.exists())
        return fail(QStringLiteral("Файл не найден: %1").arg(path));
    if (!info.isFile())
        return fail(QStringLiteral("Это не файл базы данных: %1").arg(path));

    QSqlDatabase db = store.Database();
    QString engineText;
    if (!Attach(db, path, "ro", &engineText))
        return fail(engineText);

    QSqlQuery query(db);
    const auto abandon = [&](const QString &text, bool inTransaction) {
        query.finish();
        if (inTransaction)
            query.exec(QStringLiteral("ROLLBACK"));
        query.finish();
        Detach(db, nullptr);
        return fail(text);
    };

    // The write lock first, so that nothing changes `Tests` between the
    // look-ups and the insert.
    if (!Exec(query, QStringLiteral("BEGIN IMMEDIATE"), &engineText))
        return abandon(engineText, false);

    // Also the check that the file is a database and holds the table.
    if (!Exec(query, QStringLiteral("SELECT COUNT(*) FROM %1.TestsExport").arg(kAlias), &engineText))
        return abandon(engineText, true);
    if (!query.next())
        return abandon(EngineText(query.lastError()), true);
    const qint64 total = query.value(0).toLongLong();
    query.finish();

    // Exactly the columns of Tests, in any order: a file of another layout is
    // not an exchange file of ours.
    if (!Exec(query, QStringLiteral("PRAGMA %1.table_info(TestsExport)").arg(kAlias), &engineText))
        return abandon(engineText, true);
    QSet<QString> found;
    while (query.next())
        found.insert(query.value(1).toString().toLower());
    query.finish();
    QSet<QString> wanted;
    for (const QString &column : kColumns)
        wanted.insert(column.toLower());
    if (found != wanted)
        return abandon(QStringLiteral("Столбцы таблицы TestsExport не совпадают со столбцами Tests (%1).")
                           .arg(ColumnList()),
                       true);

    // Rows with an identity already in Tests are skipped; so are repeats of
    // one identity inside the file (its first row wins), which would
    // otherwise all go in. The probe is answered from Tests_Identity; only
    // the new rows are grouped, so a file imported again costs little.
    const QString insert =
        QStringLiteral("INSERT INTO main.Tests (%2)"
                       " SELECT %2 FROM ("
                       "  SELECT %2, MIN(f.rowid) FROM %1.TestsExport AS f"
                       "  WHERE NOT EXISTS (SELECT 1 FROM main.Tests AS t"
                       "   WHERE t.DeviceID = f.DeviceID AND t.SerialNo = f.SerialNo"
                       "   AND t.DateTime = f.DateTime AND t.Event = f.Event)"
                       "  GROUP BY f.DeviceID, f.SerialNo, f.DateTime, f.Event)")
            .arg(kAlias, ColumnList());
    if (!Exec(query, insert, &engineText))
        return abandon(engineText, true);
    const qint64 added = query.numRowsAffected();
    query.finish();

    if (!Exec(query, QStringLiteral("COMMIT"), &engineText))
        return abandon(engineText, true);
    query.finish();
    Detach(db, nullptr);   // the rows are in; a file that stays attached is only reused by name

    result.ok = true;
    result.total = total;
    result.added = added;
    return result;
}

} // namespace vrd::statistic
