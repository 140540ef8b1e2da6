#pragma once

#include "seam/messageseam.h"
#include "teststore.h"

#include <QString>

#include <cstdint>
#include <functional>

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

    struct Notice {
        QString text;
        QString caption;
        seam::MessageSeam::Icon icon;
    };
    // The message for a preparation that did not end in Ready. A failed
    // connection says why on a second line.
    Notice PrepareNotice(Prepared outcome) const;

    Downloader(VRD &device, TestStore &store);

    // On anything but Ready the link is closed again. Ready sets the device's
    // Running: from then on, clearing it stops the download.
    Prepared Prepare();
    // Reads blocks from the device's StartIndex until RecordCount entries are
    // read, storing each block as one transaction. `refresh` is called when the
    // whole number of elapsed seconds changes and near the end; it is where a
    // window may process its events (and a stop button clear Running).
    // False when a block could not be read, the device stopped or a block
    // could not be stored; the blocks before stay stored.
    bool DownloadRecords(const std::function<void(const DownloadProgress &)> &refresh);
    // Writes the device's decoded records as rows and empties its list.
    bool StoreRecords();
    // Closes the link and drops what was not stored.
    void Finish();

    QString DeviceID;
    QString Version;
    std::uint32_t NewCount = 0;
    int StoredRows = 0;      // rows written by this download
    int SkippedRows = 0;     // rows already stored before, or refused by the database
    QString DatabaseError;   // the engine's text of the last database failure
    // Why the link failed last (the port and the system's reason, a time-out,
    // a bad sum, a wrong answer); empty when nobody has the words.
    QString LinkError;

private:
    // The device's decoded records as rows; empties its list.
    QList<TestRow> TakeRows();
    // Stores one block's rows in one transaction and counts them.
    bool StoreRows(const QList<TestRow> &rows);

    VRD &m_device;
    TestStore &m_store;
};

} // namespace vrd::statistic
