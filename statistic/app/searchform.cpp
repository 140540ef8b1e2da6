/*
 * Runs a whole search inside the Find click: the grid's findNext callback gets KeepGoing, which
 * lets the event loop run every 40 ms. Esc or the Cancel button thus reach reject while the search
 * runs, and there they only set the stop flag. The buttons and the status label are switched for
 * the run and set from its outcome afterwards.
 */
#include "searchform.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vrd::statistic {

TSearchForm::TSearchForm(const QStringList &columnTitles, FindNext findNext, QWidget *parent)
    : QDialog(parent), m_findNext(std::move(findNext))
{
    setObjectName(QStringLiteral("SearchForm"));
    setWindowTitle(QStringLiteral("Поиск"));
    setModal(true);

    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("FindEdit"));
    m_column = new QComboBox(this);
    m_column->setObjectName(QStringLiteral("FieldComboBox"));
    // "Все поля" is item 0, so currentIndex() − 1 gives −1 for any column and each title's own
    // index otherwise.
    m_column->addItem(QStringLiteral("Все поля"));
    m_column->addItems(columnTitles);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Текст:"), m_text);
    form->addRow(QStringLiteral("Поле:"), m_column);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("StatusLabel"));

    m_find = new QPushButton(QStringLiteral("Найти далее"), this);
    m_find->setObjectName(QStringLiteral("FindNextButton"));
    // Enter runs the search and never the close button.
    m_find->setDefault(true);
    m_close = new QPushButton(QStringLiteral("Закрыть"), this);
    m_close->setObjectName(QStringLiteral("CloseButton"));
    m_close->setAutoDefault(false);
    connect(m_find, &QPushButton::clicked, this, &TSearchForm::FindNextClick);
    connect(m_close, &QPushButton::clicked, this, &TSearchForm::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_status, 1);
    buttons->addWidget(m_find);
    buttons->addWidget(m_close);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(360);
}

void TSearchForm::Reset()
{
    m_text->clear();
    m_column->setCurrentIndex(0);
    m_status->clear();
    m_text->setFocus();
}

QString TSearchForm::Status() const
{
    return m_status->text();
}

void TSearchForm::reject()
{
    // The dialog stays open; the running findNext sees the flag at its next KeepGoing call and
    // returns Stopped.
    if (m_searching) {
        m_stop = true;
        return;
    }
    QDialog::reject();
}

bool TSearchForm::KeepGoing()
{
    // A few times a second is enough for painting and for a key or a click.
    if (m_sincePaint.elapsed() >= 40) {
        // Events handled here can re-enter the dialog, which is why reject and FindNextClick both
        // check m_searching.
        QCoreApplication::processEvents();
        m_sincePaint.restart();
    }
    return !m_stop;
}

void TSearchForm::FindNextClick()
{
    const QString text = m_text->text();
    // A click that re-enters through KeepGoing while a search runs is ignored.
    if (text.isEmpty() || m_searching || !m_findNext)
        return;
    m_searching = true;
    m_stop = false;
    m_find->setEnabled(false);
    m_close->setText(QStringLiteral("Отмена"));
    m_status->setText(QStringLiteral("Поиск…"));
    // The first event pass comes 40 ms after the search starts.
    m_sincePaint.start();
    const Outcome outcome = m_findNext(text, m_column->currentIndex() - 1, [this] { return KeepGoing(); });
    m_searching = false;
    m_find->setEnabled(true);
    m_close->setText(QStringLiteral("Закрыть"));
    switch (outcome) {
    case Outcome::Found:
        // A found row shows as the grid's current row, so the status is emptied.
        m_status->clear();
        break;
    case Outcome::NotFound:
        m_status->setText(QStringLiteral("Текст не найден."));
        break;
    case Outcome::Stopped:
        m_status->setText(QStringLiteral("Поиск остановлен."));
        break;
    }
}

} // namespace vrd::statistic
