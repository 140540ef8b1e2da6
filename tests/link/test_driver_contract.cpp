// One contract for every SerialDriver: the fake the tests use and the Linux
// driver on a real pseudo-terminal must behave alike where the link relies
// on them.

#include "link/clock.h"
#include "link/testing/fakeserialdriver.h"
#include "link/linuxserialdriver.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <pty.h>
#include <unistd.h>

using namespace vrd::link;
using vrd::link::testing::FakeSerialDriver;

namespace {

// The driver under test and the other end of its line.
class Line
{
public:
    virtual ~Line() = default;
    virtual SerialDriver &Driver() = 0;
    virtual Clock &Time() = 0;
    virtual void Send(const QByteArray &bytes) = 0;   // from the terminal's side
    virtual QByteArray Received() = 0;                // what the driver wrote so far
};

class FakeLine final : public Line
{
public:
    SerialDriver &Driver() override { return m_driver; }
    Clock &Time() override { return m_clock; }
    void Send(const QByteArray &bytes) override { m_driver.Feed(bytes); }
    QByteArray Received() override { return m_driver.written; }

private:
    VirtualClock m_clock;
    FakeSerialDriver m_driver{m_clock};
};

class PtyLine final : public Line
{
public:
    PtyLine()
    {
        char name[256] = {};
        int slave = -1;
        if (::openpty(&m_master, &slave, name, nullptr, nullptr) == 0) {
            ::close(slave);  // the driver opens it by name, as it would a tty
            m_driver = std::make_unique<LinuxSerialDriver>(QString::fromLocal8Bit(name));
            ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        }
    }
    ~PtyLine() override
    {
        m_driver.reset();
        if (m_master >= 0)
            ::close(m_master);
    }
    SerialDriver &Driver() override { return *m_driver; }
    Clock &Time() override { return SystemClock::Instance(); }
    void Send(const QByteArray &bytes) override
    {
        ASSERT_EQ(::write(m_master, bytes.constData(), static_cast<size_t>(bytes.size())), bytes.size());
    }
    QByteArray Received() override
    {
        char buffer[512];
        for (int i = 0; i < 100; ++i) {
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n > 0)
                m_received.append(buffer, n);
            else
                ::usleep(1000);
            if (n <= 0 && !m_received.isEmpty())
                break;
        }
        return m_received;
    }

private:
    int m_master = -1;
    std::unique_ptr<LinuxSerialDriver> m_driver;
    QByteArray m_received;
};

using LineFactory = std::unique_ptr<Line> (*)();

std::unique_ptr<Line> MakeFake() { return std::make_unique<FakeLine>(); }
std::unique_ptr<Line> MakePty() { return std::make_unique<PtyLine>(); }

class DriverContract : public ::testing::TestWithParam<LineFactory>
{
protected:
    void SetUp() override { line = GetParam()(); }

    // Waits the way the link does until `wanted` bytes are queued.
    std::uint32_t WaitQueued(std::uint32_t wanted)
    {
        std::uint32_t queued = 0;
        for (int i = 0; i < 2000; ++i) {
            EXPECT_EQ(line->Driver().GetQueueStatus(&queued), StatusOk);
            if (queued >= wanted)
                break;
            line->Driver().WaitForInput(line->Time(), 1, wanted);
        }
        return queued;
    }

    std::unique_ptr<Line> line;
};

} // namespace

TEST_P(DriverContract, ClosedDriverRefusesEverything)
{
    SerialDriver &d = line->Driver();
    std::uint8_t byte = 0;
    std::uint32_t n = 0;
    EXPECT_NE(d.Write(&byte, 1, &n), StatusOk);
    EXPECT_NE(d.GetQueueStatus(&n), StatusOk);
    EXPECT_NE(d.Read(&byte, 1, &n), StatusOk);
    EXPECT_NE(d.PurgeRx(), StatusOk);
    EXPECT_NE(d.Close(), StatusOk);
}

TEST_P(DriverContract, FramesGoOutWholeAndAnswersAreReadAsQueued)
{
    SerialDriver &d = line->Driver();
    ASSERT_EQ(d.Open(0), StatusOk);
    EXPECT_EQ(d.SetBaudRate(38400) | d.SetTimeouts(1000, 1000) | d.SetDataCharacteristics(8, 0, 0), StatusOk);

    const QByteArray request = QByteArray::fromHex("aa0600a1c213");
    std::uint32_t written = 0;
    ASSERT_EQ(d.Write(reinterpret_cast<const std::uint8_t *>(request.constData()), 6, &written), StatusOk);
    EXPECT_EQ(written, 6u);
    EXPECT_EQ(line->Received(), request);

    // An answer in two pieces: the wait ends once both are there.
    line->Send(QByteArray::fromHex("aa0a00"));
    EXPECT_GE(WaitQueued(3), 3u);
    line->Send(QByteArray::fromHex("a12c00012345ea"));
    EXPECT_EQ(WaitQueued(10), 10u);

    std::uint8_t rx[16] = {};
    std::uint32_t got = 0;
    ASSERT_EQ(d.Read(rx, 2, &got), StatusOk);
    EXPECT_EQ(got, 2u);
    std::uint32_t queued = 0;
    ASSERT_EQ(d.GetQueueStatus(&queued), StatusOk);
    EXPECT_EQ(queued, 8u);
    ASSERT_EQ(d.Read(rx + 2, 8, &got), StatusOk);
    EXPECT_EQ(got, 8u);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(rx), 10).toHex(), QByteArray("aa0a00a12c00012345ea"));

    // Stale bytes are dropped by a purge, wherever the driver keeps them.
    line->Send(QByteArray::fromHex("0102030405"));
    WaitQueued(5);
    d.WaitForInput(line->Time(), 1, 99);  // a driver may take them in while waiting for more
    EXPECT_EQ(d.PurgeRx(), StatusOk);
    ASSERT_EQ(d.GetQueueStatus(&queued), StatusOk);
    EXPECT_EQ(queued, 0u);

    EXPECT_EQ(d.Close(), StatusOk);
    EXPECT_NE(d.Close(), StatusOk);
}

INSTANTIATE_TEST_SUITE_P(Drivers, DriverContract, ::testing::Values(&MakeFake, &MakePty),
                         [](const ::testing::TestParamInfo<LineFactory> &info) {
                             return info.param == &MakeFake ? std::string("Fake") : std::string("LinuxPty");
                         });
