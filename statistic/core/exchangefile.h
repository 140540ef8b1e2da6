#pragma once

#include "sqldialect.h"
#include "teststore.h"

#include <QString>

class QSqlQuery;

namespace vrd::statistic {

// Exchange files merge the logs of several PCs: an SQLite file holding one
// table `TestsExport` with the columns of `Tests`, `Counter` included. The
// store moves the rows; here the file is checked, made and put in place.
class ExchangeFile
{
public:
    struct ExportResult {
        bool ok = false;
        qint64 rows = 0;           // rows written to the file
        QString error;             // the message for the user when !ok
        QString detail;            // why, from the system or the engine (may be empty)
        bool cannotCreate = false; // the file could not be replaced or created (warning icon)
        QString warning;           // after a success: the file is open to every account (it replaced such a file)
    };

    struct ImportResult {
        bool ok = false;
        qint64 total = 0;   // rows in the file's TestsExport
        qint64 added = 0;   // of them, rows `Tests` did not hold yet
        QString error;      // ImportErrorMessage(engine text) when !ok
        bool stopped = false;   // keepGoing said stop: nothing was added, `error` says so
    };

    // Writes the rows of the filter's date range and terminal into a new
    // exchange file at `path`; ResultsOnly is ignored. An existing file is
    // replaced (the caller has asked, and has refused an empty view with
    // NoDataMessage(): TestStore::HasRows). The file is built under a
    // temporary name beside `path` and renamed over it at the end, so a failed
    // export (full disk, engine error, killed program) keeps the earlier file
    // and never leaves one that looks complete. The store's own database file
    // is never replaced.
    static ExportResult Export(TestStore &store, const QString &path, const ViewFilter &rangeAndDevice);

    // Adds the rows of the file's TestsExport that `Tests` does not hold yet
    // (same SerialNo, DeviceID, DateTime and Event), all columns taken from
    // the file. One transaction: `Tests` gets all of them or none.
    static ImportResult Import(TestStore &store, const QString &path, const std::function<bool()> &keepGoing = {});

    // What each store runs on the file while it moves the rows; the store
    // itself only inserts them.
    //
    // The file's table `table`: the columns of `Tests` without constraints
    // (the import checks the rows). The name is the exchange file's own
    // constant, never outside input.
    static QString TableStatement(const QString &table);
    // The most rows a file may hold.
    static constexpr qint64 kMaxRows = 10'000'000;
    // The longest text a row may hold, in bytes of UTF-8: in an identity
    // column (the server keeps those in one index entry) and elsewhere.
    static constexpr int kMaxIdentityBytes = 1000;
    static constexpr int kMaxTextBytes = 65536;

    // Checks the table `table` of the file attached as `schema` (the
    // caller's constant: "main" on a connection of the file's own), on
    // `query`'s connection, which an ExchangeGuard guards: that the file is a
    // database and holds the table as a plain table with exactly the columns
    // of `Tests` in any order, that it is not damaged, holds no more than
    // kMaxRows rows, and no row any engine would refuse, the program could
    // not match or show (named in the message). False with the reason in
    // `failure` (the engine's own words, alike for both stores); `rows` counts
    // the table's rows.
    static bool CheckTable(QSqlQuery &query, const QString &schema, const QString &table, const SqlDialect &dialect,
                           qint64 *rows, QString *failure);
    // `engine` with the engine's texts worded as for a file being read:
    // alike whichever store reads it.
    static SqlDialect FileDialect(const SqlDialect &engine);
    // The part of CheckTable that reads the schema only: a plain table with
    // the columns of `Tests`.
    static bool CheckSchema(QSqlQuery &query, const QString &schema, const QString &table, const SqlDialect &dialect,
                            QString *failure);

    // Texts shared by the program and vrd-stat.
    static QString NoDataMessage();                          // "Нет данных для экспорта!"
    static QString CannotCreateMessage();                    // "Невозможно создать базу данных!"
    static QString ExportedMessage(qint64 rows);             // "Экспортировано N записей."
    static QString ExportErrorMessage(const QString &engineText);
    static QString ImportedMessage(qint64 total, qint64 added);
    static QString ImportErrorMessage(const QString &engineText);
};

} // namespace vrd::statistic
