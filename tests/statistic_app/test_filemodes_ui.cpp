// The files the window writes with rows (the exchange file of "Экспорт", the
// preview's PDF and spreadsheet) are their owner's only whatever the umask,
// and a file chosen again keeps the mode it had.

#include "tests/support/filemodes.h"
#include "appfixture.h"

#include "statistic/app/reportactions.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPrintDialog>
#include <QTimer>
#include <QUrl>

#include <sys/stat.h>

using namespace vrd;
using namespace vrd::statistic;
using namespace vrd::statistic::testing;

namespace {

using vrd::testing::ModeOf;
using vrd::testing::ScopedUmask;

// Each test gets a shown main window over one stored row, with the report template copied into the
// folder the window is told to take reports from.
class StatisticFileModes : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        // Dated yesterday at 10:00, so the one row lies before now and inside a range that ends
        // today.
        const QDateTime yesterday(QDate::currentDate().addDays(-1), QTime(10, 0));
        Store({Row("012345", 1, yesterday, 5, 0.35, QStringLiteral("карта 123456"))});
        const QString folder = m_dir.filePath(QStringLiteral("program"));
        QDir().mkpath(folder);
        // A fatal failure here ends SetUp, and Google Test then skips the test body, so no writer
        // runs without the template.
        ASSERT_TRUE(QFile::copy(QStringLiteral(VRD_SOURCE_DIR "/resources/report.fr3"), folder + QStringLiteral("/report.fr3")));
        TMainForm::Environment environment;
        environment.reportFolder = folder;
        // Reporting success without opening the URL keeps a written file from being handed to any
        // other program.
        environment.openUrl = [](const QUrl &) { return true; };
        Window(std::move(environment)).show();
    }

    // The window's ways of writing a file, each answering its dialog with `path`.
    struct Writer {
        // name goes into the failure trace, suffix is the file's extension, and write starts the
        // writing through the window's own calls.
        const char *name;
        const char *suffix;
        void (*write)(TMainForm &window);
    };

    // The exchange file goes through the export button's handler; the PDF and the spreadsheet go
    // through the report actions, on a print job built with false.
    static QList<Writer> Writers()
    {
        return {
            {"exchange file", "mdb", [](TMainForm &window) { window.ExportBitBtnClick(); }},
            {"pdf", "pdf", [](TMainForm &window) { window.Reports().ExportJobToPdf(window.Reports().BuildPrintJob(false)); }},
            {"spreadsheet", "xlsx", [](TMainForm &window) { window.Reports().ExportJobToSpreadsheet(window.Reports().BuildPrintJob(false)); }},
        };
    }

    // Clears the recorded messages first, so only this write's messages are checked, and queues
    // path as the one answer for the file dialog the writer opens. Any message with the error icon
    // fails the test and shows its text.
    void Write(const Writer &writer, const QString &path)
    {
        m_messages.messages.clear();
        m_messages.fileAnswers = {path};
        writer.write(*m_window);
        ASSERT_TRUE(QFile::exists(path));
        for (const auto &message : m_messages.messages)
            EXPECT_NE(message.icon, seam::MessageSeam::Icon::Error) << message.text.toStdString();
    }
};

} // namespace

TEST_F(StatisticFileModes, NewFilesAreTheOwnersOnlyWhateverTheUmask)
{
    // Umask 0 would let a plain create end up 666 and 022 would give 644, so "600" under both must
    // come from the code that writes.
    for (const mode_t mask : {mode_t(0), mode_t(022)}) {
        const ScopedUmask umask(mask);
        for (const Writer &writer : Writers()) {
            SCOPED_TRACE(std::string(writer.name) + ", umask " + QString::number(mask, 8).toStdString());
            // The mask goes into the name as three octal digits, "new-000.pdf" and "new-022.pdf",
            // so the second pass makes fresh files instead of reusing the first.
            const QString path = m_dir.filePath(QStringLiteral("new-%1.%2").arg(mask, 3, 8, QLatin1Char('0')).arg(
                QLatin1String(writer.suffix)));
            Write(writer, path);
            EXPECT_EQ(ModeOf(path), "600");
        }
    }
}

TEST_F(StatisticFileModes, FileChosenAgainKeepsItsMode)
{
    // Under 077 a new file would be 600 as well, so 640 after the write shows that the existing
    // file's mode was kept.
    const ScopedUmask umask(077);
    for (const Writer &writer : Writers()) {
        SCOPED_TRACE(writer.name);
        const QString path = m_dir.filePath(QStringLiteral("old.") + QLatin1String(writer.suffix));
        {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("an earlier file");
        }
        // Set after the file is made, because the umask would have cut its mode to 600.
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
        Write(writer, path);
        EXPECT_EQ(ModeOf(path), "640");
        QFile written(path);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        // If the first 15 bytes were still the old text, the writer would have left the earlier
        // file as it was.
        EXPECT_NE(written.read(15), QByteArray("an earlier file"));
    }
}

// The preview's print button, printing to a PDF file through the print
// dialog: the printer writes the file, made owner-only beforehand.
TEST_F(StatisticFileModes, PreviewPrintedToAFileIsTheOwnersOnly)
{
    const QString path = m_dir.filePath(QStringLiteral("printed.pdf"));
    // With umask 0, the 600 checked below must come from the code that prepares the file.
    const ScopedUmask umask(0);
    QString missing;
    // PrintBitBtnClick opens the preview and blocks in it, so this timer fires inside the
    // preview's event loop. Whatever cannot be found goes into missing, and the open modal is
    // closed so the blocking call returns and the test fails with a message instead of hanging.
    QTimer::singleShot(0, [&] {
        QWidget *preview = QApplication::activeModalWidget();
        QAction *print = preview ? preview->findChild<QAction *>(QStringLiteral("PrintAction")) : nullptr;
        if (!print) {
            missing = QStringLiteral("the preview's print button");
            if (preview)
                preview->close();
            return;
        }
        // Queued before trigger, so it fires inside the print dialog's own event loop, which
        // trigger starts.
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
            auto *printers = dialog ? dialog->findChild<QComboBox *>(QStringLiteral("printers")) : nullptr;
            auto *file = dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("filename")) : nullptr;
            if (!printers || !file) {
                missing = QStringLiteral("the print dialog's printer list and file name");
                if (QWidget *modal = QApplication::activeModalWidget())
                    modal->close();
                return;
            }
            // "Print to File (PDF)" is the last entry.
            printers->setCurrentIndex(printers->count() - 1);
            file->setText(path);
            dialog->accept();
        });
        // Returns after the print dialog has been dealt with; closing the preview then lets
        // PrintBitBtnClick return.
        print->trigger();
        preview->close();
    });
    m_window->PrintBitBtnClick();
    ASSERT_TRUE(missing.isEmpty()) << "not found: " << missing.toStdString();
    EXPECT_EQ(ModeOf(path), "600");
    QFile printed(path);
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    // Every PDF file starts with "%PDF", so this shows the printer wrote a PDF and not some other
    // output.
    EXPECT_TRUE(printed.read(4).startsWith("%PDF"));
}
