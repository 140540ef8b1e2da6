// The words a rule is shown with.

#include "setup/core/rule.h"
#include "setup/core/ruletexts.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace vrd::setup;

TEST(RuleTexts, VocabularyTables)
{
    // The eight action types match the three low bits of the first byte, and the 32 conditions
    // match its five high bits. The other sizes bound the second byte's indexes into each list.
    EXPECT_EQ(ActionTypeNames().size(), 8);
    EXPECT_EQ(ConditionNames().size(), 32);
    EXPECT_EQ(StateActionNames().size(), 84);
    EXPECT_EQ(ControlActionNames().size(), 16);
    // Formula targets 1 to 7 are a mask: bit 2 sends the code, bit 1 the result and bit 0 the
    // error. Targets 8 to 15 send the card with the index minus eight bytes.
    EXPECT_EQ(FormulaTargetNames().size(), 16);
    // The 12 source names are indexed by the low nibble of an insert-value byte, so nibbles 12 to
    // 15 name nothing.
    EXPECT_EQ(FormulaSourceNames().size(), 12);

    struct Case {
        const QStringList &list;
        int index;
        const char *text;
    };
    // Block entries come in pairs from index 12, reset then set, one pair per condition. Condition
    // 15 resets at 12 + 2 * 15 = 42, and condition 31 sets at 13 + 2 * 31 = 75.
    const std::vector<Case> cases = {
        {ConditionNames(), 0, "Низкий уровнь на входе 1"},
        {ConditionNames(), 20, "Совпадение пришедшего кода с 'тестовой' картой"},
        {ConditionNames(), 31, "Прием параметра"},
        {StateActionNames(), 0, "Сбросить выход 1"},
        {StateActionNames(), 7, "Установить выход 4"},
        {StateActionNames(), 11, "Зажечь зеленый светодиод"},
        {StateActionNames(), 12, "Сбросить блок.соб. Низкий уровнь на входе 1"},
        {StateActionNames(), 13, "Установить блок.соб. Низкий уровнь на входе 1"},
        {StateActionNames(), 42, "Сбросить блок.соб. Результат выше порога"},
        {StateActionNames(), 75, "Установить блок.соб. Прием параметра"},
        {StateActionNames(), 76, "Сбросить текст"},
        {StateActionNames(), 83, "Установить вирт. считыватель 2"},
        {ControlActionNames(), 11, "Загрузить сосотяния выходов"},
        {FormulaTargetNames(), 1, "Передать ошибку."},
        {FormulaTargetNames(), 3, "Передать результат. Передать ошибку."},
        {FormulaTargetNames(), 5, "Передать код. Передать ошибку."},
        {FormulaTargetNames(), 7, "Передать код. Передать результат. Передать ошибку."},
        {FormulaTargetNames(), 8, "Передать карту[0 байт]"},
        {FormulaTargetNames(), 15, "Передать карту[7 байт]"},
        {FormulaSourceNames(), 7, "сотни аргумента или 7-ой байт"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.list.at(c.index), QString::fromUtf8(c.text)) << c.index;
}

// The condition comes from the first byte alone, from its high five bits. Whatever the action
// type, 0x09 is condition 1 and 0xF9 is condition 31.
TEST(RuleTexts, ConditionAndActionOfARule)
{
    struct Case {
        int bt1;
        int bt2;
        const char *condition;
        const char *action;
    };
    // For type 1, bytes 0x10..0x7F carry an F operation in the high nibble and its operand in the
    // low one, so 0x1A sets F to 10; from 0x80 the low seven bits plus one name the jump target.
    // For type 2, bytes from 0x40 pick timer 1 to 3 with bits 7..6 and a time in tenths with bits
    // 5..0, where zero resets: 0x4F is timer 1 with 15 tenths, 1.5 seconds.
    const std::vector<Case> cases = {
        // The rule a new row starts from.
        {0x00, 0x00, "Низкий уровнь на входе 1", "Сбросить выход 1"},
        {0x00, 83, "Низкий уровнь на входе 1", "Установить вирт. считыватель 2"},
        {0x00, 84, "Низкий уровнь на входе 1", "0"},
        {0x00, 0xFF, "Низкий уровнь на входе 1", "0"},
        // Type 1: list, operations with their operand, jumps.
        {0x01, 0x00, "Низкий уровнь на входе 1", "Остановить измерение"},
        {0x01, 0x0F, "Низкий уровнь на входе 1", "Завершить обработку условия или процедуры"},
        {0x09, 0x1A, "Высокий уровень на входе 1", "Установить значение F = 10"},
        {0x01, 0x20, "Низкий уровнь на входе 1", "Сбросить биты F по маске 0"},
        {0x01, 0x3F, "Низкий уровнь на входе 1", "Установить биты F по маске 15"},
        {0x01, 0x45, "Низкий уровнь на входе 1", "Пропустить след.соб.если F = 5"},
        {0x01, 0x53, "Низкий уровнь на входе 1", "Пропустить след.соб.если побит.И (маска 3)"},
        {0x01, 0x6C, "Низкий уровнь на входе 1", "Пропустить след.соб.если побит.ИЛИ (маска 12)"},
        {0x01, 0x7F, "Низкий уровнь на входе 1", "Передать в качестве параметра значение (15)"},
        {0x01, 0x80, "Низкий уровнь на входе 1", "Перейти к событию № 1"},
        {0xF9, 0xFF, "Прием параметра", "Перейти к событию № 128"},
        // Type 2: the received code, delays, timers in tenths.
        {0x02, 0x00, "Низкий уровнь на входе 1", "Передать пришедший код"},
        {0x02, 0x05, "Низкий уровнь на входе 1", "Добавить задержку передачи 5 таймаутов"},
        {0x02, 0x3F, "Низкий уровнь на входе 1", "Добавить задержку передачи 63 таймаутов"},
        {0x02, 0x40, "Низкий уровнь на входе 1", "Сбросить таймер1"},
        {0x02, 0x41, "Низкий уровнь на входе 1", "Установить таймер1 на 0.1 сек"},
        {0x02, 0x4F, "Низкий уровнь на входе 1", "Установить таймер1 на 1.5 сек"},
        {0x02, 0x7F, "Низкий уровнь на входе 1", "Установить таймер1 на 6.3 сек"},
        {0x02, 0x80, "Низкий уровнь на входе 1", "Сбросить таймер2"},
        {0x02, 0x8A, "Низкий уровнь на входе 1", "Установить таймер2 на 1.0 сек"},
        {0x02, 0xC0, "Низкий уровнь на входе 1", "Сбросить таймер3"},
        {0x02, 0xFF, "Низкий уровнь на входе 1", "Установить таймер3 на 6.3 сек"},
        // Types 3, 4, 5 take every byte.
        {0x03, 0x00, "Низкий уровнь на входе 1", "Передать код: 0"},
        {0x03, 0xFF, "Низкий уровнь на входе 1", "Передать код: 255"},
        {0x04, 0x00, "Низкий уровнь на входе 1", "Передать {0 + результат}"},
        {0x7D, 0x07, "Результат выше порога", "Передать {7 + код ошибки}"},
        // Type 6: block and unblock name a rule.
        {0x06, 0x00, "Низкий уровнь на входе 1", "Разблокировать событие №1"},
        {0x06, 0x84, "Низкий уровнь на входе 1", "Заблокировать событие №5"},
        {0x06, 0xFF, "Низкий уровнь на входе 1", "Заблокировать событие №128"},
        // Type 7: the Wiegand formula.
        {0x07, 0x00, "Низкий уровнь на входе 1", "0"},
        {0x07, 0x07, "Низкий уровнь на входе 1",
         "Сбросить формулу для событий: Передать код. Передать результат. Передать ошибку."},
        {0x07, 0x10, "Низкий уровнь на входе 1", "0"},
        {0x07, 0x20, "Низкий уровнь на входе 1", "0"},
        {0x07, 0x2C, "Низкий уровнь на входе 1", "Начать запись формулы для событий: Передать карту[4 байт]"},
        {0x07, 0x3F, "Низкий уровнь на входе 1", "0"},
        {0x07, 0x40, "Низкий уровнь на входе 1", "Сместить на 1 бит и вставить 0 в формулу"},
        {0x07, 0x5A, "Низкий уровнь на входе 1", "Сместить на 2 бит и вставить 10 в формулу"},
        {0x07, 0x7F, "Низкий уровнь на входе 1", "Сместить на 4 бит и вставить 15 в формулу"},
        {0x07, 0x80, "Низкий уровнь на входе 1", "Не смещая вставить в формулу значение кода или 0-ой байт"},
        {0x07, 0x8B, "Низкий уровнь на входе 1", "Не смещая вставить в формулу сотни суммы кода и аргумента"},
        {0x07, 0x8C, "Низкий уровнь на входе 1", "0"},
        {0x07, 0x95, "Низкий уровнь на входе 1", "Не смещая вставить в формулу бин.доп. единицы аргумента или 5-ой байт"},
        {0x07, 0xA2, "Низкий уровнь на входе 1", "Сместив вставить в формулу десятки кода или 2-ой байт"},
        {0x07, 0xBB, "Низкий уровнь на входе 1", "Сместив вставить в формулу бин.доп. сотни суммы кода и аргумента"},
        {0x07, 0xBC, "Низкий уровнь на входе 1", "0"},
        {0x07, 0xC0, "Низкий уровнь на входе 1", "Передать посылку завершив формулу"},
        {0x07, 0xC1, "Низкий уровнь на входе 1", "Передать посылку с битами четности завершив формулу"},
        {0x07, 0xC2, "Низкий уровнь на входе 1", "0"},
        {0x07, 0xE0, "Низкий уровнь на входе 1", "Передать посылку не завершая формулу"},
        {0x07, 0xE1, "Низкий уровнь на входе 1", "Передать посылку с битами четности не завершая формулу"},
        {0x07, 0xFF, "Низкий уровнь на входе 1", "0"},
    };
    // Type 7 splits on bits 7..6: reset or start, insert a constant, insert a value, or send. For
    // a constant, bits 5..4 plus one give the shift and bits 3..0 the value, so 0x5A shifts 2 bits
    // and inserts 10. For a value, bit 5 shifts and bit 4 complements. For a send, bit 5 keeps the
    // formula open and bit 0 adds parity.
    for (const Case &c : cases) {
        const auto bt1 = static_cast<std::uint8_t>(c.bt1);
        const auto bt2 = static_cast<std::uint8_t>(c.bt2);
        EXPECT_EQ(ConditionText(bt1), QString::fromUtf8(c.condition)) << c.bt1 << " " << c.bt2;
        EXPECT_EQ(ActionText(bt1, bt2), QString::fromUtf8(c.action)) << c.bt1 << " " << c.bt2;
    }
}

// Every byte pair has both texts; the formula codes without a meaning are
// exactly the ones listed for the terminal.
TEST(RuleTexts, EveryPair)
{
    // 0x00 is a reset that names no target. 0x10..0x1F set the spare bit of a reset, and 0x20
    // starts a formula with no target.
    QSet<int> meaningless = {0x00};
    for (int v = 0x10; v <= 0x20; ++v)
        meaningless << v;
    // 0x30..0x3F start a formula with the spare bit set.
    for (int v = 0x30; v <= 0x3F; ++v)
        meaningless << v;
    // These are insert-value bytes whose low nibble of 12 to 15 points past the 12 source names,
    // for each of the four shift and complement combinations.
    for (int base : {0x8C, 0x9C, 0xAC, 0xBC})
        for (int v = base; v < base + 4; ++v)
            meaningless << v;
    // These are send bytes other than a plain send and a send with parity, both where the formula
    // ends (0xC2..0xDF) and where it stays open (0xE2..0xFF).
    for (int v = 0xC2; v <= 0xDF; ++v)
        meaningless << v;
    for (int v = 0xE2; v <= 0xFF; ++v)
        meaningless << v;

    // All 65536 pairs are checked, and neither the condition text nor the action text may ever be
    // empty.
    for (int bt1 = 0; bt1 < 256; ++bt1) {
        for (int bt2 = 0; bt2 < 256; ++bt2) {
            const QString condition = ConditionText(static_cast<std::uint8_t>(bt1));
            const QString action = ActionText(static_cast<std::uint8_t>(bt1), static_cast<std::uint8_t>(bt2));
            ASSERT_FALSE(condition.isEmpty());
            ASSERT_FALSE(action.isEmpty());
            const int type = bt1 & 7;
            // Type 0 has a text only up to 83, one per state action, and type 7 lacks one exactly
            // for the listed codes. Types 1 to 6 always have a text.
            const bool zero = type == 0 ? bt2 >= 84 : type == 7 && meaningless.contains(bt2);
            ASSERT_EQ(action == QStringLiteral("0"), zero) << bt1 << " " << bt2;
        }
    }
}

// HasReference holds for type-1 jumps (bit 7 set) and for every type-6 byte, since block and
// unblock both name a rule; 0x0E is condition 1 with type 6. Types 0 and 7 with the same 0x85 hold
// no reference.
TEST(Rule, References)
{
    struct Case {
        Rule rule;
        bool reference;
    };
    const std::vector<Case> cases = {
        {{0x01, 0x7F}, false}, {{0x01, 0x80}, true}, {{0x06, 0x00}, true},
        {{0x0E, 0x85}, true},  {{0x00, 0x85}, false}, {{0x07, 0x85}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.rule.HasReference(), c.reference) << c.rule.bt1 << " " << c.rule.bt2;

    Rule jump{0x01, 0x85};
    // SetReference writes a 0-based index into the low seven bits and keeps bit 7. Applied to 0x85
    // with 127, it gives 0xFF, a jump to rule 128.
    jump.SetReference(127);
    EXPECT_EQ(jump, (Rule{0x01, 0xFF}));
    Rule unblock{0x06, 0x05};
    // A clear bit 7 stays clear, so this unblock of rule 6 becomes an unblock of rule 1.
    unblock.SetReference(0);
    EXPECT_EQ(unblock, (Rule{0x06, 0x00}));
    // Number() is bt1 * 256 + bt2, here 1 * 256 + 2 = 258, the form a TBL line in a settings file
    // uses.
    EXPECT_EQ((Rule{1, 2}).Number(), 258);
}
