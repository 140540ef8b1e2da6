/*
 * Checks that BuildEventTexts turns a record's code, kind and value into the event text, the
 * optional info text, the echoed code and the optional concentration. A table covers each code of
 * the vocabulary. The texts are checked once per table row and again with German as both the Qt
 * default and the C numeric locale, to prove that points stay points. The last two tests check
 * that CardCodeOf reads the "high-low" card code back out of such info texts, and that
 * ParseCardCode brings a typed code to that same form or rejects it.
 */
#include "statistic/core/eventtexts.h"

#include <QLocale>
#include <QString>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using vrd::statistic::BuildEventTexts;
using vrd::statistic::EventTexts;
using vrd::statistic::VRDRecord;

namespace {

// One expected outcome. `info` is nullopt when the texts must have no Info; `result` is nullopt
// when no concentration is stored.
struct TextCase {
    std::uint8_t code;
    std::uint8_t kind;
    std::uint32_t value;
    const char *event;
    std::optional<const char *> info;
    std::optional<double> result;
};

// 77881 = 1 × 65536 + 12345, so the card text reads "1-12345".
constexpr std::uint32_t kCard = 77881;   // halves 1 and 12345
// The high half goes into the upper 16 bits, and low must be below 65536. For example, Halves(635,
// 618) = 635 × 65536 + 618.
constexpr std::uint32_t Halves(std::uint32_t high, std::uint32_t low) { return (high << 16) | low; }
const auto none = std::nullopt;

// Every text of the vocabulary, with the points and blanks that are stored.
const std::vector<TextCase> kTextCases = {
    {0, 0, 0, "Разметка памяти.", none, none},
    {1, 0, 0, "Включение газоанализатора.", none, none},

    {2, 0, 0, "Ошибка газоанализатора.", "Алкоголь в заборной системе.", none},
    {2, 0, 1, "Ошибка газоанализатора.", "Неверное время.", none},
    {2, 0, 2, "Ошибка газоанализатора.", "Истек срок поверки.", none},
    {2, 0, 3, "Ошибка газоанализатора.", "Нет связи с микросхемой памяти настроек.", none},
    {2, 0, 4, "Ошибка газоанализатора.", "Нет связи с микросхемой памяти событий.", none},
    {2, 0, 5, "Ошибка газоанализатора.", "Нет связи с микросхемой часов реального времени.", none},
    {2, 0, 6, "Ошибка газоанализатора.", "Нет связи с измерительным модулем.", none},
    {2, 0, 7, "Ошибка газоанализатора.", "Слишком низкая температура для измерения.", none},
    {2, 0, 8, "Ошибка газоанализатора.", "Слишком высокая температура для измерения.", none},
    {2, 0, 9, "Ошибка газоанализатора.", "Ошибка дополнительного модуля.", none},
    {2, 0, 10, "Ошибка газоанализатора.", "Код ошибки 10.", none},
    {2, 0, 255, "Ошибка газоанализатора.", "Код ошибки 255.", none},
    {2, 1, 0, "Ошибка блока сопряжения.", "Нет связи с микросхемой памяти.", none},
    {2, 1, 1, "Ошибка блока сопряжения.", "Ошибка протокола", none},
    {2, 1, 2, "Ошибка блока сопряжения.", "Ошибка соединения", none},
    {2, 1, 3, "Ошибка блока сопряжения.", "Код ошибки 3.", none},
    {2, 2, 0, "Ошибка интерфейсного модуля RS-485.", "Нет связи с микросхемой памяти", none},
    {2, 2, 1, "Ошибка интерфейсного модуля RS-485.", "Ошибка протокола", none},
    {2, 2, 2, "Ошибка интерфейсного модуля RS-485.", "Ошибка соединения", none},
    {2, 2, 3, "Ошибка интерфейсного модуля RS-485.", "Код ошибки 3.", none},
    {2, 7, 3, "Ошибка блока с идентификатором 7. ", "Код ошибки 3.", none},
    {2, 255, 0, "Ошибка блока с идентификатором 255. ", "Код ошибки 0.", none},

    {3, 0, 0, "Изменение настроек.", "Очистка памяти.", none},
    {3, 1, 0, "Изменение настроек.", "Изменение даты и времени.", none},
    {3, 2, 0, "Изменение настроек.", "Изменение открытых настроек газоанализатора.", none},
    {3, 3, 0, "Изменение настроек.", "Корректировка показаний.", none},
    {3, 4, 0, "Изменение настроек.", "Изменение даты следующей поверки.", none},
    {3, 5, 0, "Изменение настроек.", "Изменение порога срабатывания.", none},
    {3, 6, 0, "Изменение настроек.", "Изменение формата сообщения.", none},
    {3, 7, 0, "Изменение настроек.", "Идентификатор настройки 7", none},
    {3, 200, 9, "Изменение настроек.", "Идентификатор настройки 200", none},

    {4, 5, 0, "Результат ниже порога.", "Концентрация: 0.05 мг/л.", 0.05},
    {4, 0, 0, "Результат ниже порога.", "Концентрация: 0.00 мг/л.", 0.0},
    {4, 37, kCard, "Результат ниже порога.", "Концентрация: 0.37 мг/л. Код карты: 1-12345.", 0.37},
    {4, 125, 65536, "Результат ниже порога.", "Концентрация: 1.25 мг/л. Код карты: 1-0.", 1.25},
    {5, 250, kCard, "Результат выше порога.", "Концентрация: 2.50 мг/л. Код карты: 1-12345.", 2.5},
    {5, 255, 0xFFFFFFFF, "Результат выше порога.",
     "Концентрация: 2.55 мг/л. Код карты: 65535-65535.", 2.55},

    {6, 0, 0, "Выход из измерения до получения результата.", none, none},
    {6, 3, kCard, "Выход из измерения до получения результата.", "Код карты: 1-12345.", none},
    {6, 0, 5, "Выход из измерения до получения результата.", "Код карты: 0-5.", none},

    {7, 0, 0, "Подключение газоанализатора.", none, none},
    {7, 1, 42, "Подключение блока сопряжения.", "Заводской номер: 0000002A", none},
    {7, 2, 0xDEADBEEF, "Подключение интерфейсного модуля RS-485.", "Заводской номер: DEADBEEF", none},
    {7, 9, 1, "Подключение модуля с идентификатором 9.", "Заводской номер: 00000001", none},

    {8, 0, 5, "Событие газоанализатора.", none, none},
    {8, 1, 0, "Событие блока сопряжения.", "Крышка блока закрыта, внешний тампер в норме", none},
    {8, 1, 1, "Событие блока сопряжения.", "Открыта крышка блока", none},
    {8, 1, 2, "Событие блока сопряжения.", "Внешний тампер в состоянии 'тревога'", none},
    {8, 1, 3, "Событие блока сопряжения.", "Крышка открыта, внешний тампер в состоянии тревога", none},
    {8, 1, 4, "Событие блока сопряжения.", "Изменение настроек блока сопряжения", none},
    {8, 1, 5, "Событие блока сопряжения.", "Загружен новый дубликат настроек измерительного модуля",
     none},
    {8, 1, 7, "Событие блока сопряжения.", "Событие 7", none},
    {8, 2, 0, "Событие интерфейсного модуля RS-485.", "Изменение настроек блока передачи по RS-485",
     none},
    {8, 2, 1, "Событие интерфейсного модуля RS-485.", "Событие 1", none},
    {8, 9, 4, "Событие с идентификатором 9.", "Событие 4.", none},
    {8, 3, 0xFFFFFFFF, "Событие с идентификатором 3.", "Событие 4294967295.", none},

    {9, 0, kCard, "Код карты (байты 5-8)", "1-12345.", none},
    {9, 1, 0, "Код карты (байты 1-4)", "0-0.", none},
    {9, 200, 0x80000000, "Код карты (байты 1-4)", "32768-0.", none},

    {10, 0, 0, "Выход из измерения из-за прерванного выдоха.", none, none},
    {10, 0, kCard, "Выход из измерения из-за прерванного выдоха.", "Код карты: 1-12345.", none},

    {11, 40, Halves(635, 618), "Измерение в режиме проверки показаний.",
     "Концентрация: 0.40 мг/л. Инт. значение: 635. Температура: 11.8", 0.4},
    {11, 0, Halves(0, 500), "Измерение в режиме проверки показаний.",
     "Концентрация: 0.00 мг/л. Инт. значение: 0. Температура: 0.0", 0.0},
    {11, 123, Halves(65535, 0), "Измерение в режиме проверки показаний.",
     "Концентрация: 1.23 мг/л. Инт. значение: 65535. Температура: -50.0", 1.23},
    {11, 7, Halves(1, 499), "Измерение в режиме проверки показаний.",
     "Концентрация: 0.07 мг/л. Инт. значение: 1. Температура: -0.1", 0.07},
    {11, 255, Halves(2, 65535), "Измерение в режиме проверки показаний.",
     "Концентрация: 2.55 мг/л. Инт. значение: 2. Температура: 6503.5", 2.55},

    {12, 1, 1, "Неизвестное событие 12.", none, none},
    {255, 0, 0, "Неизвестное событие 255.", none, none},
};

// Googletest needs a unique, alphanumeric name for each instance. Each code, kind and value triple
// occurs once in the table.
std::string CaseName(const testing::TestParamInfo<TextCase> &info)
{
    const TextCase &c = info.param;
    return "Code" + std::to_string(c.code) + "Kind" + std::to_string(c.kind) + "Value"
           + std::to_string(c.value);
}

// Googletest uses this to show a failing case by its name rather than as raw bytes. Index 0 is
// arbitrary, because CaseName ignores it.
void PrintTo(const TextCase &c, std::ostream *os)
{
    *os << CaseName(testing::TestParamInfo<TextCase>(c, 0));
}

// The number and timestamp are fixed values; only code, kind and value vary between cases.
void ExpectTexts(const TextCase &c)
{
    VRDRecord record;
    record.Number = 12;
    record.DateTime = 41306.43;
    record.Code = c.code;
    record.Kind = c.kind;
    record.Value = c.value;

    const EventTexts texts = BuildEventTexts(record);
    // Compared as UTF-8 so that a mismatch prints readable text.
    EXPECT_EQ(texts.Event.toStdString(), std::string(c.event));
    // EventCode must echo the record's code unchanged, including for unknown codes such as 12 and
    // 255.
    EXPECT_EQ(texts.EventCode, c.code);
    if (c.info) {
        ASSERT_TRUE(texts.Info.has_value());
        EXPECT_EQ(texts.Info->toStdString(), std::string(*c.info));
    } else {
        // The message is only evaluated when the check fails, that is when Info does hold a value.
        EXPECT_FALSE(texts.Info.has_value()) << texts.Info->toStdString();
    }
    // Exact: a concentration of 0.37 must be stored as the double 0.37, not as
    // a single-precision value widened to 0.37000000476837158.
    EXPECT_EQ(texts.Result, c.result);
}

// The fixture adds nothing; it only binds TextCase as the parameter type.
class EventTextsTest : public testing::TestWithParam<TextCase> {};

TEST_P(EventTextsTest, Texts)
{
    ExpectTexts(GetParam());
}

// One test per row of kTextCases, named by CaseName.
INSTANTIATE_TEST_SUITE_P(Vocabulary, EventTextsTest, testing::ValuesIn(kTextCases), CaseName);

// Decimal texts keep their point on a desktop whose locale uses a comma.
class EventTextsCommaLocale : public testing::Test {
protected:
    // Both locales are changed, because the texts may be formatted through either Qt or the C
    // library.
    void SetUp() override
    {
        m_savedLocale = QLocale();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // The name setlocale returns may be overwritten by the next call, so it is copied into a
        // std::string.
        m_savedC = std::setlocale(LC_NUMERIC, nullptr);
        // If the machine lacks this locale, setlocale returns null and the C locale stays as it
        // was, while Qt's default is still German.
        std::setlocale(LC_NUMERIC, "de_DE.UTF-8");   // if the machine has it
    }
    // The locales are restored in reverse order, so later tests get the locale they started with.
    void TearDown() override
    {
        std::setlocale(LC_NUMERIC, m_savedC.c_str());
        QLocale::setDefault(m_savedLocale);
    }

private:
    QLocale m_savedLocale;
    std::string m_savedC;
};

// These cover a two-place concentration, a one-place temperature, and a seven-digit number. German
// would write that number with a comma decimal and grouping dots, as 1.234.567.
TEST_F(EventTextsCommaLocale, KeepsDecimalPoint)
{
    ExpectTexts({11, 40, Halves(635, 618), "Измерение в режиме проверки показаний.",
                 "Концентрация: 0.40 мг/л. Инт. значение: 635. Температура: 11.8", 0.4});
    ExpectTexts({5, 250, kCard, "Результат выше порога.",
                 "Концентрация: 2.50 мг/л. Код карты: 1-12345.", 2.5});
    ExpectTexts({8, 3, 1234567, "Событие с идентификатором 3.", "Событие 1234567.", none});
}

} // namespace

// The card code read back from the Info a record's texts carry, and as the
// user types it.
TEST(CardCode, ReadBackFromInfoOfEveryCodeThatCarriesOne)
{
    using vrd::statistic::CardCodeOf;
    // `card` is the expected "high-low" text, nullopt when the info must yield none.
    struct Case {
        std::uint8_t code, kind;
        std::uint32_t value;
        std::optional<QString> card;
    };
    // With value 0, codes 4 and 6 write no card text, so no card is read back. Codes 8 and 2 put
    // their numbers into other texts, which must not be mistaken for a card.
    const std::vector<Case> cases = {
        {4, 37, (142u << 16) | 20109u, QStringLiteral("142-20109")},
        {5, 250, (65535u << 16) | 65535u, QStringLiteral("65535-65535")},
        {6, 0, 1, QStringLiteral("0-1")},
        {10, 0, 7u << 16, QStringLiteral("7-0")},
        {9, 1, (142u << 16) | 20109u, QStringLiteral("142-20109")},
        {4, 12, 0, std::nullopt},   // no card presented
        {6, 0, 0, std::nullopt},
        {8, 1, 5, std::nullopt},    // a unit's event number is no card
        {2, 0, 3, std::nullopt},
    };
    for (const Case &c : cases) {
        VRDRecord record;
        record.Code = c.code;
        record.Kind = c.kind;
        record.Value = c.value;
        const EventTexts texts = BuildEventTexts(record);
        EXPECT_EQ(CardCodeOf(texts.EventCode, texts.Info), c.card) << int(c.code) << " " << c.value;
    }
    // Info edited by hand or from a foreign file.
    EXPECT_EQ(CardCodeOf(4, QStringLiteral("Код карты: 12-x.")), std::nullopt);
    // The trailing point that the info texts end the code with is missing.
    EXPECT_EQ(CardCodeOf(6, QStringLiteral("Код карты: 12-3")), std::nullopt);
    // Without any Info there is no code to read.
    EXPECT_EQ(CardCodeOf(5, std::nullopt), std::nullopt);
}

TEST(CardCode, TypedCodesAreWrittenAsInfoWritesThem)
{
    using vrd::statistic::ParseCardCode;
    // Leading zeros are dropped and a trailing point is accepted. Each half must fit in 16 bits,
    // so 65536 is refused. The separator must be "-", and both halves must be present and numeric;
    // an empty string is refused.
    const std::vector<std::pair<QString, std::optional<QString>>> cases = {
        {QStringLiteral("142-20109"), QStringLiteral("142-20109")},
        {QStringLiteral(" 00142-020109. "), std::nullopt},   // six digits
        {QStringLiteral("00142-20109."), QStringLiteral("142-20109")},
        {QStringLiteral("0-0"), QStringLiteral("0-0")},
        {QStringLiteral("65536-1"), std::nullopt},
        {QStringLiteral("142_20109"), std::nullopt},
        {QStringLiteral("142-"), std::nullopt},
        {QStringLiteral("%-1"), std::nullopt},
        {QString(), std::nullopt},
    };
    // The typed string is printed on a mismatch.
    for (const auto &[typed, code] : cases)
        EXPECT_EQ(ParseCardCode(typed), code) << typed.toStdString();
}
