/*
 * Guards a terminal write in two ways: it reads a copy of the current settings into scratch state
 * that leaves the user's fields untouched, and afterwards it checks the write by reading the
 * written units back. The expected side needs no link: the same fields are encoded again, and each
 * request is turned into the answer frame the unit would send. That frame goes through the same
 * decoders a read uses, so expected and read-back pass through SaveSettings and CompareSettings
 * alike. Identity and firmware keys are left out of the comparison.
 */
#include "writeguard.h"

#include "commands.h"
#include "controltable.h"
#include "gasanalyserblock.h"
#include "interfaceblock.h"
#include "memoryfields.h"
#include "rs485block.h"
#include "ruletable.h"
#include "units.h"

#include "link/devicetext.h"
#include "link/exchange.h"
#include "link/frame.h"
#include "link/linkchannel.h"

#include <map>
#include <set>
#include <vector>

namespace vrd::setup {

namespace {

using link::Expect;

// The window's state without the window, for a read that must not touch the
// user's fields.
struct Scratch {
    // Each read and each expectation uses a fresh Scratch, so nothing left over from an earlier
    // read can pass as read.
    MemoryFields fields;
    Units units;
    RuleTable rules;

    FlowContext Context(link::LinkChannel &channel) { return {channel, fields, units, rules}; }
};

// Reads one unit into the scratch, its presence asked first (the RS-485 read
// asks once more itself, as the window's reads do). False, noted in
// `outcome`, when it is absent or its read fails; `absentIsFailure` false
// lets an absent unit pass unread. A presence answer lost on the link is a
// failure either way: the unit may be there.
bool ReadOne(link::LinkChannel &channel, Scratch &scratch, Page page, bool absentIsFailure, FlowOutcome &outcome,
             QList<Page> &read)
{
    bool done = false;
    switch (page) {
    case Page::GasAnalyser:
        done = ReadGasAnalyserBlock(channel, scratch.fields, scratch.units);
        break;
    case Page::Interface:
    case Page::Rs485:
        // Only the interface and RS-485 units are asked for presence first; the gas analyser is
        // read directly.
        switch (AskUnitPresent(channel, page == Page::Interface ? link::InterfaceUnit : link::Rs485Unit)) {
        case ControlAnswer::Accepted:
            break;
        case ControlAnswer::Lost:
            outcome.Fail(FlowStep::Link, page);
            // The link error is kept so the outcome can report why the answer was lost.
            outcome.linkError = channel.LastError();
            return false;
        case ControlAnswer::Refused:
            if (absentIsFailure)
                outcome.Fail(FlowStep::Presence, page);
            else
                outcome.absent << page;
            // True only when absence is allowed, so the caller goes on to the next unit.
            return !absentIsFailure;
        }
        done = page == Page::Interface ? ReadInterfaceBlock(channel, scratch.fields, scratch.rules)
                                       : ReadRs485Block(channel, scratch.fields);
        break;
    }
    if (!done) {
        outcome.Fail(FlowStep::Read, page);
        return false;
    }
    // Pages are appended in reading order; callers use this list as `done`.
    read << page;
    return true;
}

// The gas analyser's factory number alone, as its page shows it.
bool ReadFactoryNumber(link::LinkChannel &channel, QString &number)
{
    link::FrameBuffer answer;
    const std::uint8_t request[] = {ReadSerialCommand};
    if (!link::Exchange(channel, link::GasAnalyser, request, Expect::Read(ReadSerialCommand, kGasAnalyserSerialAnswer),
                        answer))
        return false;
    // The number text is built from payload bytes 2..4 of the serial answer.
    const std::uint8_t *payload = answer + link::kHeaderSize;
    number = link::SerialNumberText(payload[2], payload[3], payload[4]);
    return true;
}

// --- What a unit would answer once it holds what was sent ---

// One answer frame, whole, built from its payload.
class Answer
{
public:
    // Builds a whole frame, header included, into a fixed buffer; m_size is the length BuildFrame
    // returns, and Frame views only that much.
    Answer(std::uint8_t address, const QByteArray &payload)
    {
        const auto *bytes = reinterpret_cast<const std::uint8_t *>(payload.constData());
        m_size = link::BuildFrame(address, std::span(bytes, static_cast<std::size_t>(payload.size())), m_frame);
    }
    std::span<const std::uint8_t> Frame() const { return std::span(m_frame, m_size); }

private:
    link::FrameBuffer m_frame{};
    std::size_t m_size = 0;
};

// The payload starts with link::ReadMarker of the command, followed by `data` unchanged.
QByteArray Marked(std::uint8_t command, std::span<const std::uint8_t> data = {})
{
    QByteArray payload(1, char(link::ReadMarker(command)));
    payload.append(reinterpret_cast<const char *>(data.data()), static_cast<qsizetype>(data.size()));
    return payload;
}

// Whatever follows the command byte of a request.
template <std::size_t N>
std::span<const std::uint8_t> After(const std::array<std::uint8_t, N> &request, std::size_t skip = 1,
                                    std::size_t size = N)
{
    // For a 10-byte request, the defaults give bytes 1..9; skip 1 with size 6 gives bytes 1..5.
    return std::span<const std::uint8_t>(request).subspan(skip, size - skip);
}

// The members a write does not carry come as zeros here; their keys are not
// compared.
bool ShowSentGasAnalyser(const GasAnalyserRequests &sent, Scratch &into)
{
    const Answer open(link::GasAnalyser, Marked(ReadOpenSettingsCommand, After(sent.openSettings)));
    // The serial answer is zeros of its full size; the serial keys are not compared.
    const Answer serial(link::GasAnalyser, Marked(ReadSerialCommand) + QByteArray(kGasAnalyserSerialAnswer - 1, 0));
    // Zeros, then the sent check interval's second byte as the last byte, so marker, padding and
    // byte add up to kVerificationAnswer.
    QByteArray verification = Marked(ReadVerificationCommand) + QByteArray(kVerificationAnswer - 2, 0);
    verification.append(char(sent.checkInterval[1]));
    const Answer verified(link::GasAnalyser, verification);
    const Answer clock(link::GasAnalyser, Marked(ReadClockCommand) + QByteArray(kClockAnswer - 1, 0));
    std::vector<Answer> lines;
    // Each display line drops its first two request bytes. Four lines are expected below.
    for (const auto &line : sent.lines)
        lines.emplace_back(link::GasAnalyser, Marked(ReadDisplayLineCommand, After(line, 2)));
    const GasAnalyserAnswers answers{open.Frame(), serial.Frame(), verified.Frame(), clock.Frame(),
                                     {lines[0].Frame(), lines[1].Frame(), lines[2].Frame(), lines[3].Frame()}};
    return DecodeGasAnalyserBlock(answers, into.fields, into.units);
}

bool ShowSentInterface(const InterfaceRequests &sent, Scratch &into)
{
    // The unit's settings write empties its rule table; the rule frames fill it again.
    const Answer serial(link::InterfaceUnit, Marked(InterfaceReadSerialCommand) + QByteArray(4, 0));
    QByteArray block = Marked(InterfaceReadBlockCommand, After(sent.settings));
    // A rule length of 1 or less carries no rule bytes. Otherwise the rules follow the settings in
    // the same frame, and mid(1) drops the dummy marker.
    if (sent.ruleLengths[0] > 1)
        block += Marked(0, After(sent.rules[0], 1, sent.ruleLengths[0])).mid(1);
    const Answer first(link::InterfaceUnit, block);
    // The second rule frame echoes the second rule request, or is the single kNoMoreRules byte
    // when there is none.
    const Answer more(link::InterfaceUnit,
                      sent.ruleLengths[1] > 1
                          ? Marked(InterfaceReadRulesCommand, After(sent.rules[1], 1, sent.ruleLengths[1]))
                          : QByteArray(1, char(kNoMoreRules)));
    const Answer texts(link::InterfaceUnit, Marked(InterfaceReadTextsCommand, After(sent.texts)));
    return DecodeInterfaceBlock({serial.Frame(), first.Frame(), more.Frame(), texts.Frame()}, into.fields, into.rules);
}

bool ShowSentRs485(const Rs485Request &sent, Scratch &into)
{
    const Answer serial(link::Rs485Unit, Marked(Rs485ReadSerialCommand) + QByteArray(kRs485SerialAnswer - 1, 0));
    const Answer block(link::Rs485Unit, Marked(Rs485ReadBlockCommand, After(sent)));
    return DecodeRs485Block(serial.Frame(), block.Frame(), into.fields);
}

// The keys of what the unit holds of itself: identity and firmware version.
bool Carried(const QString &key)
{
    static const QStringList own = {
        QStringLiteral("DevSerialLabeledEdit"),     QStringLiteral("DevFWLabeledEdit"),
        QStringLiteral("ControlSerialLabeledEdit"), QStringLiteral("ControlFWLabeledEdit"),
        QStringLiteral("RS485SerialLabeledEdit"),   QStringLiteral("RS485FWLabeledEdit"),
    };
    // True for every key except the six identity and firmware keys.
    return !own.contains(key);
}

void Compare(Scratch &sent, Scratch &read, Page page, QList<FieldDifference> &differences)
{
    // The page's scope limits both sides to that unit's lines.
    const SettingsScope scope = SettingsScope::Of(page);
    differences += CompareSettings(SaveSettings(sent.fields, sent.units, sent.rules, scope),
                                   SaveSettings(read.fields, read.units, read.rules, scope));
}

} // namespace

TerminalCopy ReadTerminalCopy(link::LinkChannel &channel, SettingsScope scope)
{
    TerminalCopy copy(scope);
    copy.read = FlowOutcome(scope.page ? FlowKind::ReadUnit : FlowKind::ReadTerminal);
    if (!OpenFlowLink(channel, copy.read))
        return copy;
    Scratch scratch;
    bool read = true;
    // For the whole terminal, an absent interface or RS-485 unit is skipped, and the first failure
    // stops the reads.
    if (!scope.page) {
        for (Page page : {Page::GasAnalyser, Page::Interface, Page::Rs485}) {
            if (!(read = ReadOne(channel, scratch, page, false, copy.read, copy.units)))
                break;
        }
    } else if (*scope.page != Page::GasAnalyser && !ReadFactoryNumber(channel, copy.terminal)) {
        copy.read.Fail(FlowStep::Read, Page::GasAnalyser);
        read = false;
    } else {
        read = ReadOne(channel, scratch, *scope.page, true, copy.read, copy.units);
    }
    // The link is closed on every path after a successful open, and the outcome is taken from the
    // close.
    copy.read = CloseFlowLink(channel, copy.read);
    if (!read)
        return copy;
    // Only a successful copy reports its units as done and gets its bytes.
    copy.read.done = copy.units;
    // When the gas analyser itself was read, the number comes from its page's field.
    if (copy.terminal.isEmpty())
        copy.terminal = scratch.fields.Text(QStringLiteral("DevSerialLabeledEdit"));
    copy.bytes = SaveSettings(scratch.fields, scratch.units, scratch.rules, scope);
    return copy;
}

HistoryOutcome KeepBeforeWrite(const QString &root, const TerminalCopy &copy, const QDateTime &now)
{
    return KeepInHistory(root, copy.terminal, QLatin1String(kBeforeWrite), copy.scope, copy.bytes, now);
}

QList<FieldDifference> CompareSettings(const QByteArray &ours, const QByteArray &theirs)
{
    const auto mine = SettingsLines(ours);
    const auto other = SettingsLines(theirs);
    // Their lines are put in a map for lookup; a key repeated on their side keeps its first value.
    const std::map<QString, QString> found(other.begin(), other.end());
    std::set<QString> keys;
    QList<FieldDifference> differences;
    for (const auto &[key, value] : mine) {
        keys.insert(key);
        if (!Carried(key))
            continue;
        const auto it = found.find(key);
        const QString theirValue = it == found.end() ? QString() : it->second;
        // Their missing line counts as empty, so our empty value matches nothing on their side.
        if (theirValue != value)
            differences.append({key, value, theirValue});
    }
    // A line only one side has: an empty rule table has none.
    for (const auto &[key, value] : other) {
        // Only non-empty lines found on their side alone are reported, with our value empty.
        if (Carried(key) && !keys.contains(key) && !value.isEmpty())
            differences.append({key, QString(), value});
    }
    return differences;
}

WriteCheck VerifyWrite(const FlowContext &sent, const QList<Page> &written)
{
    WriteCheck check;
    // What was sent, encoded again from the same fields: the encoders are
    // what the write used, and they already accepted these fields.
    GasAnalyserRequests gasAnalyser;
    InterfaceRequests interface;
    // Zero-initialised, so bytes the encoder leaves alone are zero.
    Rs485Request rs485{};
    Scratch expected;
    for (Page page : written) {
        bool shown = false;
        switch (page) {
        case Page::GasAnalyser:
            shown = EncodeGasAnalyserBlocks(sent.fields, sent.units, gasAnalyser)
                    && ShowSentGasAnalyser(gasAnalyser, expected);
            break;
        case Page::Interface:
            shown = EncodeInterfaceBlocks(sent.fields, sent.rules, interface)
                    && ShowSentInterface(interface, expected);
            break;
        case Page::Rs485:
            shown = EncodeRs485Block(sent.fields, rs485) != 0 && ShowSentRs485(rs485, expected);
            break;
        }
        // An encoding failure is reported before the link is ever opened.
        if (!shown) {
            check.read.Fail(FlowStep::Encode, page);
            return check;
        }
    }

    if (!OpenFlowLink(sent.channel, check.read))
        return check;
    Scratch readBack;
    for (Page page : written) {
        // Here an absent unit counts as failure, since it was written; done lists the pages read
        // back.
        if (!ReadOne(sent.channel, readBack, page, true, check.read, check.read.done))
            break;
    }
    check.read = CloseFlowLink(sent.channel, check.read);
    // Any failed read-back means no comparison is made, so no differences are reported.
    if (!check.read.Succeeded())
        return check;
    for (Page page : written)
        Compare(expected, readBack, page, check.differences);
    return check;
}

} // namespace vrd::setup
