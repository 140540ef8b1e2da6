/*
 * Answers the event-log commands of unit address 0 from the scenario's log, without changing it.
 * Each handler checks that the request is long enough, takes its 16-bit index from bytes 1 and 2,
 * and builds an answer that starts with its command's read marker. A request too short for its
 * arguments gets no answer at all.
 */
#include "gasanalyser.h"

#include "scenario.h"

#include "link/exchange.h"
#include "link/frame.h"

namespace vrd::sim {

namespace {

QByteArray Bytes(std::initializer_list<std::uint8_t> bytes)
{
    QByteArray out;
    for (std::uint8_t b : bytes)
        out.append(static_cast<char>(b));
    return out;
}

std::uint16_t IndexArgument(std::span<const std::uint8_t> request)
{
    // The index is little-endian: bytes 0x34 then 0x12 give 0x1234. Callers check for at least
    // three bytes first.
    return static_cast<std::uint16_t>(request[1] | (request[2] << 8));
}

} // namespace

void GasAnalyser::Register(Terminal &terminal)
{
    // Wraps each const member handler in a lambda that captures this, so the terminal calls back
    // into this object.
    const auto add = [&](std::uint8_t command, Answer (GasAnalyser::*handler)(Request) const) {
        terminal.Register(kAddress, command, [this, handler](Request request) { return (this->*handler)(request); });
    };
    add(kReadLogStart, &GasAnalyser::LogStart);
    add(kCheckLastRecord, &GasAnalyser::CheckLastRecord);
    add(kCountRecords, &GasAnalyser::CountRecords);
    add(kReadRecordBlock, &GasAnalyser::RecordBlock);
}

GasAnalyser::Answer GasAnalyser::LogStart(Request) const
{
    const std::uint16_t start = m_scenario.log.Start();
    // Low byte first, the same order in which requests carry an index.
    return Bytes({link::ReadMarker(kReadLogStart), static_cast<std::uint8_t>(start & 0xFF),
                  static_cast<std::uint8_t>(start >> 8)});
}

GasAnalyser::Answer GasAnalyser::CheckLastRecord(Request request) const
{
    if (request.size() < 6)
        return std::nullopt;
    // The date bytes are compared as sent: BCD day, month, year.
    bool holds = false;
    if (const auto position = m_scenario.log.Position(IndexArgument(request))) {
        const QByteArray &entry = m_scenario.log.Entries()[*position];
        // Holds only when the entry at that index begins with the same three bytes. A missing
        // index, or an entry shorter than three bytes, answers 0.
        holds = entry.size() >= 3 && std::uint8_t(entry[0]) == request[3]
            && std::uint8_t(entry[1]) == request[4] && std::uint8_t(entry[2]) == request[5];
    }
    return Bytes({link::ReadMarker(kCheckLastRecord), static_cast<std::uint8_t>(holds ? 1 : 0)});
}

GasAnalyser::Answer GasAnalyser::CountRecords(Request request) const
{
    if (request.size() < 3)
        return std::nullopt;
    const std::size_t count = m_scenario.log.CountFrom(IndexArgument(request));
    // Only the low 16 bits of the count are sent, which is enough even for a log of kMaxEntries.
    return Bytes({link::ReadMarker(kCountRecords), static_cast<std::uint8_t>(count & 0xFF),
                  static_cast<std::uint8_t>((count >> 8) & 0xFF)});
}

GasAnalyser::Answer GasAnalyser::RecordBlock(Request request) const
{
    if (request.size() < 3)
        return std::nullopt;
    const std::uint16_t index = IndexArgument(request);
    if (!m_scenario.log.Position(index))
        return Bytes({link::ReadMarker(kCheckLastRecord)});
    QByteArray answer = Bytes({link::ReadMarker(kReadRecordBlock)});
    // One payload byte is kept for the marker, so the entries fill at most kMaxPayload - 1 bytes,
    // and there are at most kBlockEntries of them.
    for (const QByteArray &entry : m_scenario.log.Block(index, kBlockEntries, link::kMaxPayload - 1))
        answer.append(entry);
    return answer;
}

} // namespace vrd::sim
