#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <vector>

namespace vrd::sim {

// One way an answer goes wrong, for one command code.
struct Fault {
    enum class Kind {
        None,    // no answer at all
        Sum,     // the sum byte is wrong
        Cut,     // the last `arg` bytes are missing (default: half the frame)
        Marker,  // the first payload byte is wrong (the sum matches it)
        Noise,   // `arg` random bytes before the answer (default 3)
        Late,    // the answer is held back `arg` ms, past the client's patience
        Delay,   // `arg` ms more before the answer
        Repeat,  // the answer goes out twice in a row, as from a unit that repeats itself
    };

    Kind kind = Kind::None;
    int arg = -1;                 // -1: the kind's default
    std::uint8_t command = 0;
    int occurrence = 0;           // 1-based; 0 = every request with that command

    // "KIND[:ARG]@CMD[#N]", e.g. "none@E6#3", "late:11000@C2", "cut:2@E6".
    static std::optional<Fault> Parse(const QString &text, QString *error);
    QString ToString() const;
};

// An answer as it goes on the wire once the faults are applied.
struct ShapedAnswer {
    QByteArray bytes;     // empty: nothing is sent
    int delayMs = 0;      // held back this long beyond the normal answer time
    QStringList applied;  // the faults that hit, for the log
};

// The faults of one run. Counts every request per command code, so that
// "#3" means the third request with that code since the simulator started.
class FaultPlan
{
public:
    FaultPlan() : m_random(0x5EED) {}
    void Add(const Fault &fault) { m_faults.push_back(fault); }
    bool IsEmpty() const { return m_faults.empty(); }

    // Counts one request with `command` and applies the faults meant for it
    // to `answer` (a whole frame; empty when the terminal stays silent, which
    // no fault changes).
    ShapedAnswer Shape(std::uint8_t command, const QByteArray &answer);

private:
    std::vector<Fault> m_faults;
    std::map<std::uint8_t, int> m_seen;
    std::mt19937 m_random;
};

} // namespace vrd::sim
