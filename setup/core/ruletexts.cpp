#include "ruletexts.h"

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

QString ControlActionText(int bt2)
{
    const int n = bt2 & 15;
    if (bt2 >= 128)
        return QStringLiteral("Перейти к событию № ") + Number((bt2 & 127) + 1);
    switch (bt2 >> 4) {
    case 0: return ControlActionNames().at(bt2);
    case 1: return QStringLiteral("Установить значение F = ") + Number(n);
    case 2: return QStringLiteral("Сбросить биты F по маске ") + Number(n);
    case 3: return QStringLiteral("Установить биты F по маске ") + Number(n);
    case 4: return QStringLiteral("Пропустить след.соб.если F = ") + Number(n);
    case 5: return QStringLiteral("Пропустить след.соб.если побит.И (маска ") + Number(n) + QLatin1Char(')');
    case 6: return QStringLiteral("Пропустить след.соб.если побит.ИЛИ (маска ") + Number(n) + QLatin1Char(')');
    default: return QStringLiteral("Передать в качестве параметра значение (") + Number(n) + QLatin1Char(')');
    }
}

QString CodeTimerText(int bt2)
{
    if (bt2 == 0)
        return QStringLiteral("Передать пришедший код");
    if (bt2 < 64)
        return QStringLiteral("Добавить задержку передачи ") + Number(bt2) + QStringLiteral(" таймаутов");
    const QString timer = Number(bt2 >> 6);
    const int tenths = bt2 & 63;
    if (tenths == 0)
        return QStringLiteral("Сбросить таймер") + timer;
    return QStringLiteral("Установить таймер") + timer + QStringLiteral(" на ") + Seconds(tenths) +
           QStringLiteral(" сек");
}

QString FormulaText(int bt2)
{
    const int n = bt2 & 15;
    const QString none = QStringLiteral("0");
    switch (bt2 >> 6) {
    case 0:
        // Reset (bit 5 clear) or start (bit 5 set) for the targets in bits 3..0; bit 4 unused.
        if (n == 0 || (bt2 & 0x10) != 0)
            return none;
        return ((bt2 & 0x20) != 0 ? QStringLiteral("Начать запись формулы для событий: ")
                                  : QStringLiteral("Сбросить формулу для событий: ")) +
               FormulaTargetNames().at(n);
    case 1:
        return QStringLiteral("Сместить на ") + Number(((bt2 >> 4) & 3) + 1) + QStringLiteral(" бит и вставить ") +
               Number(n) + QStringLiteral(" в формулу");
    case 2: {
        if (n >= FormulaSourceNames().size())
            return none;
        static const QString kInserts[4] = {
            QStringLiteral("Не смещая вставить в формулу "),
            QStringLiteral("Не смещая вставить в формулу бин.доп. "),
            QStringLiteral("Сместив вставить в формулу "),
            QStringLiteral("Сместив вставить в формулу бин.доп. "),
        };
        return kInserts[(bt2 >> 4) & 3] + FormulaSourceNames().at(n);
    }
    default:
        switch (bt2) {
        case 0xC0: return QStringLiteral("Передать посылку завершив формулу");
        case 0xC1: return QStringLiteral("Передать посылку с битами четности завершив формулу");
        case 0xE0: return QStringLiteral("Передать посылку не завершая формулу");
        case 0xE1: return QStringLiteral("Передать посылку с битами четности не завершая формулу");
        default: return none;
        }
    }
}

} // namespace

const QStringList &ActionTypeNames()
{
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
    static const QStringList names = [] {
        QStringList list;
        // Bit 0 of the index chooses set (1) or reset (0).
        for (int output = 1; output <= 4; ++output) {
            list << QStringLiteral("Сбросить выход ") + Number(output)
                 << QStringLiteral("Установить выход ") + Number(output);
        }
        list << QStringLiteral("Погасить красный светодиод") << QStringLiteral("Зажечь красный светодиод")
             << QStringLiteral("Погасить зеленый светодиод") << QStringLiteral("Зажечь зеленый светодиод");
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
            list << flags.join(QLatin1Char(' '));
        }
        for (int bytes = 0; bytes <= 7; ++bytes)
            list << QStringLiteral("Передать карту[") + Number(bytes) + QStringLiteral(" байт]");
        return list;
    }();
    return names;
}

const QStringList &FormulaSourceNames()
{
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
    return ConditionNames().at((bt1 >> 3) & 31);
}

QString ActionText(std::uint8_t bt1, std::uint8_t bt2)
{
    switch (bt1 & 7) {
    case 0:
        return bt2 < StateActionNames().size() ? StateActionNames().at(bt2) : QStringLiteral("0");
    case 1:
        return ControlActionText(bt2);
    case 2:
        return CodeTimerText(bt2);
    case 3:
        return QStringLiteral("Передать код: ") + Number(bt2);
    case 4:
        return QStringLiteral("Передать {") + Number(bt2) + QStringLiteral(" + результат}");
    case 5:
        return QStringLiteral("Передать {") + Number(bt2) + QStringLiteral(" + код ошибки}");
    case 6:
        return ((bt2 & 0x80) != 0 ? QStringLiteral("Заблокировать") : QStringLiteral("Разблокировать")) +
               QStringLiteral(" событие №") + Number((bt2 & 127) + 1);
    default:
        return FormulaText(bt2);
    }
}

} // namespace vrd::setup
