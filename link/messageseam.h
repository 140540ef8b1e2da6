#pragma once

#include <QList>
#include <QString>

namespace vrd::link {

// Everything the programs ask of the user goes through here, so that tests can
// see each text, caption and icon and script each answer.
class MessageSeam
{
public:
    enum class Icon { None, Information, Warning, Error, Question };
    enum class Buttons { Ok, YesNo, OkCancel };
    enum class Answer { Ok, Cancel, Yes, No };

    virtual ~MessageSeam() = default;
    virtual Answer Show(const QString &text, const QString &caption, Icon icon,
                        Buttons buttons = Buttons::Ok) = 0;
};

// Records every message and answers from a script (Ok/Yes when it runs out).
class RecordingMessageSeam final : public MessageSeam
{
public:
    struct Message {
        QString text;
        QString caption;
        Icon icon;
        Buttons buttons;
    };

    Answer Show(const QString &text, const QString &caption, Icon icon, Buttons buttons) override;

    QList<Message> messages;
    QList<Answer> answers;
};

} // namespace vrd::link
