#pragma once

#include <cstdint>

namespace vrd::link {

// The millisecond tick counter and the short sleep the link waits with.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual std::uint64_t TickMs() = 0;
    virtual void SleepMs(int ms) = 0;
};

// Monotonic time of the machine.
class SystemClock final : public Clock
{
public:
    std::uint64_t TickMs() override;
    void SleepMs(int ms) override;
    static SystemClock &Instance();
};

// Time that moves only when someone sleeps or advances it, so that tests of the
// ten-second limits run at once.
class VirtualClock final : public Clock
{
public:
    std::uint64_t TickMs() override { return m_now; }
    void SleepMs(int ms) override { m_now += static_cast<std::uint64_t>(ms); }
    void Advance(std::uint64_t ms) { m_now += ms; }

private:
    std::uint64_t m_now = 0;
};

} // namespace vrd::link
