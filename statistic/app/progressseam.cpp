#include "progressseam.h"

#include <QApplication>
#include <QProgressDialog>

namespace vrd::statistic {

namespace {
// QProgressDialog counts in int; rows are scaled into this range.
constexpr int kScale = 1000;
// The page line changes at most this often (ms), the last page always.
constexpr qint64 kDetailInterval = 250;
// No guess at the time left before this much has passed (ms).
constexpr qint64 kFirstGuessAfter = 1000;
} // namespace

QString RemainingText(qint64 elapsedMs, qint64 done, qint64 total)
{
    if (done <= 0 || done >= total || elapsedMs < kFirstGuessAfter)
        return {};
    const qint64 left = elapsedMs * (total - done) / done;
    const qint64 seconds = qMax<qint64>(1, (left + 999) / 1000);
    if (seconds < 60)
        return QStringLiteral("осталось %1 с").arg(seconds);
    return QStringLiteral("осталось около %1 мин").arg((seconds + 59) / 60);
}

DialogProgress::~DialogProgress()
{
    End();
}

void DialogProgress::Begin(const QString &label, qint64 total)
{
    End();
    m_label = label;
    // Over the dialog the operation started from (the preview), else the window.
    QWidget *over = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : m_parent;
    m_dialog = new QProgressDialog(label, QStringLiteral("Отмена"), 0, kScale, over);
    m_dialog->setWindowTitle(QStringLiteral("Информация."));
    m_dialog->setWindowModality(Qt::WindowModal);   // setValue lets the window (and Cancel) act
    m_dialog->setMinimumDuration(500);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->setValue(0);
    if (total <= 0)
        m_dialog->setMaximum(0);   // busy until the end is known
}

bool DialogProgress::Step(qint64 done, qint64 total)
{
    if (!m_dialog)
        return true;
    if (total > 0) {
        m_dialog->setMaximum(kScale);
        m_dialog->setValue(static_cast<int>(qBound(qint64(0), done * kScale / total, qint64(kScale))));
    } else {
        m_dialog->setMaximum(0);
        m_dialog->setValue(0);
    }
    return !m_dialog->wasCanceled();
}

void DialogProgress::Detail(const QString &text)
{
    if (m_dialog)
        m_dialog->setLabelText(m_label + QLatin1Char('\n') + text);
}

void DialogProgress::End()
{
    delete m_dialog.data();
    m_dialog = nullptr;
}

ProgressRun::~ProgressRun()
{
    if (m_begun)
        m_seam.End();
}

report::Progress ProgressRun::Callback()
{
    return [this](qint64 done, qint64 total) { return Report(done, total); };
}

report::PageProgress ProgressRun::PageCallback()
{
    return [this](int page, int pages) {
        if (!m_pageClock.isValid()) {
            m_pageClock.start();
            m_firstPage = page;
        }
        const qint64 now = m_pageClock.elapsed();
        if (page != m_firstPage && page != pages && m_detailShownAt >= 0 && now - m_detailShownAt < kDetailInterval)
            return;
        m_detailShownAt = now;
        QString text = QStringLiteral("страница %1 из %2").arg(page).arg(pages);
        const QString left = RemainingText(now, page - m_firstPage, pages - m_firstPage + 1);
        if (!left.isEmpty())
            text += QStringLiteral(", ") + left;
        m_seam.Detail(text);
    };
}

bool ProgressRun::Report(qint64 done, qint64 total)
{
    if (m_cancelled)
        return false;
    if (!m_begun) {
        m_begun = true;
        m_seam.Begin(m_label, total);
    }
    // A new stage (counting, then painting) starts its own count.
    if (total != m_total) {
        m_total = total;
        m_shown = -1;
    }
    // Unknown totals (rows counted by walking them) step every thousand rows.
    const qint64 stride = total > 0 ? qMax<qint64>(1, total / 100) : 1000;
    if (m_shown >= 0 && done - m_shown < stride && done != total)
        return true;
    m_shown = done;
    if (!m_seam.Step(done, total))
        m_cancelled = true;
    return !m_cancelled;
}

} // namespace vrd::statistic
