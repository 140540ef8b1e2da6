#pragma once

// A terminal answering from a script behind the fake driver, and a snapshot
// of every field, for the configurator core's tests.

#include "setup/core/boxpresenter.h"
#include "setup/core/memoryfields.h"
#include "setup/core/ruletable.h"
#include "setup/core/statusbar.h"
#include "setup/core/terminalflows.h"
#include "setup/core/units.h"

#include "link/clock.h"
#include "link/testing/fakeserialdriver.h"
#include "link/linkchannel.h"
#include "seam/messageseam.h"

#include <QByteArray>
#include <QMap>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList &texts, std::ostream *os)
{
    *os << '{' << texts.join(QStringLiteral(", ")).toStdString() << '}';
}
// Bytes in hex, a blank between them.
inline void PrintTo(const QByteArray &bytes, std::ostream *os)
{
    *os << bytes.toHex(' ').toStdString();
}

namespace vrd::sim {
class Terminal;
}

namespace vrd::setup::test {

// An answer frame from `address` with the payload given in hex (blanks allowed).
QByteArray AnswerFrame(int address, const QByteArray &payloadHex);
QByteArray Hex(const char *text);
// The bytes of `bytes`, for the codecs.
inline std::span<const std::uint8_t> Bytes(const QByteArray &bytes)
{
    return {reinterpret_cast<const std::uint8_t *>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}
template <std::size_t N>
QByteArray ToBytes(const std::array<std::uint8_t, N> &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(N));
}

// A message as "text|caption|icon", the icon by name.
QString MessageLine(const QString &text, const QString &caption, seam::MessageSeam::Icon icon);

// Tells a recording seam what is shown and notes each message in `journal`
// too, where the link notes its requests: one sequence of both, in the order
// the terminal and the user met them.
class JournalSeam final : public seam::MessageSeam
{
public:
    JournalSeam(seam::RecordingMessageSeam &recording, QStringList &journal)
        : m_recording(recording), m_journal(journal)
    {
    }
    Answer Show(const QString &text, const QString &caption, Icon icon, Buttons buttons) override
    {
        m_journal << MessageLine(text, caption, icon);
        return m_recording.Show(text, caption, icon, buttons);
    }
    QString SaveFileName(const QString &caption, const QString &preset, const QString &filter,
                         const QString &defaultSuffix, int *selectedFilter = nullptr) override
    {
        return m_recording.SaveFileName(caption, preset, filter, defaultSuffix, selectedFilter);
    }
    QString OpenFileName(const QString &caption, const QString &filter, const QString &preset = {}) override
    {
        return m_recording.OpenFileName(caption, filter, preset);
    }
    QString InputText(const QString &caption, const QString &prompt, const QString &value) override
    {
        return m_recording.InputText(caption, prompt, value);
    }

private:
    seam::RecordingMessageSeam &m_recording;
    QStringList &m_journal;
};

// Each request (address and payload) is answered from `answers`; requests
// without an entry get no answer. `asked` lists the requests as "0:c502";
// `journal` the same requests and, through `boxes`, the messages shown, in
// one sequence.
struct ScriptedLink {
    link::VirtualClock clock;
    link::testing::FakeSerialDriver driver{clock};
    link::LinkChannel channel{driver, clock, link::LinkSettings::Configurator()};
    seam::RecordingMessageSeam messages;   // what a presenter showed
    QMap<QString, QByteArray> answers;   // "0:c502" -> answer frame
    QStringList asked;
    QStringList journal;
    JournalSeam boxes{messages, journal};

    ScriptedLink();
    // Answers `request` (payload hex) to `address` with `answer` (payload hex).
    void On(int address, const char *request, const char *answer);
    void On(int address, const char *request, const QByteArray &answerPayload);
    // The messages shown, as "text|caption|icon".
    QStringList Messages() const;
};

// Every field's value, caption and mark, to see that nothing changed.
QStringList Snapshot(const MemoryFields &fields);

// The fields hold these texts (UTF-8) and check states.
using Texts = std::vector<std::pair<const char *, const char *>>;
using Switches = std::vector<std::pair<const char *, bool>>;
void ExpectFields(const MemoryFields &fields, const Texts &texts, const Switches &switches = {});

// Which units the simulated terminal has besides the gas analyser.
enum UnitSet { GasAnalyserOnly = 0, WithInterface = 1, WithRs485 = 2, AllUnits = 3 };

// A request the terminal answers otherwise: its `occurrence`th time (0: every
// time; with `onward`, that time and every later one) it gets `answer`
// (payload hex) instead, or no answer when null.
struct Fault {
    const char *request;
    int occurrence = 0;
    const char *answer = nullptr;
    bool onward = false;
};

// Writes (address, command) a unit acknowledges but does not keep.
using IgnoredWrites = std::set<std::pair<std::uint8_t, std::uint8_t>>;

// The link, the user and the pages of the configurator in front of the
// simulator's units in process. Requests are noted in `frames` and in the
// link's journal as "address:command", the control commands with their
// argument ("0:c502", "0:d001").
struct SimRig {
    explicit SimRig(int units, IgnoredWrites ignored = {});
    ~SimRig();

    // Valid settings on every page, as read from a terminal with all units;
    // then nothing noted.
    void ReadValidSettings();
    // Nothing noted, the status bar as before a flow.
    void Forget();
    // The request's nth time on (from 1) gets no answer.
    void SilenceFrom(const char *request, int nth) { faults.append({request, nth, nullptr, true}); }

    ScriptedLink link;
    std::unique_ptr<sim::Terminal> terminal;
    QList<Fault> faults;
    QStringList frames;
    MemoryFields fields;
    Units units;
    RuleTable rules;
    MemoryStatusBar status;
    BoxPresenter presenter{link.boxes, status};
    FlowContext flows{link.channel, fields, units, rules};
};

// The frames of each unit's read with the simulator's three rules.
extern const QStringList kGasAnalyserRead;
extern const QStringList kInterfaceRead;
extern const QStringList kRs485Read;   // the read asks for the unit once more itself

} // namespace vrd::setup::test
