#include "exchangeactions.h"

#include "statistic/core/exchangefile.h"
#include "statistic/core/messages.h"

#include "seam/messageseam.h"

#include <QDate>
#include <QLocale>

namespace vrd::statistic {

namespace {

using Icon = seam::MessageSeam::Icon;

const QString kExchangeFilter = QStringLiteral("Access Data Base (*.mdb)");

// Today's date as the system writes it short, usable as a file name: a
// separator that cannot stand in a name ('/' here, and what other systems
// refuse, since exchange files travel between PCs) becomes '.'.
QString ExportPresetName()
{
    QString name = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
    for (QChar &c : name) {
        if (c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<'
            || c == u'>' || c == u'|' || c.unicode() < 0x20)
            c = u'.';
    }
    return name + QStringLiteral(".mdb");
}

} // namespace

ExchangeActions::ExchangeActions(TestStore &store, seam::MessageSeam &messages)
    : m_store(store), m_messages(messages)
{
}

void ExchangeActions::Export(const ViewFilter &shown, const ViewFilter &controls)
{
    bool hasRows = false;
    QString error;
    if (!m_store.HasRows(shown, &hasRows, &error)) {
        m_messages.Show(error, ErrorCaption(), Icon::Error);
        return;
    }
    if (!hasRows) {
        m_messages.Show(ExchangeFile::NoDataMessage(), ErrorCaption(), Icon::Error);
        return;
    }
    const QString path = m_messages.SaveFileName(QStringLiteral("Экспорт данных из базы"), ExportPresetName(),
                                                 kExchangeFilter, QStringLiteral("mdb"));
    if (path.isEmpty())
        return;
    // The date range and the terminal as the controls stand; results-only is
    // not part of an export.
    const ExchangeFile::ExportResult result = ExchangeFile::Export(m_store, path, controls);
    if (!result.ok) {
        QString text = result.error;
        if (result.cannotCreate && !result.detail.isEmpty())
            text += QLatin1Char('\n') + result.detail;
        m_messages.Show(text, ErrorCaption(), result.cannotCreate ? Icon::Warning : Icon::Error);
        return;
    }
    if (!result.warning.isEmpty()) {
        m_messages.Show(ExchangeFile::ExportedMessage(result.rows) + QLatin1Char('\n') + result.warning, InfoCaption(),
                        Icon::Warning);
        return;
    }
    m_messages.Show(ExchangeFile::ExportedMessage(result.rows), InfoCaption(), Icon::Information);
}

std::optional<qint64> ExchangeActions::Import()
{
    const QString path = m_messages.OpenFileName(QStringLiteral("Импорт файлов в базу"), kExchangeFilter);
    if (path.isEmpty())
        return std::nullopt;
    const ExchangeFile::ImportResult result = ExchangeFile::Import(m_store, path);
    if (!result.ok) {
        m_messages.Show(result.error, ErrorCaption(), Icon::Warning);
        return std::nullopt;
    }
    m_messages.Show(ExchangeFile::ImportedMessage(result.total, result.added), InfoCaption(), Icon::Information);
    return result.added;
}

} // namespace vrd::statistic
