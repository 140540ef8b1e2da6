// The four terminal flows against the simulator's units in process: the
// frames each sends, in order, the outcome it returns, the message and the
// status bar the window's presenter makes of it, and that a failed read
// changes no field.

#include "support.h"

#include "setup/core/boxpresenter.h"
#include "setup/core/controltable.h"
#include "setup/core/memoryfields.h"
#include "setup/core/rule.h"
#include "setup/core/ruletable.h"
#include "setup/core/statusbar.h"
#include "setup/core/terminalflows.h"
#include "setup/core/units.h"

#include "sim/scenario.h"
#include "sim/terminal.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vrd;
using namespace vrd::setup;
using namespace vrd::setup::test;

namespace {

using Icon = seam::MessageSeam::Icon;

// The fields of one page (with the rules on the interface unit's), to see
// what a flow changed.
QStringList PageSnapshot(const SimRig &rig, Page page)
{
    // Each snapshot row joins a control's text, item index, checked flag and mark, so a flow that
    // only marks a field still counts as a change.
    QStringList out;
    // Walks every control in the table and keeps only those on the asked page, so the row order
    // follows the table and two snapshots of one page compare row by row.
    for (const Control &control : ControlTable::All()) {
        if (control.page != page)
            continue;
        const QString name = ControlTable::Name(control);
        out << QStringLiteral("%1=%2|%3|%4|%5").arg(name, rig.fields.Text(name)).arg(rig.fields.ItemIndex(name))
                   .arg(rig.fields.IsChecked(name)).arg(rig.fields.IsMarked(name));
    }
    // Rules are stored apart from the controls; adding them to the interface unit's page makes a
    // changed rule table count as a change to that page.
    if (page == Page::Interface) {
        for (const Rule &rule : rig.rules.Rules())
            out << QStringLiteral("rule %1 %2").arg(rule.bt1).arg(rule.bt2);
    }
    return out;
}

// The frames of each unit's write.
const QStringList kGasAnalyserWrite = {"0:d3", "0:d6", "0:d4", "0:d4", "0:d4", "0:d4"};
// The digit before the colon matches the unit in the cases' names and faults: 0 for the gas
// analyser, 1 for the interface unit and 2 for RS-485.
const QStringList kInterfaceWrite = {"1:d3", "1:d5", "1:d4"};
const QStringList kRs485Write = {"2:d3"};
// Entering and leaving service mode are both sent to unit 0; writes go between them, and a refused
// entry leaves no leave frame behind it.
const QStringList kEnter = {"0:d001"};
const QStringList kLeave = {"0:d000"};

// Each expected message is the text, the caption and the icon joined by '|', the form in which the
// link records what the presenter showed.
const QString kOpenError = QStringLiteral("Ошибка открытия устройства (2)|Ошибка|error");
const QString kNoDevice = QStringLiteral("Устройство отсутствует!|Блок газоанализатора|error");
// No caption or icon here: this sentence is appended to other messages' texts, either as a flow's
// closing line or after a success.
const QString kKept =
    QStringLiteral("Сервисный режим не снят: терминал может оставаться в сервисном режиме. Проверьте терминал.");
const QString kNoServiceMode =
    QStringLiteral("Ошибка установки сервисного режима блока газоанализатора!|Блок газоанализатора|error");

// Cases are built with positional braces, so the field order here is the order every case list
// relies on; the trailing members default for cases that do not need them.
struct Case {
    const char *name;
    Page page;   // the single-unit flows' page
    // The units the simulated terminal has: all three, the gas analyser only, or the gas analyser
    // with one of the other two.
    int units;
    // A fault with only a frame leaves that frame unanswered; one with a reply makes the terminal
    // answer it with that reply instead, as the "Неверный ответ" messages show.
    QList<Fault> faults;
    bool result;
    // Every frame the terminal received during the flow, in order, including presence queries and
    // service mode frames.
    QStringList frames;
    QStringList messages;
    QStringList status;         // panels 0 and 1; empty: unchanged
    QList<Page> read = {};      // reads: the pages filled, the others unchanged
    const char *invalid = nullptr;   // writes: a field made to fail its check
    bool marked = false;             // ... and reported as such
    // Makes the driver's open report the device as not found, so the flow fails before any frame
    // and the close count is not checked.
    bool noAdapter = false;
};

using Flow = FlowKind;

// One of the four terminal flows.
FlowOutcome RunFlow(Flow flow, const FlowContext &context, Page page)
{
    // Only the three named kinds return from the switch; any other value, WriteUnit included,
    // falls through to the single-unit write below.
    switch (flow) {
    case Flow::ReadTerminal:
        return ReadTerminal(context);
    case Flow::ReadUnit:
        return ReadUnit(context, page);
    case Flow::WriteTerminal:
        return WriteTerminal(context);
    default:
        break;
    }
    return WriteUnit(context, page);
}

// Runs each case on a fresh terminal and checks what every flow must do.
void Check(Flow flow, const std::vector<Case> &cases)
{
    // Writes and reads differ in their setup and in what is checked afterwards: reads compare the
    // pages they filled, writes do not.
    const bool write = flow == Flow::WriteTerminal || flow == Flow::WriteUnit;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rig per case keeps faults, marks, counters and the terminal's stored settings
        // from leaking into the next case.
        SimRig rig(c.units);
        // Writes start from settings read off the terminal, so only the field a case spoils can
        // fail its check.
        if (write)
            rig.ReadValidSettings();
        // "x" is set after the read, so it replaces a value the read filled in and is the only
        // text that can fail.
        if (c.invalid)
            rig.fields.SetText(QLatin1String(c.invalid), QStringLiteral("x"));
        // Faults are set after the setup read so that read never meets them.
        rig.faults = c.faults;
        if (c.noAdapter)
            rig.link.driver.openStatus = link::StatusDeviceNotFound;
        // Taken before the flow, after all setup, so the only differences left are the flow's own.
        QMap<Page, QStringList> before;
        for (Page page : {Page::GasAnalyser, Page::Interface, Page::Rs485})
            before[page] = PageSnapshot(rig, page);

        // Counters are cumulative over the rig's life, and the setup read already opened and
        // closed the link, so only the differences are checked.
        const int opened = rig.link.driver.openCalls, closed = rig.link.driver.closeCalls;
        const FlowOutcome outcome = RunFlow(flow, rig.flows, c.page);
        // Presenting after the asserts on the outcome would also work; it comes first here so the
        // message and status expectations below see the presenter's output.
        rig.presenter.Present(outcome);
        EXPECT_EQ(outcome.flow, flow);
        EXPECT_EQ(outcome.Succeeded(), c.result);
        // Compares the whole sequence, so an extra, missing or reordered frame fails the case, not
        // only the last one.
        EXPECT_EQ(rig.frames, c.frames);
        EXPECT_EQ(rig.link.Messages(), c.messages);
        // One sequence: the outcome is told after the flow's last frame, with
        // service mode left, never while the terminal still waits.
        EXPECT_EQ(rig.link.journal, c.frames + c.messages);
        // The rig's status bar starts with these panel texts, so an empty expected status means
        // the presenter left both panels alone, as on every failure here.
        const QStringList unchanged = {QStringLiteral("before 0"), QStringLiteral("before 1")};
        EXPECT_EQ((QStringList{rig.status.Panel(0), rig.status.Panel(1)}), c.status.isEmpty() ? unchanged : c.status);

        // The link: opened once (never for a single unit whose fields fail),
        // closed on every path before the outcome is told.
        const bool opens = !(flow == Flow::WriteUnit && c.marked);
        EXPECT_EQ(rig.link.driver.openCalls - opened, opens ? 1 : 0);
        // Checked on every path, the failed ones included: neither the driver nor the channel may
        // stay open once the flow has returned.
        EXPECT_FALSE(rig.link.driver.isOpen);
        EXPECT_FALSE(rig.link.channel.IsOpen());
        // Without an adapter the open itself failed, so there is nothing the flow would have to
        // close.
        if (opens && !c.noAdapter) {
            EXPECT_EQ(rig.link.driver.closeCalls - closed, 1);
        }
        // The driver failure names the call that refused and the status it gave; every other case
        // expects an empty failure.
        if (c.noAdapter) {
            EXPECT_EQ(outcome.failedStep, FlowStep::Open);
            EXPECT_EQ(outcome.driver, (link::DriverFailure{link::DriverFailure::Call::Open, link::StatusDeviceNotFound}));
        } else {
            EXPECT_EQ(outcome.driver, link::DriverFailure{});
        }

        // A field that fails its check is named in the outcome.
        if (c.invalid) {
            // In the whole-terminal write an absent unit's field is left unchecked, so with marked
            // false the spoiled field stays unmarked and the outcome names no field.
            EXPECT_EQ(rig.fields.IsMarked(QLatin1String(c.invalid)), c.marked);
            // Encode is the step at which a field's text is turned into the unit's settings; a
            // failed check is reported there and at no other step.
            EXPECT_EQ(outcome.failedStep == FlowStep::Encode, c.marked);
            EXPECT_EQ(outcome.failedField, c.marked ? QLatin1String(c.invalid) : QString());
        }
        // done lists the pages a read filled, in unit order; a failed read lists none.
        if (!write) {
            EXPECT_EQ(outcome.done, c.read);
        }
        if (!write) {
            for (Page page : {Page::GasAnalyser, Page::Interface, Page::Rs485}) {
                const std::string caption = ControlTable::PageCaption(page).toStdString();
                // A page that was read must differ from the fresh rig's fields, and every other
                // page must be untouched, so a failed or skipped read changes no field.
                if (c.read.contains(page)) {
                    EXPECT_NE(PageSnapshot(rig, page), before[page]) << caption;
                } else {
                    EXPECT_EQ(PageSnapshot(rig, page), before[page]) << caption;
                }
            }
        }
    }
}

const Page GA = Page::GasAnalyser;
const Page IU = Page::Interface;
const Page RS = Page::Rs485;

} // namespace

TEST(TerminalFlows, ReadTerminal)
{
    const QString summary = QStringLiteral("Загружены настройки из:\r\r1) Газоанализатора\r");
    const auto read = [&summary](const char *lines) {
        return summary + QString::fromUtf8(lines) + QStringLiteral("|Загрузка настроек|information");
    };
    const QStringList done = {QStringLiteral("Устройство"), QStringLiteral("Настройки загружены")};
    const QStringList notAll = {QStringLiteral("Устройство"), QStringLiteral("Настройки загружены не полностью")};
    // A partial read still succeeds: it lists what was loaded, then each present unit that failed
    // with its reason, with its own numbering starting again at 1.
    const auto partial = [&summary](const char *lines, const char *notRead) {
        return summary + QString::fromUtf8(lines) + QStringLiteral("\rНе загружены настройки из:\r\r")
               + QString::fromUtf8(notRead)
               + QStringLiteral("\rНа страницах этих блоков не настройки терминала.|Загрузка настроек|warning");
    };
    const std::vector<Case> cases = {
        {"all three units", GA, AllUnits, {}, true, kGasAnalyserRead + kInterfaceRead + kRs485Read,
         {read("2) Блока сопряжения\r3) RS-485\r")}, done, {GA, IU, RS}},
        {"only the gas analyser: a single line", GA, GasAnalyserOnly, {}, true,
         kGasAnalyserRead + QStringList{"0:c501", "0:c502"}, {read("")}, done, {GA}},
        {"interface unit absent, RS-485 present: line 2", GA, WithRs485, {}, true,
         kGasAnalyserRead + QStringList{"0:c501"} + kRs485Read, {read("2) RS-485\r")}, done, {GA, RS}},
        {"gas analyser read fails: the other units are not asked", GA, AllUnits, {{"0:c6"}}, false,
         {"0:c3", "0:c2", "0:c6"}, {"Ошибка загрузки настроек\rНет ответа от терминала|Загрузка настроек|error"}, {},
         {}},
        // A present unit that fails is named with why, never left out of a success.
        {"interface unit read cut short: named as not read", GA, AllUnits, {{"1:c5", 0, "00"}}, true,
         kGasAnalyserRead + kInterfaceRead + kRs485Read,
         {partial("2) RS-485\r", "1) Блока сопряжения: ошибка загрузки (Неполный ответ: 1 из 65 байт данных)\r")},
         notAll, {GA, RS}},
        {"interface unit silent mid-read", GA, AllUnits, {{"1:c4"}}, true,
         kGasAnalyserRead + QStringList{"0:c501", "1:c2", "1:c3", "1:c4"} + kRs485Read,
         {partial("2) RS-485\r", "1) Блока сопряжения: ошибка загрузки (Нет ответа от терминала)\r")}, notAll,
         {GA, RS}},
        {"interface unit's presence answer lost: not taken for absent", GA, AllUnits, {{"0:c501"}}, true,
         kGasAnalyserRead + QStringList{"0:c501"} + kRs485Read,
         {partial("2) RS-485\r",
                  "1) Блока сопряжения: нет ответа на запрос присутствия блока (Нет ответа от терминала)\r")},
         notAll, {GA, RS}},
        {"RS-485 unit denied by the read's own query: named as not read", GA, WithRs485, {{"0:c502", 2, "00"}}, true,
         kGasAnalyserRead + QStringList{"0:c501", "0:c502", "0:c502"},
         {partial("", "1) RS-485: ошибка загрузки (Неверный ответ: 00 вместо 01)\r")}, notAll, {GA}},
        {"no adapter", GA, AllUnits, {}, false, {}, {kOpenError, kNoDevice}, {}, {}, nullptr, false, true},
    };
    // Every case goes through the shared checks, the page-by-page field comparison included.
    Check(Flow::ReadTerminal, cases);
}

TEST(TerminalFlows, ReadTerminalListsTheUnitsRead)
{
    // The same rig is read twice, the second time with a fault, to see that the outcome lists only
    // what that run read.
    SimRig rig(WithRs485);
    FlowOutcome outcome = ReadTerminal(rig.flows);
    EXPECT_TRUE(outcome.Succeeded());
    EXPECT_EQ(outcome.done, (QList<Page>{GA, RS}));
    // A fault on the first frame fails the read before any unit is filled, so done is empty and
    // the failing unit is the gas analyser.
    rig.faults = {{"0:c3"}};
    outcome = ReadTerminal(rig.flows);
    EXPECT_FALSE(outcome.Succeeded());
    EXPECT_TRUE(outcome.done.isEmpty());
    EXPECT_EQ(outcome.failedStep, FlowStep::Read);
    EXPECT_EQ(outcome.failedUnit, GA);
    // The link's own reason comes along.
    EXPECT_EQ(outcome.linkError, rig.link.channel.LastError());
    EXPECT_FALSE(outcome.linkError.isEmpty());
}

TEST(TerminalFlows, ReadUnit)
{
    // On success the first status panel names the unit's page and the second says the settings
    // were loaded.
    const auto done = [](const char *panel) {
        return QStringList{QString::fromUtf8(panel), QStringLiteral("Настройки загружены")};
    };
    // An absent unit is found from its presence frame alone and nothing more is sent; a lost
    // presence answer is reported as a link failure, not as an absent unit; an RS-485 query
    // answered wrongly the second time fails the read after two frames.
    const std::vector<Case> cases = {
        {"gas analyser", GA, GasAnalyserOnly, {}, true, kGasAnalyserRead,
         {"Загружены настройки блока газоанализатора!|Блок газоанализатора|information"}, done("Газоанализатор"), {GA}},
        {"gas analyser read fails", GA, AllUnits, {{"0:c1"}}, false, {"0:c3", "0:c2", "0:c6", "0:c1"},
         {"Ошибка загрузки настроек блока газоанализатора!\rНет ответа от терминала|Блок газоанализатора|error"}, {},
         {}},
        {"interface unit", IU, AllUnits, {}, true, kInterfaceRead,
         {"Загружены настройки блока сопряжения!|Блок сопряжения|information"}, done("Блок сопряжения"), {IU}},
        {"interface unit absent", IU, WithRs485, {}, false, {"0:c501"},
         {"Блок сопряжения отсутствует!|Блок сопряжения|error"}, {}, {}},
        {"interface unit read fails", IU, AllUnits, {{"1:c4"}}, false, {"0:c501", "1:c2", "1:c3", "1:c4"},
         {"Ошибка загрузки настроек блока сопряжения!\rНет ответа от терминала|Блок сопряжения|error"}, {}, {}},
        {"interface unit's presence answer lost: the link's failure", IU, AllUnits, {{"0:c501"}}, false, {"0:c501"},
         {"Нет связи с терминалом!\rНет ответа от терминала|Блок сопряжения|error"}, {}, {}},
        {"RS-485 unit", RS, AllUnits, {}, true, kRs485Read,
         {"Загружены настройки блока RS-485!|Блок RS-485|information"}, done("Блок RS-485"), {RS}},
        {"RS-485 unit absent", RS, WithInterface, {}, false, {"0:c502"},
         {"Блок RS-485 отсутствует!|Блок RS-485|error"}, {}, {}},
        {"RS-485 unit denied by the read's own query", RS, WithRs485, {{"0:c502", 2, "02"}}, false,
         {"0:c502", "0:c502"}, {"Ошибка загрузки настроек блока RS-485!\rНеверный ответ: 02 вместо 01|Блок RS-485|error"},
         {}, {}},
        {"no adapter", IU, AllUnits, {}, false, {}, {kOpenError, kNoDevice}, {}, {}, nullptr, false, true},
    };
    // The shared checks also show that a single unit's read fills only its own page.
    Check(Flow::ReadUnit, cases);
}

TEST(TerminalFlows, WriteTerminal)
{
    // The write summary is numbered like the read summary: the gas analyser first, then each unit
    // written, in write order.
    const QString summary = QStringLiteral("Записаны настройки для:\r\r1) Газоанализатора\r");
    const auto written = [&summary](const char *lines) {
        return summary + QString::fromUtf8(lines) + QStringLiteral("|Запись настроек|information");
    };
    const auto failed = [](const QString &text) { return text + QStringLiteral("|Запись настроек|error"); };
    const QStringList done = {QStringLiteral("Устройство"), QStringLiteral("Настройки записаны")};
    const QStringList notAll = {QStringLiteral("Устройство"), QStringLiteral("Настройки записаны не полностью")};
    // Both presence queries go first, before service mode is entered, so an absent unit is known
    // before anything is written.
    const QStringList asked = {"0:c501", "0:c502"};
    // A full write of three units: presence queries, enter, each unit's frames in unit order, then
    // leave.
    const QStringList all = asked + kEnter + kGasAnalyserWrite + kInterfaceWrite + kRs485Write + kLeave;
    // Fields are checked unit by unit as presence answers arrive: a bad gas analyser field stops
    // with no frames, a bad interface field after "0:c501", a bad RS-485 field after both queries;
    // once service mode has been entered, every later failure still sends the leave frame, and
    // whether it was answered decides the last line.
    const std::vector<Case> cases = {
        {"all three units", GA, AllUnits, {}, true, all, {written("2) Блока сопряжения\r3) Блока RS-485\r")}, done},
        {"interface unit absent: not written, its fields not checked", GA, WithRs485, {}, true,
         asked + kEnter + kGasAnalyserWrite + kRs485Write + kLeave, {written("2) Блока RS-485\r")}, done, {},
         "ControlFWLabeledEdit", false},
        {"only the gas analyser", GA, GasAnalyserOnly, {}, true, asked + kEnter + kGasAnalyserWrite + kLeave,
         {written("")}, done},
        {"invalid gas analyser field: opened and closed, nothing sent", GA, AllUnits, {}, false, {},
         {"Проверьте параметры газоанализатора!\rВремя ожидания выдоха, с: целое число от 0 до 255"
          "|Блок газоанализатора|warning"},
         {}, {}, "DevBlowTimeoutLabeledEdit", true},
        {"invalid interface unit field", GA, AllUnits, {}, false, {"0:c501"},
         {"Проверьте параметры блока сопряжения!\rВерсия: номер версии вида 1.02|Блок сопряжения|warning"}, {}, {},
         "ControlFWLabeledEdit", true},
        {"invalid RS-485 field", GA, AllUnits, {}, false, asked,
         {"Проверьте параметры блока RS-485!\rАктив. функцию на входе: целое число от 1 до 8|Блок RS-485|warning"},
         {}, {}, "RS485BlockFuncEdit", true},
        {"service mode refused: nothing written, not left", GA, AllUnits, {{"0:d001", 0, "02"}}, false,
         asked + kEnter, {kNoServiceMode}, {}},
        // A write that stops says what was written, what not and why, and
        // where the terminal was left.
        {"gas analyser write fails", GA, AllUnits, {{"0:d6", 0, "00"}}, false,
         asked + kEnter + QStringList{"0:d3", "0:d6"} + kLeave,
         {failed("Ошибка записи настроек газоанализатора!\r\rНи один блок не записан полностью.\r\r"
                 "Не записаны настройки для:\r\r1) Газоанализатора: ошибка записи (Неверный ответ: 00 вместо 01)\r"
                 "2) Блока сопряжения: запись не начата\r3) Блока RS-485: запись не начата\r\r"
                 "Сервисный режим снят.")},
         notAll},
        {"interface unit silent mid-write", GA, AllUnits, {{"1:d5"}}, false,
         asked + kEnter + kGasAnalyserWrite + QStringList{"1:d3", "1:d5"} + kLeave,
         {failed("Ошибка записи настроек блока сопряжения!\r\rЗаписаны настройки для:\r\r1) Газоанализатора\r\r"
                 "Не записаны настройки для:\r\r1) Блока сопряжения: ошибка записи (Нет ответа от терминала)\r"
                 "2) Блока RS-485: запись не начата\r\rСервисный режим снят.")},
         notAll},
        {"terminal dead mid-write: service mode not left", GA, AllUnits, {{"1:d5"}, {"0:d000"}}, false,
         asked + kEnter + kGasAnalyserWrite + QStringList{"1:d3", "1:d5"} + kLeave,
         {failed("Ошибка записи настроек блока сопряжения!\r\rЗаписаны настройки для:\r\r1) Газоанализатора\r\r"
                 "Не записаны настройки для:\r\r1) Блока сопряжения: ошибка записи (Нет ответа от терминала)\r"
                 "2) Блока RS-485: запись не начата\r\r"
                 + kKept)},
         notAll},
        {"RS-485 write fails", GA, AllUnits, {{"2:d3", 0, "02"}}, false, all,
         {failed("Ошибка записи настроек блока RS-485!\r\rЗаписаны настройки для:\r\r1) Газоанализатора\r"
                 "2) Блока сопряжения\r\rНе записаны настройки для:\r\r"
                 "1) Блока RS-485: ошибка записи (Неверный ответ: 02 вместо 01)\r\rСервисный режим снят.")},
         notAll},
        {"a lost presence answer stops the write before anything is sent", GA, AllUnits, {{"0:c502"}}, false, asked,
         {failed("Нет связи с терминалом!\rБлок RS-485: нет ответа на запрос присутствия блока.\r"
                 "Нет ответа от терминала\rНичего не записано.")},
         {}},
        {"service mode unanswered: the link's failure, service mode left after all", GA, AllUnits,
         {{"0:d001"}}, false, asked + kEnter + kLeave,
         {failed("Нет связи с терминалом!\rНет ответа от терминала\r\rНичего не записано.\r\r"
                 "Не записаны настройки для:\r\r1) Газоанализатора: запись не начата\r"
                 "2) Блока сопряжения: запись не начата\r3) Блока RS-485: запись не начата\r\r"
                 "Сервисный режим снят.")},
         notAll},
        // The settings are on the terminal, but the user must know where it was left.
        {"leaving service mode refused", GA, AllUnits, {{"0:d000", 0, "02"}}, true, all,
         {summary + "2) Блока сопряжения\r3) Блока RS-485\r\r" + kKept + "|Запись настроек|warning"}, done},
        {"no adapter", GA, AllUnits, {}, false, {}, {kOpenError, kNoDevice}, {}, {}, nullptr, false, true},
    };
    Check(Flow::WriteTerminal, cases);
}

// The units written before a failing one keep their new settings; the failing
// one and the link are left as they were.
TEST(TerminalFlows, WriteTerminalKeepsWhatWasWrittenBeforeAFailure)
{
    // One field on each unit's page, so the readback can tell which units kept their edit.
    const std::vector<std::pair<const char *, const char *>> edits = {
        {"DevBlowTimeoutLabeledEdit", "17"}, {"WiegandInTimeoutLabeledEdit", "123"}, {"RS485BlockFuncEdit", "7"}};
    SimRig rig(AllUnits);
    rig.ReadValidSettings();
    // The ASSERT makes sure each edit differs from what was read; without it an unchanged value
    // would pass the readback by itself.
    for (const auto &[name, value] : edits) {
        ASSERT_NE(rig.fields.Text(QLatin1String(name)), QLatin1String(value)) << name;
        rig.fields.SetText(QLatin1String(name), QLatin1String(value));
    }
    // The RS-485 unit is written last, so its refusal comes after both other units have been
    // written.
    rig.faults = {{"2:d3", 0, "02"}};
    const FlowOutcome outcome = WriteTerminal(rig.flows);
    ASSERT_FALSE(outcome.Succeeded());
    // The failure is reported at the write step and pinned to RS-485, while done lists the two
    // units written before it.
    EXPECT_EQ(outcome.done, (QList<Page>{GA, IU}));
    EXPECT_EQ(outcome.failedStep, FlowStep::Write);
    EXPECT_EQ(outcome.failedUnit, RS);

    // Clearing the faults and replacing the fields makes the readback take every value from the
    // simulated terminal, not from the edits left in the fields.
    rig.faults.clear();
    rig.fields = MemoryFields();
    ASSERT_TRUE(ReadTerminal(rig.flows).Succeeded());
    EXPECT_EQ(rig.fields.Text(QStringLiteral("DevBlowTimeoutLabeledEdit")), QStringLiteral("17"));
    EXPECT_EQ(rig.fields.Text(QStringLiteral("WiegandInTimeoutLabeledEdit")), QStringLiteral("123"));
    // The refused unit kept its previous settings on the terminal, so its field reads back as
    // something other than the edit.
    EXPECT_NE(rig.fields.Text(QStringLiteral("RS485BlockFuncEdit")), QStringLiteral("7"));
}

TEST(TerminalFlows, WriteUnit)
{
    const auto done = [](const char *panel) {
        return QStringList{QString::fromUtf8(panel), QStringLiteral("Настройки записаны")};
    };
    // A single-unit write opens every field complaint with this line; the whole-terminal write
    // names the unit instead.
    const QString check = QStringLiteral("Проверьте введенные параметры!\r");
    // A single-unit write enters service mode before the unit's presence query, unlike the
    // whole-terminal write; a missing unit is left again at once, a refused entry sends no leave,
    // and an unanswered entry is reported under the gas analyser's caption whichever page was
    // asked.
    const std::vector<Case> cases = {
        {"gas analyser", GA, GasAnalyserOnly, {}, true, kEnter + kGasAnalyserWrite + kLeave,
         {"Записаны настройки блока газоанализатора!|Блок газоанализатора|information"}, done("Блок газоанализатора")},
        {"interface unit", IU, AllUnits, {}, true, kEnter + QStringList{"0:c501"} + kInterfaceWrite + kLeave,
         {"Записаны настройки блока сопряжения!|Блок сопряжения|information"}, done("Блок сопряжения")},
        {"RS-485 unit", RS, AllUnits, {}, true, kEnter + QStringList{"0:c502"} + kRs485Write + kLeave,
         {"Записаны настройки блока RS-485!|Блок RS-485|information"}, done("Блок RS-485")},
        {"invalid gas analyser field: the link is not opened", GA, AllUnits, {}, false, {},
         {check + "Время ожидания выдоха, с: целое число от 0 до 255|Блок газоанализатора|warning"}, {}, {}, "DevBlowTimeoutLabeledEdit", true},
        {"invalid interface unit field", IU, AllUnits, {}, false, {}, {check + "Версия: номер версии вида 1.02|Блок сопряжения|warning"}, {}, {},
         "ControlFWLabeledEdit", true},
        {"invalid RS-485 field", RS, AllUnits, {}, false, {}, {check + "Актив. функцию на входе: целое число от 1 до 8|Блок RS-485|warning"}, {}, {},
         "RS485BlockFuncEdit", true},
        {"another page's invalid field is not checked", RS, AllUnits, {}, true,
         kEnter + QStringList{"0:c502"} + kRs485Write + kLeave,
         {"Записаны настройки блока RS-485!|Блок RS-485|information"}, done("Блок RS-485"), {},
         "DevBlowTimeoutLabeledEdit", false},
        {"interface unit disconnected: service mode entered and left", IU, WithRs485, {}, false,
         kEnter + QStringList{"0:c501"} + kLeave, {"Блок сопряжения отсутствует!|Блок сопряжения|error"}, {}},
        {"RS-485 unit disconnected", RS, WithInterface, {}, false, kEnter + QStringList{"0:c502"} + kLeave,
         {"Блок RS-485 отсутствует!|Блок RS-485|error"}, {}},
        {"service mode refused: not left", RS, AllUnits, {{"0:d001", 0, "00"}}, false, kEnter, {kNoServiceMode}, {}},
        {"gas analyser write fails at the second line", GA, AllUnits, {{"0:d4", 2, "00"}}, false,
         kEnter + QStringList{"0:d3", "0:d6", "0:d4", "0:d4"} + kLeave,
         {"Ошибка записи в блок газоанализатора!\rНеверный ответ: 00 вместо 01|Блок газоанализатора|error"}, {}},
        {"interface unit write fails", IU, AllUnits, {{"1:d4", 0, "02"}}, false,
         kEnter + QStringList{"0:c501"} + kInterfaceWrite + kLeave,
         {"Ошибка записи в блок сопряжения!\rНеверный ответ: 02 вместо 01|Блок сопряжения|error"}, {}},
        {"interface unit's presence answer lost: the link's failure, not an absent unit", IU, AllUnits,
         {{"0:c501"}}, false, kEnter + QStringList{"0:c501"} + kLeave,
         {"Нет связи с терминалом!\rНет ответа от терминала|Блок сопряжения|error"}, {}},
        {"service mode unanswered: the link's failure", IU, AllUnits, {{"0:d001"}}, false, kEnter + kLeave,
         {"Нет связи с терминалом!\rНет ответа от терминала|Блок газоанализатора|error"}, {}},
        {"leaving service mode refused: written, and said where the terminal was left", RS, AllUnits,
         {{"0:d000", 0, "02"}}, true, kEnter + QStringList{"0:c502"} + kRs485Write + kLeave,
         {"Записаны настройки блока RS-485!\r\r" + kKept + "|Блок RS-485|warning"}, done("Блок RS-485")},
        {"RS-485 write unanswered", RS, AllUnits, {{"2:d3"}}, false,
         kEnter + QStringList{"0:c502"} + kRs485Write + kLeave,
         {"Ошибка записи в блок RS-485!\rНет ответа от терминала|Блок RS-485|error"}, {}},
        {"no adapter", GA, AllUnits, {}, false, {}, {kOpenError, kNoDevice}, {}, {}, nullptr, false, true},
    };
    Check(Flow::WriteUnit, cases);
}

// The adapter's refusals are told with its status: an adapter that opens but
// refuses its settings before "Устройство отсутствует!", a refused close
// where the link was closed (after the flow's report, before it in the
// whole-terminal write).
TEST(TerminalFlows, TheAdaptersRefusalsAreToldWithItsStatus)
{
    // The driver's refused status is shown in parentheses, here 5 for the close, matching the
    // close status the cases set.
    const QString closeError = QStringLiteral("Ошибка закрытия устройства (5)|Ошибка|error");
    // Shadows the file's Case: these runs need a driver status per call and the failure expected,
    // not frames or field state.
    struct Case {
        const char *name;
        Flow flow;
        link::DriverStatus baud, close;
        // The driver call that refused and its status, as the outcome must carry them.
        link::DriverFailure reported;
        bool result;
        QStringList messages;
    };
    using Call = link::DriverFailure::Call;
    // A refused close does not undo a success: the result stays true and the close error is added,
    // after the report for one unit and before the summary for the whole terminal.
    const std::vector<Case> cases = {
        {"baud rate refused", Flow::ReadTerminal, 4, link::StatusOk, {Call::Configure, 4}, false,
         {"Ошибка настройки устройства (4)|Ошибка|error", kNoDevice}},
        {"close refused after a unit's read", Flow::ReadUnit, link::StatusOk, 5, {Call::Close, 5}, true,
         {"Загружены настройки блока сопряжения!|Блок сопряжения|information", closeError}},
        {"close refused after a unit's write", Flow::WriteUnit, link::StatusOk, 5, {Call::Close, 5}, true,
         {"Записаны настройки блока сопряжения!|Блок сопряжения|information", closeError}},
        {"close refused in the whole-terminal write", Flow::WriteTerminal, link::StatusOk, 5, {Call::Close, 5}, true,
         {closeError, "Записаны настройки для:\r\r1) Газоанализатора\r2) Блока сопряжения\r3) Блока RS-485\r"
                      "|Запись настроек|information"}},
    };
    // Each case gets a fresh rig with settings read first, so its writes have fields that pass
    // their checks.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SimRig rig(AllUnits);
        rig.ReadValidSettings();
        rig.link.driver.baudStatus = c.baud;
        rig.link.driver.closeStatus = c.close;
        // All cases use the interface unit's page; the whole-terminal flows ignore the page.
        const FlowOutcome outcome = RunFlow(c.flow, rig.flows, IU);
        EXPECT_EQ(outcome.Succeeded(), c.result);
        EXPECT_EQ(outcome.driver, c.reported);
        rig.presenter.Present(outcome);
        EXPECT_EQ(rig.link.Messages(), c.messages);
        // Even after a refused configure or close, the driver ends up not open.
        EXPECT_FALSE(rig.link.driver.isOpen);
    }
}

// A refused field is named in the message with what it takes, one row per
// kind of field; negative numbers, -1 too, are marked like the others. The
// whole-terminal write names it under its own first line.
TEST(TerminalFlows, ARefusedFieldIsNamedWithWhatItTakes)
{
    // Local to this test: one refused field per row, each run under both write flows.
    struct Case {
        Page page;
        const char *field;
        const char *text;
        // The index is passed straight to SetUnit before the field is set; the expected range in
        // the line depends on it.
        int unit;   // of the threshold, -1 for the one read
        const char *line;
        bool decimal = false;   // the line ends in what a decimal field takes
    };
    // Text in each row is one step past a bound, malformed or written with a comma, e.g. "0,3" is
    // refused with the decimal-point hint added; "-1" is refused like any other value below zero.
    const std::vector<Case> cases = {
        {GA, "DevBlowTimeoutLabeledEdit", "-1", -1, "Время ожидания выдоха, с: целое число от 0 до 255"},
        {GA, "DevPulseLabeledEdit", "65536", -1,
         "Длительность импульсов для выходов Out1 и Out2, мс: целое число от 0 до 65535"},
        {GA, "DevResTimeoutLabeledEdit", "-0.5", -1, "Время выдоха, с: число от 0 до 25.5 с шагом 0.5", true},
        {GA, "DevMinResValueLabeledEdit", "0,3", 0, "Порог срабатывания (мг/л BrAC): число от 0.05 до 2.55", true},
        {GA, "DevMinResValueLabeledEdit", "2560", 1, "Порог срабатывания (мкг/л BrAC): число от 50 до 2550"},
        {GA, "DevMinResValueLabeledEdit", "0.004", 6, "Порог срабатывания (г/100мл BAC): число от 0.005 до 0.255", true},
        {GA, "DevFWLabeledEdit", "1.2", -1, "Версия: номер версии вида 1.02"},
        {IU, "ControlTestCard3Edit", "-1", -1, "Тестовая карта, байт 3: целое число от 0 до 255"},
        {IU, "WiegandOutDurLabeledEdit", "70000", -1, "Длительность импульсов (мксек): целое число от 0 до 65535"},
        {RS, "RS485Addr1Edit", "8", -1, "Адрес 1: целое число от 0 до 7"},
        {RS, "RS485BlockFuncEdit", "0", -1, "Актив. функцию на входе: целое число от 1 до 8"},
        {RS, "RS485VirtTimerIn2Edit", "12.8", -1, "Вход 2, длительность: число от 0 до 12.7", true},
        {RS, "RS485BlockTimeoutEdit", "-0.1", -1, "Блокировка, длит.: число от 0 до 25.5", true},
        {RS, "RS485SpeedComboBox", "x", -1, "Скорость обмена: целое число от 0 до 2147483647"},
        {RS, "WiegandKeyF12Edit", "256", -1, "Wiegand-код клавиш F1 и F2: целое число от 0 до 255"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.text);
        // Decimal fields add the hint about the decimal point to the end of the line.
        const QString line = QString::fromUtf8(c.line) + (c.decimal ? QStringLiteral(", десятичная точка, не запятая") : QString());
        // A fresh rig per flow, so the mark and the frames left by the single-unit run cannot show
        // up in the whole-terminal run.
        for (Flow flow : {Flow::WriteUnit, Flow::WriteTerminal}) {
            SimRig rig(AllUnits);
            rig.ReadValidSettings();
            // Only threshold rows change the unit; the others keep the one read, which the setup
            // read filled in.
            if (c.unit >= 0)
                rig.units.SetUnit(c.unit);
            rig.fields.SetText(QLatin1String(c.field), QString::fromUtf8(c.text));
            const FlowOutcome outcome = RunFlow(flow, rig.flows, c.page);
            rig.presenter.Present(outcome);
            // Nothing written, service mode not even asked for.
            EXPECT_FALSE(rig.frames.join(u' ').contains(QStringLiteral(":d"))) << rig.frames.join(u' ').toStdString();
            // Both flows name the same field in the outcome and mark it in the fields, whatever
            // the page.
            EXPECT_EQ(outcome.failedField, QLatin1String(c.field));
            EXPECT_TRUE(rig.fields.IsMarked(QLatin1String(c.field)));
            // The first line depends on the flow: one unit's write uses the generic line, the
            // whole-terminal write names the unit whose page failed.
            const QString first = flow == Flow::WriteUnit ? QStringLiteral("Проверьте введенные параметры!")
                                  : c.page == GA          ? QStringLiteral("Проверьте параметры газоанализатора!")
                                  : c.page == IU          ? QStringLiteral("Проверьте параметры блока сопряжения!")
                                                          : QStringLiteral("Проверьте параметры блока RS-485!");
            const QString caption = c.page == GA   ? QStringLiteral("Блок газоанализатора")
                                    : c.page == IU ? QStringLiteral("Блок сопряжения")
                                                   : QStringLiteral("Блок RS-485");
            // Exactly one message: the refusal, with nothing reported about the link.
            EXPECT_EQ(rig.link.Messages(), QStringList{first + u'\r' + line + u'|' + caption + QStringLiteral("|warning")});
        }
    }
}

// A display text with characters the terminal's code page lacks would show
// "?" on the terminal: the field is marked and named, nothing is sent.
TEST(TerminalFlows, DisplayTextTheTerminalCannotShowIsRefused)
{
    // The gas analyser's display text field; both flows check it as part of that unit's page.
    const QString field = QStringLiteral("DevText2Part2Edit");
    struct Case {
        const char *name;
        Flow flow;
        QStringList frames;
        QString message;
    };
    // The message lists the characters the terminal lacks in order of first appearance, each once:
    // "Стоп € 中✓中" yields "中✓".
    const std::vector<Case> cases = {
        {"one unit: the link is not opened", Flow::WriteUnit, {},
         QStringLiteral("Проверьте введенные параметры!\rТекст для табло содержит символы, которых нет у "
                        "терминала: 中✓|Блок газоанализатора|warning")},
        {"the whole terminal: nothing written", Flow::WriteTerminal, {},
         QStringLiteral("Проверьте параметры газоанализатора!\rТекст для табло содержит символы, которых нет у "
                        "терминала: 中✓|Блок газоанализатора|warning")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SimRig rig(AllUnits);
        rig.ReadValidSettings();
        // Cyrillic and the euro sign are in the code page; the others are not.
        rig.fields.SetText(field, QStringLiteral("Стоп € 中✓中"));
        // The single-unit write is run on the gas analyser's page, the one the field is on.
        const FlowOutcome outcome = RunFlow(c.flow, rig.flows, GA);
        rig.presenter.Present(outcome);
        EXPECT_EQ(outcome.failedStep, FlowStep::Encode);
        EXPECT_EQ(outcome.failedField, field);
        EXPECT_TRUE(rig.fields.IsMarked(field));
        // No frame at all in either flow, not even a presence query, since the gas analyser's
        // fields are checked first.
        EXPECT_EQ(rig.frames, c.frames);
        // The outcome is presented once, and the refused field is its only message.
        EXPECT_EQ(rig.link.Messages(), QStringList{c.message});
    }
    // Code page characters alone pass.
    SimRig rig(AllUnits);
    rig.ReadValidSettings();
    // Cyrillic letters, the euro sign and the numero sign are all in the code page, so the same
    // field now passes its check.
    rig.fields.SetText(field, QStringLiteral("Стоп € №"));
    // The single-unit write of the gas analyser then completes with the new text.
    EXPECT_TRUE(WriteUnit(rig.flows, GA).Succeeded());
}
