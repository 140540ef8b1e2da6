#pragma once

#include "downloadjournal.h"
#include "testcolumns.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "summary.h"

#include <functional>
#include <optional>

namespace vrd::statistic {

// The server's notification channel: a store on a shared server announces
// there every transaction that stores rows or writes the journal.
inline constexpr const char *kStoreChangesChannel = "vrd_tests";

// One row of `Tests`. `Counter` is given by the store when the row is stored;
// the value passed in is ignored.
struct TestRow {
    QString DeviceID;              // six digits, leading zeros kept
    qint64 SerialNo = 0;           // index in the terminal's log
    double DateTime = 0;           // days since 30.12.1899
    QString Event;
    int EventCode = 0;
    std::optional<QString> Info;   // NULL when unassigned or empty
    std::optional<double> Result;  // NULL when unassigned
    qint64 Counter = 0;
};

// The three conditions of the filtered view.
struct ViewFilter {
    QString DeviceID;       // empty: every terminal
    bool UseDates = false;  // From 00:00 .. To + 1 day 00:00, both ends included
    QDate From, To;         // an invalid date leaves its end of the range open
    bool ResultsOnly = false;
    QString Card = {};      // a card code as Info writes it ("142-20109"); empty: every card
};

// The test database as the window, the download, the exchange files, the
// reports and vrd-stat see it, whatever engine keeps it. Every call that
// fails says why in `error`, ready for the user.
class TestStore
{
public:
    virtual ~TestStore() = default;

    // Opens an existing database; never creates one.
    virtual bool Open(const QString &path, QString *error) = 0;
    // The first candidate that opens wins; `error` lists why each one failed.
    bool OpenFirst(const QStringList &candidates, QString *opened, QString *error);
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // What was opened; empty while closed.
    virtual QString Path() const = 0;
    // What the user should know about the database the last Open() opened,
    // once (a file holding repeated rows, kept as they are); usually empty.
    virtual QString OpenNote() const = 0;

    // The newest stored row of a terminal (highest Counter).
    virtual bool LastRow(const QString &deviceId, qint64 *serialNo, double *dateTime, bool *found,
                         QString *error) = 0;

    // Stores one download block in one transaction. A row equal to a stored one
    // in (SerialNo, DeviceID, DateTime, Event) is skipped, so is a row the
    // engine refuses; `stored` counts the rows written.
    virtual bool StoreBlock(const QList<TestRow> &rows, int *stored, QString *error) = 0;
    // A download's last block and its journal entry, which `entry` makes from
    // the number of rows the block stored. Where the engine can, the entry is
    // written in the block's transaction: both are there or neither. An entry
    // that cannot be written leaves the rows stored and says why in
    // `journalError`; a block that cannot be stored writes no entry.
    using JournalEntryOf = std::function<DownloadEntry(int stored)>;
    virtual bool StoreLastBlock(const QList<TestRow> &rows, int *stored, QString *error, const JournalEntryOf &entry,
                                QString *journalError);

    // Distinct terminal numbers, sorted.
    virtual bool DeviceIds(QStringList *ids, QString *error) = 0;

    // The view's rows one at a time, in the view's order (DeviceID, Counter,
    // DateTime, SerialNo) or in `orderBy`: a comma-separated list of `Tests`
    // columns, each optionally followed by ASC or DESC; anything else falls
    // back to the view's own order. `each` returns false to stop early.
    virtual bool ForEachRow(const ViewFilter &filter, const QString &orderBy,
                            const std::function<bool(const TestRow &)> &each, QString *error) = 0;
    bool ForEachRow(const ViewFilter &filter, const std::function<bool(const TestRow &)> &each, QString *error)
    {
        return ForEachRow(filter, QString(), each, error);
    }
    // Whether the view (all of its conditions) has a row.
    virtual bool HasRows(const ViewFilter &filter, bool *hasRows, QString *error) = 0;

    // The view's rows as row ids in the view's order (`orderBy` as above),
    // ties broken by row id so that consecutive pages neither repeat nor skip
    // a row: `limit` ids from `offset` on. For a grid model that fetches as
    // the user scrolls.
    virtual bool ViewKeys(const ViewFilter &filter, const QString &orderBy, qint64 offset, int limit,
                          QList<qint64> *keys, QString *error) = 0;
    // How many rows the view holds, so that a grid knows its size before it
    // has fetched any of them.
    virtual bool CountRows(const ViewFilter &filter, qint64 *count, QString *error) = 0;
    // Where the row with this id stands in the view (`orderBy` as for
    // ViewKeys): how many of the view's rows come before it, counted by the
    // engine. `found` is false when the view does not hold the row.
    virtual bool KeyPosition(const ViewFilter &filter, const QString &orderBy, qint64 key, qint64 *position,
                             bool *found, QString *error) = 0;

    // What the grid's search looks for: `text` in the texts the grid shows,
    // ignoring case, in `column` or (none) in any shown column. `keepGoing`,
    // when given, is asked now and then while the engine reads; false stops
    // the search.
    struct Search {
        QString text;
        std::optional<TestColumn> column;
        std::function<bool()> keepGoing;
    };
    // The first row of the view (`orderBy` as for ViewKeys) after the row
    // `from` that holds the text, then from the top again up to and including
    // `from` itself; from the top when `from` is not in the view. `key` is -1
    // when no row holds it; a stopped search fails with `stopped` set.
    virtual bool FindRow(const ViewFilter &filter, const QString &orderBy, qint64 from, const Search &search,
                         qint64 *key, bool *stopped, QString *error) = 0;

    // The rows with these ids; an id that is no longer stored is left out.
    virtual bool RowsByKey(const QList<qint64> &keys, QHash<qint64, TestRow> *rows, QString *error) = 0;
    // The view's tests summed up by `grouping` (the results-only condition
    // leaves only results), in the order of the periods, hours or terminals;
    // cards ranked by RankCards. Rows without a date the program can show
    // are left out of the periods and hours.
    virtual bool Summary(const ViewFilter &filter, SummaryGrouping grouping, QList<SummaryRow> *rows,
                         QString *error) = 0;
    // Deletes one row by its id; `deleted` tells whether it was still there.
    virtual bool DeleteRow(qint64 key, bool *deleted, QString *error) = 0;

    // Exchange files are SQLite files holding one table with the columns of
    // `Tests`; ExchangeFile knows their name and handles the file itself.
    // Here only rows move, and `engineText` is the engine's own word on a failure.
    //
    // Copies the rows of the filter's conditions into a new table `table` of
    // the empty file `file`. `created` tells whether the table was made: a
    // failure before that means the file cannot hold one.
    virtual bool ExportRows(const QString &file, const QString &table, const ViewFilter &filter, qint64 *rows,
                            bool *created, QString *engineText) = 0;
    // Adds the rows of the file's `table` that `Tests` does not hold yet (same
    // SerialNo, DeviceID, DateTime and Event), every column taken from the
    // file: all of them or none. A table without exactly the columns of
    // `Tests` is refused, and so is a file with a row whose SerialNo is no
    // whole number, whose DateTime is no date the program can show, or whose
    // Counter is missing (`engineText` names the row). `total` counts the rows
    // of the file's table. `keepGoing` (when given) is asked now and then
    // while the rows go in; false stops the import, and nothing is added.
    virtual bool ImportRows(const QString &file, const QString &table, qint64 *total, qint64 *added,
                            QString *engineText, const std::function<bool()> &keepGoing) = 0;

    // The download journal, `Downloads`: one row per download attempt.
    // Adds one; the rows the download stored stay whatever happens here.
    virtual bool RecordDownload(const DownloadEntry &entry, QString *error) = 0;
    // The journal oldest first, of one terminal or (`deviceId` empty) of all.
    virtual bool Downloads(const QString &deviceId, QList<DownloadEntry> *entries, QString *error) = 0;
    // Every terminal that has rows or journal entries, by factory number.
    virtual bool TerminalStatuses(QList<TerminalStatus> *statuses, QString *error) = 0;
};

} // namespace vrd::statistic
