#include "pagesetup.h"

#include "labelededit.h"

#include "setup/core/controltable.h"

#include <QBoxLayout>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTabWidget>

#include <cmath>

namespace vrd::setup {

namespace {

QLineEdit *LineEdit(QWidget *page, const QString &name)
{
    QObject *control = page->findChild<QObject *>(name);
    if (auto *labeled = qobject_cast<LabeledEdit *>(control))
        return labeled->Edit();
    if (auto *combo = qobject_cast<QComboBox *>(control))
        return combo->lineEdit();
    return qobject_cast<QLineEdit *>(control);
}

// The width of an edit showing `characters` characters of its font: digits
// for the numeric fields; for a fixed-pitch text its widest letter, Cyrillic
// letters coming from another face where the font has none.
int EditWidth(const QLineEdit *edit, int characters)
{
    const QFontMetricsF metrics(edit->font());
    qreal sample = metrics.horizontalAdvance(QLatin1Char('0'));
    if (QFontInfo(edit->font()).fixedPitch()) {
        for (const QChar letter : {QChar(u'W'), QChar(u'Ш'), QChar(u'Щ')})
            sample = std::max(sample, metrics.horizontalAdvance(letter));
    }
    // Frame, the edit's own margins and room for the cursor.
    return static_cast<int>(std::ceil(sample * characters)) + 7;
}

} // namespace

void ApplyFieldInputs(QWidget *page, std::span<const FieldInput> inputs)
{
    static const QRegularExpression digits(QStringLiteral("[0-9]*"));
    for (const FieldInput &input : inputs) {
        const QString name = QString::fromLatin1(input.name);
        QLineEdit *edit = LineEdit(page, name);
        Q_ASSERT_X(edit, "ApplyFieldInputs", input.name);
        if (!edit)
            continue;
        if (input.maxLength > 0)
            edit->setMaxLength(input.maxLength);
        if (input.digitsOnly)
            edit->setValidator(new QRegularExpressionValidator(digits, edit));
        if (auto *combo = page->findChild<QComboBox *>(name)) {
            // Lists of texts: no room kept for icons.
            combo->setIconSize(QSize(0, 0));
            combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            combo->setMinimumContentsLength(input.width);
        } else if (input.width > 0) {
            edit->setFixedWidth(EditWidth(edit, input.width));
        }
    }
}

void PutLabelsBeside(QWidget *page)
{
    for (LabeledEdit *edit : page->findChildren<LabeledEdit *>()) {
        if (auto *box = qobject_cast<QBoxLayout *>(edit->layout())) {
            box->setDirection(QBoxLayout::LeftToRight);
            box->setSpacing(6);
        }
    }
}

void PutBesideTabs(QTabWidget *pages, QWidget *identity)
{
    pages->setCornerWidget(identity, Qt::TopRightCorner);
    identity->setContentsMargins(0, 0, 4, 2);
    // First among the page control's children, so before the sub-pages.
    identity->lower();
    identity->show();
}

void FillFixedLists(QWidget *page, Page which)
{
    for (const Control &control : ControlTable::All()) {
        if (control.page != which || (control.kind != ControlKind::List && control.kind != ControlKind::TypedList))
            continue;
        if (control.items == ItemList::InputFunctions || control.items == ItemList::OutputFunctions)
            continue;
        auto *combo = page->findChild<QComboBox *>(ControlTable::Name(control));
        Q_ASSERT_X(combo, "FillFixedLists", control.name);
        if (!combo)
            continue;
        combo->clear();
        combo->addItems(ControlTable::Items(control.items));
        // Never narrower than the longest item, whatever the layout wants.
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        if (control.kind == ControlKind::List) {
            combo->setCurrentIndex(QString::fromUtf8(control.start).toInt());
        } else {
            combo->setCurrentIndex(-1);
            combo->setEditText(QString::fromUtf8(control.start));
        }
    }
}

} // namespace vrd::setup
