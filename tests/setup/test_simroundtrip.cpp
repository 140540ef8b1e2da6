// The configurator core against vrd-sim on a pseudo-terminal: what is
// written is what is read back, through the real serial driver.

#include "tests/support/processes.h"
#include "support.h"

#include "setup/core/boxpresenter.h"
#include "setup/core/commands.h"
#include "setup/core/controlflows.h"
#include "setup/core/gasanalyserblock.h"
#include "setup/core/interfaceblock.h"
#include "setup/core/memoryfields.h"
#include "setup/core/rs485block.h"
#include "setup/core/ruletable.h"
#include "setup/core/statusbar.h"
#include "setup/core/units.h"
#include "setup/core/unitsbutton.h"

#include "link/clock.h"
#include "link/linkchannel.h"
#include "link/linuxserialdriver.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vrd;
using namespace vrd::setup;

namespace {

// Drives the configurator core's read, encode and write functions against a vrd-sim process on a
// pseudo-terminal, through the Linux serial driver and a link channel, and checks what the
// terminal reports back. The fixture starts the simulator from a JSON terminal description plus
// options such as --refuse, then builds the driver on its port and the channel on that driver, in
// that order. Every read opens and closes the channel around itself, and every write sits between
// service mode on and off. The tests cover gas analyser and RS-485 round trips, refused writes,
// clock setting with the messages it presents, and interface-unit rule tables of several sizes.
const QString kTerminal = QStringLiteral(R"({"serial": "246810", "version": "3.07", "units": {"rs485": true}})");

struct SimRoundTrip : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<link::LinuxSerialDriver> driver;
    seam::RecordingMessageSeam messages;
    MemoryStatusBar status;
    // Built from messages and status, which are declared above it and so are already constructed,
    // because members initialise in declaration order.
    BoxPresenter presenter{messages, status};
    std::unique_ptr<link::LinkChannel> channel;

    // A fatal assertion here returns from Start only, not from the calling test, though gtest has
    // already marked that test failed.
    void Start(const QStringList &options = {}, const QString &terminal = kTerminal)
    {
        ASSERT_TRUE(dir.isValid());
        // The tty path lies inside the temporary directory, and Ready must hold before the driver
        // opens the simulator's port.
        sim = std::make_unique<SimProcess>(dir.filePath(QStringLiteral("tty")), terminal, options);
        ASSERT_TRUE(sim->Ready());
        driver = std::make_unique<link::LinuxSerialDriver>(sim->Port());
        channel = std::make_unique<link::LinkChannel>(*driver, link::SystemClock::Instance(),
                                                      link::LinkSettings::Configurator());
    }

    // Both units read into fresh fields, on a link of their own.
    bool ReadTerminal(MemoryFields &fields, Units &units)
    {
        // The RS-485 block is read only if the gas analyser block succeeded. Close runs on success
        // and on failure, so each call starts from a closed channel.
        const bool read = channel->Open() && ReadGasAnalyserBlock(*channel, fields, units)
                          && ReadRs485Block(*channel, fields);
        channel->Close();
        return read;
    }

    // Both units written as the whole-terminal write does it.
    bool WriteTerminal(MemoryFields &fields, Units &units)
    {
        GasAnalyserRequests gasAnalyser;
        Rs485Request rs485{};
        // Both blocks are encoded before the channel is opened, so a field that fails to encode
        // never touches the link. A zero result from EncodeRs485Block counts as failure.
        if (!EncodeGasAnalyserBlocks(fields, units, gasAnalyser) || EncodeRs485Block(fields, rs485) == 0)
            return false;
        if (!channel->Open())
            return false;
        bool written = false;
        if (SetServiceMode(*channel, true)) {
            // The RS-485 write follows a presence query for unit 2. Because && short-circuits, a
            // refusal stops the later steps but leaves the earlier writes in place.
            written = WriteGasAnalyserBlocks(*channel, gasAnalyser) && QueryUnitPresent(*channel, 2)
                      && WriteRs485Block(*channel, rs485);
            // Service mode is switched off whenever it was switched on, even after a failed write.
            // Its result is ignored, so the return value is the write's.
            SetServiceMode(*channel, false);
        }
        channel->Close();
        return written;
    }
};

// Values a service engineer would change, on both pages.
const std::vector<std::pair<const char *, const char *>> kEdits = {
    {"DevBlowTimeoutLabeledEdit", "12"},  {"DevPulseLabeledEdit", "65535"},   {"DevResTimeoutLabeledEdit", "2.5"},
    {"DevMinResValueLabeledEdit", "0.35"}, {"DevText2Part1Edit", "  Проходите"}, {"DevText4Part2Edit", "Стоп!"},
    {"RS485Addr1Edit", "7"},              {"RS485SpeedComboBox", "10000"},    {"RS485VirtTimerIn8Edit", "12.7"},
    {"RS485VirtReaderOutText1Edit", "Добро пожаловать"},                     {"WiegandKeyF41Edit", "255"},
    {"RS485BaseCardEdit", "40000"},       {"RS485VirtFuncOutBuzzer2ComboBox", "НЕ(Блок изм)"},
};

} // namespace

TEST_F(SimRoundTrip, WhatIsWrittenIsReadBack)
{
    Start();
    MemoryFields fields;
    Units units;
    // kTerminal gives the simulator serial 246810 and version 3.07, and the two checks below
    // confirm that the first read parsed them.
    ASSERT_TRUE(ReadTerminal(fields, units));
    EXPECT_EQ(fields.Text(QStringLiteral("DevSerialLabeledEdit")), QStringLiteral("246810"));
    EXPECT_EQ(fields.Text(QStringLiteral("DevFWLabeledEdit")), QStringLiteral("3.07"));

    for (const auto &[name, text] : kEdits)
        fields.SetText(QLatin1String(name), QString::fromUtf8(text));
    fields.SetChecked(QStringLiteral("DevTestBreakCheckBox"), true);
    fields.SetChecked(QStringLiteral("RS485AddPinCodeCheckBox"), false);
    // Index 35 comes back through the threshold as ThresholdRaw() == 35 after the round trip.
    fields.SetItemIndex(QStringLiteral("VerifyWarnComboBox"), 35);
    fields.SetItemIndex(QStringLiteral("RS485VirtValIn8ComboBox"), 1);
    units.SetUnitsCode(0x64);   // as the units dialog would
    ShowUnits(fields, units);
    // Set after ShowUnits, so this text is the field's last value whatever ShowUnits put there,
    // and it is what gets encoded in the new units.
    fields.SetText(QStringLiteral("DevMinResValueLabeledEdit"), QStringLiteral("0.035"));
    ASSERT_TRUE(WriteTerminal(fields, units));

    MemoryFields again;
    Units againUnits;
    ASSERT_TRUE(ReadTerminal(again, againUnits));
    // Everything but the clock, which ran on meanwhile.
    QStringList written = test::Snapshot(fields), read = test::Snapshot(again);
    written.removeIf([](const QString &line) { return line.startsWith(QLatin1String("DevTimeLabeledEdit=")); });
    read.removeIf([](const QString &line) { return line.startsWith(QLatin1String("DevTimeLabeledEdit=")); });
    // Whole ordered snapshots are compared, so any field altered by encoding or decoding fails the
    // test.
    EXPECT_EQ(read, written);
    EXPECT_EQ(againUnits.UnitsCode(), 0x64);
    EXPECT_EQ(againUnits.ThresholdRaw(), 35);
    // An empty DriverFailure means no driver error across any of the opens made by this test.
    EXPECT_EQ(channel->LastDriverFailure(), link::DriverFailure{});
}

TEST_F(SimRoundTrip, WritesOutsideServiceModeAreRefused)
{
    Start();
    MemoryFields fields;
    Units units;
    ASSERT_TRUE(ReadTerminal(fields, units));
    fields.SetText(QStringLiteral("DevBlowTimeoutLabeledEdit"), QStringLiteral("99"));
    GasAnalyserRequests requests;
    ASSERT_TRUE(EncodeGasAnalyserBlocks(fields, units, requests));
    ASSERT_TRUE(channel->Open());
    // The channel is open but service mode was never set, so the simulator is expected to refuse
    // the write.
    EXPECT_FALSE(WriteGasAnalyserBlocks(*channel, requests));
    channel->Close();
    MemoryFields again;
    ASSERT_TRUE(ReadTerminal(again, units));
    // 10 is the simulator's value for a terminal description without settings, so the 99 was not
    // stored.
    EXPECT_EQ(again.Text(QStringLiteral("DevBlowTimeoutLabeledEdit")), QStringLiteral("10"));
}

TEST_F(SimRoundTrip, ARefusingUnitKeepsItsSettings)
{
    Start({QStringLiteral("--refuse"), QStringLiteral("2:D3")});
    MemoryFields fields;
    Units units;
    ASSERT_TRUE(ReadTerminal(fields, units));
    // One edit lands in the gas analyser block and one in the RS-485 block, so the partial result
    // of the write can be seen field by field.
    fields.SetText(QStringLiteral("DevBlowTimeoutLabeledEdit"), QStringLiteral("20"));
    fields.SetText(QStringLiteral("RS485Addr2Edit"), QStringLiteral("6"));
    EXPECT_FALSE(WriteTerminal(fields, units));
    MemoryFields again;
    ASSERT_TRUE(ReadTerminal(again, units));
    // The gas analyser was written before the refusal; the unit was not.
    EXPECT_EQ(again.Text(QStringLiteral("DevBlowTimeoutLabeledEdit")), QStringLiteral("20"));
    EXPECT_EQ(again.Text(QStringLiteral("RS485Addr2Edit")), QStringLiteral("2"));
}

TEST_F(SimRoundTrip, ClockSetInServiceModeOrRefused)
{
    Start();
    const QDateTime when(QDate(2031, 7, 15), QTime(13, 45, 10));
    FlowOutcome outcome = SynchroniseClock(*channel, when);
    presenter.Present(outcome);
    EXPECT_TRUE(outcome.Succeeded());
    MemoryFields fields;
    Units units;
    ASSERT_TRUE(ReadTerminal(fields, units));
    // Only the prefix through the minute's tens digit is compared, because the simulator clock
    // keeps running. For example, 13:45:10 plus a few seconds still reads 13:4x.
    EXPECT_TRUE(fields.Text(QStringLiteral("DevTimeLabeledEdit")).startsWith(QStringLiteral("15.07.2031 13:4")));
    // The callback shows the display notice, so two messages follow: the sync confirmation and the
    // notice.
    outcome = TestDisplayTexts(*channel, [this] { presenter.Show({DisplayTestNotice()}); });
    presenter.Present(outcome);
    EXPECT_TRUE(outcome.Succeeded());
    ASSERT_EQ(messages.messages.size(), 2);
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("Время синхронизировано с ПК!"));
    EXPECT_EQ(messages.messages[1].caption, QStringLiteral("Просмотр сообщений"));

    // The old simulator is destroyed before a new one is started on the same tty path in the same
    // directory.
    sim.reset();
    Start({QStringLiteral("--refuse"), QStringLiteral("0:D0")});
    messages.messages.clear();
    outcome = SynchroniseClock(*channel, when);
    presenter.Present(outcome);
    EXPECT_FALSE(outcome.Succeeded());
    ASSERT_EQ(messages.messages.size(), 1);
    // The failure is reported from the service-mode step, which the simulator was told to refuse.
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("Ошибка установки сервисного режима блока газоанализатора!"));
}

namespace {

// Rules 1..count, every third a jump and every fifth a block naming another
// rule, so that a rule out of place shows as a wrong reference too.
std::vector<Rule> ReferencingRules(int count)
{
    std::vector<Rule> rules;
    for (int i = 0; i < count; ++i) {
        // Worked values: i=2 gives bt1 2*8+2=18 and bt2 2. At i=0 the jump branch gives bt1 1 and
        // bt2 0x80|(count-1), which is 255 for 128 rules. i%30 keeps bt1 at or below 29*8+6=238,
        // inside a byte.
        Rule rule{static_cast<std::uint8_t>((i % 30) * 8 + 2), static_cast<std::uint8_t>(i)};
        if (i % 3 == 0)
            rule = Rule{static_cast<std::uint8_t>((i % 30) * 8 + 1), static_cast<std::uint8_t>(0x80 | (count - 1 - i))};
        else if (i % 5 == 0)
            rule = Rule{static_cast<std::uint8_t>((i % 30) * 8 + 6), static_cast<std::uint8_t>((i * 7) % count)};
        rules.push_back(rule);
    }
    return rules;
}

QString InterfaceTerminal(const std::vector<Rule> &rules)
{
    QByteArray hex;
    for (const Rule &rule : rules)
        hex += QByteArray(1, char(rule.bt1)).append(char(rule.bt2)).toHex();
    return QStringLiteral(R"({"serial": "246810", "version": "3.07", "units": {"interface": true},
                             "settings": {"interfaceSerial": "00987654", "interfaceRules": "%1"}})")
        .arg(QString::fromLatin1(hex));
}

} // namespace

TEST_F(SimRoundTrip, InterfaceUnitRulesOfEveryCount)
{
    // The counts cover none, one, 64 and 65 on either side of 64, and 128.
    for (int count : {0, 1, 64, 65, 128}) {
        sim.reset();
        Start({}, InterfaceTerminal(ReferencingRules(count)));
        MemoryFields fields;
        RuleTable rules;
        // The table is pre-filled with three rules, so the comparison below shows that reading
        // replaces the table rather than appending to it.
        rules.Replace(ReferencingRules(3));
        ASSERT_TRUE(channel->Open());
        EXPECT_TRUE(QueryUnitPresent(*channel, 1)) << count;
        EXPECT_TRUE(ReadInterfaceBlock(*channel, fields, rules)) << count;
        channel->Close();
        EXPECT_EQ(rules.Rules(), ReferencingRules(count)) << count;
        // The description holds 00987654, and the field is expected without the leading zeros.
        EXPECT_EQ(fields.Text(QStringLiteral("ControlSerialLabeledEdit")), QStringLiteral("987654"));
    }
}

TEST_F(SimRoundTrip, InterfaceUnitWrittenIsReadBack)
{
    Start({}, InterfaceTerminal(ReferencingRules(65)));
    MemoryFields fields;
    RuleTable rules;
    ASSERT_TRUE(channel->Open());
    ASSERT_TRUE(ReadInterfaceBlock(*channel, fields, rules));
    channel->Close();
    // 65 rules, one past 64, must all arrive in a single ReadInterfaceBlock call.
    EXPECT_EQ(rules.Count(), 65);

    const std::pair<const char *, const char *> edits[] = {
        {"ControlOutDurLabeledEdit", "65535"}, {"WiegandOutBitsLabeledEdit", "34"}, {"ControlTestCard8Edit", "255"},
        {"ControlTestCardOut1Edit", "0"},      {"WiegandInTimeoutLabeledEdit", "4660"},
        {"ControlText1Part1Edit", "Проходите"}, {"ControlText2Part2Edit", "Стоп!"},
    };
    for (const auto &[name, text] : edits)
        fields.SetText(QLatin1String(name), QString::fromUtf8(text));
    fields.SetItemIndex(QStringLiteral("CopyOut3ComboBox"), 1);
    fields.SetItemIndex(QStringLiteral("ControlTamper1ComboBox"), 0);
    fields.SetChecked(QStringLiteral("WiegandInEvenBitsCheckBox"), false);

    // Written twice: with a full table, then with none, each read back whole.
    for (int count : {128, 0}) {
        // The same open-and-close cycle is repeated on one channel, first with 128 rules and then
        // with none.
        rules.Replace(ReferencingRules(count));
        InterfaceRequests requests;
        ASSERT_TRUE(EncodeInterfaceBlocks(fields, rules, requests));
        ASSERT_TRUE(channel->Open());
        ASSERT_TRUE(SetServiceMode(*channel, true));
        EXPECT_TRUE(QueryUnitPresent(*channel, 1) && WriteInterfaceBlock(*channel, requests)) << count;
        SetServiceMode(*channel, false);

        MemoryFields again;
        RuleTable againRules;
        // Read back on the still-open channel, after service mode is off.
        ASSERT_TRUE(ReadInterfaceBlock(*channel, again, againRules));
        channel->Close();
        EXPECT_EQ(test::Snapshot(again), test::Snapshot(fields)) << count;
        EXPECT_EQ(againRules.Rules(), ReferencingRules(count)) << count;
    }
    EXPECT_EQ(channel->LastDriverFailure(), link::DriverFailure{});
}

TEST_F(SimRoundTrip, InterfaceUnitRefusesOutsideServiceModeAndWhenTold)
{
    for (const QStringList &options : {QStringList(), QStringList{QStringLiteral("--refuse"), QStringLiteral("1:D4")}}) {
        sim.reset();
        Start(options, InterfaceTerminal(ReferencingRules(10)));
        MemoryFields fields;
        RuleTable rules;
        ASSERT_TRUE(channel->Open());
        ASSERT_TRUE(ReadInterfaceBlock(*channel, fields, rules));
        fields.SetText(QStringLiteral("WiegandOutBitsLabeledEdit"), QStringLiteral("40"));
        rules.Replace(ReferencingRules(20));
        InterfaceRequests requests;
        ASSERT_TRUE(EncodeInterfaceBlocks(fields, rules, requests));
        // The empty option list is the unrefused run, which skips service mode; the --refuse run
        // enters service mode so that its refusal comes from the simulator's option.
        const bool serviceMode = !options.isEmpty();
        if (serviceMode) {
            ASSERT_TRUE(SetServiceMode(*channel, true));
        }
        // Both runs expect the write to fail: the first because service mode is off, the second
        // because a frame is refused.
        EXPECT_FALSE(WriteInterfaceBlock(*channel, requests));
        if (serviceMode)
            SetServiceMode(*channel, false);

        MemoryFields again;
        RuleTable againRules;
        ASSERT_TRUE(ReadInterfaceBlock(*channel, again, againRules));
        channel->Close();
        // Outside service mode nothing is taken; a refused rule frame leaves
        // the settings written before it and an empty table.
        EXPECT_EQ(again.Text(QStringLiteral("WiegandOutBitsLabeledEdit")), serviceMode ? "40" : "26");
        // The refusal run shows an empty table, where the run outside service mode keeps the
        // original 10 rules.
        EXPECT_EQ(againRules.Count(), serviceMode ? 0 : 10);
    }
}
