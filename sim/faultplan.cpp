/*
 * Parses fault specifications from text and applies them to the simulator's answer frames.
 * Fault::Parse and Fault::ToString share the kKinds table, so each kind's name and whether it
 * needs an argument live in one place. FaultPlan::Shape counts each request per command, picks the
 * faults whose command and occurrence match that count, and rewrites a copy of the answer:
 * dropping it, spoiling its sum or marker, cutting it, delaying it or doubling it. Noise and
 * repetition are added only after every matching fault has run, and only when bytes remain.
 */
#include "faultplan.h"

#include "link/frame.h"

#include <QRegularExpression>

namespace vrd::sim {

namespace {

// One row of the name table: the kind, its text in the KIND part of a fault, and whether Parse
// rejects the text when ARG is missing.
struct KindName {
    Fault::Kind kind;
    const char *name;
    bool needsArg;
};

constexpr KindName kKinds[] = {
    {Fault::Kind::None, "none", false},   {Fault::Kind::Sum, "sum", false},
    {Fault::Kind::Cut, "cut", false},     {Fault::Kind::Marker, "marker", false},
    {Fault::Kind::Noise, "noise", false}, {Fault::Kind::Late, "late", true},
    {Fault::Kind::Delay, "delay", true},  {Fault::Kind::Repeat, "repeat", false},
};

// Rewrites the last byte as link::FrameSum of every byte before it, so a frame whose payload was
// altered still passes the sum check.
void RecomputeSum(QByteArray &frame)
{
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(frame.constData());
    frame[frame.size() - 1] =
        static_cast<char>(link::FrameSum(std::span<const std::uint8_t>(bytes, frame.size() - 1)));
}

} // namespace

std::optional<Fault> Fault::Parse(const QString &text, QString *error)
{
    // Groups: 1 is the kind name, 2 an optional decimal argument, 3 one or two hex digits of the
    // command, and 4 an optional decimal occurrence. The input is trimmed before matching, and the
    // pattern is static so it is compiled only once.
    static const QRegularExpression form(
        QStringLiteral("^([a-z]+)(?::([0-9]+))?@([0-9A-Fa-f]{1,2})(?:#([0-9]+))?$"));
    const auto match = form.match(text.trimmed());
    // Writes the reason, quoting the text, to `error` when one is given, and returns an empty
    // optional.
    const auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("fault \"%1\": %2").arg(text, why);
        return std::nullopt;
    };
    if (!match.hasMatch())
        return fail(QStringLiteral("expected KIND[:ARG]@CMD[#N], e.g. none@E6#3"));
    Fault fault;
    const KindName *kind = nullptr;
    for (const KindName &k : kKinds) {
        if (match.captured(1) == QLatin1String(k.name))
            kind = &k;
    }
    if (!kind)
        return fail(QStringLiteral("unknown kind (none, sum, cut, marker, noise, late, delay, repeat)"));
    fault.kind = kind->kind;
    if (match.hasCaptured(2)) {
        bool ok = false;
        // toInt fails on a number too large for int, which `ok` catches. The limit of 3600000 also
        // holds for the byte counts of cut and noise.
        fault.arg = match.captured(2).toInt(&ok);
        if (!ok || fault.arg > 3600000)
            return fail(QStringLiteral("argument out of range"));
        // Kinds that take no argument reject one even when it parses. Cut and noise accept one but
        // fall back to a default.
        if (fault.kind == Kind::None || fault.kind == Kind::Sum || fault.kind == Kind::Marker
            || fault.kind == Kind::Repeat)
            return fail(QStringLiteral("this kind takes no argument"));
    } else if (kind->needsArg) {
        return fail(QStringLiteral("needs the time in ms, e.g. late:11000@C2"));
    }
    // The pattern already allows at most two hex digits, so the value always fits a byte.
    fault.command = static_cast<std::uint8_t>(match.captured(3).toUInt(nullptr, 16));
    if (match.hasCaptured(4)) {
        bool ok = false;
        fault.occurrence = match.captured(4).toInt(&ok);
        if (!ok || fault.occurrence < 1)
            return fail(QStringLiteral("the occurrence counts from 1"));
    }
    return fault;
}

// Writes the form Parse reads, with the command as two upper-case hex digits. For example, Late
// with arg 11000 and command 0xC2 gives late:11000@C2. An arg of -1 and an occurrence of 0 are
// left out.
QString Fault::ToString() const
{
    QString text;
    for (const KindName &k : kKinds) {
        if (k.kind == kind)
            text = QLatin1String(k.name);
    }
    if (arg >= 0)
        text += QStringLiteral(":%1").arg(arg);
    text += QStringLiteral("@%1").arg(command, 2, 16, QLatin1Char('0')).toUpper();
    if (occurrence > 0)
        text += QStringLiteral("#%1").arg(occurrence);
    return text;
}

ShapedAnswer FaultPlan::Shape(std::uint8_t command, const QByteArray &answer)
{
    // Counted before any other check, so requests answered with silence still advance the count
    // that `occurrence` refers to.
    const int seen = ++m_seen[command];
    ShapedAnswer shaped{answer, 0, {}};
    // An empty answer stays silent whatever faults are planned, and no fault is listed as applied.
    if (answer.isEmpty())
        return shaped;
    QByteArray noise;
    bool repeat = false;
    // Every matching fault applies in plan order to the frame as the earlier ones left it. Once
    // None has cleared the frame, Sum and Marker change nothing.
    for (const Fault &fault : m_faults) {
        if (fault.command != command || (fault.occurrence != 0 && fault.occurrence != seen))
            continue;
        shaped.applied << fault.ToString();
        QByteArray &frame = shaped.bytes;
        switch (fault.kind) {
        case Fault::Kind::None:
            frame.clear();
            break;
        case Fault::Kind::Sum:
            if (!frame.isEmpty())
                frame[frame.size() - 1] = static_cast<char>(frame.back() + 1);
            break;
        case Fault::Kind::Cut: {
            // Without an argument, half the frame is dropped, rounded down: a 9-byte frame loses 4
            // bytes. A count larger than the frame empties it.
            const qsizetype drop = fault.arg >= 0 ? fault.arg : frame.size() / 2;
            frame.chop(std::min(drop, frame.size()));
            break;
        }
        case Fault::Kind::Marker:
            // Neither the expected marker nor 0x1E, which a block read also takes.
            if (frame.size() > static_cast<qsizetype>(link::kHeaderSize + 1)) {
                // Flipping the top bit always changes the byte. The size check keeps this byte
                // ahead of the sum byte.
                frame[link::kHeaderSize] = static_cast<char>(frame[link::kHeaderSize] ^ 0x80);
                RecomputeSum(frame);
            }
            break;
        case Fault::Kind::Noise: {
            // Noise from several faults accumulates. It is drawn from the plan's generator with
            // its fixed seed, so the same sequence of requests gives the same bytes.
            const int count = fault.arg >= 0 ? fault.arg : 3;
            for (int i = 0; i < count; ++i)
                noise.append(static_cast<char>(m_random() & 0xFF));
            break;
        }
        case Fault::Kind::Late:
        case Fault::Kind::Delay:
            // Delays add up when several matching faults carry one.
            shaped.delayMs += fault.arg;
            break;
        case Fault::Kind::Repeat:
            repeat = true;
            break;
        }
    }
    // Noise and repetition need a frame, so a dropped answer stays silent. Repeat also doubles the
    // noise, because it copies the bytes after the noise has been prepended.
    if (!shaped.bytes.isEmpty()) {
        shaped.bytes.prepend(noise);
        // Both copies in one write, so the second is queued by the time the
        // client has read the first.
        if (repeat)
            shaped.bytes += shaped.bytes;
    }
    return shaped;
}

} // namespace vrd::sim
