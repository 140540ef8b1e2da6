/*
 * Drives one download from a terminal into the test store and writes its journal entry. Prepare()
 * opens the link, reads the identity, asks the store for the newest stored row and the device for
 * the new range, and on any failure closes the link and records the attempt. DownloadRecords()
 * requests blocks through a BlockReader and stores the previous block while the next is read. It
 * counts stored and skipped rows into m_entry and the Result, and stores the last block together
 * with the journal entry. m_stopRequested, set by Stop() from any thread, is read between blocks.
 */
#include "downloader.h"

#include "blockreader.h"
#include "eventtexts.h"
#include "messages.h"
#include "teststore.h"
#include "vrd.h"

#include "link/clock.h"

#include <algorithm>

namespace vrd::statistic {

using Icon = seam::MessageSeam::Icon;

// Stop() is called from signal handlers.
static_assert(std::atomic<bool>::is_always_lock_free);

// Negative seconds show as 00:00:00 and fractions are dropped; 3725 gives 01:02:05 and 90000 gives
// 25:00:00.
QString FormatHms(double seconds)
{
    const auto total = static_cast<std::int64_t>(std::max(0.0, seconds));
    return QStringLiteral("%1:%2:%3")
        .arg(total / 3600, 2, 10, QLatin1Char('0'))
        .arg(total / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(total % 60, 2, 10, QLatin1Char('0'));
}

QString DownloadProgress::RecordsText() const
{
    return QString::number(read) + QStringLiteral(" из ") + QString::number(total);
}

QString DownloadProgress::ElapsedText() const
{
    return FormatHms(static_cast<double>(elapsedSeconds));
}

QString DownloadProgress::RemainingText() const
{
    return FormatHms(remainingSeconds);
}

Downloader::Downloader(VRD &device, TestStore &store) : m_device(device), m_store(store) {}

Downloader::Notice Downloader::PrepareNotice(const Preparation &prepared)
{
    const QString caption = DeviceCaption();
    // A failure of the link says why on a second line.
    const auto withReason = [&prepared](const QString &text) {
        return prepared.linkError.isEmpty() ? text : text + u'\n' + prepared.linkError;
    };
    switch (prepared.outcome) {
    case Prepared::Ready:
        return {};
    case Prepared::ConnectFailed:
        return {withReason(ConnectFailedText()), caption, Icon::Warning};
    case Prepared::IdentityFailed:
        return {withReason(IdentityFailedText()), caption, Icon::Error};
    case Prepared::DatabaseFailed:
        return {QStringLiteral("Ошибка базы данных!\n") + prepared.databaseError, caption, Icon::Error};
    case Prepared::RangeFailed:
        return {withReason(QStringLiteral("Ошибка получения параметров БД устройства!")), caption, Icon::Error};
    case Prepared::NothingNew:
        return {QStringLiteral("Нет новых записей!"), caption, Icon::Warning};
    }
    return {};
}

Downloader::Preparation Downloader::Prepare()
{
    Preparation prepared;
    // Each Prepare() starts a fresh journal entry, so a second attempt keeps nothing of the first.
    m_entry = {};
    m_entry.started = QDateTime::currentDateTimeUtc();
    m_entry.host = ThisHost();
    m_entry.user = ThisUser();
    m_entry.port = m_port;
    // Every failing path ends here: the link is closed and the attempt recorded, as NothingNew or
    // Failed, before returning.
    const auto fail = [this, &prepared](Prepared outcome) {
        prepared.outcome = outcome;
        // NothingNew and DatabaseFailed are not link failures, so the channel's last error is not
        // attached to them.
        if (outcome != Prepared::NothingNew && outcome != Prepared::DatabaseFailed)
            prepared.linkError = m_device.Channel().LastError();
        m_device.Close();
        QString reason;
        if (outcome != Prepared::NothingNew) {
            // The reason is the notice text put on one line, and a NothingNew attempt has none.
            reason = PrepareNotice(prepared).text.replace(u'\n', u' ');
            if (outcome != Prepared::ConnectFailed && !prepared.linkError.isEmpty())
                reason += u' ' + prepared.linkError;
        }
        Record(outcome == Prepared::NothingNew ? DownloadEntry::Outcome::NothingNew : DownloadEntry::Outcome::Failed,
               reason, &prepared.journalError);
        return prepared;
    };
    const bool opened = m_device.Open();
    // The port the adapter was found on, unless the caller named one.
    if (m_entry.port.isEmpty())
        m_entry.port = m_device.Channel().PortName();
    if (!opened)
        return fail(Prepared::ConnectFailed);
    if (!m_device.ReadIdentity())
        return fail(Prepared::IdentityFailed);
    prepared.deviceId = m_device.SerialNumber();
    prepared.version = m_device.Version();
    m_entry.deviceId = prepared.deviceId;
    m_entry.version = prepared.version;

    qint64 lastNumber = 0;
    double lastDateTime = 0;
    bool found = false;
    // A database that cannot answer must not leave the link open behind it.
    if (!m_store.LastRow(prepared.deviceId, &lastNumber, &lastDateTime, &found, &prepared.databaseError))
        return fail(Prepared::DatabaseFailed);
    // A terminal with no stored rows asks for its range from number 0 and time 0.
    if (!found) {
        lastNumber = 0;
        lastDateTime = 0;
    }
    if (!m_device.GetNewRange(lastNumber, lastDateTime, &prepared.newCount))
        return fail(Prepared::RangeFailed);
    if (prepared.newCount == 0)
        return fail(Prepared::NothingNew);
    // Armed here rather than when the loop starts: a stop that comes in
    // between (Ctrl+C right after the terminal answered) must not be undone.
    m_stopRequested = false;
    prepared.outcome = Prepared::Ready;
    return prepared;
}

Downloader::Result Downloader::DownloadRecords(const std::function<void(const DownloadProgress &)> &refresh)
{
    link::Clock &clock = m_device.Clock();
    const std::uint64_t start = clock.TickMs();
    const std::uint16_t startIndex = m_device.StartIndex();
    const std::uint32_t total = m_device.RecordCount();
    const QString deviceId = m_device.SerialNumber();
    std::uint32_t read = 0;
    std::int64_t shownElapsed = -1;
    Result result;
    // Writes the journal entry of an ended download. It is Stopped when a stop was asked for and
    // no store failed; otherwise an incomplete download is Failed. The reason is the database's
    // text first, then the link's, then a fixed text.
    const auto end = [this, &result](bool completed) {
        result.completed = completed;
        result.stopped = m_stopRequested;
        DownloadEntry::Outcome outcome = DownloadEntry::Outcome::Stored;
        QString reason;
        if (!completed && result.stopped && result.databaseError.isEmpty()) {
            outcome = DownloadEntry::Outcome::Stopped;
        } else if (!completed) {
            outcome = DownloadEntry::Outcome::Failed;
            reason = !result.databaseError.isEmpty() ? result.databaseError
                     : !result.linkError.isEmpty()   ? result.linkError
                                                     : QStringLiteral("Блок записей не получен.");
        }
        Record(outcome, reason, &result.journalError);
        return result;
    };
    // The block read last is stored while the reader asks the terminal for
    // the next one, so that the database's time does not add to the line's.
    // The same blocks are stored as when each is stored before the next is
    // asked for: a block read after a stop, after a link failure or after a
    // failed store is not. The store stays with this thread, which opened it.
    QList<TestRow> pending;
    // Declared after pending, so it is destroyed first; its destructor joins the thread before the
    // function returns.
    BlockReader reader(m_device);

    while (read < total) {
        // Block indexes wrap at 16 bits: startIndex 65530 with 10 entries read asks for index 4.
        const auto index = static_cast<std::uint16_t>((startIndex + read) & 0xFFFF);
        reader.Request(index);
        // The previous block is stored while the reader reads this one; on the first turn pending
        // is empty and StoreRows returns true at once.
        const bool stored = StoreRows(pending, result);
        pending.clear();
        // The block is taken even when storing failed, so the reader thread is done with the
        // device before the function returns.
        BlockReader::Block block = reader.Take();
        if (!stored)
            return end(false);
        if (!block.answered) {
            result.linkError = block.linkError;
            return end(false);
        }
        if (m_stopRequested)
            return end(false);  // the block read after the stop is not stored
        // A block with no entries would never advance read, so the loop would ask for the same
        // index again; it ends the download instead.
        if (block.entries == 0) {
            result.linkError = QStringLiteral("Терминал не отдал ни одной записи с номера %1").arg(index);
            return end(false);
        }
        // Entries include those with unknown codes, so read follows the terminal's count, while
        // pending gets only the decoded records.
        read += static_cast<std::uint32_t>(block.entries);

        const auto elapsed = static_cast<std::int64_t>((clock.TickMs() - start) / 1000);
        // Progress is shown once per new whole second, and also whenever read has reached total −
        // 1 or more, so that the end is shown.
        if (elapsed != shownElapsed || (total >= 2 && read >= total - 1)) {
            DownloadProgress progress;
            progress.read = read;
            progress.total = total;
            progress.elapsedSeconds = elapsed;
            // The time left scales the elapsed time by entries left over entries read, each plus
            // one so nothing divides by zero: 10 s with 99 of 199 read gives 10 × 101 / 100 = 10.1
            // s.
            progress.remainingSeconds = static_cast<double>(elapsed)
                * (static_cast<double>(total) - read + 1) / (static_cast<double>(read) + 1);
            shownElapsed = elapsed;
            if (refresh)
                refresh(progress);
        }
        pending = Rows(deviceId, block.records);
    }
    // When the last block decoded no records, there is nothing to store with the entry, so end()
    // writes it on its own as Stored.
    if (pending.isEmpty())
        return end(true);
    // The last block carries the journal entry into its own transaction.
    const auto entry = [this, &pending](int stored) {
        DownloadEntry entry = m_entry;
        Count(entry, pending, stored);
        entry.finished = QDateTime::currentDateTimeUtc();
        entry.outcome = DownloadEntry::Outcome::Stored;
        entry.reason.clear();
        return entry;
    };
    int stored = 0;
    // The entry lambda runs inside StoreLastBlock with the number it stored, so the entry counts
    // this block and is committed with it.
    if (!m_store.StoreLastBlock(pending, &stored, &result.databaseError, entry, &result.journalError)) {
        // On failure the entry went down with the failed transaction; the error is cleared so that
        // end() can write a separate Failed entry and report only its own result.
        result.journalError.clear();
        return end(false);
    }
    // m_entry is counted only after the store succeeded; the entry lambda counted a copy of it.
    Counted(pending, stored, result);
    result.completed = true;
    result.stopped = m_stopRequested;
    return result;
}

QList<TestRow> Downloader::Rows(const QString &deviceId, const std::vector<VRDRecord> &records)
{
    QList<TestRow> rows;
    rows.reserve(static_cast<qsizetype>(records.size()));
    for (const VRDRecord &record : records) {
        const EventTexts texts = BuildEventTexts(record);
        TestRow row;
        row.DeviceID = deviceId;
        row.SerialNo = record.Number;
        row.DateTime = record.DateTime;
        row.Event = texts.Event;
        row.EventCode = texts.EventCode;
        row.Info = texts.Info;
        row.Result = texts.Result;
        rows.append(row);
    }
    return rows;
}

bool Downloader::StoreRows(const QList<TestRow> &rows, Result &result)
{
    // The loop's first turn, and a block with no decoded records, store nothing and count as
    // success.
    if (rows.isEmpty())
        return true;
    int stored = 0;
    // One transaction per block: a crash leaves whole blocks or nothing.
    if (!m_store.StoreBlock(rows, &stored, &result.databaseError))
        return false;
    Counted(rows, stored, result);
    return true;
}

void Downloader::Count(DownloadEntry &entry, const QList<TestRow> &rows, int stored)
{
    if (stored > 0) {
        // firstNumber is set by the first block that stored rows and kept after that; lastNumber
        // moves to each such block's last row.
        if (!entry.firstNumber)
            entry.firstNumber = rows.constFirst().SerialNo;
        entry.lastNumber = rows.constLast().SerialNo;
    }
    entry.storedRows += stored;
}

void Downloader::Counted(const QList<TestRow> &rows, int stored, Result &result)
{
    Count(m_entry, rows, stored);
    result.storedRows += stored;
    // Rows not stored count as skipped: a block of 100 rows that stored 97 adds 3.
    result.skippedRows += static_cast<int>(rows.size()) - stored;
}

bool Downloader::Record(DownloadEntry::Outcome outcome, const QString &reason, QString *error)
{
    // The entry is stamped as finished at the moment it is written, for every outcome.
    m_entry.finished = QDateTime::currentDateTimeUtc();
    m_entry.outcome = outcome;
    m_entry.reason = reason;
    return m_store.RecordDownload(m_entry, error);
}

void Downloader::Finish()
{
    // Closing the link drops any block that was read but not stored.
    m_device.Close();
}

} // namespace vrd::statistic
