#include "exchangeactions.h"

#include "statistic/core/exchangefile.h"
#include "statistic/core/messages.h"

#include "progressseam.h"

#include "seam/messageseam.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>

#include <optional>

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

ExchangeActions::ExchangeActions(TestStore &store, seam::MessageSeam &messages, ProgressSeam *progress,
                                 QWidget *window)
    : m_store(store), m_messages(messages), m_progress(progress), m_window(window)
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
    std::optional<DialogProgress> dialog;
    if (!m_progress)
        dialog.emplace(m_window);
    ProgressSeam &progress = m_progress ? *m_progress : *dialog;
    // How far one statement has got is not known: the progress is a busy
    // one, stepped a few times a second so that "Отмена" is heard.
    progress.Begin(QStringLiteral("Импорт файла %1…").arg(QFileInfo(path).fileName()), 0);
    QElapsedTimer clock;
    clock.start();
    qint64 steps = 0;
    qint64 steppedAt = -1;
    const ExchangeFile::ImportResult result = ExchangeFile::Import(m_store, path, [&] {
        if (steppedAt >= 0 && clock.elapsed() - steppedAt < 50)
            return true;
        steppedAt = clock.elapsed();
        return progress.Step(++steps, 0);
    });
    progress.End();
    if (result.stopped) {
        m_messages.Show(result.error, InfoCaption(), Icon::Information);
        return std::nullopt;
    }
    if (!result.ok) {
        m_messages.Show(result.error, ErrorCaption(), Icon::Warning);
        return std::nullopt;
    }
    m_messages.Show(ExchangeFile::ImportedMessage(result.total, result.added), InfoCaption(), Icon::Information);
    return result.added;
}

} // namespace vrd::statistic
