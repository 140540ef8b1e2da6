#include "downloader.h"

#include "eventtexts.h"
#include "messages.h"
#include "teststore.h"
#include "vrd.h"

#include "link/clock.h"

#include <algorithm>
#include <thread>

namespace vrd::statistic {

using Icon = seam::MessageSeam::Icon;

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

Downloader::Notice Downloader::PrepareNotice(Prepared outcome) const
{
    const QString caption = DeviceCaption();
    switch (outcome) {
    case Prepared::Ready:
        return {};
    case Prepared::ConnectFailed: {
        QString text = ConnectFailedText();
        if (!LinkError.isEmpty())
            text += u'\n' + LinkError;
        return {text, caption, Icon::Warning};
    }
    case Prepared::IdentityFailed:
        return {IdentityFailedText(), caption, Icon::Error};
    case Prepared::DatabaseFailed:
        return {QStringLiteral("Ошибка базы данных!\n") + DatabaseError, caption, Icon::Error};
    case Prepared::RangeFailed:
        return {QStringLiteral("Ошибка получения параметров БД устройства!"), caption, Icon::Error};
    case Prepared::NothingNew:
        return {QStringLiteral("Нет новых записей!"), caption, Icon::Warning};
    }
    return {};
}

Downloader::Prepared Downloader::Prepare()
{
    NewCount = 0;
    StoredRows = 0;
    SkippedRows = 0;
    DatabaseError.clear();
    LinkError.clear();

    const auto fail = [this](Prepared outcome) {
        if (outcome != Prepared::NothingNew && outcome != Prepared::DatabaseFailed)
            LinkError = m_device.Channel().LastError();
        m_device.Close();
        return outcome;
    };
    if (!m_device.Open())
        return fail(Prepared::ConnectFailed);
    if (!m_device.ReadIdentity())
        return fail(Prepared::IdentityFailed);
    DeviceID = m_device.SerialNumber;
    Version = m_device.Version;

    qint64 lastNumber = 0;
    double lastDateTime = 0;
    bool found = false;
    // A database that cannot answer must not leave the link open behind it.
    if (!m_store.LastRow(DeviceID, &lastNumber, &lastDateTime, &found, &DatabaseError))
        return fail(Prepared::DatabaseFailed);
    if (!found) {
        lastNumber = 0;
        lastDateTime = 0;
    }
    if (!m_device.GetNewRange(lastNumber, lastDateTime, &NewCount))
        return fail(Prepared::RangeFailed);
    if (NewCount == 0)
        return fail(Prepared::NothingNew);
    // Armed here rather than when the loop starts: a stop that comes in
    // between (Ctrl+C right after the terminal answered) must not be undone.
    m_device.Running = true;
    return Prepared::Ready;
}

bool Downloader::DownloadRecords(const std::function<void(const DownloadProgress &)> &refresh)
{
    link::Clock &clock = m_device.Clock();
    const std::uint64_t start = clock.TickMs();
    const std::uint32_t total = m_device.RecordCount;
    std::uint32_t read = 0;
    std::int64_t shownElapsed = -1;
    LinkError.clear();
    // The block read last, stored while the terminal sends the next one, so
    // that the database's time does not add to the line's. The same blocks
    // are stored as when each is stored before the next is asked for: a block
    // read after a stop, after a link failure or after a failed store is not.
    QList<TestRow> pending;
    const auto fail = [this] {
        m_device.Records.clear();
        m_device.Running = false;
        return false;
    };

    while (read < total) {
        int entries = 0;
        const auto index = static_cast<std::uint16_t>((m_device.StartIndex + read) & 0xFFFF);
        bool answered = false;
        bool stored = true;
        {
            // Only the link and the device's record list are used over there;
            // the store stays with this thread, which opened it.
            std::thread reader([this, index, &entries, &answered] {
                answered = m_device.ReadRecordBlock(index, &entries);
            });
            stored = StoreRows(pending);
            pending.clear();
            reader.join();
        }
        if (!stored)
            return fail();
        if (!answered) {
            LinkError = m_device.Channel().LastError();
            return fail();
        }
        if (!m_device.Running) {
            m_device.Records.clear();  // the block read after the stop is not stored
            return false;
        }
        if (entries == 0) {
            LinkError = QStringLiteral("Терминал не отдал ни одной записи с номера %1").arg(index);
            return fail();
        }
        read += static_cast<std::uint32_t>(entries);

        const auto elapsed = static_cast<std::int64_t>((clock.TickMs() - start) / 1000);
        if (elapsed != shownElapsed || (total >= 2 && read >= total - 1)) {
            DownloadProgress progress;
            progress.read = read;
            progress.total = total;
            progress.elapsedSeconds = elapsed;
            progress.remainingSeconds = static_cast<double>(elapsed)
                * (static_cast<double>(total) - read + 1) / (static_cast<double>(read) + 1);
            shownElapsed = elapsed;
            if (refresh)
                refresh(progress);
        }
        pending = TakeRows();
    }
    if (!StoreRows(pending))
        return fail();
    m_device.Running = false;
    return true;
}

QList<TestRow> Downloader::TakeRows()
{
    QList<TestRow> rows;
    rows.reserve(static_cast<qsizetype>(m_device.Records.size()));
    for (const VRDRecord &record : m_device.Records) {
        const EventTexts texts = BuildEventTexts(record);
        TestRow row;
        row.DeviceID = m_device.SerialNumber;
        row.SerialNo = record.Number;
        row.DateTime = record.DateTime;
        row.Event = texts.Event;
        row.EventCode = texts.EventCode;
        row.Info = texts.Info;
        row.Result = texts.Result;
        rows.append(row);
    }
    m_device.Records.clear();
    return rows;
}

bool Downloader::StoreRows(const QList<TestRow> &rows)
{
    if (rows.isEmpty())
        return true;
    int stored = 0;
    // One transaction per block: a crash leaves whole blocks or nothing.
    if (!m_store.StoreBlock(rows, &stored, &DatabaseError))
        return false;
    StoredRows += stored;
    SkippedRows += static_cast<int>(rows.size()) - stored;
    return true;
}

bool Downloader::StoreRecords()
{
    return StoreRows(TakeRows());
}

void Downloader::Finish()
{
    m_device.Close();
}

} // namespace vrd::statistic
