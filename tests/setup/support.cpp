#include "support.h"

#include "link/frame.h"

#include <gtest/gtest.h>

namespace vrd::setup::test {

QByteArray Hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

QByteArray AnswerFrame(int address, const QByteArray &payload)
{
    std::uint8_t out[link::kBufferSize];
    const std::size_t n =
        link::BuildFrame(static_cast<std::uint8_t>(address),
                         {reinterpret_cast<const std::uint8_t *>(payload.constData()),
                          static_cast<std::size_t>(payload.size())},
                         out);
    return QByteArray(reinterpret_cast<const char *>(out), static_cast<qsizetype>(n));
}

ScriptedLink::ScriptedLink()
{
    driver.responder = [this](const QByteArray &frame) {
        const QString key = QStringLiteral("%1:%2").arg(static_cast<std::uint8_t>(frame[2]))
                                .arg(QString::fromLatin1(frame.mid(4, frame.size() - 5).toHex()));
        asked << key;
        journal << key;
        return answers.value(key);
    };
}

void ScriptedLink::On(int address, const char *request, const char *answer)
{
    On(address, request, Hex(answer));
}

void ScriptedLink::On(int address, const char *request, const QByteArray &answerPayload)
{
    answers[QStringLiteral("%1:%2").arg(address).arg(QString::fromLatin1(Hex(request).toHex()))] =
        AnswerFrame(address, answerPayload);
}

QString MessageLine(const QString &text, const QString &caption, seam::MessageSeam::Icon icon)
{
    static const char *const icons[] = {"none", "information", "warning", "error", "question"};
    return text + QLatin1Char('|') + caption + QLatin1Char('|') + QLatin1String(icons[static_cast<int>(icon)]);
}

QStringList ScriptedLink::Messages() const
{
    QStringList out;
    for (const auto &m : messages.messages)
        out << MessageLine(m.text, m.caption, m.icon);
    return out;
}

QStringList Snapshot(const MemoryFields &fields)
{
    QStringList out;
    for (const QString &name : fields.Names()) {
        out << QStringLiteral("%1=%2|%3|%4|%5|%6")
                   .arg(name, fields.Text(name))
                   .arg(fields.ItemIndex(name))
                   .arg(fields.IsChecked(name))
                   .arg(fields.Caption(name))
                   .arg(fields.IsMarked(name));
    }
    return out;
}

void ExpectFields(const MemoryFields &fields, const Texts &texts, const Switches &switches)
{
    for (const auto &[name, text] : texts)
        EXPECT_EQ(fields.Text(QLatin1String(name)), QString::fromUtf8(text)) << name;
    for (const auto &[name, on] : switches)
        EXPECT_EQ(fields.IsChecked(QLatin1String(name)), on) << name;
}

} // namespace vrd::setup::test
