#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace vrd::seam {

// Everything the programs ask of the user goes through here, so that tests can
// see each text, caption and icon and script each answer.
class MessageSeam
{
public:
    enum class Icon { None, Information, Warning, Error, Question };
    // YesNoDefaultNo: Yes and No, Enter answering No (a question whose Yes loses work).
    enum class Buttons { Ok, YesNo, OkCancel, YesNoDefaultNo };
    enum class Answer { Ok, Cancel, Yes, No };

    virtual ~MessageSeam() = default;
    virtual Answer Show(const QString &text, const QString &caption, Icon icon,
                        Buttons buttons = Buttons::Ok) = 0;

    // A file to write: `preset` is the proposed name (relative names start in
    // the current folder), `filter` as for QFileDialog ("Name (*.ext)"), the
    // suffix is added to a name typed without one. The dialog itself asks
    // before an existing file is replaced. Empty when cancelled. With
    // `selectedFilter`, the index of the file type the user chose in `filter`
    // (0 for the first).
    virtual QString SaveFileName(const QString &caption, const QString &preset, const QString &filter,
                                 const QString &defaultSuffix, int *selectedFilter = nullptr) = 0;
    // An existing file to read, the dialog proposing `preset`; empty when
    // cancelled.
    virtual QString OpenFileName(const QString &caption, const QString &filter, const QString &preset = {}) = 0;

    // An input box proposing `value`; cancelling it gives `value` back.
    virtual QString InputText(const QString &caption, const QString &prompt, const QString &value) = 0;
};

// Records every message, file dialog and input box and answers from scripts:
// messages Ok/Yes, file dialogs and input boxes "cancelled" when their script
// runs out.
class RecordingMessageSeam final : public MessageSeam
{
public:
    struct Message {
        QString text;
        QString caption;
        Icon icon;
        Buttons buttons;
    };

    struct FileDialog {
        bool save = false;
        QString caption;
        QString preset;
        QString filter;
        QString defaultSuffix;
    };

    Answer Show(const QString &text, const QString &caption, Icon icon, Buttons buttons) override;
    QString SaveFileName(const QString &caption, const QString &preset, const QString &filter,
                         const QString &defaultSuffix, int *selectedFilter = nullptr) override;
    QString OpenFileName(const QString &caption, const QString &filter, const QString &preset = {}) override;
    QString InputText(const QString &caption, const QString &prompt, const QString &value) override;

    struct Input {
        QString caption;
        QString prompt;
        QString value;
    };

    QList<Message> messages;
    QList<Answer> answers;
    QList<FileDialog> fileDialogs;
    QStringList fileAnswers;   // an empty entry is a cancelled dialog
    QList<int> filterAnswers;  // the file type chosen in a save dialog; 0 when the script runs out
    QList<Input> inputs;
    QStringList inputAnswers;
};

} // namespace vrd::seam
