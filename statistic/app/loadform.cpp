#include "loadform.h"

#include "statistic/core/messages.h"
#include "statistic/core/teststore.h"

#include "link/serialdriver.h"
#include "seam/messageseam.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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

// Passes everything to the adapter; while the link waits for bytes, lets the
// window paint a few times a second, and once told to give up, answers the
// link's next look at the queue with a failure, so that it stops waiting.
class TLoadForm::WaitingDriver : public link::SerialDriver
{
public:
    explicit WaitingDriver(link::SerialDriver &real) : m_real(real) { m_sincePaint.start(); }

    void GiveUp(bool giveUp) { m_givenUp = giveUp; }
    bool GivenUp() const { return m_givenUp; }

    link::DriverStatus Open(int deviceIndex) override { return m_real.Open(deviceIndex); }
    link::DriverStatus SetBaudRate(std::uint32_t baud) override { return m_real.SetBaudRate(baud); }
    link::DriverStatus SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs) override
    {
        return m_real.SetTimeouts(readMs, writeMs);
    }
    link::DriverStatus SetDataCharacteristics(std::uint8_t wordLength, std::uint8_t stopBits,
                                              std::uint8_t parity) override
    {
        return m_real.SetDataCharacteristics(wordLength, stopBits, parity);
    }
    link::DriverStatus Write(const std::uint8_t *data, std::uint32_t count, std::uint32_t *written) override
    {
        return m_real.Write(data, count, written);
    }
    link::DriverStatus GetQueueStatus(std::uint32_t *queued) override
    {
        if (m_givenUp)
            return link::StatusIoError;
        return m_real.GetQueueStatus(queued);
    }
    link::DriverStatus Read(std::uint8_t *data, std::uint32_t count, std::uint32_t *returned) override
    {
        return m_real.Read(data, count, returned);
    }
    link::DriverStatus PurgeRx() override { return m_real.PurgeRx(); }
    link::DriverStatus Close() override { return m_real.Close(); }
    void WaitForInput(link::Clock &clock, int ms, std::uint32_t wanted) override
    {
        m_real.WaitForInput(clock, ms, wanted);
        if (m_sincePaint.elapsed() >= 40) {
            QCoreApplication::processEvents();
            m_sincePaint.restart();
        }
    }
    QString PortName() const override { return m_real.PortName(); }
    QString LastError() const override
    {
        return m_givenUp ? QStringLiteral("Ожидание ответа отменено") : m_real.LastError();
    }

private:
    link::SerialDriver &m_real;
    bool m_givenUp = false;
    QElapsedTimer m_sincePaint;
};

TLoadForm::TLoadForm(link::SerialDriver &driver, link::Clock &clock, TestStore &store,
                     seam::MessageSeam &messages, QWidget *parent)
    : QDialog(parent, Qt::Tool),
      m_messages(messages),
      m_waiting(std::make_unique<WaitingDriver>(driver)),
      m_device(*m_waiting, clock),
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
    // Its lines are broken where they should be (the link's reason on one
    // of its own): the dialog grows to them instead.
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
    m_storedRows = 0;
    setWindowTitle(QStringLiteral("Загрузка данных"));
    m_stopClose->setText(QStringLiteral("Отмена"));
    m_stopClose->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    m_stopClose->setEnabled(true);    // stops the waiting for the first answers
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

    m_waiting->GiveUp(false);
    m_preparing = true;
    m_prepared = m_downloader.Prepare();
    m_preparing = false;
    if (m_waiting->GivenUp()) {
        // "Отмена" while the terminal's answers were awaited: nothing to say.
        m_waiting->GiveUp(false);
        if (m_prepared.outcome == Downloader::Prepared::Ready)
            m_downloader.Finish();
        m_linkOpen = false;
        hide();
        return false;
    }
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

    m_storedRows = result.storedRows;
    ShowJournalFailure(result.journalError);

    emit DownloadFinished(result.completed);
    if (result.stopped) {
        // The blocks before the stop are kept: the user hears how many rows.
        m_messages.Show(QStringLiteral("Загрузка остановлена.\nСохранено записей: %1").arg(result.storedRows),
                        DeviceCaption(), seam::MessageSeam::Icon::Information);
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
    QString why = result.databaseError.isEmpty() ? QStringLiteral("Блок записей не получен.")
                                                  : QStringLiteral("Ошибка записи в базу данных.");
    // The link's reason on a line of its own: no answer, cut short, a wrong sum, the port gone.
    if (result.databaseError.isEmpty() && !result.linkError.isEmpty())
        why += u'\n' + result.linkError;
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
    if (m_preparing) {
        m_waiting->GiveUp(true);
        return;
    }
    if (m_downloading) {
        // The loop notices after the block being read; that block is dropped.
        m_downloader.Stop();
        return;
    }
    done(QDialog::Accepted);
}

void TLoadForm::done(int result)
{
    if (m_preparing) {
        m_waiting->GiveUp(true);   // Prepare() hides the dialog when it returns
        return;
    }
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
