/*
 * Turns one terminal log record into the texts stored for it, and reads card codes back out of
 * those stored texts. BuildEventTexts picks the wording from the record's Code, then uses Kind and
 * Value as that code needs: a unit, fault, setting or concentration, or the two 16-bit halves of a
 * card code. Card codes are written by CardText after kCardLabel, or alone for a half of a long
 * code. CardCodeOf finds them again and accepts one only if ParseCardCode reproduces it exactly,
 * so reading goes through the same formatting as writing.
 */
#include "eventtexts.h"

#include "link/eventcode.h"

#include <QRegularExpression>
#include <QStringList>

#include <cstdint>

namespace vrd::statistic {

namespace {

using link::EventCode;

QString Unsigned(std::uint32_t value)
{
    return QString::number(value);
}

// Card codes are shown as the terminal's two 16-bit halves, "1-12345.".
QString CardText(std::uint32_t value)
{
    // Value 77881 (1 × 65536 + 12345) gives "1-12345."; the trailing dot is what CardCodeOf later
    // requires and strips.
    return Unsigned(value >> 16) + u'-' + Unsigned(value & 0xFFFF) + u'.';
}

QString CardLabel()
{
    return QString::fromUtf16(kCardLabel);
}

// QString::asprintf always formats with the C locale, so the decimal point
// stays a point on any desktop; the format strings are fixed literals.
QString ConcentrationText(std::uint8_t kind)
{
    // Kind holds hundredths, so 37 gives "0.37" and 150 gives "1.50"; a uint8_t caps the shown
    // value at 2.55.
    return QString::asprintf("Концентрация: %d.%02d мг/л.", kind / 100, kind % 100);
}

// Hundredths of mg/l as the nearest double (0.37, not a widened float).
double Concentration(std::uint8_t kind)
{
    return kind / 100.0;
}

QString UnitWord(const VRDRecord &r)
{
    // Kinds 0 to 2 name a known unit whatever the event code; any other kind falls through to
    // wording chosen by the code, with the kind shown as a number.
    switch (r.Kind) {
    case 0:
        return QStringLiteral("газоанализатора.");
    case 1:
        return QStringLiteral("блока сопряжения.");
    case 2:
        return QStringLiteral("интерфейсного модуля RS-485.");
    default:
        break;
    }
    const QString id = QString::number(r.Kind);
    switch (static_cast<EventCode>(r.Code)) {
    case EventCode::Fault:
        // This form ends with ". " (dot and space), unlike the other two.
        return QStringLiteral("блока с идентификатором ") + id + QStringLiteral(". ");
    case EventCode::UnitConnected:
        return QStringLiteral("модуля с идентификатором ") + id + u'.';
    default:
        return QStringLiteral("с идентификатором ") + id + u'.';
    }
}

QString FaultText(std::uint8_t unit, std::uint32_t fault)
{
    static const QStringList analyser = {
        QStringLiteral("Алкоголь в заборной системе."),
        QStringLiteral("Неверное время."),
        QStringLiteral("Истек срок поверки."),
        QStringLiteral("Нет связи с микросхемой памяти настроек."),
        QStringLiteral("Нет связи с микросхемой памяти событий."),
        QStringLiteral("Нет связи с микросхемой часов реального времени."),
        QStringLiteral("Нет связи с измерительным модулем."),
        QStringLiteral("Слишком низкая температура для измерения."),
        QStringLiteral("Слишком высокая температура для измерения."),
        QStringLiteral("Ошибка дополнительного модуля."),
    };
    static const QStringList interfaceUnit = {
        QStringLiteral("Нет связи с микросхемой памяти."),
        QStringLiteral("Ошибка протокола"),
        QStringLiteral("Ошибка соединения"),
    };
    static const QStringList rs485Unit = {
        QStringLiteral("Нет связи с микросхемой памяти"),
        QStringLiteral("Ошибка протокола"),
        QStringLiteral("Ошибка соединения"),
    };
    // An unknown unit leaves texts null, so every fault of it gets the numeric fallback below.
    const QStringList *texts = nullptr;
    switch (unit) {
    case 0: texts = &analyser; break;
    case 1: texts = &interfaceUnit; break;
    case 2: texts = &rs485Unit; break;
    default: break;
    }
    // The bound check is done in uint32_t, so a large fault value cannot wrap into a valid index;
    // out of range yields e.g. "Код ошибки 12.".
    if (texts && fault < static_cast<std::uint32_t>(texts->size()))
        return texts->at(static_cast<qsizetype>(fault));
    return QStringLiteral("Код ошибки ") + Unsigned(fault) + u'.';
}

QString SettingText(std::uint8_t kind)
{
    static const QStringList texts = {
        QStringLiteral("Очистка памяти."),
        QStringLiteral("Изменение даты и времени."),
        QStringLiteral("Изменение открытых настроек газоанализатора."),
        QStringLiteral("Корректировка показаний."),
        QStringLiteral("Изменение даты следующей поверки."),
        QStringLiteral("Изменение порога срабатывания."),
        QStringLiteral("Изменение формата сообщения."),
    };
    // Kinds past the table are shown by number, so new settings still produce a text.
    if (kind < texts.size())
        return texts.at(kind);
    return QStringLiteral("Идентификатор настройки ") + QString::number(kind);
}

// Empty when the unit reports nothing readable (the gas analyser).
QString UnitEventText(std::uint8_t unit, std::uint32_t event)
{
    static const QStringList interfaceUnit = {
        QStringLiteral("Крышка блока закрыта, внешний тампер в норме"),
        QStringLiteral("Открыта крышка блока"),
        QStringLiteral("Внешний тампер в состоянии 'тревога'"),
        QStringLiteral("Крышка открыта, внешний тампер в состоянии тревога"),
        QStringLiteral("Изменение настроек блока сопряжения"),
        QStringLiteral("Загружен новый дубликат настроек измерительного модуля"),
    };
    static const QStringList rs485Unit = {
        QStringLiteral("Изменение настроек блока передачи по RS-485"),
    };
    switch (unit) {
    case 0:
        // Unit 0 yields an empty string, which BuildEventTexts turns into a NULL Info.
        return {};
    case 1:
    case 2: {
        const QStringList &texts = unit == 1 ? interfaceUnit : rs485Unit;
        if (event < static_cast<std::uint32_t>(texts.size()))
            return texts.at(static_cast<qsizetype>(event));
        // An unknown event of a known unit gets no trailing dot here, while an unknown unit
        // (below) gets one.
        return QStringLiteral("Событие ") + Unsigned(event);
    }
    default:
        return QStringLiteral("Событие ") + Unsigned(event) + u'.';
    }
}

QString CalibrationCheckText(std::uint8_t kind, std::uint32_t value)
{
    // The upper half of Value is the integral reading; the lower half is the temperature encoded
    // as noted below.
    const unsigned integral = value >> 16;
    // Tenths of a degree, offset by 500: 618 is 11.8, 0 is -50.0.
    const double temperature = (static_cast<int>(value & 0xFFFF) - 500) / 10.0;
    return QString::asprintf("Концентрация: %d.%02d мг/л. Инт. значение: %d. Температура: %1.1f",
                             kind / 100, kind % 100, static_cast<int>(integral), temperature);
}

} // namespace

EventTexts BuildEventTexts(const VRDRecord &record)
{
    EventTexts texts;
    texts.EventCode = record.Code;
    QString info;

    // Record codes outside the enum's named values reach the default case, so every record yields
    // an Event text.
    const auto code = static_cast<EventCode>(record.Code);
    switch (code) {
    case EventCode::MemoryFormatted:
        texts.Event = QStringLiteral("Разметка памяти.");
        break;
    case EventCode::AnalyserOn:
        texts.Event = QStringLiteral("Включение газоанализатора.");
        break;
    case EventCode::Fault:
        texts.Event = QStringLiteral("Ошибка ") + UnitWord(record);
        info = FaultText(record.Kind, record.Value);
        break;
    case EventCode::SettingChanged:
        texts.Event = QStringLiteral("Изменение настроек.");
        info = SettingText(record.Kind);
        break;
    case EventCode::ResultBelowThreshold:
    case EventCode::ResultAboveThreshold:
        texts.Event = code == EventCode::ResultBelowThreshold ? QStringLiteral("Результат ниже порога.")
                                                              : QStringLiteral("Результат выше порога.");
        info = ConcentrationText(record.Kind);
        // A zero Value means no card; otherwise the label and code go last in Info, where
        // CardCodeOf looks for the last label.
        if (record.Value != 0)
            info += u' ' + CardLabel() + CardText(record.Value);
        // Result is set only here and for the calibration check, from the same hundredths as the
        // text.
        texts.Result = Concentration(record.Kind);
        break;
    case EventCode::TestLeft:
    case EventCode::ExhaleInterrupted:
        texts.Event = code == EventCode::TestLeft
                          ? QStringLiteral("Выход из измерения до получения результата.")
                          : QStringLiteral("Выход из измерения из-за прерванного выдоха.");
        if (record.Value != 0)
            info = CardLabel() + CardText(record.Value);
        break;
    case EventCode::UnitConnected:
        texts.Event = QStringLiteral("Подключение ") + UnitWord(record);
        if (record.Value != 0)
            info = QString::asprintf("Заводской номер: %08X", static_cast<unsigned>(record.Value));
        break;
    case EventCode::UnitEvent:
        texts.Event = QStringLiteral("Событие ") + UnitWord(record);
        info = UnitEventText(record.Kind, record.Value);
        break;
    case EventCode::CardCodeHalf:
        // Kind 0 carries the second four bytes of a long card code, any other kind the first four.
        texts.Event = record.Kind == 0 ? QStringLiteral("Код карты (байты 5-8)")
                                       : QStringLiteral("Код карты (байты 1-4)");
        info = CardText(record.Value);
        break;
    case EventCode::CalibrationCheck:
        texts.Event = QStringLiteral("Измерение в режиме проверки показаний.");
        info = CalibrationCheckText(record.Kind, record.Value);
        texts.Result = Concentration(record.Kind);
        break;
    default:
        texts.Event = QStringLiteral("Неизвестное событие ") + QString::number(record.Code) + u'.';
        break;
    }

    // Left empty, Info stays nullopt and the store writes NULL instead of an empty text.
    if (!info.isEmpty())
        texts.Info = info;
    return texts;
}

std::optional<QString> CardCodeOf(int eventCode, const std::optional<QString> &info)
{
    if (!info)
        return std::nullopt;
    QString code;
    switch (static_cast<EventCode>(eventCode)) {
    case EventCode::ResultBelowThreshold:
    case EventCode::ResultAboveThreshold:
    case EventCode::TestLeft:
    case EventCode::ExhaleInterrupted: {
        // lastIndexOf is used because the label is appended at the end of Info, after the
        // concentration text.
        const qsizetype at = info->lastIndexOf(CardLabel());
        if (at < 0)
            return std::nullopt;
        code = info->mid(at + CardLabel().size());
        break;
    }
    case EventCode::CardCodeHalf:
        code = *info;
        break;
    default:
        return std::nullopt;
    }
    // A code without the closing dot is not one CardText wrote, so it is refused.
    if (!code.endsWith(u'.'))
        return std::nullopt;
    code.chop(1);
    // The round trip rejects anything not in CardText's exact form: "00142-20109" parses to
    // "142-20109", which differs, so it yields nullopt.
    return ParseCardCode(code) == code ? std::optional<QString>(code) : std::nullopt;
}

std::optional<QString> ParseCardCode(const QString &text)
{
    // One to five digits per half and an optional final dot; surrounding spaces are trimmed first.
    static const QRegularExpression form(QStringLiteral("^(\\d{1,5})-(\\d{1,5})\\.?$"));
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const uint high = match.captured(1).toUInt();
    const uint low = match.captured(2).toUInt();
    // Five digits can exceed 16 bits, so "99999-1" is refused here.
    if (high > 0xFFFF || low > 0xFFFF)
        return std::nullopt;
    // Rebuilding through CardText drops leading zeros ("00142-20109." becomes "142-20109") and
    // chopped(1) removes the dot, matching what CardCodeOf compares against.
    return CardText((high << 16) | low).chopped(1);
}

} // namespace vrd::statistic
