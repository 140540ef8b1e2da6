// Arbitrary bytes arriving on the line, in arbitrary pieces: the channel must
// never read or write outside its buffers, whatever the length bytes say.

#include "link/clock.h"
#include "link/testing/fakeserialdriver.h"
#include "link/linkchannel.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Virtual time in big steps: the waiting limits are the unit tests' business,
// here every input should reach them quickly.
class FastClock final : public vrd::link::Clock
{
public:
    std::uint64_t TickMs() override { return m_now; }
    void SleepMs(int ms) override { m_now += static_cast<std::uint64_t>(ms) * 97; }

private:
    std::uint64_t m_now = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace vrd::link;
    using vrd::link::testing::FakeSerialDriver;
    FastClock clock;
    FakeSerialDriver driver(clock);
    LinkChannel channel(driver, clock, LinkSettings::Configurator());
    if (!channel.Open())
        std::abort();
    // Each piece: one byte of delay (in 100 ms steps, so both ten-second
    // limits get reached), one byte of length, then the bytes.
    std::size_t at = 0;
    std::uint64_t when = 0;
    while (at + 2 <= size) {
        when += static_cast<std::uint64_t>(data[at]) * 100;
        const std::size_t n = std::min<std::size_t>(data[at + 1], size - at - 2);
        driver.Feed(QByteArray(reinterpret_cast<const char *>(data + at + 2), static_cast<qsizetype>(n)),
                    when);
        at += 2 + n;
    }
    std::array<std::uint8_t, kBufferSize> answer{};
    for (int i = 0; i < 64 && driver.PendingBytes() > 0; ++i) {
        const bool ok = channel.ReceiveFrame(answer);
        if (ok && (channel.RxLength() < 3 || answer[1] != channel.RxLength()))
            std::abort();
    }
    channel.Close();
    return 0;
}
