#pragma once

#include "link/portlocator.h"

#include <QDialog>

class QLabel;
class QListWidget;

namespace vrd::statistic {

// "Порт": the adapters plugged in, by the names udev keeps for them under
// /dev/serial/by-id, and "the first FTDI adapter found". The choice is kept
// as [Link] Port of the settings the programs share (~/.config/zorvex/VRD.conf),
// which every later download uses; the automatic choice removes it.
class TPortForm : public QDialog
{
    Q_OBJECT
public:
    explicit TPortForm(QString byId = QStringLiteral("/dev/serial/by-id"), QWidget *parent = nullptr);

    // The port kept in the settings; empty for the automatic choice.
    static QString KeptPort();
    QListWidget *List() const { return m_list; }
    QLabel *Note() const { return m_note; }

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Fill();

    QString m_byId;
    QListWidget *m_list;
    QLabel *m_note;
};

} // namespace vrd::statistic
