// The guard around the window's writes against vrd-sim: the copy taken
// before and kept in the history, the read-back after, a write that stops
// midway, settings of another terminal, the comparison with the terminal
// and loading a copy from the history.

#include "windowonsim.h"

#include "setup/app/settingstabledialog.h"
#include "setup/app/widgetfields.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QTableWidget>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <optional>

using namespace vrd;
using namespace vrd::setup;
using namespace vrd::setup::test;
using Icon = seam::MessageSeam::Icon;
using Answer = seam::MessageSeam::Answer;

namespace {

const QString kPulse = QStringLiteral("DevPulseLabeledEdit");
const QString kAddress = QStringLiteral("RS485Addr1Edit");

QString ScreenshotPath(const QString &name)
{
    QDir().mkpath(QStringLiteral(VRD_BINARY_DIR "/screenshots"));
    return QStringLiteral(VRD_BINARY_DIR "/screenshots/") + name;
}

// A recorded message as the user would see it, for a picture of it.
void SaveBoxPicture(const seam::RecordingMessageSeam::Message &message, const QString &name)
{
    QMessageBox box(message.icon == Icon::Error ? QMessageBox::Critical : QMessageBox::Warning, message.caption,
                    QString(message.text).replace(u'\r', u'\n'));
    box.show();
    EXPECT_TRUE(box.grab().save(ScreenshotPath(name)));
}

QByteArray Contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList Rows(const QTableWidget &table)
{
    QStringList rows;
    for (int row = 0; row < table.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < table.columnCount(); ++column)
            cells << table.item(row, column)->text();
        rows << cells.join(u'|');
    }
    return rows;
}

struct WindowGuard : WindowOnSimulator {
    QStringList Copies() const
    {
        return QDir(HistoryFolder()).entryList(QDir::Files, QDir::Name);
    }
    // The copies taken for `kind` ("read", "before-write") of the extension's
    // scope; copies taken within one second are numbered on ("-2").
    QStringList CopiesOf(const char *kind, const char *extension = "") const
    {
        QStringList copies;
        for (const QString &name : Copies()) {
            if (name.contains(u'-' + QLatin1String(kind)) && name.endsWith(QLatin1String(extension)))
                copies << name;
        }
        return copies;
    }
    // vrd-sim started with a fault, the terminal read and the pulse edited:
    // the pulse read, none when the pages a write encodes are not in place.
    std::optional<QString> ReadAndEditPulse(const char *fault)
    {
        Start(kTerminal, {QStringLiteral("--fault"), QLatin1String(fault)});
        Trigger("DevReadN");
        if (!PagesBuilt())
            return std::nullopt;
        const QString read = window->Fields().Text(kPulse);
        window->Fields().SetText(kPulse, QStringLiteral("77"));
        messages.messages.clear();
        return read;
    }
    // Runs `act` on the dialog named `name` once it is open (it must close it).
    void OnDialog(const char *name, std::function<void(SettingsTableDialog &)> act)
    {
        QTimer::singleShot(0, window.get(), [this, name, act] {
            auto *dialog = window->findChild<SettingsTableDialog *>(QLatin1String(name));
            if (!dialog) {
                ADD_FAILURE() << name << " is not open";
                return;
            }
            act(*dialog);
        });
    }
};

} // namespace

// A whole-terminal read is kept when it differs from the newest copy; a
// write keeps what the terminal held before it and succeeds once read back.
TEST_F(WindowGuard, AWriteKeepsTheTerminalsCopyFirst)
{
    Start(kTerminal);
    Trigger("DevReadN");
    ASSERT_EQ(CopiesOf("read", ".acf").size(), 1) << Copies().join(u' ').toStdString();
    Trigger("DevReadN");
    EXPECT_EQ(Copies().size(), 1);
    if (!PagesBuilt())
        return;
    const QString before = window->Fields().Text(kPulse);
    window->Fields().SetText(kPulse, QStringLiteral("77"));
    Trigger("DevWriteN");
    EXPECT_EQ(messages.messages.constLast().icon, Icon::Information);
    EXPECT_EQ(window->Panel(1), QStringLiteral("Настройки записаны"));
    EXPECT_FALSE(window->HasUnwrittenChanges());
    const QStringList written = CopiesOf("before-write", ".acf");
    ASSERT_EQ(written.size(), 1) << Copies().join(u' ').toStdString();
    EXPECT_TRUE(Contents(HistoryFolder() + u'/' + written[0]).contains(("DevPulseLabeledEdit=" + before).toUtf8()));

    // A unit's write keeps a copy of that unit.
    window->SetActivePage(Page::Rs485);
    Trigger("BlockWriteN");
    EXPECT_EQ(CopiesOf("before-write", ".rcf").size(), 1);
}

// A copy that cannot be taken stops the write: nothing is written.
TEST_F(WindowGuard, NoCopyNoWrite)
{
    // C3 is the first read frame of each unit: the fourth is the gas
    // analyser's in the copy, after the three of the whole read.
    const std::optional<QString> before = ReadAndEditPulse("none@C3#4");
    if (!before)
        return;
    Trigger("DevWriteN");
    ASSERT_EQ(messages.messages.size(), 1) << messages.messages.constLast().text.toStdString();
    EXPECT_TRUE(messages.messages[0].text.startsWith(
        QStringLiteral("Копия настроек терминала не снята: блок газоанализатора не прочитан")))
        << messages.messages[0].text.toStdString();
    EXPECT_TRUE(messages.messages[0].text.endsWith(QStringLiteral("Настройки не записаны.")));
    EXPECT_EQ(messages.messages[0].icon, Icon::Error);
    EXPECT_TRUE(CopiesOf("before-write").isEmpty());
    // The terminal still holds its value.
    messages.answers = {Answer::Yes};
    Trigger("DevReadN");
    EXPECT_EQ(window->Fields().Text(kPulse), *before);
}

// A unit that acknowledges the write but keeps its old values: each field
// named with its caption, the value written and the one read back.
TEST_F(WindowGuard, AWriteTheTerminalDidNotKeepIsNamedFieldByField)
{
    Start(kTerminal, {QStringLiteral("--ignore"), QStringLiteral("2:D3")});
    Trigger("DevReadN");
    if (!PagesBuilt())
        return;
    window->Fields().SetText(kAddress, QStringLiteral("5"));
    messages.messages.clear();
    Trigger("DevWriteN");
    ASSERT_EQ(messages.messages.size(), 1);
    const auto &box = messages.messages[0];
    EXPECT_EQ(box.text, QStringLiteral("Терминал подтвердил запись, но прочитанные из него настройки отличаются от "
                                       "записанных (записано → прочитано):\r\rАдрес 1: «5» → «1»\r"));
    EXPECT_EQ(box.icon, Icon::Error);
    EXPECT_EQ(window->Panel(1), QStringLiteral("Настройки записаны с ошибками"));
    EXPECT_TRUE(window->HasUnwrittenChanges());
    SaveBoxPicture(box, QStringLiteral("setup_write_not_kept.png"));
}

// A write cut short names what was written and what not, and offers the
// copy taken before it; Yes loads it into the fields.
TEST_F(WindowGuard, AWriteThatStopsMidwayOffersTheCopy)
{
    // The interface unit's block (the second D3) gets no answer.
    const std::optional<QString> before = ReadAndEditPulse("none@D3#2");
    if (!before)
        return;
    messages.answers = {Answer::Ok, Answer::Yes};
    Trigger("DevWriteN");
    ASSERT_GE(messages.messages.size(), 3);
    const auto &failed = messages.messages[0];
    EXPECT_TRUE(failed.text.contains(QStringLiteral("Записаны настройки для:\r\r1) Газоанализатора\r")))
        << failed.text.toStdString();
    EXPECT_TRUE(failed.text.contains(QStringLiteral("Не записаны настройки для:\r\r1) Блока сопряжения")));
    EXPECT_TRUE(failed.text.contains(QStringLiteral("Сервисный режим")));
    EXPECT_EQ(failed.icon, Icon::Error);
    SaveBoxPicture(failed, QStringLiteral("setup_write_failed.png"));

    const auto &question = messages.messages[1];
    const QStringList copies = CopiesOf("before-write");
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(question.text, QStringLiteral("Загрузить в окно копию настроек, снятую перед записью?\r")
                                 + HistoryFolder() + u'/' + copies[0]);
    EXPECT_EQ(question.buttons, seam::MessageSeam::Buttons::YesNoDefaultNo);
    EXPECT_EQ(window->Fields().Text(kPulse), *before);
    EXPECT_EQ(window->PageSource(Page::GasAnalyser), TMainForm::Source::File);
}

// Settings of another terminal: loading them over the terminal read, and
// writing them into the connected terminal, ask first; No does nothing.
TEST_F(WindowGuard, AnotherTerminalsSettingsAreAskedAbout)
{
    Start(kTerminal);
    Trigger("DevReadN");
    const QString before = window->Fields().Text(kPulse);
    const QString file = dir.filePath(QStringLiteral("other.dcf"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("DevSerialLabeledEdit=777777\r\nDevPulseLabeledEdit=9\r\n");
    }
    const QString loadQuestion = QStringLiteral("Файл - настройки терминала с заводским номером 777777, загружен "
                                                "терминал с заводским номером 012345.\rЗагрузить файл?");
    messages.messages.clear();
    messages.fileAnswers = {file};
    messages.answers = {Answer::No};
    Trigger("FileReadN");
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_EQ(messages.messages[0].text, loadQuestion);
    EXPECT_EQ(messages.messages[0].buttons, seam::MessageSeam::Buttons::YesNoDefaultNo);
    EXPECT_EQ(window->Fields().Text(kPulse), before);

    messages.messages.clear();
    messages.fileAnswers = {file};
    Trigger("FileReadN");
    EXPECT_EQ(messages.messages.first().text, loadQuestion);
    EXPECT_EQ(window->Fields().Text(kPulse), QStringLiteral("9"));

    if (!PagesBuilt())
        return;
    messages.messages.clear();
    messages.answers = {Answer::No};
    window->SetActivePage(Page::GasAnalyser);
    Trigger("BlockWriteN");
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_EQ(messages.messages[0].text,
              QStringLiteral("Настройки в окне - терминала с заводским номером 777777, подключен терминал с "
                             "заводским номером 012345.\rЗаписать настройки в подключенный терминал?"));
    EXPECT_EQ(messages.messages[0].buttons, seam::MessageSeam::Buttons::YesNoDefaultNo);
    // Any unit's write: the window holds the other terminal's settings.
    messages.answers = {Answer::No};
    window->SetActivePage(Page::Rs485);
    Trigger("BlockWriteN");
    ASSERT_EQ(messages.messages.size(), 2);
    EXPECT_EQ(messages.messages[1].text, messages.messages[0].text);
    EXPECT_TRUE(CopiesOf("before-write").isEmpty());
}

// "Сравнить с устройством" lists every field that differs, writes nothing,
// and the list can be saved.
TEST_F(WindowGuard, CompareListsTheFieldsThatDiffer)
{
    Start(kTerminal);
    Trigger("DevReadN");
    const QString pulse = window->Fields().Text(kPulse);
    window->Fields().SetText(kPulse, QStringLiteral("77"));
    window->Fields().SetText(kAddress, QStringLiteral("5"));
    const QString saved = dir.filePath(QStringLiteral("difference.txt"));
    QStringList rows;
    OnDialog("CompareDialog", [&](SettingsTableDialog &dialog) {
        rows = Rows(*dialog.Table());
        EXPECT_TRUE(dialog.grab().save(ScreenshotPath(QStringLiteral("setup_compare.png"))));
        messages.fileAnswers = {saved};
        dialog.findChild<QPushButton *>(QStringLiteral("SaveButton"))->click();
        dialog.reject();
    });
    messages.messages.clear();
    EXPECT_TRUE(window->WritePopupMenu()->grab().save(ScreenshotPath(QStringLiteral("setup_write_menu.png"))));
    Trigger("CompareN");
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Длительность импульсов для выходов Out1 и Out2, мс|77|") + pulse,
                                 QStringLiteral("Адрес 1|5|1")}));
    EXPECT_TRUE(messages.messages.isEmpty());
    EXPECT_EQ(QString::fromUtf8(Contents(saved)),
              QStringLiteral("Поле\tВ окне\tВ терминале\nДлительность импульсов для выходов Out1 и Out2, мс\t77\t")
                  + pulse + QStringLiteral("\nАдрес 1\t5\t1\n"));
    EXPECT_TRUE(CopiesOf("before-write").isEmpty());
    // The window keeps its values.
    EXPECT_EQ(window->Fields().Text(kPulse), QStringLiteral("77"));

    // Nothing differs: said in a box.
    window->Fields().SetText(kPulse, pulse);
    window->Fields().SetText(kAddress, QStringLiteral("1"));
    Trigger("CompareN");
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("Настройки в окне совпадают с настройками терминала 012345."));
}

// "Загрузить → Из истории…" lists the copies of the terminal last read with
// how many fields differ from the window; the chosen one is loaded.
TEST_F(WindowGuard, ACopyFromTheHistoryIsLoaded)
{
    Start(kTerminal);
    Trigger("DevReadN");
    const QString pulse = window->Fields().Text(kPulse);
    // A second copy, with the pulse changed, kept as a later read would.
    const QStringList first = Copies();
    ASSERT_EQ(first.size(), 1);
    QByteArray later = Contents(HistoryFolder() + u'/' + first[0]);
    later.replace("DevPulseLabeledEdit=" + pulse.toUtf8(), "DevPulseLabeledEdit=321");
    {
        QFile out(HistoryFolder() + QStringLiteral("/20300101-120000-read.acf"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(later);
    }
    QStringList rows;
    OnDialog("HistoryDialog", [&](SettingsTableDialog &dialog) {
        rows = Rows(*dialog.Table());
        EXPECT_EQ(dialog.ChosenRow(), 1);   // the newest
        EXPECT_TRUE(dialog.grab().save(ScreenshotPath(QStringLiteral("setup_history.png"))));
        dialog.accept();
    });
    messages.messages.clear();
    Trigger("HistoryReadN");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].endsWith(QStringLiteral("|загрузка терминала|все блоки|0"))) << rows[0].toStdString();
    EXPECT_EQ(rows[1], QStringLiteral("01.01.2030 12:00:00|загрузка терминала|все блоки|1"));
    EXPECT_EQ(window->Fields().Text(kPulse), QStringLiteral("321"));
    EXPECT_EQ(window->PageSource(Page::GasAnalyser), TMainForm::Source::File);
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_EQ(messages.messages[0].icon, Icon::Information);

    // Cancelled, nothing is loaded.
    OnDialog("HistoryDialog", [](SettingsTableDialog &dialog) { dialog.reject(); });
    window->Fields().SetText(kPulse, QStringLiteral("5"));
    messages.answers = {Answer::Yes};
    Trigger("HistoryReadN");
    EXPECT_EQ(window->Fields().Text(kPulse), QStringLiteral("5"));
}
