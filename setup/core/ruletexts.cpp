/*
 * Turns a rule's two bytes into the words shown for it. Static lists, each built once on first
 * use, give fixed names indexed by a code. ActionText decodes the bytes with DecodeAction and
 * picks a formatter by action kind. The private helpers add numbers from the decoded fields to
 * fixed phrases.
 */
#include "ruletexts.h"

#include "rulecodec.h"

namespace vrd::setup {

namespace {

QString Number(int value)
{
    return QString::number(value);
}

// Seconds with one decimal from tenths: 15 -> "1.5".
QString Seconds(int tenths)
{
    return Number(tenths / 10) + QLatin1Char('.') + Number(tenths % 10);
}

QString ControlActionText(const RuleAction &action)
{
    const QString n = Number(action.value);
    // Items 16..23 put the decoded value into their text; items 0..15 are plain names looked up in
    // ControlActionNames.
    switch (action.item) {
    case 16: return QStringLiteral("Установить значение F = ") + n;
    case 17: return QStringLiteral("Сбросить биты F по маске ") + n;
    case 18: return QStringLiteral("Установить биты F по маске ") + n;
    case 19: return QStringLiteral("Пропустить след.соб.если F = ") + n;
    case 20: return QStringLiteral("Пропустить след.соб.если побит.И (маска ") + n + QLatin1Char(')');
    case 21: return QStringLiteral("Пропустить след.соб.если побит.ИЛИ (маска ") + n + QLatin1Char(')');
    case 22: return QStringLiteral("Передать в качестве параметра значение (") + n + QLatin1Char(')');
    case 23: return QStringLiteral("Перейти к событию № ") + n;
    default: return ControlActionNames().at(action.item);
    }
}

QString CodeTimerText(const RuleAction &action)
{
    if (action.item == 0)
        return QStringLiteral("Передать пришедший код");
    if (action.item == 1)
        return QStringLiteral("Добавить задержку передачи ") + Number(action.value) + QStringLiteral(" таймаутов");
    // From item 2 on, item / 2 names the timer and the low bit chooses reset (even) or set (odd).
    // Item 5 sets timer 2, and with value 25 it shows 2.5 seconds.
    const QString timer = Number(action.item / 2);
    if (action.item % 2 == 0)
        return QStringLiteral("Сбросить таймер") + timer;
    return QStringLiteral("Установить таймер") + timer + QStringLiteral(" на ") + Seconds(action.value) +
           QStringLiteral(" сек");
}

QString FormulaText(const FormulaParameter &f)
{
    // Returned for every code this formatter cannot show, matching the "0" the other action kinds
    // use.
    const QString none = QStringLiteral("0");
    switch (f.step) {
    case ResetFormula: {
        // Reset or start for the targets; the unused bit 4 set means nothing.
        const int targets = (f.card ? 8 : 0) + f.targets;
        // A card with targets 3 gives 11, the card entry of 3 bytes; no card with targets 5 gives
        // the code and error texts; zero targets shows "0".
        if (targets == 0 || f.spare != 0)
            return none;
        // continued chooses between the text for starting a formula and the text for resetting it
        // for the named targets.
        return (f.continued ? QStringLiteral("Начать запись формулы для событий: ")
                            : QStringLiteral("Сбросить формулу для событий: ")) +
               FormulaTargetNames().at(targets);
    }
    case InsertConstant:
        // The text counts shift + 1 bits, so a stored shift of 0 reads as one bit.
        return QStringLiteral("Сместить на ") + Number(f.shift + 1) + QStringLiteral(" бит и вставить ") +
               Number(f.constant) + QStringLiteral(" в формулу");
    case InsertValue: {
        // Four digits per source: source 2 with digit 1 gives 9, the units of the sum. Results
        // past the 12 names show "0".
        const int source = f.source * 4 + f.digit;
        if (source >= FormulaSourceNames().size())
            return none;
        static const QString kInserts[4] = {
            QStringLiteral("Не смещая вставить в формулу "),
            QStringLiteral("Не смещая вставить в формулу бин.доп. "),
            QStringLiteral("Сместив вставить в формулу "),
            QStringLiteral("Сместив вставить в формулу бин.доп. "),
        };
        // The index is 2 for shifted plus 1 for complement, so shifted with complement picks the
        // last phrase.
        return kInserts[(f.shifted ? 2 : 0) + (f.complement ? 1 : 0)] + FormulaSourceNames().at(source);
    }
    default:
        // Any other step shows one of four send texts, chosen by continued and parity; with spare
        // bits set it shows "0" instead.
        if (f.spare != 0)
            return none;
        if (f.continued)
            return f.parity ? QStringLiteral("Передать посылку с битами четности не завершая формулу")
                            : QStringLiteral("Передать посылку не завершая формулу");
        return f.parity ? QStringLiteral("Передать посылку с битами четности завершив формулу")
                        : QStringLiteral("Передать посылку завершив формулу");
    }
}

} // namespace

const QStringList &ActionTypeNames()
{
    // Exactly eight entries, so every value of the three-bit action type has a name.
    static const QStringList names = {
        QStringLiteral("Изменить состояние выхода или светодиода"),
        QStringLiteral("Управление измерением"),
        QStringLiteral("Передать пришедший код или установить таймер"),
        QStringLiteral("Передать код"),
        QStringLiteral("Передать результат измерения"),
        QStringLiteral("Передать код ошибки"),
        QStringLiteral("Управление блокировкой событий"),
        QStringLiteral("Формула для передачи по Wiegand"),
    };
    return names;
}

const QStringList &ConditionNames()
{
    // Letter for letter as the terminal's users know them, "уровнь" included.
    static const QStringList names = {
        QStringLiteral("Низкий уровнь на входе 1"),
        QStringLiteral("Высокий уровень на входе 1"),
        QStringLiteral("Низкий уровнь на входе 2"),
        QStringLiteral("Высокий уровень на входе 2"),
        QStringLiteral("Низкий уровнь на входе 3"),
        QStringLiteral("Высокий уровень на входе 3"),
        QStringLiteral("Низкий уровнь на входе 4"),
        QStringLiteral("Высокий уровень на входе 4"),
        QStringLiteral("Неисправность"),
        QStringLiteral("Вход в сервисный режим"),
        QStringLiteral("Загрузка"),
        QStringLiteral("Вход в режим ожидания"),
        QStringLiteral("Измерение начато"),
        QStringLiteral("Начало анализа концентрации"),
        QStringLiteral("Результат ниже порога"),
        QStringLiteral("Результат выше порога"),
        QStringLiteral("Завершение измерения из-за прерванного выдоха"),
        QStringLiteral("Завершение измерения из-за отсутствия выдоха"),
        QStringLiteral("Измерение завершено"),
        QStringLiteral("Приход кода на вход Wiegand"),
        QStringLiteral("Совпадение пришедшего кода с 'тестовой' картой"),
        QStringLiteral("Тревога тамперов"),
        QStringLiteral("Норма тамперов"),
        QStringLiteral("Сработал таймер1"),
        QStringLiteral("Сработал таймер2"),
        QStringLiteral("Сработал таймер3"),
        QStringLiteral("Процедура1"),
        QStringLiteral("Процедура2"),
        QStringLiteral("Процедура3"),
        QStringLiteral("Процедура4"),
        QStringLiteral("Процедура5"),
        QStringLiteral("Прием параметра"),
    };
    return names;
}

const QStringList &StateActionNames()
{
    // Built in code order. First come reset-then-set pairs for four outputs and two LEDs, then one
    // pair per condition, then eight fixed texts, 84 in all.
    static const QStringList names = [] {
        QStringList list;
        // Bit 0 of the index chooses set (1) or reset (0).
        for (int output = 1; output <= 4; ++output) {
            list << QStringLiteral("Сбросить выход ") + Number(output)
                 << QStringLiteral("Установить выход ") + Number(output);
        }
        list << QStringLiteral("Погасить красный светодиод") << QStringLiteral("Зажечь красный светодиод")
             << QStringLiteral("Погасить зеленый светодиод") << QStringLiteral("Зажечь зеленый светодиод");
        // Condition c lands at 12 + 2c for reset and 13 + 2c for set, so condition 0 gives 12 and
        // 13.
        for (const QString &condition : ConditionNames()) {
            list << QStringLiteral("Сбросить блок.соб. ") + condition
                 << QStringLiteral("Установить блок.соб. ") + condition;
        }
        list << QStringLiteral("Сбросить текст") << QStringLiteral("Установить текст")
             << QStringLiteral("Вывести текст 1") << QStringLiteral("Вывести текст 2")
             << QStringLiteral("Сбросить Разреш. Wiegand-выход") << QStringLiteral("Установить Разреш. Wiegand-выход")
             << QStringLiteral("Установить вирт. считыватель 1") << QStringLiteral("Установить вирт. считыватель 2");
        return list;
    }();
    return names;
}

const QStringList &ControlActionNames()
{
    // Letter for letter, "сосотяния" included.
    static const QStringList names = {
        QStringLiteral("Остановить измерение"),
        QStringLiteral("Начать измерение"),
        QStringLiteral("Запустить Процедуру1"),
        QStringLiteral("Запустить Процедуру2"),
        QStringLiteral("Запустить Процедуру3"),
        QStringLiteral("Запустить Процедуру4"),
        QStringLiteral("Запустить Процедуру5"),
        QStringLiteral("Табличный переход по переменной"),
        QStringLiteral("Выбрать переменную1"),
        QStringLiteral("Выбрать переменную2"),
        QStringLiteral("Загрузить состояния входов"),
        QStringLiteral("Загрузить сосотяния выходов"),
        QStringLiteral("Инкремент переменной"),
        QStringLiteral("Декремент переменной"),
        QStringLiteral("Загрузить параметр и перейти по значению"),
        QStringLiteral("Завершить обработку условия или процедуры"),
    };
    return names;
}

const QStringList &FormulaTargetNames()
{
    static const QStringList names = [] {
        QStringList list{QString()};
        // 1..7: the three event flags, code first; 8..15: a card of 0..7 bytes.
        for (int n = 1; n <= 7; ++n) {
            QStringList flags;
            if (n & 4)
                flags << QStringLiteral("Передать код.");
            if (n & 2)
                flags << QStringLiteral("Передать результат.");
            if (n & 1)
                flags << QStringLiteral("Передать ошибку.");
            // Joined with spaces: n = 5 gives the code and error texts, and n = 7 gives all three.
            list << flags.join(QLatin1Char(' '));
        }
        // Entry 8 + n names a card of n bytes, so a card code's low three bits give the byte
        // count.
        for (int bytes = 0; bytes <= 7; ++bytes)
            list << QStringLiteral("Передать карту[") + Number(bytes) + QStringLiteral(" байт]");
        return list;
    }();
    return names;
}

const QStringList &FormulaSourceNames()
{
    // Twelve entries: three sources of four digits each, matching the source * 4 + digit index
    // built in FormulaText.
    static const QStringList names = {
        QStringLiteral("значение кода или 0-ой байт"),
        QStringLiteral("единицы кода или 1-ой байт"),
        QStringLiteral("десятки кода или 2-ой байт"),
        QStringLiteral("сотни кода или 3-ой байт"),
        QStringLiteral("значение аргумента или 4-ой байт"),
        QStringLiteral("единицы аргумента или 5-ой байт"),
        QStringLiteral("десятки аргумента или 6-ой байт"),
        QStringLiteral("сотни аргумента или 7-ой байт"),
        QStringLiteral("значение суммы кода и аргумента"),
        QStringLiteral("единицы суммы кода и аргумента"),
        QStringLiteral("десятки суммы кода и аргумента"),
        QStringLiteral("сотни суммы кода и аргумента"),
    };
    return names;
}

QString ConditionText(std::uint8_t bt1)
{
    // Bits 3..7 pick one of the 32 condition names. The mask keeps the index inside the list even
    // for bt1 = 255, which gives 31.
    return ConditionNames().at((bt1 >> 3) & 31);
}

QString ActionText(std::uint8_t bt1, std::uint8_t bt2)
{
    // The decoded action supplies the kind to switch on and the fields each branch reads.
    const RuleAction action = DecodeAction(bt1, bt2);
    switch (action.kind) {
    case ChangeStateAction:
        return action.item < StateActionNames().size() ? StateActionNames().at(action.item) : QStringLiteral("0");
    case ControlAction:
        return ControlActionText(action);
    case CodeOrTimerAction:
        return CodeTimerText(action);
    case SendCodeAction:
        return QStringLiteral("Передать код: ") + Number(action.value);
    case SendResultAction:
        // Result and error texts show value in braces together with the measured result or error
        // code.
        return QStringLiteral("Передать {") + Number(action.value) + QStringLiteral(" + результат}");
    case SendErrorAction:
        return QStringLiteral("Передать {") + Number(action.value) + QStringLiteral(" + код ошибки}");
    case BlockingAction:
        // block chooses the block or unblock wording, and value is the rule number shown after it.
        return (action.block ? QStringLiteral("Заблокировать") : QStringLiteral("Разблокировать")) +
               QStringLiteral(" событие №") + Number(action.value);
    default:
        // Every kind not listed above is taken as a formula step.
        return FormulaText(action.formula);
    }
}

} // namespace vrd::setup
