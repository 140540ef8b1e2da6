#include "loggenerator.h"

#include "link/bcd.h"
#include "link/eventcode.h"

#include <random>

namespace vrd::sim {

namespace {

using link::EventCode;

void AppendStamp(QByteArray &entry, const QDateTime &stamp)
{
    const QDate date = stamp.date();
    const QTime time = stamp.time();
    entry.append(char(link::EncodeBcd(date.day())));
    entry.append(char(link::EncodeBcd(date.month())));
    entry.append(char(link::EncodeBcd(date.year() % 100)));
    entry.append(char(link::EncodeBcd(time.hour())));
    entry.append(char(link::EncodeBcd(time.minute())));
    entry.append(char(link::EncodeBcd(time.second())));
}

void AppendBigEndian(QByteArray &entry, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        entry.append(char((value >> shift) & 0xFF));
}

void AppendLittle16(QByteArray &entry, std::uint32_t value)
{
    entry.append(char(value & 0xFF));
    entry.append(char((value >> 8) & 0xFF));
}

// Plain modulo keeps the stream the same on every standard library;
// std::uniform_int_distribution is not specified bit for bit.
class Draw
{
public:
    explicit Draw(std::uint32_t seed) : m_engine(seed) {}
    std::uint32_t Below(std::uint32_t limit) { return m_engine() % limit; }
    std::uint32_t Any() { return m_engine(); }

private:
    std::mt19937 m_engine;
};

} // namespace

int LogGenerator::EntryLength(int code)
{
    return code >= 0 && code <= kMaxCode ? static_cast<int>(link::EntryLength(static_cast<std::uint8_t>(code))) : 0;
}

std::vector<int> LogGenerator::DefaultCodes()
{
    return {1, 4, 4, 4, 4, 5, 5, 6, 10, 2, 3, 7, 8, 9, 11};
}

std::vector<QByteArray> LogGenerator::Generate(const GenerateOptions &options)
{
    const std::vector<int> codes = options.codes.empty() ? DefaultCodes() : options.codes;
    std::vector<QByteArray> entries;
    entries.reserve(static_cast<std::size_t>(std::max(options.count, 0)));
    Draw draw(options.seed);
    for (int i = 0; i < options.count; ++i) {
        // Always the same number of draws per entry whatever its code, so
        // changing one code list entry does not reshuffle everything after it.
        const int code = codes[draw.Below(static_cast<std::uint32_t>(codes.size()))];
        const std::uint32_t r1 = draw.Any();
        const std::uint32_t r2 = draw.Any();

        QByteArray entry;
        AppendStamp(entry, options.from.addSecs(static_cast<qint64>(i) * options.stepSeconds));
        entry.append(char(code));
        switch (static_cast<EventCode>(code)) {
        case EventCode::Fault: // unit, fault number
            entry.append(char(r1 % 3));
            entry.append(char(1 + r2 % 20));
            break;
        case EventCode::SettingChanged: // setting number
            entry.append(char(r1 % 40));
            break;
        case EventCode::ResultBelowThreshold: // concentration, card code
        case EventCode::ResultAboveThreshold:
            entry.append(char(r1 % 251));
            AppendBigEndian(entry, r2 & 0x00FFFFFF); // facility 0..255, number
            break;
        case EventCode::TestLeft: // card code
        case EventCode::ExhaleInterrupted:
            AppendBigEndian(entry, r2 & 0x00FFFFFF); // facility 0..255, number
            break;
        case EventCode::UnitConnected: // unit, its serial number
            entry.append(char(1 + r1 % 2));
            AppendBigEndian(entry, r2 % 1000000);
            break;
        case EventCode::UnitEvent: // unit, event number (little-endian)
            entry.append(char(r1 % 3));
            entry.append(char(r2 % 100));
            entry.append(char(0));
            entry.append(char(0));
            entry.append(char(0));
            break;
        case EventCode::CardCodeHalf:
            entry.append(char(r1 % 2));
            AppendBigEndian(entry, r2);
            break;
        case EventCode::CalibrationCheck: // concentration, integral value, temperature code
            entry.append(char(r1 % 251));
            AppendLittle16(entry, (r1 >> 8) % 1000);
            AppendLittle16(entry, r2 % 1024);
            break;
        default: // no tail
            break;
        }
        entries.push_back(entry);
    }
    return entries;
}

} // namespace vrd::sim
