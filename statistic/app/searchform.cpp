#include "searchform.h"

#include <QComboBox>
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
    m_column->addItem(QStringLiteral("Все поля"));
    m_column->addItems(columnTitles);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Текст:"), m_text);
    form->addRow(QStringLiteral("Поле:"), m_column);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("StatusLabel"));

    m_find = new QPushButton(QStringLiteral("Найти далее"), this);
    m_find->setObjectName(QStringLiteral("FindNextButton"));
    m_find->setDefault(true);
    auto *close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setObjectName(QStringLiteral("CloseButton"));
    close->setAutoDefault(false);
    connect(m_find, &QPushButton::clicked, this, &TSearchForm::FindNextClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_status, 1);
    buttons->addWidget(m_find);
    buttons->addWidget(close);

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

void TSearchForm::FindNextClick()
{
    const QString text = m_text->text();
    if (text.isEmpty())
        return;
    const bool found = m_findNext && m_findNext(text, m_column->currentIndex() - 1);
    m_status->setText(found ? QString() : QStringLiteral("Текст не найден."));
}

} // namespace vrd::statistic
