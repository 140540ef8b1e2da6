#include "settingsfile.h"

#include "controltable.h"
#include "fieldforms.h"
#include "fieldreaders.h"
#include "fields.h"
#include "ruletable.h"
#include "units.h"
#include "unitsbutton.h"

#include "link/devicetext.h"
#include "seam/messageseam.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

#include <limits>
#include <vector>

namespace vrd::setup {

namespace {

const QString kRulesKey = QStringLiteral("TBL");
const QString kThreshold = QStringLiteral("DevMinResValueLabeledEdit");
// What a date field shows after a file named it: dates are never saved.
const QString kNoDate = QStringLiteral("--------");

// Tags of the controls table.
constexpr int kDateTag = 1;
constexpr int kUnitsTag = -1;
constexpr int kThresholdTag = -2;

// A whole number as the files hold them: blanks before it, an optional sign,
// decimal digits, nothing after; within 32 bits.
bool ParseInt(QStringView text, int *value)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    if (i == text.size())
        return false;
    qint64 n = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        n = n * 10 + (c - u'0');
        if (n > qint64(std::numeric_limits<int>::max()) + 1)
            return false;
    }
    if (negative)
        n = -n;
    if (n > std::numeric_limits<int>::max())
        return false;
    *value = static_cast<int>(n);
    return true;
}

int IntOr(QStringView text, int fallback)
{
    int value = 0;
    return ParseInt(text, &value) ? value : fallback;
}

// The file's text: UTF-8 or UTF-16 after their byte-order mark, otherwise
// code page 1251. A zero character ends the text, as it ends a line list.
QString DecodeFile(const QByteArray &bytes)
{
    QString text;
    const auto byte = [&bytes](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
        text = QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    } else if (bytes.size() >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
        const bool little = byte(0) == 0xFF;
        const qsizetype units = (bytes.size() - 2) / 2;   // an odd last byte is no character
        text.resize(units);
        for (qsizetype i = 0; i < units; ++i) {
            const unsigned lo = byte(2 + 2 * i + (little ? 0 : 1));
            const unsigned hi = byte(2 + 2 * i + (little ? 1 : 0));
            text[i] = QChar(static_cast<char16_t>(hi << 8 | lo));
        }
    } else {
        text = link::DecodeCp1251(bytes);
    }
    const qsizetype zero = text.indexOf(QChar(u'\0'));
    if (zero >= 0)
        text.truncate(zero);
    return text;
}

// Control names are ASCII: only those letters are folded, so that no other
// character can fold onto one of them.
QString FoldKey(QStringView key)
{
    QString folded = key.toString();
    for (QChar &c : folded) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return folded;
}

// Each "KEY=value" line of a file's text in order, keys as written. Lines
// end at CR LF, CR or LF; a line without a key is passed over.
QList<std::pair<QString, QString>> SplitLines(const QString &text)
{
    QList<std::pair<QString, QString>> lines;
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype end = at;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        const QStringView line = QStringView(text).mid(at, end - at);
        if (end < text.size() && text[end] == u'\r')
            ++end;
        if (end < text.size() && text[end] == u'\n')
            ++end;
        at = end;
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0)
            lines.append({line.left(equals).toString(), line.mid(equals + 1).toString()});
    }
    return lines;
}

// The value of each key, the first line with it winning; keys without
// regard to letter case.
QHash<QString, QString> ParseLines(const QString &text)
{
    QHash<QString, QString> values;
    for (const auto &[key, value] : SplitLines(text)) {
        const QString folded = FoldKey(key);
        if (!values.contains(folded))
            values.insert(folded, value);
    }
    return values;
}

// The items of a "TBL" value: separated by commas and by blanks (any
// character up to the space); an item in double quotes is taken whole, two
// double quotes inside standing for one. A comma at the very end adds an
// empty item.
QStringList SplitRuleItems(QStringView value)
{
    QStringList items;
    const auto isBlank = [](QChar c) { return c.unicode() >= 1 && c.unicode() <= u' '; };
    qsizetype p = 0;
    const qsizetype n = value.size();
    while (p < n && isBlank(value[p]))
        ++p;
    while (p < n) {
        QString item;
        if (value[p] == u'"') {
            ++p;
            while (p < n) {
                if (value[p] == u'"') {
                    if (p + 1 < n && value[p + 1] == u'"') {
                        item += u'"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += value[p++];
            }
        } else {
            const qsizetype first = p;
            while (p < n && !isBlank(value[p]) && value[p] != u',')
                ++p;
            item = value.mid(first, p - first).toString();
        }
        items << item;
        while (p < n && isBlank(value[p]))
            ++p;
        if (p < n && value[p] == u',') {
            if (p + 1 == n)
                items << QString();
            do
                ++p;
            while (p < n && isBlank(value[p]));
        }
    }
    return items;
}

QString RulesValue(const RuleTable &rules)
{
    QString value;
    for (const Rule &rule : rules.Rules())
        value += QString::number(rule.Number()) + u',';
    return value;
}

std::vector<Rule> ParseRules(QStringView value)
{
    std::vector<Rule> list;
    for (const QString &item : SplitRuleItems(value)) {
        const int n = IntOr(item, -1);
        if (n == -1)
            continue;
        list.push_back({static_cast<std::uint8_t>((n >> 8) & 255), static_cast<std::uint8_t>(n & 255)});
    }
    return list;
}

// The threshold field goes into the units' byte before the units line is
// written; a field that does not hold a valid threshold is marked, the byte
// stays, and the result is false.
bool TakeThresholdForSaving(Fields &fields, Units &units)
{
    const float value = ReadFloatField(fields, kThreshold, units.MinThreshold());
    if (value < 0)
        return false;
    if (!units.SetThreshold(value)) {
        fields.Mark(kThreshold);
        return false;
    }
    return true;
}

QString FileTypeFilter(Page page)
{
    QString unit;
    switch (page) {
    case Page::GasAnalyser: unit = QStringLiteral("Газоанализатор (*.dcf)"); break;
    case Page::Interface: unit = QStringLiteral("Блок сопряжения (*.ccf)"); break;
    case Page::Rs485: unit = QStringLiteral("Блок RS-485 (*.rcf)"); break;
    }
    return QStringLiteral("Все блоки (*.acf);;") + unit;
}

// Opening shows every kind of settings file at first; the save dialog's
// types choose what is saved, so it keeps its two.
QString OpenFilter(Page page)
{
    return QStringLiteral("Все файлы настроек (*.acf *.dcf *.ccf *.rcf);;") + FileTypeFilter(page);
}

// The proposed name in the folder last used, if any.
QString Preset(const QString &name, const QString *folder)
{
    if (!folder || folder->isEmpty())
        return name;
    return QDir(*folder).filePath(name);
}

void KeepFolder(const QString &fileName, QString *folder)
{
    if (folder && !fileName.isEmpty())
        *folder = QFileInfo(fileName).absolutePath();
}

QString SerialField(Page page)
{
    switch (page) {
    case Page::GasAnalyser: return QStringLiteral("DevSerialLabeledEdit");
    case Page::Interface: return QStringLiteral("ControlSerialLabeledEdit");
    case Page::Rs485: return QStringLiteral("RS485SerialLabeledEdit");
    }
    return {};
}

const QString kSuffix = QStringLiteral("acf");

} // namespace

QList<std::pair<QString, QString>> SettingsLines(const QByteArray &bytes)
{
    return SplitLines(DecodeFile(bytes));
}

QString FileFactoryNumber(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ParseLines(DecodeFile(file.readAll())).value(FoldKey(u"DevSerialLabeledEdit")).trimmed();
}

std::optional<SettingsScope> ScopeOfFile(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == u"acf")
        return SettingsScope::All();
    if (suffix == u"dcf")
        return SettingsScope::Of(Page::GasAnalyser);
    if (suffix == u"ccf")
        return SettingsScope::Of(Page::Interface);
    if (suffix == u"rcf")
        return SettingsScope::Of(Page::Rs485);
    return std::nullopt;
}

QString ScopeExtension(SettingsScope scope)
{
    if (!scope.page)
        return QStringLiteral(".acf");
    switch (*scope.page) {
    case Page::GasAnalyser: return QStringLiteral(".dcf");
    case Page::Interface: return QStringLiteral(".ccf");
    case Page::Rs485: return QStringLiteral(".rcf");
    }
    return {};
}

QByteArray SaveSettings(Fields &fields, Units &units, const RuleTable &rules, SettingsScope scope,
                        bool *thresholdKept)
{
    if (thresholdKept)
        *thresholdKept = false;
    QString text;
    const auto add = [&text](const QString &key, const QString &value) {
        text += key + u'=' + value + QStringLiteral("\r\n");
    };
    for (const Control &control : ControlTable::All()) {
        if (!scope.Covers(control.page))
            continue;
        const QString name = ControlTable::Name(control);
        switch (control.kind) {
        case ControlKind::Edit:
        case ControlKind::LabeledEdit:
            if (control.tag == kDateTag || control.tag == kThresholdTag)
                break;   // dates are not kept; the threshold travels in the units line
            if (control.tag == kUnitsTag) {
                if (!TakeThresholdForSaving(fields, units) && thresholdKept)
                    *thresholdKept = true;
                add(name, QString::number(units.UnitsCode() * 256 + units.ThresholdRaw()));
                break;
            }
            add(name, fields.Text(name));
            break;
        case ControlKind::List:
            add(name, QString::number(fields.ItemIndex(name)));
            break;
        case ControlKind::TypedList:
            add(name, fields.Text(name));
            break;
        case ControlKind::CheckBox:
            add(name, fields.IsChecked(name) ? QStringLiteral("1") : QStringLiteral("0"));
            break;
        case ControlKind::RuleGrid:
            if (!rules.IsEmpty())
                add(kRulesKey, RulesValue(rules));
            break;
        }
    }
    return link::EncodeCp1251(text);
}

void LoadSettings(const QByteArray &bytes, Fields &fields, Units &units, RuleTable &rules)
{
    const QHash<QString, QString> values = ParseLines(DecodeFile(bytes));
    for (const Control &control : ControlTable::All()) {
        const QString name = ControlTable::Name(control);
        const auto it = values.constFind(FoldKey(name));
        if (it == values.constEnd())
            continue;
        const QString &value = *it;
        switch (control.kind) {
        case ControlKind::Edit:
        case ControlKind::LabeledEdit:
            if (control.tag == kDateTag) {
                fields.SetText(name, kNoDate);
            } else if (control.tag == kUnitsTag) {
                const int v = IntOr(value, 0);
                units.SetThresholdRaw(static_cast<std::uint8_t>(v & 255));
                units.SetUnitsCode(static_cast<std::uint8_t>((v >> 8) & 255));
                ShowUnits(fields, units);
            } else if (control.tag != kThresholdTag) {
                fields.SetText(name, value);
            }
            break;
        case ControlKind::List:
            fields.SetItemIndex(name, IntOr(value, 0));
            break;
        case ControlKind::TypedList:
            fields.SetText(name, value);
            break;
        case ControlKind::CheckBox:
            fields.SetChecked(name, IntOr(value, 0) != 0);
            break;
        case ControlKind::RuleGrid:
            break;   // its line is "TBL"
        }
    }

    const auto table = values.constFind(FoldKey(kRulesKey));
    if (table != values.constEnd()) {
        rules.DisableControls();
        rules.Replace(ParseRules(*table));
        rules.EnableControls();
        rules.ControlEventsMemTableEhCheckUpDownDel();
    }
}

SettingsFileOutcome WriteSettingsFile(const QString &fileName, SettingsScope scope, Fields &fields, Units &units,
                                      const RuleTable &rules)
{
    bool thresholdKept = false;
    const QByteArray bytes = SaveSettings(fields, units, rules, scope, &thresholdKept);
    // The new file is written beside the old one and takes its name only when
    // complete, so a failed save leaves the earlier file as it was.
    QSaveFile file(fileName);
    const bool saved = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    if (!saved)
        file.cancelWriting();
    SettingsFileOutcome outcome{SettingsFileOutcome::Action::Save, fileName, scope, saved};
    if (thresholdKept) {
        outcome.thresholdRefused = RefusalLine(kThreshold, units);
        outcome.thresholdKept = units.ThresholdText();
    }
    return outcome;
}

int RuleCountOf(const QByteArray &bytes)
{
    const QHash<QString, QString> values = ParseLines(DecodeFile(bytes));
    const auto table = values.constFind(FoldKey(kRulesKey));
    return table == values.constEnd() ? 0 : static_cast<int>(ParseRules(*table).size());
}

SettingsFileOutcome ReadSettingsFile(const QString &fileName, Fields &fields, Units &units, RuleTable &rules)
{
    QFile file(fileName);
    QByteArray bytes;
    bool read = file.open(QIODevice::ReadOnly);
    if (read) {
        bytes = file.readAll();
        read = file.error() == QFileDevice::NoError;
    }
    // A longer table would be cut to what the unit holds on the next write,
    // without a word: nothing of such a file is taken.
    const int ruleCount = read ? RuleCountOf(bytes) : 0;
    if (ruleCount > RuleTable::kMaxRules)
        return {SettingsFileOutcome::Action::Load, fileName, SettingsScope::All(), false, ruleCount};
    if (read)
        LoadSettings(bytes, fields, units, rules);
    return {SettingsFileOutcome::Action::Load, fileName, SettingsScope::All(), read};
}

std::optional<SettingsFileOutcome> ChooseAndWriteSettingsFile(Page activePage, Fields &fields, Units &units,
                                                              const RuleTable &rules, seam::MessageSeam &dialogs,
                                                              QString *folder)
{
    int chosen = 0;
    const QString fileName = dialogs.SaveFileName(QString(), Preset(fields.Text(SerialField(activePage)), folder),
                                                  FileTypeFilter(activePage), kSuffix, &chosen);
    if (fileName.isEmpty())
        return std::nullopt;
    KeepFolder(fileName, folder);
    // The first type is every unit, the second the active page's unit.
    const SettingsScope scope = chosen == 1 ? SettingsScope::Of(activePage) : SettingsScope::All();
    return WriteSettingsFile(fileName, scope, fields, units, rules);
}

std::optional<SettingsFileOutcome> ChooseAndReadSettingsFile(Page activePage, Fields &fields, Units &units,
                                                             RuleTable &rules, seam::MessageSeam &dialogs,
                                                             QString *folder,
                                                             const std::function<bool(const QString &)> &mayLoad)
{
    const QString fileName =
        dialogs.OpenFileName(QString(), OpenFilter(activePage), Preset(fields.Text(SerialField(activePage)), folder));
    if (fileName.isEmpty())
        return std::nullopt;
    KeepFolder(fileName, folder);
    if (mayLoad && !mayLoad(fileName))
        return std::nullopt;
    return ReadSettingsFile(fileName, fields, units, rules);
}

} // namespace vrd::setup
