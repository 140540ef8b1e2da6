/*
 * Gives drivers that cannot signal arriving bytes a plain sleep, and gives empty error and port
 * texts.
 */
#include "serialdriver.h"

#include "clock.h"

namespace vrd::link {

void SerialDriver::WaitForInput(Clock &clock, int ms, std::uint32_t)
{
    clock.SleepMs(ms);
}

QString SerialDriver::LastError() const
{
    return {};
}

QString SerialDriver::PortName() const
{
    return {};
}

} // namespace vrd::link
