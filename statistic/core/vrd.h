#pragma once

#include "vrdrecord.h"

#include "link/linkchannel.h"

#include <QDate>
#include <QString>

#include <atomic>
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

    // Empties Records and opens the channel.
    bool Open();
    // Drops the records not stored yet and closes the channel.
    bool Close();

    bool ReadSerialNumber();
    bool ReadVersion();
    bool ReadLogStart(std::uint16_t *start);
    bool CheckLastRecord(std::uint16_t index, const QDate &date, bool *confirmed);
    bool CountRecords(std::uint16_t index, std::uint16_t *count);
    // Appends the block's records to Records; `entries` counts the log entries
    // of the block (an entry with an unknown code counts but is not kept).
    bool ReadRecordBlock(std::uint16_t index, int *entries);

    bool ReadIdentity();
    // Works out StartIndex and RecordCount from the newest stored row of this
    // terminal (number 0 and date 0 when there is none).
    bool GetNewRange(std::int64_t lastNumber, double lastDateTime, std::uint32_t *newCount);

    link::LinkChannel &Channel() { return m_channel; }
    link::Clock &Clock() { return m_clock; }

    std::vector<VRDRecord> Records;
    QString SerialNumber;
    QString Version;
    std::uint16_t StartIndex = 0;
    std::uint16_t RecordCount = 0;
    // Set by a preparation that found new records, until the download ends;
    // cleared by whoever wants it to stop (a button, a signal), also before
    // the download loop has started.
    std::atomic<bool> Running{false};

private:
    bool Exchange(std::span<const std::uint8_t> request, const link::Expect &expect);
    const std::uint8_t *Answer() const { return m_channel.rx(); }

    link::Clock &m_clock;
    link::LinkChannel m_channel;
};

} // namespace vrd::statistic
