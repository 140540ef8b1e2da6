/*
 * Sends the terminal's statistics commands over one LinkChannel. Each public call builds a short
 * request whose first byte is the command, exchanges it with link::GasAnalyser, and reads the
 * result from the channel's receive buffer through Answer(). Because the next exchange overwrites
 * that buffer, Answer() is read only right after a successful Exchange. GetNewRange chains
 * CheckLastRecord, ReadLogStart and CountRecords to set m_startIndex and m_recordCount.
 * ReadRecordBlock appends decoded entries to m_records; TakeRecords hands them over, and Open and
 * Close drop them.
 */
#include "vrd.h"

#include "oledate.h"
#include "recordblock.h"

#include "link/bcd.h"
#include "link/devicetext.h"
#include "link/exchange.h"

namespace vrd::statistic {

namespace {

using link::Expect;

// The marker byte of a CheckLastRecord answer. ReadRecordBlock also accepts it as a reply, and
// reads it as an empty index.
constexpr std::uint8_t kCheckMarker = link::ReadMarker(VRD::CheckLastRecordCommand);

// Reads answer bytes 5 and 6, low byte first: bytes 0x34, 0x12 give 0x1234. ReadLogStart and
// CountRecords both read their result this way.
std::uint16_t Index(const std::uint8_t *answer)
{
    return static_cast<std::uint16_t>(answer[5] | (answer[6] << 8));
}

} // namespace

// Only a reference to the clock is stored, so the clock must outlive this object. The channel is
// built with the statistics link settings.
VRD::VRD(link::SerialDriver &driver, link::Clock &clock)
    : m_clock(clock), m_channel(driver, clock, link::LinkSettings::Statistics())
{
}

bool VRD::Open()
{
    // Records from an earlier session are dropped before the channel opens, even if opening then
    // fails.
    m_records.clear();
    return m_channel.Open();
}

bool VRD::Close()
{
    // The list is cleared before closing, so records not yet taken are lost whether or not the
    // close succeeds.
    m_records.clear();
    return m_channel.Close();
}

// Expect names the answer the exchange will accept; a mismatch makes the call return false.
bool VRD::Exchange(std::span<const std::uint8_t> request, const link::Expect &expect)
{
    return link::Exchange(m_channel, link::GasAnalyser, request, expect);
}

bool VRD::ReadSerialNumber()
{
    const std::uint8_t request[] = {SerialNumberCommand};
    if (!Exchange(request, Expect::Read(SerialNumberCommand, 5)))
        return false;
    // Answer bytes 6, 7 and 8 make up the serial number text.
    m_serialNumber = link::SerialNumberText(Answer()[6], Answer()[7], Answer()[8]);
    return true;
}

bool VRD::ReadVersion()
{
    const std::uint8_t request[] = {VersionCommand};
    if (!Exchange(request, Expect::Read(VersionCommand, 3)))
        return false;
    // Answer bytes 5 and 6 make up the version text.
    m_version = link::VersionText(Answer()[5], Answer()[6]);
    return true;
}

bool VRD::ReadLogStart(std::uint16_t *start)
{
    const std::uint8_t request[] = {LogStartCommand};
    // On failure *start is not written, so the caller's variable keeps its old value.
    if (!Exchange(request, Expect::Read(LogStartCommand, 3)))
        return false;
    *start = Index(Answer());
    return true;
}

// The request is the index (low byte first), then day, month and two-digit year, each in BCD.
// Index 0x0102 on 15.03.2024 goes out as E1 02 01 15 03 24.
bool VRD::CheckLastRecord(std::uint16_t index, const QDate &date, bool *confirmed)
{
    // Only the years 2000..2099 exist on the terminal; anything else cannot
    // match and is sent as some date it will not confirm.
    const int year = ((date.year() - 2000) % 100 + 100) % 100;
    const std::uint8_t request[] = {
        CheckLastRecordCommand,
        static_cast<std::uint8_t>(index & 0xFF),
        static_cast<std::uint8_t>(index >> 8),
        link::EncodeBcd(static_cast<unsigned>(date.day())),
        link::EncodeBcd(static_cast<unsigned>(date.month())),
        link::EncodeBcd(static_cast<unsigned>(year)),
    };
    if (!Exchange(request, Expect::Read(CheckLastRecordCommand, 2)))
        return false;
    *confirmed = Answer()[5] == 1;
    return true;
}

bool VRD::CountRecords(std::uint16_t index, std::uint16_t *count)
{
    const std::uint8_t request[] = {
        CountRecordsCommand,
        static_cast<std::uint8_t>(index & 0xFF),
        static_cast<std::uint8_t>(index >> 8),
    };
    // The count comes back in answer bytes 5 and 6, as for the log start.
    if (!Exchange(request, Expect::Read(CountRecordsCommand, 3)))
        return false;
    *count = Index(Answer());
    return true;
}

bool VRD::ReadRecordBlock(std::uint16_t index, int *entries)
{
    *entries = 0;
    const std::uint8_t request[] = {
        RecordBlockCommand,
        static_cast<std::uint8_t>(index & 0xFF),
        static_cast<std::uint8_t>(index >> 8),
    };
    // Without Or, a marker reply would not match the expected answer, and an empty index would
    // fail the call.
    if (!Exchange(request, Expect::Read(RecordBlockCommand, 1).Or(kCheckMarker)))
        return false;
    // Byte 4 is compared with the marker. Otherwise all RxLength() received bytes are decoded,
    // numbered from the request index, and appended to m_records.
    if (Answer()[4] == kCheckMarker)
        return true;  // nothing at that index
    *entries = DecodeRecordBlock(std::span<const std::uint8_t>(Answer(), m_channel.RxLength()), index, m_records);
    return true;
}

std::vector<VRDRecord> VRD::TakeRecords()
{
    // The swap hands over the buffer without copying and leaves m_records empty for the next
    // blocks.
    std::vector<VRDRecord> taken;
    taken.swap(m_records);
    return taken;
}

bool VRD::ReadIdentity()
{
    // The calls short-circuit: if the serial number fails, the version is not read, and Version()
    // keeps any earlier value.
    return ReadSerialNumber() && ReadVersion();
}

// With no stored row, new records start at the log start. Otherwise they start one past the stored
// number, if the terminal confirms that number with the stored date; if not, they start at the log
// start again. *newCount is the terminal's count from that start.
bool VRD::GetNewRange(std::int64_t lastNumber, double lastDateTime, std::uint32_t *newCount)
{
    *newCount = 0;
    const QDateTime last = FromOleDate(lastDateTime);
    // The date is truncated to whole days, so any stamp under one day counts as zero here.
    if (lastNumber == 0 && static_cast<std::int64_t>(lastDateTime) == 0) {
        if (!ReadLogStart(&m_startIndex))
            return false;
    } else {
        // Only the low 16 bits of the stored number are sent: 70000 goes out as 4464.
        const auto index = static_cast<std::uint16_t>(lastNumber);
        bool confirmed = false;
        if (!CheckLastRecord(index, last.date(), &confirmed))
            return false;
        // Because of the 16-bit cast, index + 1 wraps to 0 after 65535.
        if (confirmed)
            m_startIndex = static_cast<std::uint16_t>(index + 1);
        else if (!ReadLogStart(&m_startIndex))
            return false;
    }
    // If this fails, m_startIndex may already hold the new start, while *newCount stays 0.
    if (!CountRecords(m_startIndex, &m_recordCount))
        return false;
    *newCount = m_recordCount;
    return true;
}

} // namespace vrd::statistic
