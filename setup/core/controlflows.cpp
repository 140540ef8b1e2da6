#include "controlflows.h"

#include "commands.h"

#include "link/linkchannel.h"
#include "seam/messageseam.h"

#include <QRegularExpression>

namespace vrd::setup {

namespace {

using Icon = seam::MessageSeam::Icon;

const QString kGasAnalyser = QStringLiteral("Блок газоанализатора");

// The locale's long time format without its time zone: hours, minutes and
// seconds as the PC shows its clock.
QString TimeText(const QTime &time, const QLocale &locale)
{
    QString format = locale.timeFormat(QLocale::LongFormat);
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b"));
    format.remove(zone);
    return locale.toString(time, format.trimmed());
}

// Opens the link; says so when there is no terminal to talk to.
bool OpenLink(link::LinkChannel &channel, seam::MessageSeam &messages)
{
    if (channel.Open())
        return true;
    messages.Show(QStringLiteral("Устройство отсутствует!"), kGasAnalyser, Icon::Error);
    return false;
}

void ServiceModeRefused(seam::MessageSeam &messages)
{
    messages.Show(QStringLiteral("Ошибка установки сервисного режима блока газоанализатора!"), kGasAnalyser,
                  Icon::Error);
}

} // namespace

bool SynchroniseClock(link::LinkChannel &channel, seam::MessageSeam &messages, const QDateTime &now, bool ask,
                      const QLocale &locale)
{
    if (ask) {
        const QString question = QStringLiteral("Синхронизировать дату (")
                                 + locale.toString(now.date(), QLocale::ShortFormat)
                                 + QStringLiteral(") и время (") + TimeText(now.time(), locale)
                                 + QStringLiteral(") подключенного устрйства с ПК?");
        if (messages.Show(question, kGasAnalyser, Icon::Question, seam::MessageSeam::Buttons::YesNo)
            != seam::MessageSeam::Answer::Yes)
            return false;
    }
    if (!OpenLink(channel, messages))
        return false;
    bool set = false;
    if (!SetServiceMode(channel, true)) {
        ServiceModeRefused(messages);
    } else {
        set = SetClock(channel, now);
        if (set)
            messages.Show(QStringLiteral("Время синхронизировано с ПК!"), kGasAnalyser, Icon::Information);
        else
            messages.Show(QStringLiteral("Ошибка синхронизации времени с ПК!"), kGasAnalyser, Icon::Error);
        SetServiceMode(channel, false);
    }
    channel.Close();
    return set;
}

bool TestDisplayTexts(link::LinkChannel &channel, seam::MessageSeam &messages)
{
    if (!OpenLink(channel, messages))
        return false;
    bool shown = false;
    if (!SetServiceMode(channel, true)) {
        ServiceModeRefused(messages);
    } else {
        shown = ShowDisplayTexts(channel);
        if (shown) {
            // Stays open while the terminal shows its texts.
            messages.Show(QStringLiteral("Просмотр текстовых сообщений устройства на экране.\rНажмите ОК для "
                                         "завершения."),
                          QStringLiteral("Просмотр сообщений"), Icon::Warning);
        } else {
            ServiceModeRefused(messages);
        }
        SetServiceMode(channel, false);
    }
    channel.Close();
    return shown;
}

} // namespace vrd::setup
