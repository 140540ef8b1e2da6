#pragma once

#include "statistic/report/reportrows.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

class QProgressDialog;
class QWidget;

namespace vrd::statistic {

// How a long report shows its progress and is cancelled, so that tests can
// watch the steps and cancel at a chosen one.
class ProgressSeam
{
public:
    virtual ~ProgressSeam() = default;
    // A long operation `label` of `total` steps starts (0: not known yet).
    virtual void Begin(const QString &label, qint64 total) = 0;
    // It has got to `done` of `total`; false once the user has cancelled.
    virtual bool Step(qint64 done, qint64 total) = 0;
    // It is over, finished or not.
    virtual void End() = 0;
    // A line under the label: where a painting is and the time it still needs.
    virtual void Detail(const QString &text) { Q_UNUSED(text); }
};

// The time left when `done` of `total` steps took `elapsedMs`: "осталось
// 40 с", "осталось около 3 мин"; empty while too little is done to guess.
QString RemainingText(qint64 elapsedMs, qint64 done, qint64 total);

// A progress dialog with a cancel button over `parent`; it appears only
// when the operation lasts longer than half a second.
class DialogProgress final : public ProgressSeam
{
public:
    explicit DialogProgress(QWidget *parent) : m_parent(parent) {}
    ~DialogProgress() override;
    void Begin(const QString &label, qint64 total) override;
    bool Step(qint64 done, qint64 total) override;
    void End() override;
    void Detail(const QString &text) override;

private:
    QWidget *m_parent;
    QString m_label;
    QPointer<QProgressDialog> m_dialog;
};

// One operation on a seam, as the report engine reports it: Begin at the
// first report, a step on the seam about every hundredth of the way, End
// when it goes out of scope.
class ProgressRun
{
public:
    ProgressRun(ProgressSeam &seam, QString label) : m_seam(seam), m_label(std::move(label)) {}
    ~ProgressRun();
    ProgressRun(const ProgressRun &) = delete;
    ProgressRun &operator=(const ProgressRun &) = delete;

    report::Progress Callback();
    // The pages of a painting, shown as "страница N из M" and the time left.
    report::PageProgress PageCallback();
    bool Cancelled() const { return m_cancelled; }

private:
    bool Report(qint64 done, qint64 total);

    ProgressSeam &m_seam;
    QString m_label;
    bool m_begun = false;
    bool m_cancelled = false;
    qint64 m_total = -1;
    qint64 m_shown = -1;
    QElapsedTimer m_pageClock;   // from the first page painted
    int m_firstPage = 0;
    qint64 m_detailShownAt = -1;
};

} // namespace vrd::statistic
