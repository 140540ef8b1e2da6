/*
 * Simulates the gas analyser's clock, identity, settings, display texts and calibration for unit
 * address 0. The constructor takes each block from the scenario or from the defaults below. After
 * that, read commands answer from these copies and write commands change them. Writes are refused
 * with a zero acknowledgement until SetServiceMode turns service mode on, and requests too short
 * for their arguments get no answer. The clock is kept as an offset from the host's time, so
 * SetClock shifts every later reading while the seconds keep running.
 */
#include "gasanalysersettings.h"

#include "unitsettings.h"

#include "link/bcd.h"
#include "link/devicetext.h"
#include "link/exchange.h"

namespace vrd::sim {

namespace {

// Version (replaced by the scenario's), display, sound and keys on, 10 s to
// wait for a breath, 1000 ms pulses, threshold 0.20 mg/l, results shown 3 and
// 5 s, pressure level 40, 1.5 s of breath, mg/l.
const QByteArray kDefaultOpen = QByteArray::fromHex("03050b0ae803140305280f00");
// Checked on 15.01.2026, warn 12 months ahead.
const QByteArray kDefaultCalibration = QByteArray::fromHex("1501260c");
const QByteArray kDefaultManufactured = QByteArray::fromHex("010924");

// Eight lines, each encoded to 16 characters by link::WriteDeviceText, are joined in order.
// DisplayLine and WriteDisplayLine slice them by kLineBytes.
QByteArray DefaultTexts()
{
    const char *const parts[8] = {"     ВИРДАН", "  Сделайте выдох", "    Алкоголь", "  не обнаружен",
                                  "  Ниже порога",  "   #.## мг/л",      "  Выше порога", "   #.## мг/л"};
    QByteArray texts;
    for (const char *part : parts)
        texts += link::WriteDeviceText(QString::fromUtf8(part), 16);
    return texts;
}

QByteArray Ack(bool accepted)
{
    // A one-byte answer: link::kAccepted, or zero for a refusal.
    return QByteArray(1, accepted ? char(link::kAccepted) : char(0));
}

char Bcd(int value)
{
    return static_cast<char>(link::EncodeBcd(static_cast<unsigned>(value)));
}

bool IsBcd(std::uint8_t byte)
{
    // Both nibbles must be decimal digits: 0x59 passes, 0x5A does not.
    return (byte >> 4) <= 9 && (byte & 0x0F) <= 9;
}

} // namespace

// Each block is read from the scenario only here, so later writes change these copies and not the
// scenario.
GasAnalyserSettings::GasAnalyserSettings(const Scenario &scenario)
    : m_scenario(scenario),
      m_open(ScenarioBlock(scenario, QStringLiteral("gasAnalyser"), kDefaultOpen)),
      m_calibration(ScenarioBlock(scenario, QStringLiteral("calibration"), kDefaultCalibration)),
      m_manufactured(ScenarioBlock(scenario, QStringLiteral("manufactured"), kDefaultManufactured)),
      m_texts(ScenarioBlock(scenario, QStringLiteral("displayTexts"), DefaultTexts()))
{
}

void GasAnalyserSettings::Register(Terminal &terminal)
{
    // The handler type is generic, so both const reads and non-const writes can be registered
    // through the same lambda capturing this.
    const auto add = [&](std::uint8_t command, auto handler) {
        RegisterUnitCommand(terminal, m_scenario, kAddress, command,
                            [this, handler](Request request) { return (this->*handler)(request); });
    };
    add(0xC1, &GasAnalyserSettings::Clock);
    add(0xC2, &GasAnalyserSettings::Serial);
    add(0xC3, &GasAnalyserSettings::OpenSettings);
    add(0xC4, &GasAnalyserSettings::DisplayLine);
    add(0xC5, &GasAnalyserSettings::UnitPresent);
    add(0xC6, &GasAnalyserSettings::Calibration);
    add(0xD0, &GasAnalyserSettings::SetServiceMode);
    add(0xD1, &GasAnalyserSettings::SetClock);
    add(0xD3, &GasAnalyserSettings::WriteOpenSettings);
    add(0xD4, &GasAnalyserSettings::WriteDisplayLine);
    add(0xD5, &GasAnalyserSettings::ShowDisplayTexts);
    add(0xD6, &GasAnalyserSettings::WriteCheckInterval);
}

int GasAnalyserSettings::ThresholdHundredths(const Scenario &scenario)
{
    const QByteArray open = ScenarioBlock(scenario, QStringLiteral("gasAnalyser"), kDefaultOpen);
    // The raw threshold is in byte 6. Byte 11 holds the unit code in its high nibble and the ratio
    // code in its low nibble.
    const int raw = static_cast<std::uint8_t>(open[6]);
    const int unit = static_cast<std::uint8_t>(open[11]) >> 4;
    const int ratio = static_cast<std::uint8_t>(open[11]) & 0x0F;
    // Every breath unit keeps the threshold in hundredths of mg/l (0.01 mg/l,
    // 10 ug/l, 1 ug/100 ml); every blood unit in hundredths of g/l of blood
    // (g/kg taken as g/l), which is the breath value times the ratio / 1000.
    if (unit < 3 || unit > 6)
        return raw;
    constexpr int ratios[] = {2100, 2000, 2150, 2200, 2300};
    // A ratio code of 5 or more falls back to the first ratio.
    const int bloodToBreath = ratio < 5 ? ratios[ratio] : ratios[0];
    // Divides with rounding to nearest. For example, raw 20 with ratio 2100 gives (20000 + 1050) /
    // 2100 = 10.
    return (raw * 1000 + bloodToBreath / 2) / bloodToBreath;
}

QDateTime GasAnalyserSettings::Now() const
{
    // The offset is zero until SetClock sets it.
    return QDateTime::currentDateTime().addSecs(m_clockOffsetSeconds);
}

GasAnalyserSettings::Answer GasAnalyserSettings::Clock(Request) const
{
    const QDateTime now = Now();
    QByteArray answer(1, char(link::ReadMarker(0xC1)));
    answer += Bcd(now.date().day());
    answer += Bcd(now.date().month());
    // Only the last two digits of the year are sent. Each field is BCD, so minute 31 goes out as
    // 0x31.
    answer += Bcd(now.date().year() % 100);
    answer += Bcd(now.time().hour());
    answer += Bcd(now.time().minute());
    return answer;
}

GasAnalyserSettings::Answer GasAnalyserSettings::Serial(Request) const
{
    // The byte before the six digits is not shown by anyone.
    const auto bcd = m_scenario.SerialBcd();
    QByteArray answer(1, char(link::ReadMarker(0xC2)));
    answer += char(0);
    for (std::uint8_t b : bcd)
        answer += char(b);
    // The serial digits follow a zero byte, and the manufacture block comes last.
    return answer + m_manufactured;
}

GasAnalyserSettings::Answer GasAnalyserSettings::OpenSettings(Request) const
{
    const auto version = m_scenario.VersionBcd();
    QByteArray answer(1, char(link::ReadMarker(0xC3)));
    answer += char(version[0]);
    answer += char(version[1]);
    // The two version bytes always come from the scenario. The rest of the block follows from byte
    // 2, so the version read back never reflects a write.
    return answer + m_open.mid(2);
}

GasAnalyserSettings::Answer GasAnalyserSettings::DisplayLine(Request request) const
{
    // A missing line number, or one of kLines or more, gets no answer.
    if (request.size() < 2 || request[1] >= kLines)
        return std::nullopt;
    return QByteArray(1, char(link::ReadMarker(0xC4))) + m_texts.mid(request[1] * kLineBytes, kLineBytes);
}

GasAnalyserSettings::Answer GasAnalyserSettings::UnitPresent(Request request) const
{
    if (request.size() < 2)
        return std::nullopt;
    // Argument 1 asks about the interfaceUnit and 2 about the rs485Unit. Any other argument
    // answers not present.
    const bool present = (request[1] == 1 && m_scenario.interfaceUnit) || (request[1] == 2 && m_scenario.rs485Unit);
    return Ack(present);
}

GasAnalyserSettings::Answer GasAnalyserSettings::Calibration(Request) const
{
    return QByteArray(1, char(link::ReadMarker(0xC6))) + m_calibration;
}

GasAnalyserSettings::Answer GasAnalyserSettings::SetServiceMode(Request request)
{
    // Only 0 and 1 are accepted. Any other value is refused and leaves the mode unchanged.
    if (request.size() < 2 || request[1] > 1)
        return Ack(false);
    m_serviceMode = request[1] == 1;
    return Ack(true);
}

GasAnalyserSettings::Answer GasAnalyserSettings::SetClock(Request request)
{
    if (request.size() < 6)
        return std::nullopt;
    // Length is checked before service mode, so a short request gets silence rather than a
    // refusal. The other writes check in the same order.
    if (!m_serviceMode)
        return Ack(false);
    for (std::size_t i = 1; i < 6; ++i) {
        if (!IsBcd(request[i]))
            return Ack(false);
    }
    // Bytes 1 to 3 are the day, the month and a two-digit year taken as 2000 onward. Bytes 4 and 5
    // are the hour and the minute.
    const QDate date(2000 + link::DecodeBcd(request[3]), link::DecodeBcd(request[2]), link::DecodeBcd(request[1]));
    // Minutes are set; the seconds run on as the terminal's own.
    const QTime time(link::DecodeBcd(request[4]), link::DecodeBcd(request[5]), Now().time().second());
    // Valid BCD digits can still make an impossible value, such as month 0x13 or hour 0x25, and
    // these are refused.
    if (!date.isValid() || !time.isValid())
        return Ack(false);
    // Only the difference is stored, so the simulated clock keeps running from the time that was
    // set.
    m_clockOffsetSeconds = QDateTime::currentDateTime().secsTo(QDateTime(date, time));
    return Ack(true);
}

GasAnalyserSettings::Answer GasAnalyserSettings::WriteOpenSettings(Request request)
{
    if (request.size() < 1 + kOpenBytes)
        return std::nullopt;
    if (!m_serviceMode)
        return Ack(false);
    // The version bytes are the firmware's own and stay.
    for (int i = 3; i <= kOpenBytes; ++i)
        m_open[i - 1] = static_cast<char>(request[i]);
    return Ack(true);
}

GasAnalyserSettings::Answer GasAnalyserSettings::WriteDisplayLine(Request request)
{
    if (request.size() < 2 + kLineBytes)
        return std::nullopt;
    if (!m_serviceMode || request[1] >= kLines)
        return Ack(false);
    // The line's bytes begin after the command and the line number.
    m_texts.replace(request[1] * kLineBytes, kLineBytes,
                    QByteArray(reinterpret_cast<const char *>(request.data() + 2), kLineBytes));
    return Ack(true);
}

GasAnalyserSettings::Answer GasAnalyserSettings::ShowDisplayTexts(Request)
{
    // Changes nothing and only reports whether service mode is on.
    return Ack(m_serviceMode);
}

GasAnalyserSettings::Answer GasAnalyserSettings::WriteCheckInterval(Request request)
{
    if (request.size() < 2)
        return std::nullopt;
    if (!m_serviceMode)
        return Ack(false);
    // Replaces only byte 3 of the calibration block. Bytes 0 to 2 stay as they were.
    m_calibration[3] = static_cast<char>(request[1]);
    return Ack(true);
}

} // namespace vrd::sim
