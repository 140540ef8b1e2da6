#pragma once

// A terminal answering from a script behind the fake driver, and a snapshot
// of every field, for the configurator core's tests.

#include "setup/core/memoryfields.h"

#include "link/clock.h"
#include "link/testing/fakeserialdriver.h"
#include "link/linkchannel.h"
#include "seam/messageseam.h"

#include <QByteArray>
#include <QMap>
#include <QStringList>

#include <array>
#include <cstdint>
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

} // namespace vrd::setup::test
