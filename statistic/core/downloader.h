#pragma once

#include "teststore.h"
#include "vrdrecord.h"

#include "seam/messageseam.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace vrd::statistic {

class VRD;

// Where one download stands, as the dialog and the command line show it.
struct DownloadProgress {
    std::uint32_t read = 0;
    std::uint32_t total = 0;
    std::int64_t elapsedSeconds = 0;
    double remainingSeconds = 0;

    QString RecordsText() const;    // "15 из 40"
    QString ElapsedText() const;    // "hh:nn:ss"
    QString RemainingText() const;  // "hh:nn:ss"
};

// "hh:nn:ss" for a number of seconds (hours go past 24 rather than wrap).
QString FormatHms(double seconds);

// Downloads the new part of a terminal's log into the test store: the
// preparation decides whether there is anything new (and leaves the link open
// when there is), the download reads blocks and stores each one as it comes.
class Downloader
{
public:
    enum class Prepared {
        Ready,
        ConnectFailed,
        IdentityFailed,
        DatabaseFailed,
        RangeFailed,
        NothingNew,
    };

    struct Preparation {
        Prepared outcome = Prepared::ConnectFailed;
        QString deviceId;            // the terminal's factory number
        QString version;
        std::uint32_t newCount = 0;  // new log entries
        // Why the link failed (the port and the system's reason, a time-out,
        // a bad sum, a wrong answer); empty when nobody has the words.
        QString linkError;
        QString databaseError;       // the engine's text when the newest row could not be read
        // Why the journal entry of a preparation that ended the attempt was
        // not written; empty when it was (or the download goes on).
        QString journalError;
    };

    struct Result {
        bool completed = false;
        // A stop was asked for during the download, whether or not it ended
        // the download (one asked for during the last refresh does not).
        bool stopped = false;
        int storedRows = 0;    // rows written by this download
        int skippedRows = 0;   // rows already stored before, or refused by the database
        QString linkError;     // why the block that ended the download was not read, as above
        QString databaseError; // the store's text of the last database failure
        QString journalError;  // why the journal entry was not written; the rows stay stored
    };

    struct Notice {
        QString text;
        QString caption;
        seam::MessageSeam::Icon icon;
    };
    // The message for a preparation that did not end in Ready. A failed
    // connection says why on a second line.
    static Notice PrepareNotice(const Preparation &prepared);

    Downloader(VRD &device, TestStore &store);
    // The port the journal names for this PC's downloads.
    void SetPort(const QString &port) { m_port = port; }

    // On anything but Ready the link is closed again. Ready arms the download:
    // from then on Stop() stops it.
    Preparation Prepare();
    // Reads blocks from the device's StartIndex() until RecordCount() entries
    // are read, storing each block as one transaction while the terminal sends
    // the next. `refresh` is called when the whole number of elapsed seconds
    // changes and near the end; it is where a window may process its events
    // (and a stop button call Stop()). Not completed when a block could not be
    // read, a stop was noticed or a block could not be stored; the blocks
    // before stay stored.
    Result DownloadRecords(const std::function<void(const DownloadProgress &)> &refresh);
    // Stops the download after the block being read, which is not stored; also
    // heard between Prepare() and DownloadRecords(). Safe from any thread and
    // from a signal handler.
    void Stop() { m_stopRequested = true; }
    // Closes the link and drops what was not stored.
    void Finish();

private:
    // A block's decoded records as rows of the terminal `deviceId`.
    static QList<TestRow> Rows(const QString &deviceId, const std::vector<VRDRecord> &records);
    // Stores one block's rows in one transaction and counts them.
    bool StoreRows(const QList<TestRow> &rows, Result &result);
    // A stored block in the journal entry: its first and last record number
    // when it stored rows, and how many.
    static void Count(DownloadEntry &entry, const QList<TestRow> &rows, int stored);
    // A stored block in the attempt's entry and in the result.
    void Counted(const QList<TestRow> &rows, int stored, Result &result);
    // The journal entry of the attempt that ends now, written to the store;
    // false with the reason in `error`.
    bool Record(DownloadEntry::Outcome outcome, const QString &reason, QString *error);

    DownloadEntry m_entry;   // the attempt under way, as the journal will keep it
    QString m_port;

    VRD &m_device;
    TestStore &m_store;
    std::atomic<bool> m_stopRequested{false};
};

} // namespace vrd::statistic
