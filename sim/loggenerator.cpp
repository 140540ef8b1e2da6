#include "loggenerator.h"

#include "link/bcd.h"
#include "link/eventcode.h"

#include <algorithm>
#include <iterator>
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

namespace {

// Tests an hour on a working day: the morning shift comes at seven, the
// shift change is at four in the afternoon.
constexpr int kWorkdayTestsPerHour[24] = {1, 1, 1, 1, 1, 2, 15, 45, 25, 6, 5, 5,
                                          8, 6, 5, 12, 40, 18, 5, 3, 2, 4, 2, 1};
constexpr int kWeekendShare = 6;   // a weekend hour sees a sixth of a working one
constexpr int kSiteCardCount = 300;
// Gas analyser faults worth seeing at a checkpoint: alcohol in the sampling
// system, too cold, too hot.
constexpr std::uint8_t kSiteFaults[] = {0, 7, 8};

QByteArray SiteEntry(const QDateTime &stamp, int code)
{
    QByteArray entry;
    AppendStamp(entry, stamp);
    entry.append(char(code));
    return entry;
}

// One test's outcome, per mille: faults, stopped tests, results above the
// threshold and below it but not 0.00; the rest reads 0.00.
enum SiteOutcome { kFaultUpTo = 5, kLeftUpTo = 25, kInterruptedUpTo = 45, kAboveUpTo = 52, kBelowUpTo = 100 };

std::vector<QByteArray> GenerateSite(const GenerateOptions &options)
{
    const std::vector<std::uint32_t> &cards = LogGenerator::SiteCards();
    // The log holds one byte of concentration: a threshold of 0 would make
    // 0.00 a result above it.
    const int threshold = std::clamp(options.threshold, 1, 255);
    std::vector<QByteArray> entries;
    entries.reserve(static_cast<std::size_t>(std::max(options.count, 0)));
    Draw draw(options.seed);
    // Minute by minute from the first stamp: a test starts in a minute with
    // the chance its hour of the week gives.
    QDateTime minute = options.from;
    // The stamp keeps two digits of the year: the run ends short before 2100.
    while (static_cast<int>(entries.size()) < options.count && minute.date().year() <= 2099) {
        const int perHour = kWorkdayTestsPerHour[minute.time().hour()];
        const bool weekend = minute.date().dayOfWeek() >= 6;
        const std::uint32_t chance = static_cast<std::uint32_t>(perHour) * 1000 / (weekend ? kWeekendShare : 1);
        if (draw.Below(60000) < chance) {
            const QDateTime stamp = minute.addSecs(draw.Below(60));
            const std::uint32_t outcome = draw.Below(1000);
            const std::uint32_t card = cards[draw.Below(static_cast<std::uint32_t>(cards.size()))];
            QByteArray entry;
            if (outcome < kFaultUpTo) {
                entry = SiteEntry(stamp, static_cast<int>(EventCode::Fault));
                entry.append(char(0));   // the gas analyser
                entry.append(char(kSiteFaults[draw.Below(std::size(kSiteFaults))]));
            } else if (outcome < kInterruptedUpTo) {
                entry = SiteEntry(stamp, static_cast<int>(outcome < kLeftUpTo ? EventCode::TestLeft
                                                                              : EventCode::ExhaleInterrupted));
                AppendBigEndian(entry, card);
            } else {
                int concentration = 0;
                if (outcome < kAboveUpTo)
                    concentration = threshold + static_cast<int>(draw.Below(121));   // up to 1.20 mg/l more
                else if (outcome < kBelowUpTo && threshold > 1)
                    concentration = 1 + static_cast<int>(draw.Below(static_cast<std::uint32_t>(threshold - 1)));
                concentration = std::min(concentration, 255);
                entry = SiteEntry(stamp, static_cast<int>(concentration >= threshold ? EventCode::ResultAboveThreshold
                                                                                     : EventCode::ResultBelowThreshold));
                entry.append(char(concentration));
                AppendBigEndian(entry, card);
            }
            entries.push_back(entry);
        }
        minute = minute.addSecs(60);
    }
    return entries;
}

} // namespace

const std::vector<std::uint32_t> &LogGenerator::SiteCards()
{
    // A draw of its own, never the run's: the same staff for every seed.
    static const std::vector<std::uint32_t> cards = [] {
        std::vector<std::uint32_t> pool;
        Draw draw(20261);
        constexpr std::uint32_t facilities[] = {142, 143, 87};
        while (pool.size() < static_cast<std::size_t>(kSiteCardCount)) {
            const std::uint32_t card = (facilities[draw.Below(std::size(facilities))] << 16) | (1 + draw.Below(65535));
            if (std::find(pool.begin(), pool.end(), card) == pool.end())
                pool.push_back(card);
        }
        return pool;
    }();
    return cards;
}

std::vector<QByteArray> LogGenerator::Generate(const GenerateOptions &options)
{
    if (options.profile == LogProfile::Site)
        return GenerateSite(options);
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
