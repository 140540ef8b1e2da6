/*
 * Turns the outcome of a terminal flow or of a settings-file action into the list of message boxes
 * and status-bar texts the user sees, in the order they are shown. TextsOf holds each unit's
 * wording. FlowNotices picks a notice first by the step that failed and then by the kind of flow,
 * and builds numbered summaries of the units done and not done. NoticesOf puts the adapter's open
 * or close failure around that list. ClockQuestion and DisplayTestNotice build the single boxes
 * shown before and during those flows. No state is kept between calls.
 */
#include "flownotice.h"

#include "controltable.h"
#include "ruletable.h"

#include <QRegularExpression>

#include <algorithm>

namespace vrd::setup {

namespace {

using Icon = seam::MessageSeam::Icon;

const QString kGasAnalyserCaption = QStringLiteral("Блок газоанализатора");
const QString kInterfaceCaption = QStringLiteral("Блок сопряжения");
const QString kRs485Caption = QStringLiteral("Блок RS-485");
const QString kReadCaption = QStringLiteral("Загрузка настроек");
const QString kWriteCaption = QStringLiteral("Запись настроек");
const QString kDevice = QStringLiteral("Устройство");
const QString kSettingsRead = QStringLiteral("Настройки загружены");
const QString kSettingsWritten = QStringLiteral("Настройки записаны");

// What the flows say about one unit.
struct UnitTexts {
    // A reference, not a copy: TextsOf binds it only to the namespace-scope caption constants,
    // which live as long as the program.
    const QString &caption;
    // Empty for the gas analyser's texts.
    QString absent;          // the gas analyser does not confirm the unit
    QString readFailed;
    QString read;            // panel 0 after a read
    QString readDone;
    QString writeFailed;
    QString written;         // panel 0 after a write
    QString writeDone;
    QString checkFailed;     // the whole-terminal write's check
    QString terminalWriteFailed;
    QString readLine;        // the whole-terminal summaries' lines
    QString writtenLine;
};

// Rs485 breaks out of the switch, so it, and any value outside the enum, gets the RS-485 texts
// after the switch.
UnitTexts TextsOf(Page page)
{
    switch (page) {
    case Page::GasAnalyser:
        return {kGasAnalyserCaption,
                QString(),
                QStringLiteral("Ошибка загрузки настроек блока газоанализатора!"),
                QStringLiteral("Газоанализатор"),
                QStringLiteral("Загружены настройки блока газоанализатора!"),
                QStringLiteral("Ошибка записи в блок газоанализатора!"),
                QStringLiteral("Блок газоанализатора"),
                QStringLiteral("Записаны настройки блока газоанализатора!"),
                QStringLiteral("Проверьте параметры газоанализатора!"),
                QStringLiteral("Ошибка записи настроек газоанализатора!"),
                QStringLiteral("Газоанализатора"),
                QStringLiteral("Газоанализатора")};
    case Page::Interface:
        return {kInterfaceCaption,
                QStringLiteral("Блок сопряжения отсутствует!"),
                QStringLiteral("Ошибка загрузки настроек блока сопряжения!"),
                QStringLiteral("Блок сопряжения"),
                QStringLiteral("Загружены настройки блока сопряжения!"),
                QStringLiteral("Ошибка записи в блок сопряжения!"),
                QStringLiteral("Блок сопряжения"),
                QStringLiteral("Записаны настройки блока сопряжения!"),
                QStringLiteral("Проверьте параметры блока сопряжения!"),
                QStringLiteral("Ошибка записи настроек блока сопряжения!"),
                QStringLiteral("Блока сопряжения"),
                QStringLiteral("Блока сопряжения")};
    case Page::Rs485:
        break;
    }
    return {kRs485Caption,
            QStringLiteral("Блок RS-485 отсутствует!"),
            QStringLiteral("Ошибка загрузки настроек блока RS-485!"),
            QStringLiteral("Блок RS-485"),
            QStringLiteral("Загружены настройки блока RS-485!"),
            QStringLiteral("Ошибка записи в блок RS-485!"),
            QStringLiteral("Блок RS-485"),
            QStringLiteral("Записаны настройки блока RS-485!"),
            QStringLiteral("Проверьте параметры блока RS-485!"),
            QStringLiteral("Ошибка записи настроек блока RS-485!"),
            QStringLiteral("RS-485"),
            QStringLiteral("Блока RS-485")};
}

// Every failure box built here uses the error icon.
FlowNotice Error(const QString &text, const QString &caption)
{
    return FlowNotice::Box(text, caption, Icon::Error);
}

// The adapter's own words for a call it refused, with the driver's status.
FlowNotice DriverBox(const link::DriverFailure &failure)
{
    QString what;
    // A failure recorded with no call is worded as an open failure.
    switch (failure.call) {
    case link::DriverFailure::Call::None:
    case link::DriverFailure::Call::Open:
        what = QStringLiteral("Ошибка открытия устройства (");
        break;
    case link::DriverFailure::Call::Configure:
        what = QStringLiteral("Ошибка настройки устройства (");
        break;
    case link::DriverFailure::Call::Close:
        what = QStringLiteral("Ошибка закрытия устройства (");
        break;
    }
    // The driver's status goes in parentheses. A failed Open with status 3 reads "Ошибка открытия
    // устройства (3)".
    return Error(what + QString::number(failure.status) + u')', QStringLiteral("Ошибка"));
}

// "Загружены настройки из:\r\r1) Газоанализатора\r2) RS-485\r": the units
// done, numbered in order.
QString Summary(const QString &heading, const QList<Page> &done, QString UnitTexts::*line)
{
    QString summary = heading + QStringLiteral("\r\r");
    int number = 1;
    for (Page page : done)
        summary += QStringLiteral("%1) ").arg(number++) + TextsOf(page).*line + u'\r';
    return summary;
}

QList<FlowNotice> Reported(const QString &panel0, const QString &panel1, const FlowNotice &box)
{
    // Both panels come before the box, so the status bar is updated before the box is shown.
    return {FlowNotice::Panel(0, panel0), FlowNotice::Panel(1, panel1), box};
}

// The link's words for a failure on a line of their own, if it has any.
QString Reason(const QString &linkError)
{
    // An empty reason stays empty, so no blank line is added.
    return linkError.isEmpty() ? QString() : u'\r' + linkError;
}

const QString kNoAnswer = QStringLiteral("Нет связи с терминалом!");
const QString kServiceModeLeft = QStringLiteral("Сервисный режим снят.");
const QString kServiceModeKept =
    QStringLiteral("Сервисный режим не снят: терминал может оставаться в сервисном режиме. Проверьте терминал.");

// Why a unit of a whole-terminal flow was not read or written.
QString NotDoneLine(const UnitNotDone &unit, bool write)
{
    QString why;
    // None means the unit's turn never came, and it gets a fixed phrase with no reason. A Link
    // failure means the presence request went unanswered. Any other step counts as a read or write
    // error, depending on `write`.
    switch (unit.step) {
    case FlowStep::None:
        return QStringLiteral("запись не начата");
    case FlowStep::Link:
        why = QStringLiteral("нет ответа на запрос присутствия блока");
        break;
    default:
        why = write ? QStringLiteral("ошибка записи") : QStringLiteral("ошибка загрузки");
        break;
    }
    // The reason is added in parentheses only when there is one.
    return unit.reason.isEmpty() ? why : why + QStringLiteral(" (") + unit.reason + u')';
}

// "Не загружены настройки из:\r\r1) Блока сопряжения: ошибка загрузки (...)\r".
QString NotDoneSummary(const QString &heading, const QList<UnitNotDone> &notDone, bool write)
{
    QString summary = heading + QStringLiteral("\r\r");
    int number = 1;
    for (const UnitNotDone &unit : notDone) {
        const UnitTexts texts = TextsOf(unit.unit);
        // RS-485's readLine and writtenLine differ, so the choice between them matters here.
        summary += QStringLiteral("%1) ").arg(number++) + (write ? texts.writtenLine : texts.readLine)
                   + QStringLiteral(": ") + NotDoneLine(unit, write) + u'\r';
    }
    return summary;
}

// A whole-terminal write that stopped once service mode was asked for:
// what was written, what not, and where the terminal was left.
QList<FlowNotice> PartialWrite(const FlowOutcome &outcome, const UnitTexts &unit)
{
    // A failed unit's reason is on its own line below.
    QString text = (outcome.failedStep == FlowStep::Link ? kNoAnswer + Reason(outcome.linkError)
                                                         : unit.terminalWriteFailed)
                   + QStringLiteral("\r\r");
    // This tells "nothing written" apart from "no unit written fully": it is true once any unit
    // not done got past step None.
    const bool begun = std::any_of(outcome.notDone.begin(), outcome.notDone.end(),
                                   [](const UnitNotDone &u) { return u.step != FlowStep::None; });
    if (outcome.done.isEmpty())
        text += begun ? QStringLiteral("Ни один блок не записан полностью.\r\r") : QStringLiteral("Ничего не записано.\r\r");
    else
        text += Summary(QStringLiteral("Записаны настройки для:"), outcome.done, &UnitTexts::writtenLine) + u'\r';
    text += NotDoneSummary(QStringLiteral("Не записаны настройки для:"), outcome.notDone, true) + u'\r';
    // An unknown service-mode state counts as not left here, so the box warns that the terminal
    // may still be in service mode.
    text += outcome.serviceModeLeft.value_or(false) ? kServiceModeLeft : kServiceModeKept;
    return Reported(kDevice, QStringLiteral("Настройки записаны не полностью"), Error(text, kWriteCaption));
}

// A write that went through but could not leave service mode says so.
FlowNotice WriteReport(QString text, const QString &caption, const FlowOutcome &outcome)
{
    // Unlike PartialWrite, an unknown state counts as left. Only a known failure to leave turns
    // the box into a warning with the kept line.
    if (outcome.serviceModeLeft.value_or(true))
        return FlowNotice::Box(std::move(text), caption, Icon::Information);
    // Summary already ends in "\r". This makes sure exactly one blank line comes before the
    // service-mode line.
    if (!text.endsWith(u'\r'))
        text += u'\r';
    return FlowNotice::Box(text + u'\r' + kServiceModeKept, caption, Icon::Warning);
}

// A failed single-unit write adds where the terminal was left when it stayed
// in service mode.
QString KeptLine(const FlowOutcome &outcome)
{
    // An unknown state adds nothing, as in WriteReport.
    return outcome.serviceModeLeft.value_or(true) ? QString() : u'\r' + kServiceModeKept;
}

// A display text the terminal cannot show: which characters.
QString Foreign(const FlowOutcome &outcome)
{
    if (outcome.failedCharacters.isEmpty())
        return {};
    return QStringLiteral("\rТекст для табло содержит символы, которых нет у терминала: ")
           + outcome.failedCharacters;
}

// What the refused field takes, on a line of its own.
QString FormLine(const FlowOutcome &outcome)
{
    return outcome.failedForm.isEmpty() ? QString() : u'\r' + outcome.failedForm;
}

// The flow's own notices once the link was open.
QList<FlowNotice> FlowNotices(const FlowOutcome &outcome)
{
    const QString serviceMode = QStringLiteral("Ошибка установки сервисного режима блока газоанализатора!");
    // The failed unit's texts come first, then those of the first unit done, and with neither the
    // gas analyser's.
    const UnitTexts unit = TextsOf(outcome.failedUnit.value_or(outcome.done.value(0, Page::GasAnalyser)));
    const bool succeeded = outcome.Succeeded();
    const QString reason = Reason(outcome.linkError);
    // The failed step is checked before the flow kind. Service-mode, presence and link failures
    // read the same for every flow, except a link loss in a whole-terminal write.
    switch (outcome.failedStep) {
    case FlowStep::ServiceMode:
        return {Error(serviceMode, kGasAnalyserCaption)};
    case FlowStep::Presence:
        return {Error(unit.absent, unit.caption)};
    case FlowStep::Link:
        if (outcome.flow == FlowKind::WriteTerminal) {
            if (!outcome.serviceModeLeft) {
                // Lost before service mode: nothing was sent.
                return {Error(kNoAnswer + QStringLiteral("\r") + unit.caption
                                  + QStringLiteral(": нет ответа на запрос присутствия блока.") + reason
                                  + QStringLiteral("\rНичего не записано."),
                              kWriteCaption)};
            }
            return PartialWrite(outcome, unit);
        }
        // Other flows add the service-mode line only when the terminal is known to have stayed in
        // service mode.
        return {Error(kNoAnswer + reason + KeptLine(outcome), unit.caption)};
    default:
        break;
    }

    // Any other failed step, or none, is judged by the kind of flow.
    switch (outcome.flow) {
    case FlowKind::ReadTerminal:
        if (!succeeded)
            return {Error(QStringLiteral("Ошибка загрузки настроек") + reason, kReadCaption)};
        if (!outcome.notDone.isEmpty()) {
            // Named, never shown as a success: the pages of the units not
            // read keep what they held, which is not this terminal's.
            return Reported(
                kDevice, QStringLiteral("Настройки загружены не полностью"),
                FlowNotice::Box(
                    Summary(QStringLiteral("Загружены настройки из:"), outcome.done, &UnitTexts::readLine) + u'\r'
                        + NotDoneSummary(QStringLiteral("Не загружены настройки из:"), outcome.notDone, false)
                        + QStringLiteral("\rНа страницах этих блоков не настройки терминала."),
                    kReadCaption, Icon::Warning));
        }
        return Reported(kDevice, kSettingsRead,
                        FlowNotice::Box(Summary(QStringLiteral("Загружены настройки из:"), outcome.done,
                                                &UnitTexts::readLine),
                                        kReadCaption, Icon::Information));
    case FlowKind::ReadUnit:
        if (!succeeded)
            return {Error(unit.readFailed + reason, unit.caption)};
        return Reported(unit.read, kSettingsRead, FlowNotice::Box(unit.readDone, unit.caption, Icon::Information));
    case FlowKind::WriteTerminal:
        // A value the encoder refused gives a warning rather than an error. The field's form and
        // the characters the terminal lacks follow on their own lines when set.
        if (outcome.failedStep == FlowStep::Encode)
            return {FlowNotice::Box(unit.checkFailed + FormLine(outcome) + Foreign(outcome), unit.caption,
                                    Icon::Warning)};
        if (!succeeded)
            return PartialWrite(outcome, unit);
        return Reported(kDevice, kSettingsWritten,
                        WriteReport(Summary(QStringLiteral("Записаны настройки для:"), outcome.done,
                                            &UnitTexts::writtenLine),
                                    kWriteCaption, outcome));
    case FlowKind::WriteUnit:
        if (outcome.failedStep == FlowStep::Encode)
            return {FlowNotice::Box(QStringLiteral("Проверьте введенные параметры!") + FormLine(outcome)
                                        + Foreign(outcome),
                                    unit.caption, Icon::Warning)};
        if (!succeeded)
            return {Error(unit.writeFailed + reason + KeptLine(outcome), unit.caption)};
        return Reported(unit.written, kSettingsWritten, WriteReport(unit.writeDone, unit.caption, outcome));
    case FlowKind::SynchroniseClock:
        if (!succeeded)
            return {Error(QStringLiteral("Ошибка синхронизации времени с ПК!"), kGasAnalyserCaption)};
        return {FlowNotice::Box(QStringLiteral("Время синхронизировано с ПК!"), kGasAnalyserCaption,
                                Icon::Information)};
    case FlowKind::TestDisplayTexts:
        // Shown: the box that stayed open was all there was to say.
        if (!succeeded)
            return {Error(serviceMode, kGasAnalyserCaption)};
        // A successful test has nothing more to show.
        return {};
    }
    // A flow kind outside the enum tells nothing.
    return {};
}

// The locale's long time format without its time zone: hours, minutes and
// seconds as the PC shows its clock.
QString TimeText(const QTime &time, const QLocale &locale)
{
    // The long format can carry the zone as "t" letters. The pattern removes them as a whole word
    // together with the blanks before them, so "HH:mm:ss t" becomes "HH:mm:ss". trimmed drops any
    // blanks left at the ends.
    QString format = locale.timeFormat(QLocale::LongFormat);
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b"));
    format.remove(zone);
    return locale.toString(time, format.trimmed());
}

} // namespace

QList<FlowNotice> NoticesOf(const FlowOutcome &outcome)
{
    // A failed open ends here, and the flow's own notices are never built.
    if (outcome.failedStep == FlowStep::Open) {
        // The link's reason (the port busy, the system's words, no adapter)
        // says more than the status number and is told with it.
        if (!outcome.linkError.isEmpty()) {
            FlowNotice box = DriverBox(outcome.driver);
            // The link's words follow the status on a line of their own. When they are present,
            // the second box below is not added.
            box.text += u'\r' + outcome.linkError;
            return {box};
        }
        // Without the link's words there are two boxes: the adapter's status, then one saying the
        // device is absent.
        return {DriverBox(outcome.driver), Error(QStringLiteral("Устройство отсутствует!"), kGasAnalyserCaption)};
    }
    QList<FlowNotice> notices = FlowNotices(outcome);
    // A failed close is added to whatever the flow reported, a success included.
    if (outcome.driver.call == link::DriverFailure::Call::Close) {
        // The whole-terminal write closes the link before it reports; the
        // other flows report first.
        if (outcome.flow == FlowKind::WriteTerminal)
            notices.prepend(DriverBox(outcome.driver));
        else
            notices.append(DriverBox(outcome.driver));
    }
    return notices;
}

QList<FlowNotice> NoticesOf(const SettingsFileOutcome &outcome)
{
    const QString &file = outcome.fileName;
    if (outcome.action == SettingsFileOutcome::Action::Save) {
        // A failed save updates only panel 1 and shows an error box. Panel 0 keeps its text.
        if (!outcome.done) {
            return {FlowNotice::Panel(1, QStringLiteral("Ошибка записи настроек в файл '") + file + u'\''),
                    Error(QStringLiteral("Ошибка записи конфигурации в файл '") + file + QStringLiteral("'!"), kDevice)};
        }
        // Panel 0 names the page when one page was saved, and the device otherwise.
        const QString panel0 = outcome.scope.page ? ControlTable::PageCaption(*outcome.scope.page) : kDevice;
        // The file was saved with the threshold it held before. The warning names why the
        // threshold on screen was refused and which value is still in the file.
        if (!outcome.thresholdRefused.isEmpty()) {
            // Saved, but not with the threshold on the screen.
            return Reported(panel0, QStringLiteral("Настройки записаны в файл '") + file + QStringLiteral("' без порога"),
                            FlowNotice::Box(QStringLiteral("Конфигурация сохранена в файл '") + file
                                                + QStringLiteral("', но порог срабатывания не сохранен:\r")
                                                + outcome.thresholdRefused
                                                + QStringLiteral("\rВ файле прежний порог: ") + outcome.thresholdKept
                                                + u'.',
                                            kDevice, Icon::Warning));
        }
        return Reported(panel0, QStringLiteral("Настройки записаны в файл '") + file + u'\'',
                        FlowNotice::Box(QStringLiteral("Конфигурация успешно сохранена в файл '") + file
                                            + QStringLiteral("'!"),
                                        kDevice, Icon::Information));
    }
    // A failed load with a positive ruleCount is reported as too many rules. It names the file's
    // count against RuleTable::kMaxRules and says nothing was loaded.
    if (!outcome.done && outcome.ruleCount > 0) {
        return {Error(QStringLiteral("Ошибка загрузки конфигурации из файла '") + file
                          + QStringLiteral("'!\rВ файле правил: %1, блок сопряжения принимает не более %2.\r"
                                           "Настройки из файла не загружены.")
                                .arg(outcome.ruleCount)
                                .arg(RuleTable::kMaxRules),
                      kDevice)};
    }
    // Any other failed load names only the file.
    if (!outcome.done)
        return {Error(QStringLiteral("Ошибка загрузки конфигурации из файла '") + file + QStringLiteral("'!"), kDevice)};
    return Reported(kDevice, QStringLiteral("Настройки загружены из файла '") + file + u'\'',
                    FlowNotice::Box(QStringLiteral("Конфигурация успешно загружена из файла '") + file
                                        + QStringLiteral("'!"),
                                    kDevice, Icon::Information));
}

FlowNotice ClockQuestion(const QDateTime &now)
{
    const QLocale locale(QLocale::Russian, QLocale::Russia);
    // The date uses the short format. The time goes through TimeText, so it has no zone.
    return FlowNotice::Box(QStringLiteral("Синхронизировать дату (") + locale.toString(now.date(), QLocale::ShortFormat)
                               + QStringLiteral(") и время (") + TimeText(now.time(), locale)
                               + QStringLiteral(") подключенного устрйства с ПК?"),
                           kGasAnalyserCaption, Icon::Question);
}

FlowNotice DisplayTestNotice()
{
    // This box is built the same way every time and does not depend on any outcome.
    return FlowNotice::Box(
        QStringLiteral("Просмотр текстовых сообщений устройства на экране.\rНажмите ОК для завершения."),
        QStringLiteral("Просмотр сообщений"), Icon::Warning);
}

} // namespace vrd::setup
