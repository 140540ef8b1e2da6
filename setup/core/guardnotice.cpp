/*
 * Builds the Russian-language notices shown around a settings write: error boxes when the copy
 * taken before writing could not be read or saved, a status panel text and box after a write whose
 * read-back failed or differed, and questions before restoring that copy or writing or loading
 * settings that name another serial number. Field differences become readable lines: FieldCaption
 * turns a control key into a caption through ControlTable, falling back to the first control of
 * its row or to the key itself, and FieldValueText turns stored values into yes or no, list item
 * texts or a rule count.
 */
#include "guardnotice.h"

#include "controltable.h"

#include <QRegularExpression>


namespace vrd::setup {

namespace {

using Icon = seam::MessageSeam::Icon;

const QString kWriteCaption = QStringLiteral("Запись настроек");
const QString kRulesKey = QStringLiteral("TBL");

QString UnitName(Page page)
{
    // Rs485 breaks out of the switch, so it and any unlisted value share the RS-485 name below.
    switch (page) {
    case Page::GasAnalyser:
        return QStringLiteral("блок газоанализатора");
    case Page::Interface:
        return QStringLiteral("блок сопряжения");
    case Page::Rs485:
        break;
    }
    return QStringLiteral("блок RS-485");
}

// The link's words, in brackets after what they explain.
QString Because(const QString &linkError)
{
    // An empty link error adds nothing, so the sentence reads the same without it.
    return linkError.isEmpty() ? QString() : QStringLiteral(" (") + linkError + u')';
}

} // namespace

namespace {

// A control's own caption without the colon; empty when it has none.
QString OwnCaption(const QString &key)
{
    // A missing control and an empty caption both give an empty string, which FieldCaption takes
    // as the cue to try its fallbacks.
    const Control *control = ControlTable::Find(key);
    if (!control || !*control->caption)
        return {};
    QString caption = QString::fromUtf8(control->caption).trimmed();
    // Trailing colons are removed after trimming, however many there are.
    while (caption.endsWith(u':'))
        caption.chop(1);
    return caption;
}

} // namespace

QString FieldCaption(const QString &key)
{
    // The rules key is matched without regard to case; it and the warning list get fixed captions
    // before ControlTable is asked.
    if (key.compare(kRulesKey, Qt::CaseInsensitive) == 0)
        return QStringLiteral("Таблица событий");
    if (key == u"VerifyWarnComboBox")
        return QStringLiteral("Интервал предупреждения о поверке");
    QString caption = OwnCaption(key);
    if (!caption.isEmpty())
        return caption;
    // A field without a label of its own goes with the first of its row,
    // which has one: the second half of a text, the further bytes of a code.
    if (key.endsWith(QStringLiteral("Part2Edit"))) {
        // A second half borrows its first half's caption: "DevText2Part2Edit" without one of its
        // own reads as the caption of "DevText2Part1Edit" plus ", вторая часть".
        caption = OwnCaption(QString(key).replace(QStringLiteral("Part2Edit"), QStringLiteral("Part1Edit")));
        if (!caption.isEmpty())
            return caption + QStringLiteral(", вторая часть");
    }
    // The key must hold exactly one run of digits; that run is replaced by 1 to find the row's
    // first control, and the number is shown after its caption: "Foo3Edit" takes the caption of
    // "Foo1Edit" and adds " (3)". A key with two digit runs does not match.
    static const QRegularExpression numbered(QStringLiteral("^(\\D+?)(\\d+)(\\D*)$"));
    const QRegularExpressionMatch match = numbered.match(key);
    if (match.hasMatch()) {
        caption = OwnCaption(match.captured(1) + u'1' + match.captured(3));
        if (!caption.isEmpty())
            return caption + QStringLiteral(" (%1)").arg(match.captured(2));
    }
    // With no caption found anywhere, the key itself is shown.
    return key;
}

QString FieldValueText(const QString &key, const QString &value)
{
    if (key.compare(kRulesKey, Qt::CaseInsensitive) == 0) {
        // The rule count is the number of non-empty comma-separated parts: "a,b,,c" gives 3.
        const qsizetype rules = value.split(u',', Qt::SkipEmptyParts).size();
        return QStringLiteral("правил: %1").arg(rules);
    }
    const Control *control = ControlTable::Find(key);
    if (!control)
        return value;
    if (control->kind == ControlKind::CheckBox)
        return value == u"1" ? QStringLiteral("да") : value == u"0" ? QStringLiteral("нет") : value;
    if (control->kind == ControlKind::List && control->items != ItemList::None) {
        bool number = false;
        const int index = value.toInt(&number);
        const QStringList items = ControlTable::Items(control->items);
        // A list value is an item index; one that is not a number or lies outside the items is
        // shown as stored.
        if (number && index >= 0 && index < items.size())
            return items[index];
    }
    return value;
}

QString DifferenceLines(const QList<FieldDifference> &differences)
{
    QString lines;
    for (const FieldDifference &d : differences) {
        // Each difference becomes one line, caption then written and read values in guillemets,
        // ended by \r, the line break these messages use throughout.
        lines += FieldCaption(d.key) + QStringLiteral(": «") + FieldValueText(d.key, d.written) + QStringLiteral("» → «")
                 + FieldValueText(d.key, d.read) + QStringLiteral("»\r");
    }
    return lines;
}

FlowNotice CopyNotTakenNotice(const TerminalCopy &copy)
{
    QString text = QStringLiteral("Копия настроек терминала не снята");
    // The failed unit picks the wording by the step that stopped: absent, no answer to the
    // presence request, or not read; with no unit, only the link's words are added, if any.
    if (copy.read.failedUnit) {
        const Page unit = *copy.read.failedUnit;
        switch (copy.read.failedStep) {
        case FlowStep::Presence:
            text += QStringLiteral(": ") + UnitName(unit) + QStringLiteral(" отсутствует");
            break;
        case FlowStep::Link:
            text += QStringLiteral(": нет ответа на запрос присутствия, ") + UnitName(unit)
                    + Because(copy.read.linkError);
            break;
        default:
            text += QStringLiteral(": ") + UnitName(unit) + QStringLiteral(" не прочитан")
                    + Because(copy.read.linkError);
            break;
        }
    } else if (!copy.read.linkError.isEmpty()) {
        text += Because(copy.read.linkError);
    }
    // Every variant ends by saying the settings were not written, since the write does not go
    // ahead without the copy.
    return FlowNotice::Box(text + QStringLiteral(".\rНастройки не записаны."), kWriteCaption, Icon::Error);
}

FlowNotice CopyNotKeptNotice(const HistoryOutcome &kept)
{
    return FlowNotice::Box(QStringLiteral("Копия настроек терминала не сохранена в '%1': %2.\rНастройки не записаны.")
                               .arg(kept.file, kept.error),
                           kWriteCaption, Icon::Error);
}

QList<FlowNotice> CheckNotices(const WriteCheck &check)
{
    QString text;
    // A failed read-back names the unit it stopped at, or the terminal as a whole when no unit is
    // known; otherwise the differences are listed as written then read.
    if (!check.read.Succeeded()) {
        text = QStringLiteral("Терминал подтвердил запись, но записанные настройки не проверены: ")
               + (check.read.failedUnit ? UnitName(*check.read.failedUnit) : QStringLiteral("терминал"))
               + QStringLiteral(" не прочитан после записи") + Because(check.read.linkError) + u'.';
    } else {
        text = QStringLiteral("Терминал подтвердил запись, но прочитанные из него настройки отличаются от "
                              "записанных (записано → прочитано):\r\r")
               + DifferenceLines(check.differences);
    }
    // Two notices are returned, the panel text first and the message box second.
    return {FlowNotice::Panel(1, QStringLiteral("Настройки записаны с ошибками")),
            FlowNotice::Box(text, kWriteCaption, Icon::Error)};
}

FlowNotice RestoreCopyQuestion(const QString &file)
{
    // The file's path follows on its own line after the question.
    return FlowNotice::Box(QStringLiteral("Загрузить в окно копию настроек, снятую перед записью?\r%1").arg(file),
                           kWriteCaption, Icon::Question);
}

FlowNotice WriteOtherTerminalQuestion(const QString &settingsNumber, const QString &terminalNumber)
{
    // The numbers go in that order: the one the window's settings carry first, the connected
    // terminal's second.
    return FlowNotice::Box(QStringLiteral("Настройки в окне - терминала с заводским номером %1, подключен терминал "
                                          "с заводским номером %2.\rЗаписать настройки в подключенный терминал?")
                               .arg(settingsNumber, terminalNumber),
                           kWriteCaption, Icon::Question);
}

FlowNotice LoadOtherTerminalQuestion(const QString &fileNumber, const QString &terminalNumber)
{
    // As for writing, the file's number comes first and the connected terminal's second, under the
    // loading caption.
    return FlowNotice::Box(QStringLiteral("Файл - настройки терминала с заводским номером %1, загружен терминал с "
                                          "заводским номером %2.\rЗагрузить файл?")
                               .arg(fileNumber, terminalNumber),
                           QStringLiteral("Загрузка настроек"), Icon::Question);
}

} // namespace vrd::setup
