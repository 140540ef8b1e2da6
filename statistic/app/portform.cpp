/*
 * A dialog for choosing the adapter used for downloads. Its list holds an automatic entry, each
 * FTDI adapter found under the by-id folder, and a kept port that is not plugged in. Each item
 * keeps its port path under Qt::UserRole, and the automatic entry's path is empty. The list is
 * rebuilt on every show and on "Обновить". Accepting writes the current item's path to the shared
 * settings, or removes the key for the automatic entry, which KeptPort then reads back as empty.
 */
#include "portform.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace vrd::statistic {

namespace {

// Each call opens the same organisation and application store, so the reads and writes here meet.
QSettings LinkSettings()
{
    return QSettings(QStringLiteral("zorvex"), QStringLiteral("VRD"));
}

const QString kPortKey = QStringLiteral("Link/Port");

} // namespace

TPortForm::TPortForm(QString byId, QWidget *parent)
    : QDialog(parent), m_byId(std::move(byId)), m_list(new QListWidget(this)), m_note(new QLabel(this))
{
    setObjectName(QStringLiteral("PortForm"));
    setWindowTitle(QStringLiteral("Порт"));
    m_list->setObjectName(QStringLiteral("PortList"));
    m_note->setObjectName(QStringLiteral("PortNote"));
    m_note->setWordWrap(true);
    auto *title = new QLabel(QStringLiteral("Адаптер, через который загружаются журналы терминалов:"), this);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    auto *refresh = buttons->addButton(QStringLiteral("Обновить"), QDialogButtonBox::ResetRole);
    refresh->setObjectName(QStringLiteral("PortRefresh"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TPortForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TPortForm::reject);
    connect(refresh, &QPushButton::clicked, this, &TPortForm::Fill);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &TPortForm::accept);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(m_list);
    layout->addWidget(m_note);
    layout->addWidget(buttons);
    resize(560, 300);
}

QString TPortForm::KeptPort()
{
    return LinkSettings().value(kPortKey).toString().trimmed();
}

void TPortForm::showEvent(QShowEvent *event)
{
    // Filling at each show, not in the constructor, lists adapters plugged in since the dialog was
    // made.
    Fill();
    QDialog::showEvent(event);
}

void TPortForm::Fill()
{
    m_list->clear();
    const QString kept = KeptPort();
    // The automatic entry is current unless an adapter's path equals the kept port exactly.
    auto *automatic = new QListWidgetItem(QStringLiteral("Первый найденный адаптер FTDI"), m_list);
    automatic->setData(Qt::UserRole, QString());
    m_list->setCurrentItem(automatic);
    // When nothing is kept, the automatic entry already stands for it and needs no extra item.
    bool keptShown = kept.isEmpty();
    for (const link::PortLocator::Adapter &adapter : link::PortLocator::FtdiAdapters(m_byId)) {
        auto *item = new QListWidgetItem(adapter.name, m_list);
        item->setData(Qt::UserRole, adapter.path);
        item->setToolTip(QStringLiteral("%1 → %2").arg(adapter.path, QFileInfo(adapter.path).canonicalFilePath()));
        if (adapter.path == kept) {
            m_list->setCurrentItem(item);
            keptShown = true;
        }
    }
    // A port kept earlier whose adapter is not plugged in now stays a choice.
    if (!keptShown) {
        auto *item = new QListWidgetItem(QStringLiteral("%1 (не подключен)").arg(kept), m_list);
        item->setData(Qt::UserRole, kept);
        m_list->setCurrentItem(item);
    }
    QStringList notes;
    // A count of one means no adapters and no missing kept port. A kept but unplugged port makes
    // two items, so the hint is not shown.
    if (m_list->count() == 1)
        notes << QStringLiteral("Адаптеры FTDI не найдены: подключите адаптер и нажмите «Обновить».");
    const QString variable = qEnvironmentVariable("VRD_PORT").trimmed();
    if (!variable.isEmpty())
        notes << QStringLiteral("Сейчас порт задан переменной VRD_PORT (%1): выбор здесь действует, когда её нет.")
                     .arg(variable);
    m_note->setText(notes.join(QLatin1Char('\n')));
    m_note->setVisible(!notes.isEmpty());
}

void TPortForm::accept()
{
    const QListWidgetItem *item = m_list->currentItem();
    // With no current item nothing is saved, and the dialog stays open.
    if (!item)
        return;
    QSettings settings = LinkSettings();
    const QString port = item->data(Qt::UserRole).toString();
    // An empty path removes the key rather than storing an empty value.
    if (port.isEmpty())
        settings.remove(kPortKey);
    else
        settings.setValue(kPortKey, port);
    // The choice is written out now rather than when the settings object is destroyed.
    settings.sync();
    QDialog::accept();
}

} // namespace vrd::statistic
