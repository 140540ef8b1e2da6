/*
 * Builds the rows of the rule dialog's lists and reads the values typed for them. A plain row has
 * only its text. A parameter row keeps a value, a format with %s and the text shown, and SetValue
 * rebuilds that text from the format. The code-and-timer rows follow CodeOrTimerAction items 0..7,
 * and the control rows put the seven F rows and the jump row after the plain names. Read checks an
 * answer against the row's range and gives either the value or the message to show.
 */
#include "rulelistitem.h"

#include "ruletexts.h"

#include <QLocale>

#include <cmath>

namespace vrd::setup {

namespace {

// A whole decimal number with an optional sign, blanks around allowed; -1 otherwise.
int WholeNumber(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    // Every range that uses this starts at 0 or 1, so -1 is always refused.
    return ok ? value : -1;
}

QString Tenths(int tenths)
{
    // For example, 15 gives "1.5" and 63 gives "6.3".
    return QString::number(tenths / 10) + QLatin1Char('.') + QString::number(tenths % 10);
}

} // namespace

RuleListItem::RuleListItem(Kind kind, int value, const QString &format, const QString &text)
    : m_kind(kind), m_value(value), m_format(format), m_text(text)
{
}

RuleListItem RuleListItem::Plain(const QString &text)
{
    // Kind::None: SetValue leaves the row alone and Read returns an empty reading.
    return RuleListItem(Kind::None, 0, QString(), text);
}

RuleListItem RuleListItem::Parameter(Kind kind, int value, const QString &format, const QString &initialText)
{
    return RuleListItem(kind, value, format, initialText);
}

std::vector<RuleListItem> RuleListItem::StateItems()
{
    std::vector<RuleListItem> items;
    for (const QString &text : StateActionNames())
        items.push_back(Plain(text));
    return items;
}

std::vector<RuleListItem> RuleListItem::ControlItems()
{
    std::vector<RuleListItem> items;
    for (const QString &text : ControlActionNames())
        items.push_back(Plain(text));
    // The initial texts are not always the format with 0 put in (a blank
    // after "побит."); they are shown as they are until a value is chosen.
    const struct {
        const char *initial;
        const char *format;
    } parameters[] = {
        {"Установить значение F=0", "Установить значение F=%s"},
        {"Сбросить биты F по маске 0", "Сбросить биты F по маске %s"},
        {"Установить биты F по маске 0", "Установить биты F по маске %s"},
        {"Пропустить след.соб.если F=0", "Пропустить след.соб.если F=%s"},
        {"Пропустить след.соб.если побит. И маска (0)", "Пропустить след.соб.если побит.И маска (%s)"},
        {"Пропустить след.соб.если побит. ИЛИ маска (0)", "Пропустить след.соб.если побит.ИЛИ маска (%s)"},
        {"Передать в качестве параметра значение (0)", "Передать в качестве параметра значение (%s)"},
    };
    for (const auto &p : parameters)
        items.push_back(Parameter(Kind::Value4, 0, QString::fromUtf8(p.format), QString::fromUtf8(p.initial)));
    items.push_back(Parameter(Kind::RuleNumber, 1, QStringLiteral("Перейти к событию № %s"),
                              QStringLiteral("Перейти к событию № 1")));
    return items;
}

std::vector<RuleListItem> RuleListItem::CodeTimerItems()
{
    std::vector<RuleListItem> items;
    items.push_back(Plain(QStringLiteral("Передать пришедший код")));
    items.push_back(Parameter(Kind::Count6, 1, QStringLiteral("Добавить задержку передачи %s таймаутов"),
                              QStringLiteral("Добавить задержку передачи 1 таймаутов")));
    // Rows 2..7 are the reset and set rows for timers 1..3, in pairs, as items 2..7 of a
    // code-or-timer action.
    for (int timer = 1; timer <= 3; ++timer) {
        const QString name = QStringLiteral("таймер") + QString::number(timer);
        items.push_back(Plain(QStringLiteral("Сбросить ") + name));
        // The formats end with a blank, the initial texts do not.
        items.push_back(Parameter(Kind::Tenths, 1, QStringLiteral("Установить ") + name + QStringLiteral(" на %s сек "),
                                  QStringLiteral("Установить ") + name + QStringLiteral(" на 0.1 сек")));
    }
    return items;
}

void RuleListItem::SetValue(int value)
{
    if (m_kind == Kind::None)
        return;
    m_value = value;
    // Every %s in a copy of the format gets the value, so the format survives for the next change.
    m_text = QString(m_format).replace(QStringLiteral("%s"), ValueText());
}

QString RuleListItem::Prompt() const
{
    switch (m_kind) {
    case Kind::Tenths: return QStringLiteral("Значение:");
    case Kind::RuleNumber: return QStringLiteral("Номер события:");
    default: return QStringLiteral("Значение / Маска:");
    }
}

QString RuleListItem::ValueText() const
{
    // Tenths rows show seconds with one decimal, and other rows show the plain number.
    return m_kind == Kind::Tenths ? Tenths(m_value) : QString::number(m_value);
}

RuleListItem::Reading RuleListItem::Read(const QString &answer) const
{
    switch (m_kind) {
    case Kind::None:
        return {};
    case Kind::Tenths: {
        // Either separator; what does not convert counts as 0 and is refused.
        bool ok = false;
        // The C locale makes the dot the separator whatever the system locale is, so a comma is
        // changed to a dot first. "1,5" becomes 1.5 seconds, which is 15 tenths.
        const double seconds = QLocale::c().toDouble(answer.trimmed().replace(QLatin1Char(','), QLatin1Char('.')), &ok);
        // Parts of a tenth are cut off. Infinity or a failed conversion gives 0, which falls below
        // the range.
        const double tenths = ok && std::isfinite(seconds) ? std::trunc(seconds * 10) : 0;
        // The range is 1..63 tenths, the six bits a timer value holds.
        if (tenths < 1 || tenths > 63)
            return {std::nullopt, QStringLiteral("Допустимые значения от 0.1 до 6.3!")};
        return {static_cast<int>(tenths), {}};
    }
    case Kind::RuleNumber: {
        const int number = WholeNumber(answer);
        if (number < 1 || number > 128)
            return {std::nullopt, QStringLiteral("Допустимые значения от 1 до 128!")};
        return {number, {}};
    }
    default: {
        // Value4 is capped at 15 to fit a nibble, and any other kind here at 63 to fit six bits.
        const int maximum = m_kind == Kind::Value4 ? 15 : 63;
        const int value = WholeNumber(answer);
        if (value < 0 || value > maximum)
            return {std::nullopt, QStringLiteral("Допустимые значения от 0 до ") + QString::number(maximum) +
                                      QLatin1Char('!')};
        return {value, {}};
    }
    }
}

} // namespace vrd::setup
