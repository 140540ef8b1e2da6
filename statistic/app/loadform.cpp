#include "loadform.h"

#include "statistic/core/messages.h"
#include "statistic/core/teststore.h"

#include "seam/messageseam.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace vrd::statistic {

namespace {

QLabel *StaticText(const QString &name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setMinimumWidth(150);
    return label;
}

QLabel *Caption(const QString &name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

} // namespace

TLoadForm::TLoadForm(link::SerialDriver &driver, link::Clock &clock, TestStore &store,
                     seam::MessageSeam &messages, QWidget *parent)
    : QDialog(parent, Qt::Tool),
      m_messages(messages),
      m_device(driver, clock),
      m_downloader(m_device, store)
{
    setObjectName(QStringLiteral("LoadForm"));
    setWindowTitle(QStringLiteral("Загрузка данных"));
    setModal(true);

    auto *grid = new QGridLayout;
    grid->addWidget(Caption(QStringLiteral("IDLabel"), QStringLiteral("Зав. номер:"), this), 0, 0);
    grid->addWidget(Caption(QStringLiteral("RecordsCountLabel"), QStringLiteral("Записей:"), this), 1, 0);
    grid->addWidget(Caption(QStringLiteral("PassLabel"), QStringLiteral("Прошло:"), this), 2, 0);
    grid->addWidget(Caption(QStringLiteral("ElapsedLabel"), QStringLiteral("Осталось:"), this), 3, 0);
    m_idText = StaticText(QStringLiteral("IDStaticText"), QStringLiteral("---"), this);
    m_recordsText = StaticText(QStringLiteral("RecordsCountStaticText"), QString(), this);
    m_passText = StaticText(QStringLiteral("PassStaticText"), QString(), this);
    m_elapsedText = StaticText(QStringLiteral("ElapsedStaticText"), QString(), this);
    grid->addWidget(m_idText, 0, 1);
    grid->addWidget(m_recordsText, 1, 1);
    grid->addWidget(m_passText, 2, 1);
    grid->addWidget(m_elapsedText, 3, 1);
    grid->setColumnStretch(1, 1);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("LoadProgressBar"));
    m_progress->setTextVisible(false);
    m_progress->setRange(0, 1);
    m_progress->setValue(0);

    m_stopClose = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Отмена"), this);
    m_stopClose->setObjectName(QStringLiteral("StopCloseBitBtn"));
    m_stopClose->setAutoDefault(false);
    m_stopClose->setMinimumWidth(85);
    connect(m_stopClose, &QPushButton::clicked, this, &TLoadForm::StopCloseBitBtnClick);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_stopClose);
    buttons->addStretch();

    // Empty while all goes well; says what went wrong when the download stops short.
    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("StateLabel"));
    m_state->setAlignment(Qt::AlignCenter);
    m_state->setWordWrap(true);
    m_state->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold"));
    m_state->hide();

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(m_progress);
    layout->addWidget(m_state);
    layout->addLayout(buttons);
    // Grows when the failure line appears rather than squeezing the rows.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    setMinimumSize(289, 150);

    m_showTimer.setObjectName(QStringLiteral("ShowTimer"));
    m_showTimer.setInterval(100);
    m_showTimer.setSingleShot(true);
    connect(&m_showTimer, &QTimer::timeout, this, &TLoadForm::ShowTimerTimer);
}

TLoadForm::~TLoadForm()
{
    if (m_linkOpen)
        m_downloader.Finish();
}

bool TLoadForm::Prepare()
{
    setWindowTitle(QStringLiteral("Загрузка данных"));
    m_stopClose->setText(QStringLiteral("Отмена"));
    m_stopClose->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    m_stopClose->setEnabled(false);   // nothing to stop yet: the answers are awaited
    m_state->clear();
    m_state->hide();
    m_progress->setRange(0, 0);       // busy until the terminal answers
    m_idText->setText(QStringLiteral("---"));
    m_recordsText->setText(QString());
    m_passText->setText(QString());
    m_elapsedText->setText(QString());
    // The first answers may take the link's whole time-out: the user sees
    // that the program is connecting rather than a window that does nothing.
    m_idText->setText(ConnectingText());
    show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    m_prepared = m_downloader.Prepare();
    m_stopClose->setEnabled(true);
    if (m_prepared.outcome != Downloader::Prepared::Ready) {
        // The core has closed the link already.
        m_linkOpen = false;
        hide();
        const Downloader::Notice notice = Downloader::PrepareNotice(m_prepared);
        m_messages.Show(notice.text, notice.caption, notice.icon);
        return false;
    }
    m_linkOpen = true;
    m_idText->setText(m_prepared.deviceId + QStringLiteral(": ") + m_prepared.version);
    DownloadProgress start;
    start.total = m_prepared.newCount;
    m_recordsText->setText(start.RecordsText());
    m_passText->setText(start.ElapsedText());
    m_elapsedText->setText(start.RemainingText());
    m_progress->setRange(0, static_cast<int>(m_prepared.newCount));
    m_progress->setValue(0);
    // Shown already, so no show event will start the download.
    if (isVisible())
        m_showTimer.start();
    return true;
}

void TLoadForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The download starts once the dialog is on screen, from the event loop.
    if (m_linkOpen && !m_downloading)
        m_showTimer.start();
}

void TLoadForm::ShowTimerTimer()
{
    m_showTimer.stop();
    if (!m_linkOpen)
        return;
    m_downloading = true;
    m_progress->setRange(0, static_cast<int>(m_prepared.newCount));

    const Downloader::Result result = m_downloader.DownloadRecords([this](const DownloadProgress &p) {
        m_recordsText->setText(p.RecordsText());
        m_passText->setText(p.ElapsedText());
        m_elapsedText->setText(p.RemainingText());
        m_progress->setValue(static_cast<int>(p.read));
        emit Refreshed(p);
        // The one place the window repaints and the stop button is heard.
        QCoreApplication::processEvents();
    });
    if (result.completed) {
        m_elapsedText->setText(QStringLiteral("Завершено"));
        m_progress->setValue(m_progress->maximum());
    }
    m_downloading = false;
    if (!result.completed && !result.stopped)
        ShowFailure(result);

    // A block that could not be stored is the engine's failure, not the link's.
    // The store's message says so itself, with the engine's text at its end.
    if (!result.completed && !result.stopped && !result.databaseError.isEmpty())
        m_messages.Show(result.databaseError, DeviceCaption(), seam::MessageSeam::Icon::Error);

    ShowJournalFailure(result.journalError);

    emit DownloadFinished(result.completed);
    if (result.stopped) {
        done(QDialog::Rejected);
        return;
    }
    m_stopClose->setText(QStringLiteral("Закрыть"));
    m_stopClose->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
}

QString TLoadForm::ConnectingText()
{
    return QStringLiteral("Подключение...");
}

void TLoadForm::ShowFailure(const Downloader::Result &result)
{
    // The counter and the bar show what was stored, not what was read: the
    // block that failed is not in the database.
    const int stored = result.storedRows;
    m_recordsText->setText(QString::number(stored) + QStringLiteral(" из ") + QString::number(m_prepared.newCount));
    m_progress->setValue(qMin(stored, m_progress->maximum()));
    m_elapsedText->setText(QStringLiteral("Не завершено"));
    setWindowTitle(QStringLiteral("Загрузка данных: ошибка"));
    const QString why = result.databaseError.isEmpty() ? QStringLiteral("Блок записей не получен.")
                                                             : QStringLiteral("Ошибка записи в базу данных.");
    m_state->setText(QStringLiteral("Загрузка не завершена. ") + why
                     + QStringLiteral("\nСохранено записей: ") + QString::number(stored));
    m_state->show();
}

void TLoadForm::ShowJournalFailure(const QString &journalError)
{
    // The rows are stored; only the record of this download is missing. Said
    // in the dialog, not in a message of its own: a failing database has
    // said so once already.
    if (journalError.isEmpty())
        return;
    const QString shown = m_state->isVisible() ? m_state->text() + u'\n' : QString();
    m_state->setText(shown + journalError);
    m_state->show();
}

void TLoadForm::StopCloseBitBtnClick()
{
    if (m_downloading) {
        // The loop notices after the block being read; that block is dropped.
        m_downloader.Stop();
        return;
    }
    done(QDialog::Accepted);
}

void TLoadForm::done(int result)
{
    if (m_downloading) {
        // Closing the window mid-download stops it like the button: the loop
        // must not go on with nobody watching. The dialog closes when it returns.
        m_downloader.Stop();
        return;
    }
    m_showTimer.stop();
    if (m_linkOpen) {
        m_downloader.Finish();
        m_linkOpen = false;
    }
    QDialog::done(result);
}

void TLoadForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        m_stopClose->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace vrd::statistic
