#pragma once

#include <QString>

#include <cstdint>

namespace vrd::link {

class Clock;

// Status of a driver call: 0 is success, anything else a failure whose number
// is shown to the user as it stands.
using DriverStatus = std::uint32_t;

enum DriverStatusCode : DriverStatus {
    StatusOk = 0,
    StatusInvalidHandle = 1,
    StatusDeviceNotFound = 2,
    StatusDeviceNotOpened = 3,
    StatusIoError = 4,
    StatusInvalidParameter = 6,
    StatusOtherError = 18,
};

// The operations the link needs of the USB-serial adapter. One driver object
// stands for one device handle: valid between a successful Open and Close.
class SerialDriver
{
public:
    virtual ~SerialDriver() = default;

    virtual DriverStatus Open(int deviceIndex) = 0;
    virtual DriverStatus SetBaudRate(std::uint32_t baud) = 0;
    virtual DriverStatus SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs) = 0;
    // wordLength 8, stopBits 0 = one stop bit, parity 0 = none.
    virtual DriverStatus SetDataCharacteristics(std::uint8_t wordLength, std::uint8_t stopBits,
                                                std::uint8_t parity) = 0;
    virtual DriverStatus Write(const std::uint8_t *data, std::uint32_t count,
                               std::uint32_t *written) = 0;
    virtual DriverStatus GetQueueStatus(std::uint32_t *queued) = 0;
    virtual DriverStatus Read(std::uint8_t *data, std::uint32_t count,
                              std::uint32_t *returned) = 0;
    // Drops whatever is waiting in the receive queue.
    virtual DriverStatus PurgeRx() = 0;
    virtual DriverStatus Close() = 0;

    // The link's 1 ms pause between two queue polls, while it waits for
    // `wanted` bytes to be queued. A driver that can be told when bytes arrive
    // ends the pause early, so an answer is picked up as soon as it is there
    // rather than up to a millisecond later.
    virtual void WaitForInput(Clock &clock, int ms, std::uint32_t wanted);

    // Why the last failed call failed, in words for the user ("Порт
    // /dev/ttyUSB0: нет такого файла или каталога"); empty when the driver
    // has nothing to add to its status.
    virtual QString LastError() const;

    // The port the last Open used ("/dev/ttyUSB0"); empty when the driver
    // has no name for it.
    virtual QString PortName() const;
};

} // namespace vrd::link
