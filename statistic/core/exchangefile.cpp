#include "exchangefile.h"

#include "messages.h"
#include "privatefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
