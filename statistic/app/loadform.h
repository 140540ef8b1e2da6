#pragma once

#include "statistic/core/downloader.h"
#include "statistic/core/vrd.h"

#include <QDialog>
#include <QTimer>

#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

namespace vrd::seam {
class MessageSeam;
}

namespace vrd::link {
class Clock;
class SerialDriver;
}

namespace vrd::statistic {

class TestStore;

// The download dialog: Prepare() finds out whether the terminal has new log
// entries; shown modally, it downloads them with progress and a stop button.
// Accepted (OK) means "show the terminal"; stopped or closed means not.
class TLoadForm : public QDialog
{
    Q_OBJECT
public:
    TLoadForm(link::SerialDriver &driver, link::Clock &clock, TestStore &store, seam::MessageSeam &messages,
              QWidget *parent = nullptr);
    ~TLoadForm() override;

    // Opens the link and reads the terminal's identity and new range; shows
    // the message and closes the link when there is nothing to download.
    bool Prepare();

    QString DeviceID() const { return m_prepared.deviceId; }
    std::uint32_t NewCount() const { return m_prepared.newCount; }
    bool Downloading() const { return m_downloading; }
    // Rows the last download stored, however it ended.
    int StoredRows() const { return m_storedRows; }
    VRD &Device() { return m_device; }
    // What the dialog shows while the terminal's first answers are awaited.
    static QString ConnectingText();

public slots:
    void StopCloseBitBtnClick();
    void done(int result) override;

signals:
    // After the display was refreshed during the download.
    void Refreshed(const vrd::statistic::DownloadProgress &progress);
    // The download loop returned (completed, failed or stopped).
    void DownloadFinished(bool completed);

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void ShowTimerTimer();

private:
    class WaitingDriver;

    // A download that ended short: what failed and how many rows were stored.
    void ShowFailure(const Downloader::Result &result);
    void ShowJournalFailure(const QString &journalError);

    seam::MessageSeam &m_messages;
    // The adapter as the link sees it: the window paints while the link waits
    // for the terminal, and "Отмена" ends the waiting for its first answers.
    std::unique_ptr<WaitingDriver> m_waiting;
    VRD m_device;
    Downloader m_downloader;
    Downloader::Preparation m_prepared;   // the last preparation's
    bool m_downloading = false;
    bool m_preparing = false;
    bool m_linkOpen = false;
    int m_storedRows = 0;

    QLabel *m_idText;
    QLabel *m_recordsText;
    QLabel *m_passText;
    QLabel *m_elapsedText;
    QProgressBar *m_progress;
    QLabel *m_state;
    QPushButton *m_stopClose;
    QTimer m_showTimer;
};

} // namespace vrd::statistic
