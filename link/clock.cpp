/*
 * The machine's Clock: milliseconds of the steady clock, whose origin is arbitrary so only
 * differences count, and a blocking sleep of the calling thread.
 */
#include "clock.h"

#include <chrono>
#include <thread>

namespace vrd::link {

std::uint64_t SystemClock::TickMs()
{
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SystemClock::SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

SystemClock &SystemClock::Instance()
{
    static SystemClock clock;
    return clock;
}

} // namespace vrd::link
