/*
 * Simulates the unit at address 2, which answers reads of its serial number and its 140-byte
 * settings block with the command's read marker followed by the stored bytes. Writes to the block
 * are taken only while the gas analyser reports service mode. Both stored values come from
 * ScenarioBlock, given the scenario keys "rs485Serial" and "rs485" and a default; writes change
 * only this object's copy.
 */
#include "rs485unit.h"

#include "gasanalysersettings.h"
#include "unitsettings.h"

#include "link/devicetext.h"
#include "link/exchange.h"

namespace vrd::sim {

namespace {

// Version 1.02, input 1 while blocked, coding and default key on, latch
// period 1.0 s, addresses 1 and 2, 9600 baud, a few functions, two texts,
// codes 10.., keypad codes 0..19.
QByteArray DefaultBlock()
{
    QByteArray b(Rs485Unit::kBlockBytes, '\0');
    // Takes 1-based byte numbers, as the block's own numbering does: set(1, ...) writes b[0] and
    // set(140, ...) writes b[139].
    const auto set = [&](int byte, int value) { b[byte - 1] = static_cast<char>(value); };
    set(1, 0x01);
    set(2, 0x02);
    set(3, 0x18);
    set(4, 10);
    set(5, 1);
    set(6, 2);
    set(7, 0x80);
    set(8, 0x25);
    for (int i = 0; i < 8; ++i)
        set(11 + i, 1 + 2 * i);
    for (int i = 0; i < 16; ++i)
        set(19 + i, i % 2 ? 0 : 33 + i % 4);
    // replace works with 0-based offsets, so offset 34 holds block bytes 35..66 and offset 66
    // holds bytes 67..98, right after byte 34 from the loop above.
    b.replace(34, 32, link::WriteDeviceText(QStringLiteral("Проход разрешён"), 32));
    b.replace(66, 32, link::WriteDeviceText(QStringLiteral("Проход запрещён"), 32));
    for (int i = 0; i < 8; ++i)
        set(99 + i, 5 * i);
    set(107, 30);
    set(108, 1);
    set(109, 0xE8);
    set(110, 0x03);
    set(111, 0x07);
    set(112, 0x06);
    for (int i = 113; i <= 120; ++i)
        set(i, 10 + i - 113);
    for (int i = 121; i <= 140; ++i)
        set(i, i - 121);
    return b;
}

} // namespace

Rs485Unit::Rs485Unit(const Scenario &scenario, const GasAnalyserSettings &gasAnalyser)
    : m_scenario(scenario), m_gasAnalyser(gasAnalyser),
      m_serial(ScenarioBlock(scenario, QStringLiteral("rs485Serial"), QByteArray::fromHex("00200485"))),
      m_block(ScenarioBlock(scenario, QStringLiteral("rs485"), DefaultBlock()))
{
}

void Rs485Unit::Register(Terminal &terminal)
{
    // Each member-function pointer is wrapped in a lambda that captures this, so no wrapped
    // handler may run once this unit is gone.
    const auto add = [&](std::uint8_t command, auto handler) {
        RegisterUnitCommand(terminal, m_scenario, kAddress, command,
                            [this, handler](Request request) { return (this->*handler)(request); });
    };
    add(0xC2, &Rs485Unit::Serial);
    add(0xC3, &Rs485Unit::Block);
    add(0xD3, &Rs485Unit::WriteBlock);
}

Rs485Unit::Answer Rs485Unit::Serial(Request) const
{
    return QByteArray(1, char(link::ReadMarker(0xC2))) + m_serial;
}

Rs485Unit::Answer Rs485Unit::Block(Request) const
{
    return QByteArray(1, char(link::ReadMarker(0xC3))) + m_block;
}

Rs485Unit::Answer Rs485Unit::WriteBlock(Request request)
{
    // Request byte 0 precedes the 140 block bytes, so block byte k sits at request index k;
    // copying from index 3 skips the two version bytes. A request shorter than 141 bytes gets
    // nullopt instead of an answer.
    if (request.size() < 1 + kBlockBytes)
        return std::nullopt;
    // Outside service mode the answer is a single zero byte and the block stays as it was.
    if (!m_gasAnalyser.ServiceMode())
        return QByteArray(1, char(0));
    // The version bytes are the firmware's own and stay.
    m_block.replace(2, kBlockBytes - 2,
                    QByteArray(reinterpret_cast<const char *>(request.data() + 3), kBlockBytes - 2));
    return QByteArray(1, char(link::kAccepted));
}

} // namespace vrd::sim
