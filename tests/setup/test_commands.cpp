// The configurator's control commands and the clock and display-test flows.

#include "support.h"

#include "setup/core/boxpresenter.h"
#include "setup/core/commands.h"
#include "setup/core/controlflows.h"
#include "setup/core/statusbar.h"

#include <gtest/gtest.h>

using namespace vrd::setup;
using namespace vrd::setup::test;

// ClockRequest gives six bytes, sent here as hex. They are the command d1, then day, month,
// two-digit year, hour and minute in BCD. Seconds are dropped, not rounded, so 2014-03-07 09:05:59
// gives d1 07 03 14 09 05. A date it refuses comes back as an empty optional.
TEST(ClockRequest, BcdWithoutSecondsForTheYearsTheByteCarries)
{
    struct Case {
        QDateTime when;
        const char *request;   // empty: refused
    };
    const std::vector<Case> cases = {
        {QDateTime(QDate(2014, 3, 7), QTime(9, 5, 59)), "d10703140905"},
        {QDateTime(QDate(2000, 1, 1), QTime(0, 0)), "d10101000000"},
        {QDateTime(QDate(2099, 12, 31), QTime(23, 59)), "d13112992359"},
        // The year byte holds 2000..2099 only; 1999 or 2100 would set 2099 or 2000.
        {QDateTime(QDate(1999, 12, 31), QTime(23, 59)), ""},
        {QDateTime(QDate(2100, 1, 1), QTime(0, 0)), ""},
    };
    for (const Case &c : cases) {
        const auto request = ClockRequest(c.when);
        // Six bytes are read from the optional's data. A refused date becomes an empty QByteArray,
        // which matches the empty request string of the refused cases.
        const QByteArray hex = request ? QByteArray(reinterpret_cast<const char *>(request->data()), 6).toHex()
                                       : QByteArray();
        EXPECT_EQ(hex, QByteArray(c.request)) << c.when.toString().toStdString();
    }
}

// Only a first payload byte of 01 counts as acceptance, and bytes after it are ignored, as "0100"
// shows. Any other byte, or silence, refuses. Even for unit 2 the query goes to address 0 as c502.
TEST(ControlCommands, OnlyAcknowledgementOneAccepts)
{
    struct Case {
        const char *answer;   // payload hex; nullptr: no answer
        bool accepted;
    };
    for (const Case &c : std::vector<Case>{{"01", true}, {"0100", true}, {"00", false}, {"02", false},
                                           {"ff", false}, {"5c", false}, {nullptr, false}}) {
        // Each case gets a fresh link, so `asked` holds exactly this case's requests: one request,
        // with no retry after a refusal or silence.
        ScriptedLink link;
        if (c.answer)
            link.On(0, "c502", c.answer);
        ASSERT_TRUE(link.channel.Open());
        EXPECT_EQ(QueryUnitPresent(link.channel, 2), c.accepted) << (c.answer ? c.answer : "none");
        EXPECT_EQ(link.asked, QStringList{QStringLiteral("0:c502")});
    }
}

// Maps each call to its payload: unit query 1 to c501, service mode on and off to d001 and d000,
// the clock to d1 with BCD and the 30 s dropped, and the display texts to d5.
TEST(ControlCommands, PayloadsToTheGasAnalyser)
{
    ScriptedLink link;
    for (const char *request : {"c501", "d001", "d000", "d10703140905", "d5"})
        link.On(0, request, "01");
    ASSERT_TRUE(link.channel.Open());
    EXPECT_TRUE(QueryUnitPresent(link.channel, 1));
    EXPECT_TRUE(SetServiceMode(link.channel, true));
    EXPECT_TRUE(SetServiceMode(link.channel, false));
    EXPECT_TRUE(SetClock(link.channel, QDateTime(QDate(2014, 3, 7), QTime(9, 5, 30))));
    EXPECT_TRUE(ShowDisplayTexts(link.channel));
    // A year the byte cannot carry fails before anything is sent, so `asked` ends with d5.
    EXPECT_FALSE(SetClock(link.channel, QDateTime(QDate(2100, 3, 7), QTime(9, 5))));
    EXPECT_EQ(link.asked, (QStringList{"0:c501", "0:d001", "0:d000", "0:d10703140905", "0:d5"}));
}

namespace {

// One fixed moment serves both the question and the request, so the question's 09:05:59 and the
// request's 0905 come from the same value.
const QDateTime kNow(QDate(2014, 3, 7), QTime(9, 5, 59));

struct FlowCase {
    const char *name;
    std::vector<std::pair<const char *, const char *>> answers;   // request -> answer payload
    // Makes the fake driver fail to open, which shows the open error and then the missing-device
    // message.
    bool openFails = false;
    // The user's scripted replies to confirmations; with none scripted, Confirm goes ahead, as the
    // first clock case shows.
    QList<vrd::seam::MessageSeam::Answer> replies;
    bool result = false;
    // The requests ("0:d001") and the messages ("text|caption|icon") in the
    // order they happened.
    QStringList sequence;
    // Which step an unsuccessful outcome reports; it stays None when the flow never ran.
    FlowStep failedStep = FlowStep::None;
};

// Runs a button's flow as the window does and tells its outcome (none when
// the user said no before it began).
using ButtonFlow = std::function<std::optional<FlowOutcome>(ScriptedLink &, BoxPresenter &)>;

// Runs one case on a fresh link and presenter, then presents the outcome as the window would. The
// expected sequence is checked whole against the joint journal. It is then split on '|' into
// messages and requests, and each half is checked against its own list. After every case, failed
// ones too, the driver must be closed.
void RunFlow(const FlowCase &c, const ButtonFlow &flow)
{
    ScriptedLink link;
    MemoryStatusBar status;
    BoxPresenter presenter(link.boxes, status);
    for (const auto &[request, answer] : c.answers)
        link.On(0, request, answer);
    if (c.openFails)
        link.driver.openStatus = vrd::link::StatusDeviceNotFound;
    link.messages.answers = c.replies;
    const std::optional<FlowOutcome> outcome = flow(link, presenter);
    // No outcome means the user declined, so nothing is presented and only the question is in the
    // journal.
    if (outcome)
        presenter.Present(*outcome);
    EXPECT_EQ(outcome && outcome->Succeeded(), c.result) << c.name;
    EXPECT_EQ(outcome ? outcome->failedStep : FlowStep::None, c.failedStep) << c.name;
    EXPECT_EQ(link.journal, c.sequence) << c.name;
    QStringList asked, messages;
    for (const QString &entry : c.sequence)
        (entry.contains(u'|') ? messages : asked) << entry;
    EXPECT_EQ(link.asked, asked) << c.name;
    EXPECT_EQ(link.Messages(), messages) << c.name;
    EXPECT_FALSE(link.driver.isOpen) << c.name;
    // Nothing the window shows changes the status bar here.
    EXPECT_EQ(status.Panel(0) + status.Panel(1), QString()) << c.name;
}

// Messages are written as "text|caption|icon". The question shows the seconds, although the clock
// request leaves them out.
const QString kQuestion = QStringLiteral(
    "Синхронизировать дату (07.03.2014) и время (09:05:59) подключенного устрйства с ПК?|Блок газоанализатора|question");
const QString kNoDevice = QStringLiteral("Устройство отсутствует!|Блок газоанализатора|error");
const QString kOpenError = QStringLiteral("Ошибка открытия устройства (2)|Ошибка|error");
const QString kNoServiceMode =
    QStringLiteral("Ошибка установки сервисного режима блока газоанализатора!|Блок газоанализатора|error");

} // namespace

TEST(ControlFlows, ClockSynchronisation)
{
    using Reply = vrd::seam::MessageSeam::Answer;
    const QString synchronised = QStringLiteral("Время синхронизировано с ПК!|Блок газоанализатора|information");
    const QString refused = QStringLiteral("Ошибка синхронизации времени с ПК!|Блок газоанализатора|error");
    // The outcome is told once the terminal is out of service mode and the link closed.
    const std::vector<FlowCase> cases = {
        {"set with the time of the question", {{"d001", "01"}, {"d10703140905", "01"}, {"d000", "01"}}, false,
         {}, true, {kQuestion, "0:d001", "0:d10703140905", "0:d000", synchronised}},
        {"answered no", {}, false, {Reply::No}, false, {kQuestion}},
        {"no adapter", {}, true, {}, false, {kQuestion, kOpenError, kNoDevice}, FlowStep::Open},
        {"service mode refused: nothing more is sent", {{"d001", "02"}}, false, {}, false,
         {kQuestion, "0:d001", kNoServiceMode}, FlowStep::ServiceMode},
        {"terminal silent: the link's failure, not a refused service mode", {}, false, {}, false,
         {kQuestion, "0:d001",
          QStringLiteral("Нет связи с терминалом!\rНет ответа от терминала|Блок газоанализатора|error")},
         FlowStep::Link},
        {"clock refused, service mode still left", {{"d001", "01"}, {"d10703140905", "00"}, {"d000", "01"}}, false,
         {}, false, {kQuestion, "0:d001", "0:d10703140905", "0:d000", refused}, FlowStep::Command},
    };
    // As the "Синхр." button runs it: the question first, nothing sent before Yes.
    for (const FlowCase &c : cases) {
        RunFlow(c, [](ScriptedLink &link, BoxPresenter &presenter) -> std::optional<FlowOutcome> {
            // Declining returns no outcome, before the channel is opened or any request is sent.
            if (!presenter.Confirm(ClockQuestion(kNow)))
                return std::nullopt;
            return SynchroniseClock(link.channel, kNow);
        });
    }

    // Without the question (the command line) the same exchange runs at once.
    FlowCase quiet = cases[0];
    // Without the question, the expected sequence is the first case's sequence minus its leading
    // question.
    quiet.sequence.removeFirst();
    RunFlow(quiet, [](ScriptedLink &link, BoxPresenter &) { return SynchroniseClock(link.channel, kNow); });
}

// The PC may run in any language; the question reads as the rest of the
// window, day before month.
TEST(ControlFlows, ClockQuestionIsRussianWhateverTheLocale)
{
    // QLocale::setDefault is process-wide, so the default is saved here and restored at the end,
    // and later tests see the locale they began with.
    const QLocale before;
    for (const QLocale &locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::German, QLocale::Germany),
                                  QLocale(QLocale::Russian, QLocale::Russia)}) {
        SCOPED_TRACE(locale.name().toStdString());
        QLocale::setDefault(locale);
        const FlowNotice question = ClockQuestion(kNow);
        // The date must come out as 07.03.2014 under every locale tried, so the formatting cannot
        // depend on the default locale.
        EXPECT_EQ(question.text, QStringLiteral("Синхронизировать дату (07.03.2014) и время (09:05:59) "
                                                "подключенного устрйства с ПК?"))
            << question.text.toStdString();
        EXPECT_EQ(question.caption, QStringLiteral("Блок газоанализатора"));
    }
    QLocale::setDefault(before);
}

TEST(ControlFlows, DisplayTextTest)
{
    const QString shown = QStringLiteral(
        "Просмотр текстовых сообщений устройства на экране.\rНажмите ОК для завершения.|Просмотр сообщений|warning");
    // The box stays open between showing the texts and leaving service mode.
    const std::vector<FlowCase> cases = {
        {"shown until OK", {{"d001", "01"}, {"d5", "01"}, {"d000", "01"}}, false, {}, true,
         {"0:d001", "0:d5", shown, "0:d000"}},
        {"no adapter", {}, true, {}, false, {kOpenError, kNoDevice}, FlowStep::Open},
        {"service mode refused", {{"d001", "00"}}, false, {}, false, {"0:d001", kNoServiceMode},
         FlowStep::ServiceMode},
        {"texts refused", {{"d001", "01"}, {"d5", "02"}, {"d000", "01"}}, false, {}, false,
         {"0:d001", "0:d5", "0:d000", kNoServiceMode}, FlowStep::Command},
    };
    for (const FlowCase &c : cases) {
        RunFlow(c, [&c](ScriptedLink &link, BoxPresenter &presenter) {
            // The callback runs only after d5 is accepted; in the refused cases the notice is
            // missing from the expected sequence.
            return TestDisplayTexts(link.channel, [&] {
                // Open while the terminal shows its texts: in service mode, before it is left.
                EXPECT_EQ(link.asked, (QStringList{"0:d001", "0:d5"})) << c.name;
                // The channel must stay open while the box is shown, so d000 can still be sent
                // after OK.
                EXPECT_TRUE(link.channel.IsOpen()) << c.name;
                presenter.Show({DisplayTestNotice()});
            });
        });
    }
}
