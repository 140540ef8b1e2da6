/*
 * Turns a JSON scenario into a Scenario and rejects anything it does not know: every object's keys
 * are checked against a fixed list, and every value is checked for its type and range. Each check
 * that fails throws a ParseError naming the dotted path of the value, such as
 * "log.entries[2].hex", and Scenario::Parse catches it and returns the text through its error
 * argument. Settings are read before the log, because generated site entries take their threshold
 * from the gas analyser settings. Load adds file reading and a path prefix, and Default builds the
 * built-in scenario without any JSON.
 */
#include "scenario.h"

#include "gasanalysersettings.h"
#include "loggenerator.h"

#include "link/bcd.h"
#include "link/frame.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace vrd::sim {

namespace {

// The largest entry that still fits a record block answer behind its marker.
constexpr qsizetype kMaxEntryBytes = link::kMaxPayload - 1;

// Carries the message out of any depth of the parse; it is caught only in Scenario::Parse.
class ParseError
{
public:
    explicit ParseError(QString text) : m_text(std::move(text)) {}
    const QString &Text() const { return m_text; }

private:
    QString m_text;
};

[[noreturn]] void Fail(const QString &where, const QString &what)
{
    throw ParseError(where + QStringLiteral(": ") + what);
}

// An empty where marks the root, so an unknown root key is reported as just "foo", and a nested
// one as "units.foo". Keys that are not on the list fail instead of being ignored, so a misspelled
// key cannot pass unnoticed.
void CheckKeys(const QJsonObject &object, const QString &where, const QStringList &known)
{
    for (const QString &key : object.keys()) {
        if (!known.contains(key))
            Fail(where.isEmpty() ? key : where + QLatin1Char('.') + key,
                 QStringLiteral("unknown key (expected one of: %1)").arg(known.join(QStringLiteral(", "))));
    }
}

QJsonObject ObjectAt(const QJsonValue &value, const QString &where)
{
    if (!value.isObject())
        Fail(where, QStringLiteral("must be an object"));
    return value.toObject();
}

QString StringAt(const QJsonValue &value, const QString &where)
{
    if (!value.isString())
        Fail(where, QStringLiteral("must be a text"));
    return value.toString();
}

// JSON numbers arrive as doubles, so a whole number is one that survives a round trip through
// qint64: 2.5 becomes 2, which differs from 2.5 and fails. The range check comes after that, with
// both bounds inclusive.
qint64 IntegerAt(const QJsonValue &value, const QString &where, qint64 low, qint64 high)
{
    const double number = value.toDouble(-1e300);
    if (!value.isDouble() || number != static_cast<double>(static_cast<qint64>(number)))
        Fail(where, QStringLiteral("must be a whole number"));
    const qint64 result = static_cast<qint64>(number);
    if (result < low || result > high)
        Fail(where, QStringLiteral("must be between %1 and %2").arg(low).arg(high));
    return result;
}

bool BoolAt(const QJsonValue &value, const QString &where)
{
    if (!value.isBool())
        Fail(where, QStringLiteral("must be true or false"));
    return value.toBool();
}

// Hex digits with optional blanks between bytes ("0102 0304").
QByteArray HexAt(const QJsonValue &value, const QString &where)
{
    QString text = StringAt(value, where);
    // All whitespace is dropped, not only the blanks between bytes, so "0 102" passes like "0102".
    // An empty text matches the pattern and yields no bytes; each caller decides whether that is
    // allowed.
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    static const QRegularExpression hex(QStringLiteral("^([0-9A-Fa-f]{2})*$"));
    if (!hex.match(text).hasMatch())
        Fail(where, QStringLiteral("must be pairs of hexadecimal digits"));
    return QByteArray::fromHex(text.toLatin1());
}

// Only the exact lower-case names match; any other name gives nullopt.
std::optional<LogProfile> ProfileNamed(const QString &name)
{
    if (name == QLatin1String("plain"))
        return LogProfile::Plain;
    if (name == QLatin1String("site"))
        return LogProfile::Site;
    return std::nullopt;
}

// What the generated entries of a scenario take from outside their block.
struct GenerateDefaults {
    LogProfile profile = LogProfile::Plain;
    int threshold = 20;
};

// The profile is settled first, because under the site profile stepSeconds and codes are errors.
// count is required and must lie between 0 and EventLog::kMaxEntries; seed, from, stepSeconds and
// codes are optional, and the start stamp falls back to a fixed UTC moment.
std::vector<QByteArray> GeneratedEntries(const QJsonObject &object, const QString &where,
                                         const GenerateDefaults &defaults)
{
    CheckKeys(object, where, {QStringLiteral("count"), QStringLiteral("seed"), QStringLiteral("from"),
                              QStringLiteral("stepSeconds"), QStringLiteral("codes"), QStringLiteral("profile")});
    GenerateOptions options;
    options.profile = defaults.profile;
    options.threshold = defaults.threshold;
    if (object.contains(QStringLiteral("profile"))) {
        const auto profile = ProfileNamed(StringAt(object.value(QStringLiteral("profile")),
                                                   where + QStringLiteral(".profile")));
        if (!profile)
            Fail(where + QStringLiteral(".profile"), QStringLiteral("must be \"plain\" or \"site\""));
        options.profile = *profile;
    }
    if (options.profile == LogProfile::Site) {
        for (const QString &key : {QStringLiteral("stepSeconds"), QStringLiteral("codes")})
            if (object.contains(key))
                Fail(where + QLatin1Char('.') + key, QStringLiteral("not with the site profile, which draws its own"));
    }
    if (!object.contains(QStringLiteral("count")))
        Fail(where + QStringLiteral(".count"), QStringLiteral("missing"));
    options.count = static_cast<int>(IntegerAt(object.value(QStringLiteral("count")),
                                            where + QStringLiteral(".count"), 0, EventLog::kMaxEntries));
    if (object.contains(QStringLiteral("seed")))
        options.seed = static_cast<std::uint32_t>(IntegerAt(object.value(QStringLiteral("seed")),
                                                         where + QStringLiteral(".seed"), 0, 0xFFFFFFFFLL));
    options.from = QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);
    if (object.contains(QStringLiteral("from"))) {
        const QString text = StringAt(object.value(QStringLiteral("from")), where + QStringLiteral(".from"));
        QDateTime from = QDateTime::fromString(text, Qt::ISODate);
        if (!from.isValid())
            Fail(where + QStringLiteral(".from"), QStringLiteral("must be a date-time like 2026-01-01T08:00:00"));
        // The terminal's stamps are plain wall-clock fields: count in UTC so
        // that no daylight-saving gap shifts them.
        options.from = QDateTime(from.date(), from.time(), Qt::UTC);
        if (options.from.date().year() < 2000 || options.from.date().year() > 2099)
            Fail(where + QStringLiteral(".from"), QStringLiteral("the year must be 2000 to 2099"));
    }
    if (object.contains(QStringLiteral("stepSeconds")))
        options.stepSeconds = static_cast<int>(IntegerAt(object.value(QStringLiteral("stepSeconds")),
                                                      where + QStringLiteral(".stepSeconds"), 0, 86400 * 366));
    if (object.contains(QStringLiteral("codes"))) {
        const QString codesWhere = where + QStringLiteral(".codes");
        const QJsonValue codes = object.value(QStringLiteral("codes"));
        if (!codes.isArray() || codes.toArray().isEmpty())
            Fail(codesWhere, QStringLiteral("must be a non-empty list of event codes"));
        const QJsonArray list = codes.toArray();
        for (qsizetype i = 0; i < list.size(); ++i)
            options.codes.push_back(static_cast<int>(IntegerAt(
                list.at(i), codesWhere + QStringLiteral("[%1]").arg(i), 0, LogGenerator::kMaxCode)));
    }
    // This is the stamp of the last entry: for example, 40 entries 60 s apart end 39 * 60 = 2340 s
    // after from. With a count of 0, std::max keeps the factor at 0, so only from itself is
    // checked.
    const QDateTime last = options.from.addSecs(static_cast<qint64>(std::max(options.count - 1, 0)) * options.stepSeconds);
    if (last.date().year() > 2099)
        Fail(where, QStringLiteral("the stamps run past the year 2099"));
    std::vector<QByteArray> entries = LogGenerator::Generate(options);
    // When Generate returns fewer entries than count, the same message is reported.
    if (static_cast<int>(entries.size()) < options.count)
        Fail(where, QStringLiteral("the stamps run past the year 2099"));
    return entries;
}

// start defaults to 0 and an absent "entries" gives an empty log, because an undefined value turns
// into an empty array. Items are added in file order, with a generated block expanding in place
// into all of its entries.
EventLog LogAt(const QJsonValue &value, const GenerateDefaults &defaults)
{
    const QString where = QStringLiteral("log");
    const QJsonObject object = ObjectAt(value, where);
    CheckKeys(object, where, {QStringLiteral("start"), QStringLiteral("entries")});
    std::uint16_t start = 0;
    if (object.contains(QStringLiteral("start")))
        start = static_cast<std::uint16_t>(IntegerAt(object.value(QStringLiteral("start")),
                                                     QStringLiteral("log.start"), 0, 65535));
    std::vector<QByteArray> entries;
    const QJsonValue list = object.value(QStringLiteral("entries"));
    if (!list.isUndefined() && !list.isArray())
        Fail(QStringLiteral("log.entries"), QStringLiteral("must be a list"));
    const QJsonArray items = list.toArray();
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString itemWhere = QStringLiteral("log.entries[%1]").arg(i);
        const QJsonObject item = ObjectAt(items.at(i), itemWhere);
        // A size of exactly 1 rejects an item that holds both keys, as well as one that holds any
        // extra key.
        if (item.size() != 1 || !(item.contains(QStringLiteral("hex")) || item.contains(QStringLiteral("generate"))))
            Fail(itemWhere, QStringLiteral("must hold exactly one of \"hex\" or \"generate\""));
        if (item.contains(QStringLiteral("hex"))) {
            // Taken as it stands: a test may want an entry the terminal would
            // never write (an unknown code, a short tail).
            const QByteArray entry = HexAt(item.value(QStringLiteral("hex")), itemWhere + QStringLiteral(".hex"));
            if (entry.isEmpty() || entry.size() > kMaxEntryBytes)
                Fail(itemWhere + QStringLiteral(".hex"),
                     QStringLiteral("an entry has 1 to %1 bytes").arg(kMaxEntryBytes));
            entries.push_back(entry);
        } else {
            const std::vector<QByteArray> generated = GeneratedEntries(
                ObjectAt(item.value(QStringLiteral("generate")), itemWhere + QStringLiteral(".generate")),
                itemWhere + QStringLiteral(".generate"), defaults);
            entries.insert(entries.end(), generated.begin(), generated.end());
        }
        // The limit is checked after every item, so the parse stops at the first item that crosses
        // it; the error names the whole list, not that item.
        if (entries.size() > EventLog::kMaxEntries)
            Fail(QStringLiteral("log.entries"),
                 QStringLiteral("more than %1 entries do not have distinct indexes").arg(EventLog::kMaxEntries));
    }
    return EventLog(start, std::move(entries));
}

// Whatever is absent from the file keeps the Scenario member defaults. The units flags and the
// settings blocks are stored as given; only interfaceRules has its length checked.
Scenario ParseObject(const QJsonObject &root, LogProfile profile)
{
    CheckKeys(root, QString(), {QStringLiteral("serial"), QStringLiteral("version"), QStringLiteral("units"),
                                QStringLiteral("log"), QStringLiteral("settings")});
    Scenario scenario;
    if (root.contains(QStringLiteral("serial"))) {
        scenario.serialNumber = StringAt(root.value(QStringLiteral("serial")), QStringLiteral("serial"));
        static const QRegularExpression digits(QStringLiteral("^[0-9]{6}$"));
        if (!digits.match(scenario.serialNumber).hasMatch())
            Fail(QStringLiteral("serial"), QStringLiteral("must be six decimal digits, e.g. \"012345\""));
    }
    if (root.contains(QStringLiteral("version"))) {
        scenario.version = StringAt(root.value(QStringLiteral("version")), QStringLiteral("version"));
        static const QRegularExpression version(QStringLiteral("^[0-9]{1,2}\\.[0-9]{2}$"));
        if (!version.match(scenario.version).hasMatch())
            Fail(QStringLiteral("version"), QStringLiteral("must look like \"3.05\" or \"12.40\""));
    }
    if (root.contains(QStringLiteral("units"))) {
        const QJsonObject units = ObjectAt(root.value(QStringLiteral("units")), QStringLiteral("units"));
        CheckKeys(units, QStringLiteral("units"), {QStringLiteral("interface"), QStringLiteral("rs485")});
        if (units.contains(QStringLiteral("interface")))
            scenario.interfaceUnit = BoolAt(units.value(QStringLiteral("interface")), QStringLiteral("units.interface"));
        if (units.contains(QStringLiteral("rs485")))
            scenario.rs485Unit = BoolAt(units.value(QStringLiteral("rs485")), QStringLiteral("units.rs485"));
    }
    if (root.contains(QStringLiteral("settings"))) {
        const QJsonObject settings = ObjectAt(root.value(QStringLiteral("settings")), QStringLiteral("settings"));
        CheckKeys(settings, QStringLiteral("settings"),
                  {QStringLiteral("gasAnalyser"), QStringLiteral("interface"), QStringLiteral("rs485"),
                   QStringLiteral("calibration"), QStringLiteral("manufactured"), QStringLiteral("displayTexts"),
                   QStringLiteral("rs485Serial"), QStringLiteral("interfaceSerial"), QStringLiteral("interfaceRules"),
                   QStringLiteral("interfaceTexts")});
        // Every settings value must be hex text, and each one is stored under its own key with no
        // length check of its own.
        for (auto it = settings.begin(); it != settings.end(); ++it)
            scenario.settings[it.key()] = HexAt(it.value(), QStringLiteral("settings.") + it.key());
        const auto rules = scenario.settings.find(QStringLiteral("interfaceRules"));
        // Rules are two bytes each and there are at most 128 of them, so the byte count must be
        // even and no more than 256.
        if (rules != scenario.settings.end() && (rules->second.size() % 2 != 0 || rules->second.size() > 256))
            Fail(QStringLiteral("settings.interfaceRules"), QStringLiteral("holds 0 to 128 rules of two bytes"));
    }
    // After the settings: a site log's results follow the terminal's threshold.
    if (root.contains(QStringLiteral("log")))
        scenario.log = LogAt(root.value(QStringLiteral("log")),
                             {profile, GasAnalyserSettings::ThresholdHundredths(scenario)});
    return scenario;
}

} // namespace

// Digits are read in pairs, and the loop stops at the first incomplete pair, so a shorter serial
// leaves the remaining bytes zero: "0123" gives 01 23 00. A pair that is not a number converts to
// 0.
std::array<std::uint8_t, 3> Scenario::SerialBcd() const
{
    std::array<std::uint8_t, 3> bytes{};
    for (int i = 0; i < 3 && 2 * i + 1 < serialNumber.size(); ++i)
        bytes[i] = link::EncodeBcd(serialNumber.mid(2 * i, 2).toUInt());
    return bytes;
}

std::array<std::uint8_t, 2> Scenario::VersionBcd() const
{
    // Anything that does not split into exactly two parts gives 00 00; "12.40" gives 12 40.
    const QStringList parts = version.split(QLatin1Char('.'));
    if (parts.size() != 2)
        return {0, 0};
    return {link::EncodeBcd(parts[0].toUInt()), link::EncodeBcd(parts[1].toUInt())};
}

// A JSON syntax error, a root that is not an object and any field error all end in nullopt. The
// message is written only when error is non-null.
std::optional<Scenario> Scenario::Parse(const QByteArray &json, QString *error, LogProfile profile)
{
    QJsonParseError jsonError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &jsonError);
    try {
        if (document.isNull())
            throw ParseError(QStringLiteral("not valid JSON at offset %1: %2")
                                 .arg(jsonError.offset).arg(jsonError.errorString()));
        if (!document.isObject())
            throw ParseError(QStringLiteral("the scenario must be a JSON object"));
        return ParseObject(document.object(), profile);
    } catch (const ParseError &e) {
        if (error)
            *error = e.Text();
        return std::nullopt;
    }
}

std::optional<Scenario> Scenario::Load(const QString &path, QString *error, LogProfile profile)
{
    QFile file(path);
    // Both a file that cannot be opened and a parse failure report the path in front of the
    // reason; on success error is left untouched.
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = path + QStringLiteral(": ") + file.errorString();
        return std::nullopt;
    }
    QString parseError;
    auto scenario = Parse(file.readAll(), &parseError, profile);
    if (!scenario && error)
        *error = path + QStringLiteral(": ") + parseError;
    return scenario;
}

Scenario Scenario::Default(LogProfile profile)
{
    Scenario scenario;
    GenerateOptions options;
    options.count = 40;
    options.seed = 1;
    options.from = QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);
    options.stepSeconds = 60;
    options.profile = profile;
    // This runs while the scenario's settings are still empty, so the threshold is the one a
    // scenario without a gas analyser block yields.
    options.threshold = GasAnalyserSettings::ThresholdHundredths(scenario);
    scenario.log = EventLog(100, LogGenerator::Generate(options));
    return scenario;
}

} // namespace vrd::sim
