#include "recordblock.h"

#include "oledate.h"

#include "link/bcd.h"
#include "link/eventcode.h"

#include <QDate>
#include <QTime>

#include <algorithm>
#include <cstddef>

namespace vrd::statistic {

namespace {

constexpr std::size_t kFirstEntryOffset = 5;   // after AA, N, address, A1, marker

std::uint32_t BigEndian32(const std::uint8_t *p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8)
           | std::uint32_t(p[3]);
}

std::uint32_t LittleEndian32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16)
           | (std::uint32_t(p[3]) << 24);
}

// A stamp the terminal's clock could not have produced still leaves the entry
// worth keeping, so it only loses its date (0 = 30.12.1899 00:00:00).
double StampToOleDate(const std::uint8_t *stamp)
{
    const QDate date(2000 + link::DecodeBcd(stamp[2]), link::DecodeBcd(stamp[1]),
                     link::DecodeBcd(stamp[0]));
    const QTime time(link::DecodeBcd(stamp[3]), link::DecodeBcd(stamp[4]),
                     link::DecodeBcd(stamp[5]));
    if (!date.isValid() || !time.isValid())
        return 0;
    return ToOleDate(date, time);
}

void FillTail(std::uint8_t code, const std::uint8_t *t, VRDRecord &record)
{
    using link::EventCode;
    record.Code = code;
    switch (static_cast<EventCode>(code)) {
    case EventCode::Fault:
        record.Kind = t[0];
        record.Value = t[1];
        break;
    case EventCode::SettingChanged:
        record.Kind = t[0];
        break;
    case EventCode::ResultBelowThreshold:
    case EventCode::ResultAboveThreshold:
    case EventCode::UnitConnected:
    case EventCode::CardCodeHalf:
        record.Kind = t[0];
        record.Value = BigEndian32(t + 1);
        break;
    case EventCode::TestLeft:
    case EventCode::ExhaleInterrupted:
        record.Value = BigEndian32(t);
        break;
    case EventCode::UnitEvent:
        record.Kind = t[0];
        record.Value = LittleEndian32(t + 1);
        break;
    case EventCode::CalibrationCheck:
        // Two little-endian halves: integral value high, temperature code low.
        record.Kind = t[0];
        record.Value = (std::uint32_t(t[1] | (t[2] << 8)) << 16) | std::uint32_t(t[3] | (t[4] << 8));
        break;
    case EventCode::MemoryFormatted:
    case EventCode::AnalyserOn:
        break;   // no tail
    }
}

} // namespace

int DecodeRecordBlock(std::span<const std::uint8_t> frame, std::uint16_t requestedIndex,
                      std::vector<VRDRecord> &out)
{
    int count = 0;

    // Entries end at the sum byte (N - 1). A frame cut shorter than its length
    // byte claims ends where the received bytes end instead, so a bad length
    // byte can never send us past the buffer.
    const std::size_t declared = frame.size() > 1 ? frame[1] : 0;
    const std::size_t end = std::min(declared > 0 ? declared - 1 : 0, frame.size());

    std::size_t pos = kFirstEntryOffset;
    while (pos < end && count < kMaxBlockEntries) {
        // A malformed last entry (its head or tail running past the end) is
        // dropped and not counted: reading it would go outside the frame, and
        // not counting it makes the next request start at that entry again
        // instead of silently skipping a log entry.
        if (end - pos < link::kEntryHeadSize)
            break;
        const std::uint8_t *entry = frame.data() + pos;
        const std::uint8_t code = entry[6];
        if (code > link::kMaxEventCode) {
            // Unknown entries have no known length, so nothing after them can
            // be cut out; the entry itself still counts as consumed.
            ++count;
            break;
        }
        const std::size_t length = link::EntryLength(code);
        if (end - pos < length)
            break;

        VRDRecord record;
        record.Number = static_cast<std::int32_t>(requestedIndex) + count;
        record.DateTime = StampToOleDate(entry);
        FillTail(code, entry + link::kEntryHeadSize, record);
        out.push_back(record);
        ++count;
        pos += length;
    }
    return count;
}

} // namespace vrd::statistic
