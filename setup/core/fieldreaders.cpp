/*
 * Turns a settings field's text into a number the block encoders can use, marks the field through
 * Fields when the text does not convert, and clears a field's mark when the user leaves it.
 * IsDecimal checks the text's shape before any conversion runs, so Qt's toInt and std::from_chars
 * never see blanks, an exponent or a comma. UnmarkLeftField finds the control's kind in
 * ControlTable and can stop only for one labelled edit, asking the user through MessageSeam before
 * it clears the mark.
 */
#include "fieldreaders.h"

#include "controltable.h"
#include "fields.h"

#include "seam/messageseam.h"

#include <charconv>
#include <cmath>

namespace vrd::setup {

namespace {

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Sign, digits, at most one point, at least one digit; no blanks, no exponent.
bool IsDecimal(const QString &text, bool allowPoint)
{
    // A sign is taken only at the start. In "+-5" the second sign is neither a digit nor a point,
    // so the text is refused.
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    bool digits = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (IsDigit(text[i])) {
            digits = true;
        } else if (allowPoint && text[i] == u'.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    // A lone sign or a lone point, such as "-" or ".", has no digit and is refused.
    return digits;
}

} // namespace

std::optional<std::int32_t> IntOfText(const QString &text)
{
    bool ok = false;
    // toInt runs only on text that already has the decimal shape. ok stays false for any other
    // text, and also for a value past 32 bits such as "3000000000".
    const std::int32_t value = IsDecimal(text, false) ? text.toInt(&ok, 10) : 0;
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<float> FloatOfText(const QString &text)
{
    if (!IsDecimal(text, true))
        return std::nullopt;
    // After IsDecimal every character is a sign, a digit or a point, so the Latin-1 bytes match
    // the text one to one.
    QByteArray digits = text.toLatin1();
    // from_chars takes a leading minus but not a plus, so the plus is dropped here.
    if (digits.startsWith('+'))
        digits.remove(0, 1);
    float value = 0;
    // The fixed format takes no exponent and always uses "." whatever the user's locale.
    const auto [end, error] =
        std::from_chars(digits.constData(), digits.constData() + digits.size(), value, std::chars_format::fixed);
    // A number past the single-precision range would reach the encoders as
    // infinity.
    if (error != std::errc() || end != digits.constData() + digits.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::int32_t ReadIntField(Fields &fields, const QString &name)
{
    const auto value = IntOfText(fields.Text(name));
    if (!value) {
        fields.Mark(name);
        return -1;
    }
    return *value;
}

float ReadFloatField(Fields &fields, const QString &name, float minimum)
{
    const auto value = FloatOfText(fields.Text(name));
    // A minimum of 0 or less turns the bound off. With a minimum of 0.5, a typed "0.2" is marked
    // and gives -1.
    if (!value || (minimum > 0 && minimum > *value)) {
        fields.Mark(name);
        return -1.0f;
    }
    return *value;
}

bool UnmarkLeftField(Fields &fields, seam::MessageSeam &messages, const QString &name)
{
    const Control *control = ControlTable::Find(name);
    if (!control)
        return true;
    // Edits and both kinds of list clear their mark at once. Only labelled edits go on to the
    // check below, and any other kind is left as it is.
    switch (control->kind) {
    case ControlKind::Edit:
    case ControlKind::List:
    case ControlKind::TypedList:
        fields.Unmark(name);
        return true;
    case ControlKind::LabeledEdit:
        break;
    default:
        return true;
    }
    if (name == QLatin1String("DevLowResViewLabeledEdit")) {
        const QString text = fields.Text(name);
        bool isInt = IsDecimal(text, false);
        // A blank or non-decimal text gives -1. Such a text, like "abc", still asks the question
        // below, while an empty or all-blank one does not; "2" passes without asking.
        int value = isInt ? text.toInt(&isInt) : -1;
        if (!isInt)
            value = -1;
        if (!text.trimmed().isEmpty() && value < 2) {
            const auto answer = messages.Show(
                QStringLiteral("Рекомендуемое изготовителем время предъявления отрицательного результата не менее "
                               "2 с.\rВсе равно продолжить?"),
                QStringLiteral("Время предъявления отрицательного результата"), seam::MessageSeam::Icon::Question,
                seam::MessageSeam::Buttons::YesNo);
            // Any answer other than Yes, a closed box included, keeps the mark.
            if (answer != seam::MessageSeam::Answer::Yes)
                return false;
        }
    }
    fields.Unmark(name);
    return true;
}

} // namespace vrd::setup
