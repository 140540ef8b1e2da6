#include "ptyserver.h"

#include "link/frame.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace vrd::sim {

namespace {

constexpr std::int64_t kNsPerMs = 1'000'000;
constexpr std::int64_t kNsPerSecond = 1'000'000'000;
// How long a write may wait for room in the pty before the rest is dropped
// (nobody has read the slave side for a long time).
constexpr int kWriteStallMs = 200;

std::int64_t NowNs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
}

timespec ToTimespec(std::int64_t ns)
{
    return timespec{static_cast<time_t>(ns / kNsPerSecond), static_cast<long>(ns % kNsPerSecond)};
}

// How early a sleep ends before a deadline that must be met closely; the
// rest is spun. A wake-up from clock_nanosleep is typically 50 us late.
constexpr std::int64_t kSpinNs = 80'000;

void SleepUntil(std::int64_t deadlineNs, bool exact)
{
    const timespec deadline = ToTimespec(exact ? deadlineNs - kSpinNs : deadlineNs);
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
    while (exact && NowNs() < deadlineNs) {
    }
}

QString Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}

sigset_t ServedSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

} // namespace

PtyServer::PtyServer(ServerOptions options, FaultPlan faults, std::unique_ptr<Terminal> terminal)
    : m_options(std::move(options)), m_faults(std::move(faults)), m_terminal(std::move(terminal))
{
}

PtyServer::~PtyServer()
{
    Close();
}

void PtyServer::BlockSignals()
{
    const sigset_t set = ServedSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool PtyServer::Open(QString *error)
{
    const auto fail = [&](const QString &what) {
        if (error)
            *error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        Close();
        return false;
    };
    m_startedNs = NowNs();
    const sigset_t set = ServedSignals();
    m_signals = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (m_signals < 0)
        return fail(QStringLiteral("signalfd"));

    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0)
        return fail(QStringLiteral("posix_openpt"));
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
        return fail(QStringLiteral("grantpt/unlockpt"));
    const char *name = ::ptsname(m_master);
    if (!name)
        return fail(QStringLiteral("ptsname"));
    m_slavePath = QString::fromLocal8Bit(name);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);

    // Our own slave descriptor keeps the pty alive between clients. Its
    // settings are the ones the client sees (one tty, one termios): raw, so
    // nothing is echoed or translated before a client sets its own.
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0)
        return fail(QStringLiteral("open ") + m_slavePath);
    termios tio{};
    if (::tcgetattr(m_slave, &tio) != 0)
        return fail(QStringLiteral("tcgetattr"));
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    ::cfsetispeed(&tio, B38400);
    ::cfsetospeed(&tio, B38400);
    if (::tcsetattr(m_slave, TCSANOW, &tio) != 0)
        return fail(QStringLiteral("tcsetattr"));

    if (!m_options.linkPath.isEmpty()) {
        const QByteArray link = QFile::encodeName(m_options.linkPath);
        struct stat st {};
        if (::lstat(link.constData(), &st) == 0) {
            // A link left by a simulator that was killed is replaced; anything
            // else at that path is not ours to remove.
            if (!S_ISLNK(st.st_mode)) {
                errno = EEXIST;
                return fail(m_options.linkPath + QStringLiteral(" exists and is not a symbolic link"));
            }
            if (::unlink(link.constData()) != 0)
                return fail(QStringLiteral("remove the old link ") + m_options.linkPath);
        }
        if (::symlink(name, link.constData()) != 0)
            return fail(QStringLiteral("symlink ") + m_options.linkPath);
        m_linked = true;
    }
    if (m_options.baud > 0) {
        // Per-byte deadlines a few microseconds apart: ask for a tight timer slack.
        ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    }
    return true;
}

QString PtyServer::ClientPath() const
{
    return m_options.linkPath.isEmpty() ? m_slavePath : m_options.linkPath;
}

void PtyServer::Close()
{
    if (m_linked) {
        // Only if it still points to our pty: another simulator may have taken the name over.
        const QByteArray link = QFile::encodeName(m_options.linkPath);
        char target[4096];
        const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
        if (n > 0 && QByteArray(target, n) == QFile::encodeName(m_slavePath))
            ::unlink(link.constData());
        m_linked = false;
    }
    for (int *fd : {&m_slave, &m_master, &m_signals}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void PtyServer::Log(const QString &text) const
{
    if (!m_options.verbose)
        return;
    const double ms = static_cast<double>(NowNs() - m_startedNs) / kNsPerMs;
    std::fprintf(stderr, "[%10.3f] %s\n", ms, text.toLocal8Bit().constData());
}

int PtyServer::Run()
{
    for (;;) {
        timespec timeout{};
        timespec *wait = nullptr;
        if (!m_pending.empty()) {
            const std::int64_t left = std::max<std::int64_t>(m_pending.front().dueNs - NowNs(), 0);
            timeout = ToTimespec(left);
            wait = &timeout;
        }
        pollfd fds[2] = {{m_signals, POLLIN, 0}, {m_master, POLLIN, 0}};
        const int ready = ::ppoll(fds, 2, wait, nullptr);
        if (ready < 0 && errno != EINTR) {
            std::perror("vrd-sim: ppoll");
            return 1;
        }
        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info{};
            while (::read(m_signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                if (info.ssi_signo == SIGHUP) {
                    Reload();
                } else {
                    Log(QStringLiteral("signal %1, ending").arg(info.ssi_signo));
                    Close();
                    return 0;
                }
            }
        }
        if (fds[1].revents & POLLIN)
            ReadRequests();
        SendDue(NowNs());
    }
}

void PtyServer::ReadRequests()
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        m_assembler.Feed(QByteArray(buffer, n), NowNs());
    }
    while (const auto frame = m_assembler.Next())
        Handle(*frame);
    if (const int dropped = m_assembler.TakeDropped())
        Log(QStringLiteral("dropped %1 byte(s) outside any frame").arg(dropped));
}

void PtyServer::Handle(const FrameAssembler::Frame &frame)
{
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(frame.bytes.constData());
    const std::span<const std::uint8_t> request(bytes, static_cast<std::size_t>(frame.bytes.size()));
    Log(QStringLiteral("<- %1").arg(Hex(frame.bytes)));
    if (!link::FrameSumValid(request)) {
        Log(QStringLiteral("   bad sum, no answer"));
        return;
    }
    const std::uint8_t command = request[link::kHeaderSize];
    const ShapedAnswer shaped = m_faults.Shape(command, m_terminal->Answer(request));
    if (!shaped.applied.isEmpty())
        Log(QStringLiteral("   fault %1").arg(shaped.applied.join(QStringLiteral(", "))));
    if (shaped.bytes.isEmpty()) {
        Log(QStringLiteral("   no answer"));
        return;
    }
    // The terminal starts answering once the request has fully arrived at the
    // wire rate, not when the pty happened to hand it over.
    const std::int64_t requestEnd = frame.startNs + WireNs(frame.bytes.size());
    const std::int64_t due =
        requestEnd + static_cast<std::int64_t>(m_options.delayMs + shaped.delayMs) * kNsPerMs;
    m_pending.push_back({due, shaped.bytes});
}

void PtyServer::SendDue(std::int64_t nowNs)
{
    while (!m_pending.empty() && m_pending.front().dueNs <= nowNs) {
        const Pending next = m_pending.front();
        m_pending.pop_front();
        Transmit(next.bytes, next.dueNs);
        nowNs = NowNs();
    }
}

std::int64_t PtyServer::WireNs(qsizetype bytes) const
{
    // 10 bits a byte (start, 8 data, stop); exact, so long answers do not drift.
    return m_options.baud == 0 ? 0 : static_cast<std::int64_t>(bytes) * 10 * kNsPerSecond / m_options.baud;
}

void PtyServer::Transmit(const QByteArray &bytes, std::int64_t notBeforeNs)
{
    Log(QStringLiteral("-> %1").arg(Hex(bytes)));
    if (m_options.baud == 0) {
        WriteAll(bytes.constData(), bytes.size());
        return;
    }
    // Each byte is handed over when its last bit would have arrived, on a
    // schedule fixed at the start so that sleeping late once does not push
    // every later byte back. The wire carries one answer at a time. Only the
    // last byte decides when the client has its answer: that one is not left
    // to a late wake-up, the others do not burn a core.
    const std::int64_t start = std::max(notBeforeNs, m_wireFreeNs);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        SleepUntil(start + WireNs(i + 1), i + 1 == bytes.size());
        if (!WriteAll(bytes.constData() + i, 1))
            break;
    }
    m_wireFreeNs = start + WireNs(bytes.size());
}

bool PtyServer::WriteAll(const char *data, qsizetype size)
{
    qsizetype done = 0;
    while (done < size) {
        const ssize_t n = ::write(m_master, data + done, static_cast<size_t>(size - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN) {
            Log(QStringLiteral("   write failed: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
            return false;
        }
        pollfd p{m_master, POLLOUT, 0};
        if (::poll(&p, 1, kWriteStallMs) <= 0) {
            Log(QStringLiteral("   nobody reads the port: %1 byte(s) dropped").arg(size - done));
            return false;
        }
    }
    return true;
}

void PtyServer::Reload()
{
    if (m_options.scenarioPath.isEmpty()) {
        std::fprintf(stderr, "vrd-sim: SIGHUP: no scenario file, the built-in scenario stays\n");
        return;
    }
    QString error;
    auto scenario = Scenario::Load(m_options.scenarioPath, &error, m_options.profile);
    if (!scenario) {
        std::fprintf(stderr, "vrd-sim: reload failed, the old scenario stays: %s\n",
                     error.toLocal8Bit().constData());
        return;
    }
    const std::size_t entries = scenario->log.Size();
    // Fault options come from the command line and outlive the file.
    scenario->refused = m_terminal->GetScenario().refused;
    scenario->ignored = m_terminal->GetScenario().ignored;
    m_terminal = std::make_unique<Terminal>(std::move(*scenario));
    std::fprintf(stderr, "vrd-sim: scenario reloaded, %zu log entries\n", entries);
}

} // namespace vrd::sim
