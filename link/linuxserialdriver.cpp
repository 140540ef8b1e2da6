#include "linuxserialdriver.h"

#include "clock.h"
#include "systemerrortext.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <iterator>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

namespace vrd::link {

namespace {

speed_t BaudConstant(std::uint32_t baud)
{
    switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return 0;
    }
}

// tcsetattr reports success once any one of the changes was taken, so what
// the link cannot do without is read back.
bool LineSettingsHold(int fd)
{
    termios now{};
    if (::tcgetattr(fd, &now) != 0)
        return false;
    return (now.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL | CLOCAL | CREAD)) == (CS8 | CLOCAL | CREAD)
           && (now.c_iflag & (IXON | IXOFF | IXANY)) == 0 && (now.c_lflag & ICANON) == 0
           && ::cfgetispeed(&now) == B38400 && ::cfgetospeed(&now) == B38400;
}

} // namespace

LinuxSerialDriver::LinuxSerialDriver(PortLocator locator) : m_locator(std::move(locator)) {}

LinuxSerialDriver::LinuxSerialDriver(QString port) : m_locator(std::move(port)) {}

LinuxSerialDriver::~LinuxSerialDriver()
{
    if (m_fd >= 0)
        CloseFd();
}

int LinuxSerialDriver::CloseFd()
{
    RestoreOutsideSettings();
    // The exclusive mode outlives our descriptor while anyone else keeps the
    // tty open (the simulator keeps its slave side): give it back first. The
    // lock goes with the descriptor.
    if (m_exclusive)
        ::ioctl(m_fd, TIOCNXCL);
    m_exclusive = false;
    const int error = ::close(m_fd) == 0 ? 0 : errno;
    m_fd = -1;
    return error;
}

DriverStatus LinuxSerialDriver::Fail(DriverStatus status, QString why)
{
    m_lastError = std::move(why);
    return status;
}

DriverStatus LinuxSerialDriver::PortFailure(DriverStatus status, int errnum)
{
    return Fail(status, QStringLiteral("Порт %1: %2").arg(m_path, SystemErrorText(errnum)));
}

DriverStatus LinuxSerialDriver::NotOpen()
{
    return Fail(StatusInvalidHandle, QStringLiteral("Порт не открыт"));
}

DriverStatus LinuxSerialDriver::Busy()
{
    return Fail(StatusDeviceNotOpened, QStringLiteral("Порт %1 занят другой программой").arg(m_path));
}

DriverStatus LinuxSerialDriver::HungUp()
{
    return Fail(StatusIoError, QStringLiteral("Порт %1: связь с адаптером потеряна").arg(m_path));
}

DriverStatus LinuxSerialDriver::Open(int deviceIndex)
{
    m_lastError.clear();
    if (m_fd >= 0)
        return Fail(StatusDeviceNotOpened, QStringLiteral("Порт %1 уже открыт").arg(m_path));
    if (deviceIndex != 0)
        return Fail(StatusDeviceNotFound, QStringLiteral("Устройство %1 не найдено").arg(deviceIndex));
    m_path = m_locator.Locate();
    if (m_path.isEmpty())
        return Fail(StatusDeviceNotFound, QStringLiteral("Адаптер FTDI не найден: %1").arg(m_noAdapterHint));
    const QByteArray path = QFile::encodeName(m_path);
    m_fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        const int error = errno;
        if (error == EBUSY)
            return Busy();   // another program holds it exclusively
        return PortFailure(error == ENOENT ? StatusDeviceNotFound : StatusDeviceNotOpened, error);
    }
    // One program at a time: two on one adapter purge each other's answers.
    // The lock holds against root too; TIOCEXCL also keeps out programs that
    // never ask for a lock.
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        CloseFd();
        return error == EWOULDBLOCK ? Busy() : PortFailure(StatusDeviceNotOpened, error);
    }
    if (::ioctl(m_fd, TIOCEXCL) != 0) {
        const int error = errno;
        CloseFd();
        return PortFailure(StatusDeviceNotOpened, error);
    }
    m_exclusive = true;
    m_hungUp = false;
    m_taken.clear();
    termios tio{};
    if (::tcgetattr(m_fd, &tio) != 0) {
        const int error = errno;
        CloseFd();
        return PortFailure(StatusDeviceNotOpened, error);
    }
    // Every setting the link depends on, whatever an earlier program left:
    // raw bytes both ways, 8N1, no flow control of either kind (with CRTSCTS
    // an adapter whose CTS is low never sends), 38400 both ways, the modem
    // lines neither obeyed nor dropped on close, reads that return at once.
    tio.c_iflag = 0;
    tio.c_oflag = 0;
    tio.c_lflag = 0;
    tio.c_cflag = CS8 | CREAD | CLOCAL;
    std::fill(std::begin(tio.c_cc), std::end(tio.c_cc), cc_t{0});
    ::cfsetispeed(&tio, B38400);
    ::cfsetospeed(&tio, B38400);
    if (::tcsetattr(m_fd, TCSANOW, &tio) != 0) {
        const int error = errno;
        CloseFd();
        return PortFailure(StatusDeviceNotOpened, error);
    }
    if (!LineSettingsHold(m_fd)) {
        CloseFd();
        return Fail(StatusDeviceNotOpened, QStringLiteral("Порт %1: настройки линии не приняты").arg(m_path));
    }
    // Whatever a previous session left unread is no answer to us.
    ::tcflush(m_fd, TCIOFLUSH);
    // The waits between two queue polls are a few hundred microseconds; the
    // kernel's default slack of 50 us on every wake-up would add up to a
    // tenth of a short exchange. Set for the calling thread, which is the one
    // that talks to the adapter (and closes it: Close gives the old value back).
    const int slack = ::prctl(PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL);
    if (slack > 1 && ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0)
        m_restoreTimerSlack = static_cast<unsigned long>(slack);
    LowerLatencyTimer();
    return StatusOk;
}

void LinuxSerialDriver::LowerLatencyTimer()
{
    // FTDI adapters hold received bytes up to 16 ms by default. Where the
    // kernel offers the knob (and we may write it) make that 1 ms; a
    // pseudo-terminal or a plain serial port has no such knob. The adapter
    // serves other programs after us, so the old value is kept for Close.
    const QString name = QFileInfo(m_path).canonicalFilePath().section(QLatin1Char('/'), -1);
    const QString path = QStringLiteral("%1/%2/device/latency_timer").arg(m_locator.SysClassTty(), name);
    QFile current(path);
    if (!current.open(QIODevice::ReadOnly))
        return;
    const QByteArray old = current.readAll();
    current.close();
    if (old.trimmed().isEmpty() || old.trimmed() == "1")
        return;
    QFile timer(path);
    if (timer.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && timer.write("1") == 1) {
        m_latencyTimerPath = path;
        m_restoreLatency = old;
    }
}

void LinuxSerialDriver::RestoreOutsideSettings()
{
    if (!m_latencyTimerPath.isEmpty()) {
        QFile timer(m_latencyTimerPath);
        if (timer.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            timer.write(m_restoreLatency);
        m_latencyTimerPath.clear();
    }
    if (m_restoreTimerSlack != 0) {
        ::prctl(PR_SET_TIMERSLACK, m_restoreTimerSlack, 0UL, 0UL, 0UL);
        m_restoreTimerSlack = 0;
    }
}

DriverStatus LinuxSerialDriver::SetBaudRate(std::uint32_t baud)
{
    if (m_fd < 0)
        return NotOpen();
    const speed_t speed = BaudConstant(baud);
    if (speed == 0)
        return Fail(StatusInvalidParameter, QStringLiteral("Скорость %1 бод не поддерживается").arg(baud));
    termios tio{};
    if (::tcgetattr(m_fd, &tio) != 0)
        return PortFailure(StatusIoError, errno);
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    return ::tcsetattr(m_fd, TCSANOW, &tio) == 0 ? StatusOk : PortFailure(StatusIoError, errno);
}

DriverStatus LinuxSerialDriver::SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs)
{
    if (m_fd < 0)
        return NotOpen();
    m_readTimeoutMs = readMs;
    m_writeTimeoutMs = writeMs;
    return StatusOk;
}

DriverStatus LinuxSerialDriver::SetDataCharacteristics(std::uint8_t wordLength, std::uint8_t stopBits,
                                                       std::uint8_t parity)
{
    if (m_fd < 0)
        return NotOpen();
    if (wordLength != 8 || stopBits != 0 || parity != 0)
        return Fail(StatusInvalidParameter, QStringLiteral("Формат байта не поддерживается: только 8N1"));
    termios tio{};
    if (::tcgetattr(m_fd, &tio) != 0)
        return PortFailure(StatusIoError, errno);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB);
    tio.c_cflag |= CS8;
    return ::tcsetattr(m_fd, TCSANOW, &tio) == 0 ? StatusOk : PortFailure(StatusIoError, errno);
}

bool LinuxSerialDriver::WaitFd(short events, int timeoutMs)
{
    pollfd p{m_fd, events, 0};
    int r;
    do {
        r = ::poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p.revents & events))
        m_hungUp = true;
    return r > 0 && (p.revents & events);
}

DriverStatus LinuxSerialDriver::Write(const std::uint8_t *data, std::uint32_t count,
                                      std::uint32_t *written)
{
    *written = 0;
    if (m_fd < 0)
        return NotOpen();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_writeTimeoutMs);
    while (*written < count) {
        const ssize_t n = ::write(m_fd, data + *written, count - *written);
        if (n > 0) {
            *written += static_cast<std::uint32_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return PortFailure(StatusIoError, errno);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break; // time-out: the caller sees fewer bytes written
        WaitFd(POLLOUT, static_cast<int>(left));
    }
    return StatusOk;
}

DriverStatus LinuxSerialDriver::GetQueueStatus(std::uint32_t *queued)
{
    *queued = 0;
    if (m_fd < 0)
        return NotOpen();
    int n = 0;
    if (::ioctl(m_fd, FIONREAD, &n) != 0)
        return PortFailure(StatusIoError, errno);
    const std::size_t total = m_taken.size() + static_cast<std::size_t>(n);
    // Nothing queued and the other end gone (the adapter was pulled out, the
    // simulator ended): waiting longer cannot help.
    if (total == 0 && m_hungUp)
        return HungUp();
    *queued = static_cast<std::uint32_t>(total);
    return StatusOk;
}

DriverStatus LinuxSerialDriver::Read(std::uint8_t *data, std::uint32_t count, std::uint32_t *returned)
{
    *returned = 0;
    if (m_fd < 0)
        return NotOpen();
    // Bytes taken from the kernel while waiting come first.
    const std::size_t early = std::min<std::size_t>(count, m_taken.size());
    std::copy_n(m_taken.begin(), early, data);
    m_taken.erase(m_taken.begin(), m_taken.begin() + static_cast<std::ptrdiff_t>(early));
    *returned = static_cast<std::uint32_t>(early);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_readTimeoutMs);
    while (*returned < count) {
        const ssize_t n = ::read(m_fd, data + *returned, count - *returned);
        if (n > 0) {
            *returned += static_cast<std::uint32_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return PortFailure(StatusIoError, errno);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        if (!WaitFd(POLLIN, static_cast<int>(left)) && m_hungUp)
            return HungUp();
    }
    return StatusOk;
}

DriverStatus LinuxSerialDriver::PurgeRx()
{
    if (m_fd < 0)
        return NotOpen();
    m_taken.clear();
    return ::tcflush(m_fd, TCIFLUSH) == 0 ? StatusOk : PortFailure(StatusIoError, errno);
}

DriverStatus LinuxSerialDriver::Close()
{
    if (m_fd < 0)
        return NotOpen();
    const int error = CloseFd();
    m_taken.clear();
    return error == 0 ? StatusOk : PortFailure(StatusIoError, error);
}

void LinuxSerialDriver::WaitForInput(Clock &clock, int ms, std::uint32_t wanted)
{
    if (m_fd < 0 || m_hungUp) {
        clock.SleepMs(ms);
        return;
    }
    // poll() reports the port readable as long as anything is queued, so
    // what is queued is taken over first: then poll() wakes exactly when the
    // next byte arrives, and an answer is seen the moment it is complete.
    std::uint8_t chunk[256];
    while (m_taken.size() < kMaxTaken) {
        const ssize_t n = ::read(m_fd, chunk, std::min(sizeof chunk, kMaxTaken - m_taken.size()));
        if (n <= 0)
            break;
        m_taken.insert(m_taken.end(), chunk, chunk + n);
    }
    if (m_taken.size() >= wanted)
        return;
    if (m_taken.size() >= kMaxTaken) {
        clock.SleepMs(ms);  // a flood of bytes nobody asked for: just pause
        return;
    }
    WaitFd(POLLIN, ms);
}

} // namespace vrd::link
