/*
 * Holds the configurator's one constant table of setting controls, and the lookups over it. Four
 * constexpr helpers fill each Control row with the defaults of its kind, so the table reads as one
 * call per control; the rule grid row and the speed row are written out in full. ControlTable::All
 * hands out the table itself, and Find scans it by name. Items builds the entries of each
 * drop-down or typed list, and PageSheet and PageCaption give each page's tab sheet and caption.
 * Rows stay in the order written, because the header ties that order to the order settings files
 * are written in.
 */
#include "controltable.h"

#include "rs485functions.h"

#include <array>

namespace vrd::setup {

namespace {

// Each row's third field is one of these five pointers. The gas analyser page uses only kTop. The
// interface page uses kTop, kOpen and kEvents. The RS-485 page uses kTop, kMain and kReader. Rows
// share the pointers, so each sheet name is spelled once.
constexpr const char *kTop = "";
constexpr const char *kOpen = "ControlOpenTabSheet";
constexpr const char *kEvents = "ControlEventsTabSheet";
constexpr const char *kMain = "RS485MainTabSheet";
constexpr const char *kReader = "RS485VReaderTabSheet";

// Short aliases of the three pages, so that each table row fits on one line.
constexpr Page GA = Page::GasAnalyser;
constexpr Page IU = Page::Interface;
constexpr Page RS = Page::Rs485;

// A plain edit has tag 0, no start text and no item list. Its caption defaults to empty for the
// rows that carry none, such as DevText1Part2Edit or ControlTestCard2Edit.
constexpr Control Edit(const char *name, Page page, const char *sub, const char *caption = "")
{
    return {name, page, sub, ControlKind::Edit, 0, caption, "", ItemList::None};
}

// An edit with its own caption. Rows differ only in tag and start text. DevDateLabeledEdit,
// DevTimeLabeledEdit and VerifyDateLabeledEdit pass tag 1. The threshold row passes -2 with start
// text "0.00", and the units row passes -1 with "BrAC, мг/л". Every other labelled edit keeps tag
// 0 and no start text.
constexpr Control Labeled(const char *name, Page page, const char *sub, const char *caption, int tag = 0,
                          const char *start = "")
{
    return {name, page, sub, ControlKind::LabeledEdit, tag, caption, start, ItemList::None};
}

// A drop-down list of the given ItemList, with start text "0" like the check boxes. Its caption
// may stay empty, as for VerifyWarnComboBox and the work-mode and copy lists.
constexpr Control List(const char *name, Page page, const char *sub, ItemList items, const char *caption = "")
{
    return {name, page, sub, ControlKind::List, 0, caption, "0", items};
}

// Check takes no tag or list parameter, so every check box row has tag 0, start text "0" and
// ItemList::None.
constexpr Control Check(const char *name, Page page, const char *sub, const char *caption)
{
    return {name, page, sub, ControlKind::CheckBox, 0, caption, "0", ItemList::None};
}

// The window's order: each page depth first, as its form lays the controls out.
constexpr std::array kControls = {
    // Gas analyser page.
    Labeled("DevSerialLabeledEdit", GA, kTop, "Заводской номер:"),
    Labeled("DevFWLabeledEdit", GA, kTop, "Версия:"),
    Labeled("DevDateLabeledEdit", GA, kTop, "Производство:", 1),
    Labeled("DevTimeLabeledEdit", GA, kTop, "Дата и время:", 1),
    Labeled("VerifyDateLabeledEdit", GA, kTop, "Поверка:", 1),
    Labeled("DevBlowTimeoutLabeledEdit", GA, kTop, "Время ожидание выдоха, с:"),
    Labeled("DevLowResViewLabeledEdit", GA, kTop, "Время предъявления отрицательного результата, с:"),
    Labeled("DevHightResViewLabeledEdit", GA, kTop, "Время предъявления положительного результата, с:"),
    // The threshold and units start as the units state does: unit 0, ratio 0, byte 0.
    Labeled("DevMinResValueLabeledEdit", GA, kTop, "Порог срабатывания (мг/л BrAC):", -2, "0.00"),
    Labeled("DevPressLevelLabeledEdit", GA, kTop, "Уровень датчика давления (усл. ед.):"),
    Labeled("DevResTimeoutLabeledEdit", GA, kTop, "Время выдоха, с:"),
    Labeled("DevPulseLabeledEdit", GA, kTop, "Длительность импульсов для выходов Out1 и Out2, мс:"),
    Check("DevDispOnCheckBox", GA, kTop, "Включать дисплей в штатном режиме"),
    Check("DevSoundOnCheckBox", GA, kTop, "Включать звук в штатном режиме"),
    Check("DevKeybOnCheckBox", GA, kTop, "Разрешить работу кнопок в штатном режиме"),
    Check("DevExtSoundCheckBox", GA, kTop, "Выводить звук через внешний динамик"),
    Check("DevTestBreakCheckBox", GA, kTop, "При недостаточном выдохе прерывать измерение"),
    Check("DevWaitModeOffCheckBox", GA, kTop, "Не входить в режим ожидания"),
    Check("DevWarnVerifyCheckBox", GA, kTop, "Предупреждать о поверке, интервал:"),
    Check("DevSysTestAfter0CheckBox", GA, kTop, "Проводить проверку заборной системы после нулевых показаний"),
    Labeled("DevUnitsLabeledEdit", GA, kTop, "Единицы измерения:", -1, "BrAC, мг/л"),
    List("VerifyWarnComboBox", GA, kTop, ItemList::VerifyInterval),
    Edit("DevText1Part2Edit", GA, kTop),
    Edit("DevText1Part1Edit", GA, kTop, "Режим ожидания:"),
    Edit("DevText2Part2Edit", GA, kTop),
    Edit("DevText2Part1Edit", GA, kTop, "Ниже 0.05 мг/л:"),
    Edit("DevText4Part2Edit", GA, kTop),
    Edit("DevText4Part1Edit", GA, kTop, "Выше порога:"),
    Edit("DevText3Part2Edit", GA, kTop),
    Edit("DevText3Part1Edit", GA, kTop, "Ниже порога:"),

    // Interface unit page.
    Labeled("ControlSerialLabeledEdit", IU, kTop, "Заводской номер:"),
    Labeled("ControlFWLabeledEdit", IU, kTop, "Версия:"),
    Check("WiegandSaveCodeCheckBox", IU, kOpen, "Сохранять код"),
    Check("WiegandSaveCodeSinglCheckBox", IU, kOpen, "Сохранять код отдельной записью"),
    Labeled("WiegandInTimeoutLabeledEdit", IU, kOpen, "Таймаут для приемника (мсек):"),
    Labeled("WiegandInBitsLabeledEdit", IU, kOpen, "Бит в тестовой карте:"),
    Check("WiegandInEvenBitsCheckBox", IU, kOpen, "Биты четности"),
    Edit("ControlTestCard1Edit", IU, kOpen, "Тестовая карта:"),
    Edit("ControlTestCard2Edit", IU, kOpen),
    Edit("ControlTestCard4Edit", IU, kOpen),
    Edit("ControlTestCard3Edit", IU, kOpen),
    Edit("ControlTestCard8Edit", IU, kOpen),
    Edit("ControlTestCard7Edit", IU, kOpen),
    Edit("ControlTestCard5Edit", IU, kOpen),
    Edit("ControlTestCard6Edit", IU, kOpen),
    Labeled("WiegandOutDurLabeledEdit", IU, kOpen, "Длительность импульсов (мксек):"),
    Labeled("WiegandOutPeriodLabeledEdit", IU, kOpen, "Период импульсов (мксек):"),
    Labeled("WiegandOutTimeoutLabeledEdit", IU, kOpen, "Таймаут передачи кодов (мсек):"),
    Labeled("WiegandOutBitsLabeledEdit", IU, kOpen, "Бит для передачи кодов:"),
    Check("WiegandOutEvenBitsCheckBox", IU, kOpen, "Биты четности"),
    Edit("ControlTestCardOut8Edit", IU, kOpen),
    Edit("ControlTestCardOut7Edit", IU, kOpen),
    Edit("ControlTestCardOut5Edit", IU, kOpen),
    Edit("ControlTestCardOut6Edit", IU, kOpen),
    Edit("ControlTestCardOut4Edit", IU, kOpen),
    Edit("ControlTestCardOut3Edit", IU, kOpen),
    Edit("ControlTestCardOut2Edit", IU, kOpen),
    Edit("ControlTestCardOut1Edit", IU, kOpen, "Код основы:"),
    List("ControlWorkModeOut1ComboBox", IU, kOpen, ItemList::OutputModes),
    List("ControlWorkModeOut2ComboBox", IU, kOpen, ItemList::OutputModes),
    List("ControlWorkModeOut3ComboBox", IU, kOpen, ItemList::OutputModes),
    List("ControlWorkModeOut4ComboBox", IU, kOpen, ItemList::OutputModes),
    List("CopyOut1ComboBox", IU, kOpen, ItemList::OutputLevels),
    List("CopyOut2ComboBox", IU, kOpen, ItemList::OutputLevels),
    List("CopyOut3ComboBox", IU, kOpen, ItemList::OutputLevels),
    List("CopyOut4ComboBox", IU, kOpen, ItemList::OutputLevels),
    Labeled("ControlOutDurLabeledEdit", IU, kOpen, "Длительность импулься для импульсных выходов (мсек):"),
    List("ControlTamper1ComboBox", IU, kOpen, ItemList::TamperStates, "R < 2 кОм:"),
    List("ControlTamper2ComboBox", IU, kOpen, ItemList::TamperStates, "2 кОм < R < 13.5 кОм:"),
    List("ControlTamper3ComboBox", IU, kOpen, ItemList::TamperStates, "R > 13.5 кОм:"),
    Check("ControlCopyFromMainCheckBox", IU, kOpen, "Дублировать настройки измерительного блока"),
    Control{"ControlEventsDBGridEh", IU, kEvents, ControlKind::RuleGrid, 0, "", "", ItemList::None},
    Edit("ControlText1Part1Edit", IU, kEvents, "Текст1:"),
    Edit("ControlText1Part2Edit", IU, kEvents),
    Edit("ControlText2Part1Edit", IU, kEvents, "Текст2:"),
    Edit("ControlText2Part2Edit", IU, kEvents),

    // RS-485 page.
    Labeled("RS485SerialLabeledEdit", RS, kTop, "Заводской номер:"),
    Labeled("RS485FWLabeledEdit", RS, kTop, "Версия:"),
    Control{"RS485SpeedComboBox", RS, kMain, ControlKind::TypedList, 0, "Скорость обмена:", "", ItemList::Speeds},
    Edit("RS485Addr1Edit", RS, kMain, "Адрес 1:"),
    Edit("RS485Addr2Edit", RS, kMain, "Адрес 2:"),
    Check("RS485CodingCheckBox", RS, kMain, "Шифрование обязательно"),
    Check("RS485DefaultKeyCheckBox", RS, kMain, "Разрешить ключ по умолчанию"),
    Check("RS485SKUDSoundCheckBox", RS, kMain, "Вывод звука от СКУД"),
    Check("RS485SKUDTextCheckBox", RS, kMain, "Вывод текста от СКУД"),
    Edit("RS485BaseCodeEdit", RS, kMain, "Базовый код:"),
    Edit("RS485BaseCardEdit", RS, kMain),
    Edit("RS485BlockCodeEdit", RS, kMain),
    Check("RS485BlockCodeCheckBox", RS, kMain, "передать код:"),
    Edit("RS485BlockTimeoutEdit", RS, kMain, "длит.:"),
    Edit("RS485BlockFuncEdit", RS, kMain, "Актив. функцию на входе:"),
    Edit("RS485AbortBlowCodeEdit", RS, kMain),
    Check("RS485AbortBlowSendCheckBox", RS, kMain, "Передача при прерванном выдохе:"),
    Check("RS485NoBlowSendCheckBox", RS, kMain, "Передача при отсутствии выдоха:"),
    Check("RS485HightSendCheckBox", RS, kMain, "Передача при рез. выше порога:"),
    Check("RS485LowSendCheckBox", RS, kMain, "Передача при рез. ниже порога:"),
    Check("RS485ErrorSendCheckBox", RS, kMain, "Передача при ошибках:"),
    Check("RS485ErrorAddCodeCheckBox", RS, kMain, "Добавить код"),
    Check("RS485LowAddResultCheckBox", RS, kMain, "Добавить результат"),
    Check("RS485HightAddResultCheckBox", RS, kMain, "Добавить результат"),
    Edit("RS485ErrorCodeEdit", RS, kMain),
    Edit("RS485LowCodeEdit", RS, kMain),
    Edit("RS485HightCodeEdit", RS, kMain),
    Edit("RS485NoBlowCodeEdit", RS, kMain),
    Check("RS485ClickEnabledCheckBox", RS, kMain, "Поддержка включена"),
    Check("RS485ClickSecondReaderCheckBox", RS, kMain, "Второй считыватель"),
    Edit("RS485ClickStartCodeEdit", RS, kMain, "начальный код"),
    Edit("RS485ClickEndCodeEdit", RS, kMain, "конечный код"),
    Edit("RS485ClickPeriodEdit", RS, kMain, "период"),
    Check("RS485AddPinCodeCheckBox", RS, kMain, "Добавить пустой пин-код ко всем передачам"),
    Edit("WiegandKey0Edit", RS, kMain, "0:"),
    Edit("WiegandKey1Edit", RS, kMain, "1:"),
    Edit("WiegandKey2Edit", RS, kMain, "2:"),
    Edit("WiegandKey3Edit", RS, kMain, "3:"),
    Edit("WiegandKey4Edit", RS, kMain, "4:"),
    Edit("WiegandKey5Edit", RS, kMain, "5:"),
    Edit("WiegandKey6Edit", RS, kMain, "6:"),
    Edit("WiegandKey7Edit", RS, kMain, "7:"),
    Edit("WiegandKey8Edit", RS, kMain, "8:"),
    Edit("WiegandKey9Edit", RS, kMain, "9:"),
    Edit("WiegandKeyF41Edit", RS, kMain, "F4&F1:"),
    Edit("WiegandKeyF34Edit", RS, kMain, "F3&F4:"),
    Edit("WiegandKeyF23Edit", RS, kMain, "F2&F3:"),
    Edit("WiegandKeyF12Edit", RS, kMain, "F1&F2:"),
    Edit("WiegandKeyF4Edit", RS, kMain, "F4:"),
    Edit("WiegandKeyF3Edit", RS, kMain, "F3:"),
    Edit("WiegandKeyF2Edit", RS, kMain, "F2:"),
    Edit("WiegandKeyF1Edit", RS, kMain, "F1:"),
    Edit("WiegandKeyShEdit", RS, kMain, "#:"),
    Edit("WiegandKeyStEdit", RS, kMain, "*:"),
    List("RS485VirtFuncOut1ComboBox", RS, kReader, ItemList::OutputFunctions, "Выход 1:"),
    List("RS485VirtFuncOut2ComboBox", RS, kReader, ItemList::OutputFunctions, "Выход 2:"),
    List("RS485VirtFuncOut3ComboBox", RS, kReader, ItemList::OutputFunctions, "Выход 3:"),
    List("RS485VirtFuncOut4ComboBox", RS, kReader, ItemList::OutputFunctions, "Выход 4:"),
    List("RS485VirtFuncOut8ComboBox", RS, kReader, ItemList::OutputFunctions, "Выход 8:"),
    List("RS485VirtFuncOut7ComboBox", RS, kReader, ItemList::OutputFunctions, "Выход 7:"),
    List("RS485VirtFuncOut6ComboBox", RS, kReader, ItemList::OutputFunctions, "Выход 6:"),
    List("RS485VirtFuncOut5ComboBox", RS, kReader, ItemList::OutputFunctions, "Выход 5:"),
    List("RS485VirtFuncOutLed1RedComboBox", RS, kReader, ItemList::OutputFunctions, "Светодиод 1. Красная сост.:"),
    List("RS485VirtFuncOutLed1GreenComboBox", RS, kReader, ItemList::OutputFunctions, "Светодиод 1. Зелёная сост.:"),
    List("RS485VirtFuncOutLed2RedComboBox", RS, kReader, ItemList::OutputFunctions, "Светодиод 2. Красная сост.:"),
    List("RS485VirtFuncOutLed2GreenComboBox", RS, kReader, ItemList::OutputFunctions, "Светодиод 2. Зёленая сост.:"),
    List("RS485VirtFuncOutText1ComboBox", RS, kReader, ItemList::OutputFunctions, "Текст 1:"),
    Edit("RS485VirtReaderOutText1Edit", RS, kReader),
    List("RS485VirtFuncOutText2ComboBox", RS, kReader, ItemList::OutputFunctions, "Текст 2:"),
    List("RS485VirtFuncOutBuzzer1ComboBox", RS, kReader, ItemList::OutputFunctions, "Бузер 1:"),
    List("RS485VirtFuncOutBuzzer2ComboBox", RS, kReader, ItemList::OutputFunctions, "Бузер 2:"),
    Edit("RS485VirtReaderOutText2Edit", RS, kReader),
    Check("RS485BlockStartEndCheckBox", RS, kReader,
          "Блокировать команды \"начать\" и \"закончить измерение\" при выдохе и анализе концентрации"),
    List("RS485VirtFuncIn1ComboBox", RS, kReader, ItemList::InputFunctions, "Вход 1:"),
    List("RS485VirtFuncIn2ComboBox", RS, kReader, ItemList::InputFunctions, "Вход 2:"),
    List("RS485VirtFuncIn4ComboBox", RS, kReader, ItemList::InputFunctions, "Вход 4:"),
    List("RS485VirtFuncIn3ComboBox", RS, kReader, ItemList::InputFunctions, "Вход 3:"),
    List("RS485VirtValIn1ComboBox", RS, kReader, ItemList::InputValues, "значение:"),
    List("RS485VirtValIn2ComboBox", RS, kReader, ItemList::InputValues, "значение:"),
    List("RS485VirtValIn4ComboBox", RS, kReader, ItemList::InputValues, "значение:"),
    List("RS485VirtValIn3ComboBox", RS, kReader, ItemList::InputValues, "значение:"),
    Edit("RS485VirtTimerIn1Edit", RS, kReader, "имп."),
    Edit("RS485VirtTimerIn2Edit", RS, kReader, "имп."),
    Edit("RS485VirtTimerIn4Edit", RS, kReader, "имп."),
    Edit("RS485VirtTimerIn3Edit", RS, kReader, "имп."),
    List("RS485VirtFuncIn5ComboBox", RS, kReader, ItemList::InputFunctions, "Вход 5:"),
    List("RS485VirtFuncIn6ComboBox", RS, kReader, ItemList::InputFunctions, "Вход 6:"),
    List("RS485VirtFuncIn7ComboBox", RS, kReader, ItemList::InputFunctions, "Вход 7:"),
    List("RS485VirtFuncIn8ComboBox", RS, kReader, ItemList::InputFunctions, "Вход 8:"),
    List("RS485VirtValIn6ComboBox", RS, kReader, ItemList::InputValues, "значение:"),
    List("RS485VirtValIn5ComboBox", RS, kReader, ItemList::InputValues, "значение:"),
    List("RS485VirtValIn7ComboBox", RS, kReader, ItemList::InputValues, "значение:"),
    List("RS485VirtValIn8ComboBox", RS, kReader, ItemList::InputValues, "значение:"),
    Edit("RS485VirtTimerIn8Edit", RS, kReader, "имп."),
    Edit("RS485VirtTimerIn7Edit", RS, kReader, "имп."),
    Edit("RS485VirtTimerIn6Edit", RS, kReader, "имп."),
    Edit("RS485VirtTimerIn5Edit", RS, kReader, "имп."),
};

} // namespace

// Returns the whole table as a span over the namespace-scope constant. That constant lives for the
// whole program, so callers may keep the span or pointers to its elements.
std::span<const Control> ControlTable::All()
{
    return kControls;
}

// A linear scan in table order, so a miss compares every row. The comparison is exact and
// case-sensitive: "DevFWLabeledEdit" gives the second row, while "devfwlabelededit" gives nullptr.
// The pointer returned points into the same static table as All.
const Control *ControlTable::Find(const QString &name)
{
    for (const Control &control : kControls) {
        // Wrapping the row's Latin-1 name in QLatin1String lets it be compared without building a
        // QString for each row.
        if (name == QLatin1String(control.name))
            return &control;
    }
    // Reached only after every row was compared without a match.
    return nullptr;
}

// Each ItemList value maps to one list. The lists are built anew on every call, not cached.
// InputFunctionList, OutputFunctionList and SpeedList supply three of them.
QStringList ControlTable::Items(ItemList list)
{
    switch (list) {
    // Plain edits, check boxes and the rule grid carry ItemList::None, so they get an empty list.
    case ItemList::None:
        return {};
    // Thirty-six entries, from "1 мес" to "36 мес". The entry at index i names i + 1 months, so
    // index 11 reads "12 мес".
    case ItemList::VerifyInterval: {
        QStringList items;
        for (int months = 1; months <= 36; ++months)
            items << QStringLiteral("%1 мес").arg(months);
        return items;
    }
    case ItemList::InputFunctions:
        return InputFunctionList();
    case ItemList::OutputFunctions:
        return OutputFunctionList();
    case ItemList::InputValues:
        // Two entries, "0" and "1", so each entry's index equals the value it shows.
        return {QStringLiteral("0"), QStringLiteral("1")};
    case ItemList::OutputLevels:
        return {QStringLiteral("Низкий"), QStringLiteral("Высокий")};
    case ItemList::OutputModes:
        return {QStringLiteral("Потенциальный"), QStringLiteral("Импульсный")};
    case ItemList::TamperStates:
        return {QStringLiteral("Тревога"), QStringLiteral("Норма")};
    // Only RS485SpeedComboBox uses this list, and its row is a TypedList, so these entries are the
    // proposals of a typed list.
    case ItemList::Speeds:
        return SpeedList();
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer, because
    // every listed case returns above.
    return {};
}

// Maps each page to the object name of its top-level tab sheet. These three names are separate
// from the sub-sheet names the rows carry.
QString ControlTable::PageSheet(Page page)
{
    switch (page) {
    case Page::GasAnalyser:
        return QStringLiteral("MainDeviceTabSheet");
    case Page::Interface:
        return QStringLiteral("ControlTabSheet");
    case Page::Rs485:
        return QStringLiteral("RS485TabSheet");
    }
    // A page outside the three enumerators gives an empty name.
    return {};
}

// The tab captions, in Russian like the row captions.
QString ControlTable::PageCaption(Page page)
{
    switch (page) {
    case Page::GasAnalyser:
        return QStringLiteral("Газоанализатор");
    case Page::Interface:
        return QStringLiteral("Блок сопряжения");
    case Page::Rs485:
        return QStringLiteral("RS-485");
    }
    // A page outside the three enumerators gives an empty caption.
    return {};
}

} // namespace vrd::setup
