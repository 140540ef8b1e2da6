#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace vrd::setup {

// One item of the rule dialog's check lists. A parameterised item carries a
// value (asked for in an input box when the item is chosen) and a format in
// which "%s" stands for it; its text is the format with the value put in.
class RuleListItem
{
public:
    enum class Kind {
        None,         // plain text
        Value4,       // 0..15
        Count6,       // 0..63
        Tenths,       // a time in tenths of a second, 1..63
        RuleNumber,   // 1..128
    };

    // An input box's answer, read: the new value or the message refusing it.
    struct Reading {
        std::optional<int> value;
        QString error;
    };

    static RuleListItem Plain(const QString &text);
    static RuleListItem Parameter(Kind kind, int value, const QString &format, const QString &initialText);

    // The lists' items as the dialog is created.
    static std::vector<RuleListItem> StateItems();
    static std::vector<RuleListItem> ControlItems();
    static std::vector<RuleListItem> CodeTimerItems();

    Kind ItemKind() const { return m_kind; }
    bool IsParameterised() const { return m_kind != Kind::None; }
    int Value() const { return m_value; }
    QString Text() const { return m_text; }
    // Stores the value and puts it into the text.
    void SetValue(int value);

    // The input box: its prompt and the answer it proposes.
    QString Prompt() const;
    QString ValueText() const;
    Reading Read(const QString &answer) const;

private:
    RuleListItem(Kind kind, int value, const QString &format, const QString &text);

    Kind m_kind;
    int m_value;
    QString m_format;
    QString m_text;
};

} // namespace vrd::setup
