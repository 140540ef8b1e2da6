/*
 * Describes what each checked field accepts, so the window can state the rule a refused text broke
 * and clear a mark once the text is corrected. MakeForms builds, once, a hash from control name to
 * a FieldForm holding kind, bounds and caption. Fits tests a text against a form using the same
 * conversions as FieldCheck. FormText and RefusalLine turn a form into a readable rule, and
 * UnmarkIfFits combines FormOf and Fits to unmark a field. Threshold forms take their range and
 * caption from the Units passed in.
 */
#include "fieldforms.h"

#include "blocktext.h"
#include "controlname.h"
#include "fieldcheck.h"
#include "fieldreaders.h"
#include "fields.h"
#include "units.h"

#include "link/devicetext.h"

#include <QHash>

namespace vrd::setup {

namespace {

using Kind = FieldForm::Kind;

FieldForm Integer(std::int64_t low, std::int64_t high, const QString &caption)
{
    return {Kind::Integer, low, high, caption};
}

// An unsigned field of `bytes` bytes, with the same upper bound as FieldCheck::Unsigned: Bytes(2,
// ...) accepts 0 to 65535.
FieldForm Bytes(int bytes, const QString &caption)
{
    return Integer(0, UnsignedHigh(bytes), caption);
}

// `high` is counted in tenths, so Tenths(0xFF, ...) allows up to 255 tenths.
FieldForm Tenths(std::int64_t high, const QString &caption)
{
    return {Kind::Tenths, 0, high, caption};
}

// Every checked field by name, with the bounds its encoder keeps.
QHash<QString, FieldForm> MakeForms()
{
    QHash<QString, FieldForm> forms;
    // QHash::insert replaces an earlier entry with the same name, so a later add for a name wins.
    const auto add = [&forms](const QString &name, const FieldForm &form) { forms.insert(name, form); };
    // Adds `count` fields whose name and caption take the same number i + 1.
    // ("ControlTestCardOut%1Edit", 8, "Код основы, байт %1") gives ControlTestCardOut1Edit
    // captioned "Код основы, байт 1", and so on up to ControlTestCardOut8Edit.
    const auto numbered = [&add](const char *pattern, int count, const FieldForm &form) {
        for (int i = 0; i < count; ++i) {
            FieldForm one = form;
            one.caption = form.caption.arg(i + 1);
            add(NumberedControl(pattern, i), one);
        }
    };
    // Version forms carry no bounds; Fits checks them with VersionBytes alone.
    const FieldForm version{Kind::Version, 0, 0, QStringLiteral("Версия")};

    // The gas analyser.
    add(QStringLiteral("DevFWLabeledEdit"), version);
    add(QStringLiteral("DevBlowTimeoutLabeledEdit"), Bytes(1, QStringLiteral("Время ожидания выдоха, с")));
    add(QStringLiteral("DevPulseLabeledEdit"),
        Bytes(2, QStringLiteral("Длительность импульсов для выходов Out1 и Out2, мс")));
    add(QStringLiteral("DevLowResViewLabeledEdit"),
        Bytes(1, QStringLiteral("Время предъявления отрицательного результата, с")));
    add(QStringLiteral("DevHightResViewLabeledEdit"),
        Bytes(1, QStringLiteral("Время предъявления положительного результата, с")));
    add(QStringLiteral("DevPressLevelLabeledEdit"), Bytes(1, QStringLiteral("Уровень датчика давления (усл. ед.)")));
    // HalfSecondsOf sets its own limit of 255 tenths when Fits checks this field. The high of 255
    // here only feeds FormText.
    add(QStringLiteral("DevResTimeoutLabeledEdit"), {Kind::HalfSeconds, 0, 255, QStringLiteral("Время выдоха, с")});
    // The threshold has no fixed bounds or caption. Both come from the Units given to FormText,
    // Fits and RefusalLine.
    add(QStringLiteral("DevMinResValueLabeledEdit"), {Kind::Threshold, 0, 0, QString()});
    // Eight fields, DevText1Part1Edit to DevText4Part2Edit; both parts of a line share that line's
    // caption.
    for (int line = 1; line <= 4; ++line) {
        for (int part = 1; part <= 2; ++part)
            add(QStringLiteral("DevText%1Part%2Edit").arg(line).arg(part),
                {Kind::DisplayText, 0, 0, QStringLiteral("Текст для табло, строка %1").arg(line)});
    }

    // The interface unit.
    add(QStringLiteral("ControlFWLabeledEdit"), version);
    add(QStringLiteral("ControlOutDurLabeledEdit"),
        Bytes(2, QStringLiteral("Длительность импульса для импульсных выходов (мсек)")));
    add(QStringLiteral("WiegandOutBitsLabeledEdit"), Bytes(1, QStringLiteral("Бит для передачи кодов")));
    add(QStringLiteral("WiegandInBitsLabeledEdit"), Bytes(1, QStringLiteral("Бит в тестовой карте")));
    numbered("ControlTestCardOut%1Edit", 8, Bytes(1, QStringLiteral("Код основы, байт %1")));
    numbered("ControlTestCard%1Edit", 8, Bytes(1, QStringLiteral("Тестовая карта, байт %1")));
    add(QStringLiteral("WiegandOutDurLabeledEdit"), Bytes(2, QStringLiteral("Длительность импульсов (мксек)")));
    add(QStringLiteral("WiegandOutPeriodLabeledEdit"), Bytes(2, QStringLiteral("Период импульсов (мксек)")));
    add(QStringLiteral("WiegandOutTimeoutLabeledEdit"), Bytes(2, QStringLiteral("Таймаут передачи кодов (мсек)")));
    add(QStringLiteral("WiegandInTimeoutLabeledEdit"), Bytes(2, QStringLiteral("Таймаут для приемника (мсек)")));

    // The RS-485 unit.
    add(QStringLiteral("RS485FWLabeledEdit"), version);
    add(QStringLiteral("RS485BlockFuncEdit"), Integer(1, 8, QStringLiteral("Актив. функцию на входе")));
    add(QStringLiteral("RS485ClickPeriodEdit"), Tenths(0xFF, QStringLiteral("Защёлка, период")));
    add(QStringLiteral("RS485Addr1Edit"), Integer(0, 7, QStringLiteral("Адрес 1")));
    add(QStringLiteral("RS485Addr2Edit"), Integer(0, 7, QStringLiteral("Адрес 2")));
    add(QStringLiteral("RS485SpeedComboBox"), Bytes(4, QStringLiteral("Скорость обмена")));
    // The eight input timers allow at most 0x7F tenths, half of the 0xFF that the other tenths
    // fields allow.
    numbered("RS485VirtTimerIn%1Edit", 8, Tenths(0x7F, QStringLiteral("Вход %1, длительность")));
    add(QStringLiteral("RS485BlockTimeoutEdit"), Tenths(0xFF, QStringLiteral("Блокировка, длит.")));
    add(QStringLiteral("RS485BaseCodeEdit"), Bytes(1, QStringLiteral("Базовый код")));
    add(QStringLiteral("RS485BaseCardEdit"), Bytes(2, QStringLiteral("Базовый код карты")));
    const struct {
        const char *name;
        const char *caption;
    } codes[] = {
        {"RS485ErrorCodeEdit", "Код при ошибках"},
        {"RS485LowCodeEdit", "Код при рез. ниже порога"},
        {"RS485HightCodeEdit", "Код при рез. выше порога"},
        {"RS485BlockCodeEdit", "Код при блокировке"},
        {"RS485NoBlowCodeEdit", "Код при отсутствии выдоха"},
        {"RS485AbortBlowCodeEdit", "Код при прерванном выдохе"},
        {"RS485ClickStartCodeEdit", "Защёлка, начальный код"},
        {"RS485ClickEndCodeEdit", "Защёлка, конечный код"},
        {"WiegandKeyStEdit", "Wiegand-код клавиши *"},
        {"WiegandKeyShEdit", "Wiegand-код клавиши #"},
        {"WiegandKeyF1Edit", "Wiegand-код клавиши F1"},
        {"WiegandKeyF2Edit", "Wiegand-код клавиши F2"},
        {"WiegandKeyF3Edit", "Wiegand-код клавиши F3"},
        {"WiegandKeyF4Edit", "Wiegand-код клавиши F4"},
        {"WiegandKeyF12Edit", "Wiegand-код клавиш F1 и F2"},
        {"WiegandKeyF23Edit", "Wiegand-код клавиш F2 и F3"},
        {"WiegandKeyF34Edit", "Wiegand-код клавиш F3 и F4"},
        {"WiegandKeyF41Edit", "Wiegand-код клавиш F4 и F1"},
    };
    // Every code field and every Wiegand key field is one unsigned byte, 0 to 255.
    for (const auto &code : codes)
        add(QString::fromLatin1(code.name), Bytes(1, QString::fromUtf8(code.caption)));
    for (int key = 0; key <= 9; ++key)
        add(QStringLiteral("WiegandKey%1Edit").arg(key), Bytes(1, QStringLiteral("Wiegand-код клавиши %1").arg(key)));
    return forms;
}

// Appended to the rule text of decimal fields.
const QString kPoint = QStringLiteral(", десятичная точка, не запятая");

// The threshold byte `raw` in the current unit's scale and format.
QString ThresholdAt(const Units &units, std::uint8_t raw)
{
    // Sets the raw byte on a copy, so the caller's Units keep their threshold.
    Units at = units;
    at.SetThresholdRaw(raw);
    return at.ThresholdText();
}

bool CodePageCarries(const QString &text)
{
    // A text passes only when encoding it to CP1251 and decoding the bytes back gives the same
    // string. Any character changed by that round trip makes the text fail.
    return link::DecodeCp1251(link::EncodeCp1251(text)) == text;
}

} // namespace

std::optional<FieldForm> FormOf(const QString &name)
{
    // Built on the first call. The function-local static is initialised only once, even under
    // concurrent first calls. Each lookup returns a copy of the form.
    static const QHash<QString, FieldForm> forms = MakeForms();
    const auto it = forms.constFind(name);
    if (it == forms.constEnd())
        return std::nullopt;
    return *it;
}

QString FormText(const FieldForm &form, const Units &units)
{
    switch (form.kind) {
    case Kind::Integer:
        return QStringLiteral("целое число от %1 до %2").arg(form.low).arg(form.high);
    case Kind::Tenths:
    case Kind::HalfSeconds:
        // The upper bound is shown through TenthsText from the tenths count in `high`; the
        // half-second form adds its step.
        return QStringLiteral("число от 0 до ") + TenthsText(static_cast<unsigned>(form.high))
               + (form.kind == Kind::HalfSeconds ? QStringLiteral(" с шагом 0.5") : QString()) + kPoint;
    case Kind::Threshold: {
        // The lowest threshold of every unit is the byte 5 in its scale.
        const QString low = ThresholdAt(units, 5);
        return QStringLiteral("число от ") + low + QStringLiteral(" до ") + ThresholdAt(units, 255)
               + (low.contains(u'.') ? kPoint : QString());
    }
    case Kind::Version:
        return QStringLiteral("номер версии вида 1.02");
    case Kind::DisplayText:
        return QStringLiteral("только символы, которые есть у терминала");
    }
    return {};
}

bool Fits(const FieldForm &form, const QString &text, const Units &units)
{
    switch (form.kind) {
    case Kind::Integer: {
        const auto value = IntOfText(text);
        return value && *value >= form.low && *value <= form.high;
    }
    // Uses the same TenthsOf as FieldCheck::Tenths, so a text passes here exactly when that check
    // with the same high would accept it.
    case Kind::Tenths: {
        const auto value = FloatOfText(text);
        return value && TenthsOf(*value, static_cast<std::uint32_t>(form.high)).has_value();
    }
    case Kind::HalfSeconds: {
        const auto value = FloatOfText(text);
        return value && HalfSecondsOf(*value).has_value();
    }
    case Kind::Threshold: {
        const auto value = FloatOfText(text);
        Units trial = units;
        // SetThreshold is tried on a copy, so a check never changes the caller's Units. The value
        // must also reach the unit's minimum.
        return value && *value >= units.MinThreshold() && trial.SetThreshold(*value);
    }
    case Kind::Version:
        return VersionBytes(text).has_value();
    case Kind::DisplayText:
        return CodePageCarries(text);
    }
    return false;
}

QString RefusalLine(const QString &name, const Units &units)
{
    const auto form = FormOf(name);
    // A field with no form gives an empty line.
    if (!form)
        return {};
    QString caption = form->caption;
    // The threshold caption follows the unit: it is taken from the unit's label with a trailing
    // colon dropped, so "X:" becomes "X" before ": " and the rule are added.
    if (form->kind == Kind::Threshold) {
        caption = units.ThresholdLabel();
        if (caption.endsWith(u':'))
            caption.chop(1);
    }
    return caption + QStringLiteral(": ") + FormText(*form, units);
}

void UnmarkIfFits(Fields &fields, const QString &name, const Units &units)
{
    // Only a marked field is looked at. A marked field with no form keeps its mark, because
    // nothing can show that it now fits.
    if (!fields.IsMarked(name))
        return;
    const auto form = FormOf(name);
    if (form && Fits(*form, fields.Text(name), units))
        fields.Unmark(name);
}

} // namespace vrd::setup
