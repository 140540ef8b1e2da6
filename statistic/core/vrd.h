#pragma once

#include "vrdrecord.h"

#include "link/linkchannel.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <span>
#include <vector>

namespace vrd::link {
class Clock;
class Expect;
class SerialDriver;
}

namespace vrd::statistic {

// The terminal as the statistics program sees it: the gas analyser's identity
// and log commands over one channel.
class VRD
{
public:
    enum Command : std::uint8_t {
        SerialNumberCommand = 0xC2,
        VersionCommand = 0xC3,
        LogStartCommand = 0xE0,
        CheckLastRecordCommand = 0xE1,
        CountRecordsCommand = 0xE2,
        RecordBlockCommand = 0xE6,
    };

    VRD(link::SerialDriver &driver, link::Clock &clock);

    // Drops the records not taken yet and opens the channel.
    bool Open();
    // Drops the records not stored yet and closes the channel.
    bool Close();

    bool ReadSerialNumber();
    bool ReadVersion();
    bool ReadLogStart(std::uint16_t *start);
    bool CheckLastRecord(std::uint16_t index, const QDate &date, bool *confirmed);
    bool CountRecords(std::uint16_t index, std::uint16_t *count);
    // Appends the block's records to Records(); `entries` counts the log
    // entries of the block (an entry with an unknown code counts but is not kept).
    bool ReadRecordBlock(std::uint16_t index, int *entries);
    // The records read so far; taking them empties the list.
    const std::vector<VRDRecord> &Records() const { return m_records; }
    std::vector<VRDRecord> TakeRecords();

    bool ReadIdentity();
    // Works out StartIndex() and RecordCount() from the newest stored row of
    // this terminal (number 0 and date 0 when there is none).
    bool GetNewRange(std::int64_t lastNumber, double lastDateTime, std::uint32_t *newCount);

    // As the terminal answered the last ReadSerialNumber() / ReadVersion().
    const QString &SerialNumber() const { return m_serialNumber; }
    const QString &Version() const { return m_version; }
    // The new range found by the last GetNewRange().
    std::uint16_t StartIndex() const { return m_startIndex; }
    std::uint16_t RecordCount() const { return m_recordCount; }

    link::LinkChannel &Channel() { return m_channel; }
    link::Clock &Clock() { return m_clock; }

private:
    bool Exchange(std::span<const std::uint8_t> request, const link::Expect &expect);
    const std::uint8_t *Answer() const { return m_channel.rx(); }

    link::Clock &m_clock;
    link::LinkChannel m_channel;
    std::vector<VRDRecord> m_records;
    QString m_serialNumber;
    QString m_version;
    std::uint16_t m_startIndex = 0;
    std::uint16_t m_recordCount = 0;
};

} // namespace vrd::statistic
