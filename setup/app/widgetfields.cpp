/*
 * Implements Fields over a window's widget tree. Each ControlTable name is resolved by object name
 * to a widget, cached, and then read or written according to its type: LabeledEdit, QLineEdit,
 * QComboBox or QCheckBox. Captions come from the labelled edit, the check box text or a buddy
 * QLabel, with '&' escaped on writing and removed on reading. Mark brings every enclosing tab page
 * forward, focuses the field, paints it red and records this in a dynamic property. WatchLeaving
 * and WatchValues hook focus-out events, choice changes and text changes to clear marks through
 * UnmarkLeftField and UnmarkIfFits; both resolve widgets by name, so every page must exist before
 * they run.
 */
#include "widgetfields.h"

#include "labelededit.h"

#include "setup/core/controltable.h"
#include "setup/core/fieldforms.h"
#include "setup/core/fieldreaders.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>

#include <vector>

namespace vrd::setup {

namespace {

// Set on the named widget, not on its focus widget; a widget never marked has no such property and
// reads false.
const char kMarkedProperty[] = "vrdMarked";

// A QLabel that names `widget` as its buddy, for the captions of plain edits
// and lists.
QLabel *BuddyLabel(const QWidget &root, const QWidget *widget)
{
    // Scans every label under root on each call; the first label whose buddy is the widget wins.
    const auto labels = root.findChildren<QLabel *>();
    for (QLabel *label : labels)
        if (label->buddy() == widget)
            return label;
    return nullptr;
}

// A buddy label's and a check box's "&" marks a shortcut and "&&" shows one
// "&": the caption is what is shown.
QString Shown(const QString &text)
{
    QString shown;
    // Example: "Save && &Exit" gives "Save & Exit". An '&' skips itself and takes the next
    // character literally, and a trailing '&' is kept because nothing follows it.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        shown += text[i];
    }
    return shown;
}

QString Escaped(QString caption)
{
    // Inverse of Shown for plain text: "A&B" becomes "A&&B", so Qt shows one '&' and makes no
    // shortcut.
    return caption.replace(QLatin1Char('&'), QLatin1String("&&"));
}

void Colour(QWidget *widget, bool marked)
{
    if (!marked) {
        // Back to the inherited palette: the system's window colours.
        widget->setPalette(QPalette());
        return;
    }
    // Starts from the current palette so that only Base (edit background) and Button (combo face)
    // turn red.
    QPalette palette = widget->palette();
    const QColor red(255, 0, 0);
    palette.setColor(QPalette::Base, red);
    palette.setColor(QPalette::Button, red);
    widget->setPalette(palette);
}

} // namespace

WidgetFields::WidgetFields(QWidget &root, QObject *parent) : QObject(parent), m_root(root) {}

QStringList WidgetFields::Names() const
{
    QStringList names;
    for (const Control &control : ControlTable::All())
        names << ControlTable::Name(control);
    return names;
}

QWidget *WidgetFields::Widget(const QString &name) const
{
    // A cached QPointer reads null once its widget is destroyed, which forces a fresh search that
    // overwrites the entry.
    auto it = m_widgets.find(name);
    if (it != m_widgets.end() && *it)
        return *it;
    // Only the window's own widgets: a dialog it owns may use the same names.
    const auto candidates = m_root.findChildren<QWidget *>(name);
    for (QWidget *widget : candidates) {
        if (widget->window() == m_root.window()) {
            m_widgets.insert(name, widget);
            return widget;
        }
    }
    // A name with no widget in this window is not cached, so each later call searches again.
    return nullptr;
}

QWidget *WidgetFields::FocusWidget(const QString &name) const
{
    QWidget *widget = Widget(name);
    // qobject_cast on a null pointer gives null, so an unknown name returns nullptr from here.
    if (auto *labeled = qobject_cast<LabeledEdit *>(widget))
        return labeled->Edit();
    return widget;
}

QString WidgetFields::Text(const QString &name) const
{
    QWidget *widget = Widget(name);
    if (auto *labeled = qobject_cast<LabeledEdit *>(widget))
        return labeled->Text();
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        return edit->text();
    if (auto *combo = qobject_cast<QComboBox *>(widget))
        return combo->currentText();
    // Check boxes and unknown names read as empty text; a check box's state goes through
    // IsChecked.
    return {};
}

void WidgetFields::SetText(const QString &name, const QString &text)
{
    QWidget *widget = Widget(name);
    if (auto *labeled = qobject_cast<LabeledEdit *>(widget)) {
        labeled->SetText(text);
    } else if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
        edit->setText(text);
    } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        // On a drop-down list, a text with no exact case-sensitive match makes findText return -1,
        // and that clears the selection.
        if (combo->isEditable())
            combo->setEditText(text);
        else   // a drop-down list has no text of its own: the text selects the item
            combo->setCurrentIndex(combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
    }
}

int WidgetFields::ItemIndex(const QString &name) const
{
    auto *combo = qobject_cast<QComboBox *>(Widget(name));
    if (!combo)
        return -1;
    // A typed list reads as the index of the item equal to its text, or -1 for free text, never as
    // a stale currentIndex.
    if (combo->isEditable())
        return combo->findText(combo->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    return combo->currentIndex();
}

void WidgetFields::SetItemIndex(const QString &name, int index)
{
    auto *combo = qobject_cast<QComboBox *>(Widget(name));
    if (!combo)
        return;
    // An index such as -1 or count() clears the field: empty edit text on a typed list, no
    // selection on a drop-down.
    const bool inList = index >= 0 && index < combo->count();
    if (combo->isEditable()) {
        combo->setEditText(inList ? combo->itemText(index) : QString());
        return;
    }
    combo->setCurrentIndex(inList ? index : -1);
}

bool WidgetFields::IsChecked(const QString &name) const
{
    auto *box = qobject_cast<QCheckBox *>(Widget(name));
    // A missing widget, or one that is not a check box, reads as unchecked.
    return box && box->isChecked();
}

void WidgetFields::SetChecked(const QString &name, bool checked)
{
    if (auto *box = qobject_cast<QCheckBox *>(Widget(name)))
        box->setChecked(checked);
}

QString WidgetFields::Caption(const QString &name) const
{
    QWidget *widget = Widget(name);
    if (!widget)
        return {};
    // Tried in this order, so a check box's own text wins over any buddy label.
    if (auto *labeled = qobject_cast<LabeledEdit *>(widget))
        return labeled->Caption();
    if (auto *box = qobject_cast<QCheckBox *>(widget))
        return Shown(box->text());
    if (QLabel *label = BuddyLabel(m_root, widget))
        return Shown(label->text());
    return {};
}

void WidgetFields::SetCaption(const QString &name, const QString &caption)
{
    QWidget *widget = Widget(name);
    if (!widget)
        return;
    if (auto *labeled = qobject_cast<LabeledEdit *>(widget))
        labeled->SetCaption(caption);
    else if (auto *box = qobject_cast<QCheckBox *>(widget))
        box->setText(Escaped(caption));
    else if (QLabel *label = BuddyLabel(m_root, widget))
        label->setText(Escaped(caption));
}

void WidgetFields::Mark(const QString &name)
{
    QWidget *widget = Widget(name);
    if (!widget)
        return;
    // Every tab page around the field, outermost first, comes to the front.
    std::vector<std::pair<QTabWidget *, QWidget *>> pages;
    // Walks up from the field to root. A child whose parent is a QStackedWidget inside a
    // QTabWidget is a tab page, so a field on sub-tab P2 inside page P1 collects the pair for P2
    // first and the pair for P1 second.
    for (QWidget *child = widget; child && child != &m_root; child = child->parentWidget()) {
        QWidget *stack = child->parentWidget();
        if (qobject_cast<QStackedWidget *>(stack) && stack->parentWidget())
            if (auto *tabs = qobject_cast<QTabWidget *>(stack->parentWidget()))
                pages.emplace_back(tabs, child);
    }
    // Walked in reverse so the outer tab switches before the inner one: P1 comes to the front,
    // then P2.
    for (auto it = pages.rbegin(); it != pages.rend(); ++it)
        it->first->setCurrentWidget(it->second);

    QWidget *target = FocusWidget(name);
    target->setFocus(Qt::OtherFocusReason);
    // Only edits and lists change colour; check boxes and the grid do not.
    if (qobject_cast<QLineEdit *>(target) || qobject_cast<QComboBox *>(target)) {
        Colour(target, true);
        // The colour goes on the focus widget and the property on the named widget; Unmark undoes
        // both in the same way.
        widget->setProperty(kMarkedProperty, true);
    }
}

void WidgetFields::Unmark(const QString &name)
{
    QWidget *widget = Widget(name);
    // A field never marked keeps its palette, because only a recorded mark leads to a reset.
    if (!widget || !widget->property(kMarkedProperty).toBool())
        return;
    widget->setProperty(kMarkedProperty, false);
    Colour(FocusWidget(name), false);
}

bool WidgetFields::IsMarked(const QString &name) const
{
    QWidget *widget = Widget(name);
    return widget && widget->property(kMarkedProperty).toBool();
}

void WidgetFields::WatchLeaving(seam::MessageSeam &messages)
{
    m_messages = &messages;
    for (const Control &control : ControlTable::All()) {
        const QString name = ControlTable::Name(control);
        QWidget *widget = Widget(name);
        if (!widget)
            continue;
        auto *combo = qobject_cast<QComboBox *>(widget);
        // A drop-down list has no typing to leave, so each change of choice counts as leaving it.
        if (combo && !combo->isEditable()) {
            connect(combo, &QComboBox::currentIndexChanged, this, [this, name] { Leave(name); });
            continue;
        }
        if (combo || qobject_cast<QLineEdit *>(widget) || qobject_cast<LabeledEdit *>(widget)) {
            QWidget *focus = FocusWidget(name);
            // Each focus widget is filtered once; if a second name resolves to the same widget,
            // the first name is kept.
            if (!m_watched.contains(focus)) {
                m_watched.insert(focus, name);
                focus->installEventFilter(this);
            }
        }
    }
}

void WidgetFields::WatchValues(const Units &units)
{
    m_units = &units;
    for (const Control &control : ControlTable::All()) {
        const QString name = ControlTable::Name(control);
        // Names for which FormOf gives nothing are not watched.
        if (!FormOf(name))
            continue;
        // m_units is read when the lambda runs, so the Units object must outlive these
        // connections.
        const auto changed = [this, name] { UnmarkIfFits(*this, name, *m_units); };
        QWidget *widget = FocusWidget(name);
        // Drop-down lists get no connection here; WatchLeaving handles their changes of choice.
        if (auto *edit = qobject_cast<QLineEdit *>(widget))
            connect(edit, &QLineEdit::textChanged, this, changed);
        else if (auto *combo = qobject_cast<QComboBox *>(widget); combo && combo->isEditable())
            connect(combo, &QComboBox::editTextChanged, this, changed);
    }
}

bool WidgetFields::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Another window (a message box) or a menu taking the focus is not
        // leaving the field.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            const auto it = m_watched.constFind(watched);
            if (it != m_watched.constEnd())
                Leave(*it);
        }
    }
    // The event is never consumed: the base QObject implementation returns false, so the widget
    // still receives its focus-out.
    return QObject::eventFilter(watched, event);
}

void WidgetFields::Leave(const QString &name)
{
    // m_leaving makes any Leave triggered while UnmarkLeftField runs return at once; with no
    // MessageSeam set, nothing happens.
    if (m_leaving || !m_messages)
        return;
    m_leaving = true;
    const bool goOn = UnmarkLeftField(*this, *m_messages, name);
    m_leaving = false;
    // The timer has focus as its context, so the refocus is dropped if that widget is deleted
    // before it fires.
    if (!goOn) {
        // Back into the field once the focus change in progress is over.
        if (QWidget *focus = FocusWidget(name))
            QTimer::singleShot(0, focus, [focus] { focus->setFocus(Qt::OtherFocusReason); });
    }
}

} // namespace vrd::setup
