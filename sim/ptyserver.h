#pragma once

#include "faultplan.h"
#include "frameassembler.h"
#include "terminal.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <deque>
#include <memory>

namespace vrd::sim {

struct ServerOptions {
    QString scenarioPath;      // empty: the built-in scenario
    QString linkPath;          // empty: no symbolic link
    std::uint32_t baud = 0;    // 0: answers go out at once, unpaced
    int delayMs = 0;           // before every answer
    bool verbose = false;      // frames in hex on stderr
    // Of the scenario's generated entries that name no profile, on every load.
    LogProfile profile = LogProfile::Plain;
};

// The terminal on the master side of a pseudo-terminal. The client opens the
// slave like a serial port, as often as it likes: we keep a slave descriptor
// of our own, so its closing never hangs the master up.
//
// SIGINT, SIGTERM and SIGHUP must be blocked in every thread before Open
// (BlockSignals): they are taken from a signalfd in the loop, so that a
// signal arriving at any moment is handled between two answers.
class PtyServer
{
public:
    PtyServer(ServerOptions options, FaultPlan faults, std::unique_ptr<Terminal> terminal);
    ~PtyServer();
    PtyServer(const PtyServer &) = delete;
    PtyServer &operator=(const PtyServer &) = delete;

    static void BlockSignals();

    bool Open(QString *error);
    // What the client should open: the link if one was asked for, else the slave.
    QString ClientPath() const;
    // Serves until SIGINT or SIGTERM; SIGHUP reloads the scenario file.
    // Returns the exit status.
    int Run();

private:
    void ReadRequests();
    void Handle(const FrameAssembler::Frame &frame);
    void SendDue(std::int64_t nowNs);
    void Transmit(const QByteArray &bytes, std::int64_t notBeforeNs);
    std::int64_t WireNs(qsizetype bytes) const;
    bool WriteAll(const char *data, qsizetype size);
    void Reload();
    void Close();
    void Log(const QString &text) const;

    ServerOptions m_options;
    FaultPlan m_faults;
    std::unique_ptr<Terminal> m_terminal;
    FrameAssembler m_assembler;
    struct Pending {
        std::int64_t dueNs;
        QByteArray bytes;
    };
    // Answers waiting for their time, in the order of their requests: the
    // terminal answers one request after the other, so an answer held back
    // holds back those behind it too.
    std::deque<Pending> m_pending;
    std::int64_t m_wireFreeNs = 0;     // when the last byte sent will have arrived
    std::int64_t m_startedNs = 0;
    QString m_slavePath;
    bool m_linked = false;
    int m_master = -1;
    int m_slave = -1;
    int m_signals = -1;
};

} // namespace vrd::sim
