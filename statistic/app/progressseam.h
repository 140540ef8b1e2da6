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
};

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

private:
    QWidget *m_parent;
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
    bool Cancelled() const { return m_cancelled; }

private:
    bool Report(qint64 done, qint64 total);

    ProgressSeam &m_seam;
    QString m_label;
    bool m_begun = false;
    bool m_cancelled = false;
    qint64 m_total = -1;
    qint64 m_shown = -1;
};

} // namespace vrd::statistic
