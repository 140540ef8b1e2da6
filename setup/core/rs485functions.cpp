/*
 * Holds the item lists for the RS-485 page. Each list is built on its first call into a
 * function-local static and is returned by reference after that. Both function lists are the 18
 * common signals plus their own signals, run through Build.
 */
#include "rs485functions.h"

namespace vrd::setup {

namespace {

// The signals both lists start with.
QStringList CommonSignals()
{
    QStringList names;
    // Outputs 1..4, inputs 1..4 and parameters 0..7 come first and in this order, because the
    // stored byte is the item index.
    for (int i = 1; i <= 4; ++i)
        names << QStringLiteral("Выход %1").arg(i);
    for (int i = 1; i <= 4; ++i)
        names << QStringLiteral("Вход %1").arg(i);
    for (int i = 0; i <= 7; ++i)
        names << QStringLiteral("Параметр%1").arg(i);
    names << QStringLiteral("Кр.св.") << QStringLiteral("Зел.св.");
    return names;
}

// Item 0 is the empty choice, then each name and its НЕ(...) inverse, so n names give 2n + 1
// items: 26 input names give 53 and 22 output names give 45. Item 1 is "Выход 1" and item 2 is
// "НЕ(Выход 1)".
QStringList Build(const QStringList &names)
{
    QStringList items{QStringLiteral("Нет функции")};
    for (const QString &name : names) {
        items << name;
        // The two light signals lose their final point inside the brackets.
        QString inner = name;
        if (inner == QStringLiteral("Кр.св.") || inner == QStringLiteral("Зел.св."))
            inner.chop(1);
        items << QStringLiteral("НЕ(") + inner + QStringLiteral(")");
    }
    return items;
}

} // namespace

const QStringList &InputFunctionList()
{
    static const QStringList list = Build(CommonSignals() + QStringList{
        QStringLiteral("Норм.реж"), QStringLiteral("Ошибка"), QStringLiteral("Готов"),
        QStringLiteral("Измерение"), QStringLiteral("Выдох"), QStringLiteral("Анализ"),
        QStringLiteral("НижеПор"), QStringLiteral("ВышеПор")});
    return list;
}

const QStringList &OutputFunctionList()
{
    static const QStringList list = Build(CommonSignals() + QStringList{
        QStringLiteral("Нач.изм"), QStringLiteral("Зав.изм"), QStringLiteral("Нач/Зав.изм"),
        QStringLiteral("Блок изм")});
    return list;
}

const QStringList &SpeedList()
{
    static const QStringList list{QStringLiteral("2400"),  QStringLiteral("9600"),  QStringLiteral("11200"),
                                  QStringLiteral("38400"), QStringLiteral("57600"), QStringLiteral("115200")};
    return list;
}

} // namespace vrd::setup
