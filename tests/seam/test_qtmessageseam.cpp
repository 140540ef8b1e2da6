// The real dialogs behind the message seam, driven offscreen as a user drives
// them: the save dialog adds the extension of the chosen file type to a name
// typed without one, and asks before it lets an existing file be replaced.

#include "seam/qtmessageseam.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using vrd::seam::QtMessageSeam;

namespace {

class ApplicationEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // The dialogs Qt draws itself, the same on every desktop.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
        static int argc = 1;
        static char name[] = "test_seam";
        static char *argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QApplication> m_app;
};

[[maybe_unused]] ::testing::Environment *const g_environment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

// What the user does with the dialog in front: a step acts when the dialog it
// is for is in front, and says so. The actions are queued, so that a dialog
// they open runs its own loop outside the step.
using Step = std::function<bool(QWidget *front)>;

// Runs `call` while the steps act on the dialogs it opens, one after the
// other. After ten seconds whatever is still open is cancelled; false then,
// or when a step never came to act.
bool Drive(const std::function<void()> &call, std::vector<Step> steps)
{
    std::size_t next = 0;
    bool gaveUp = false;
    QElapsedTimer since;
    since.start();
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *front = QApplication::activeModalWidget();
        if (since.elapsed() > 10000) {
            gaveUp = true;
            if (auto *dialog = qobject_cast<QDialog *>(front))
                QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
            return;
        }
        if (front && next < steps.size() && steps[next](front))
            ++next;
    });
    poll.start();
    call();
    poll.stop();
    return !gaveUp && next == steps.size();
}

// Chooses file type `filter` (0 first) as the user picks it from the list,
// types `name` and presses Save.
Step SaveAs(const QString &name, int filter = 0)
{
    return [=](QWidget *front) {
        auto *dialog = qobject_cast<QFileDialog *>(front);
        if (!dialog)
            return false;
        auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        EXPECT_TRUE(types && edit && buttons);
        if (!types || !edit || !buttons)
            return false;
        for (int i = types->currentIndex(); i < filter; ++i)
            QTest::keyClick(types, Qt::Key_Down);
        EXPECT_EQ(types->currentIndex(), filter);
        edit->setText(name);
        QPushButton *save = buttons->button(QDialogButtonBox::Save);
        EXPECT_TRUE(save && save->isEnabled());
        if (save)
            QMetaObject::invokeMethod(save, &QPushButton::click, Qt::QueuedConnection);
        return true;
    };
}

Step Cancel()
{
    return [](QWidget *front) {
        auto *dialog = qobject_cast<QFileDialog *>(front);
        if (dialog)
            QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
        return dialog != nullptr;
    };
}

// Answers the question in front with Yes or No, noting its text.
Step Answer(bool replace, QStringList *questions)
{
    return [=](QWidget *front) {
        auto *box = qobject_cast<QMessageBox *>(front);
        if (!box)
            return false;
        *questions << box->text();
        QAbstractButton *button = box->button(replace ? QMessageBox::Yes : QMessageBox::No);
        EXPECT_TRUE(button);
        if (button)
            QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
        return true;
    };
}

struct SaveDialog : ::testing::Test {
    QTemporaryDir dir;
    QString before = QDir::currentPath();

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The programs propose names relative to the current folder.
        QDir::setCurrent(dir.path());
    }
    void TearDown() override { QDir::setCurrent(before); }

    void Touch(const char *name)
    {
        QFile file(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
};

const QString kFilter = QStringLiteral("Все блоки (*.acf);;Газоанализатор (*.dcf)");

} // namespace

TEST_F(SaveDialog, ExtensionOfTheChosenTypeAndTheQuestionBeforeReplacing)
{
    struct Case {
        const char *name;
        std::vector<const char *> existing;
        const char *typed;
        int filter;
        std::vector<bool> answers;   // to each replace question, in turn
        const char *chosen;          // the file the call gives, relative; "" cancelled
        int chosenFilter;
    };
    const std::vector<Case> cases = {
        {"a name without extension gets the default one", {}, "terminal", 0, {}, "terminal.acf", 0},
        {"the type picked gives its extension", {}, "gas", 1, {}, "gas.dcf", 1},
        {"a name with an extension keeps it", {}, "notes.txt", 0, {}, "notes.txt", 0},
        {"an existing file is asked about, Yes replaces it", {"old.acf"}, "old", 0, {true}, "old.acf", 0},
        {"No keeps the dialog open, cancelled then", {"old.acf"}, "old", 0, {false}, "", 0},
        {"the question is about the name with its extension", {"old.dcf", "old.acf"}, "old", 1, {true},
         "old.dcf", 1},
        {"another file of the same stem is no reason to ask", {"fresh.dcf"}, "fresh", 0, {}, "fresh.acf", 0},
    };
    for (const Case &c : cases) {
        for (const char *name : c.existing)
            Touch(name);
        QStringList questions;
        std::vector<Step> steps = {SaveAs(QLatin1String(c.typed), c.filter)};
        for (bool replace : c.answers)
            steps.push_back(Answer(replace, &questions));
        if (QLatin1String(c.chosen).isEmpty())
            steps.push_back(Cancel());

        QtMessageSeam seam;
        QString chosen;
        int chosenFilter = -1;
        const bool driven = Drive(
            [&] {
                chosen = seam.SaveFileName(QStringLiteral("Сохранить настройки"), QStringLiteral("Настройки"), kFilter,
                                           QStringLiteral("acf"), &chosenFilter);
            },
            steps);
        EXPECT_TRUE(driven) << c.name;
        const QString expected = QLatin1String(c.chosen).isEmpty() ? QString() : dir.filePath(QLatin1String(c.chosen));
        EXPECT_EQ(QFileInfo(chosen).absoluteFilePath(), expected.isEmpty() ? QString() : QFileInfo(expected).absoluteFilePath())
            << c.name << ": " << chosen.toStdString();
        EXPECT_EQ(chosen.isEmpty(), expected.isEmpty()) << c.name;
        if (!expected.isEmpty()) {
            EXPECT_EQ(chosenFilter, c.chosenFilter) << c.name;
        }
        EXPECT_EQ(questions.size(), static_cast<qsizetype>(c.answers.size())) << c.name;
        // The question names the file that would be replaced, extension and all.
        for (const QString &question : questions) {
            const QString asked = QFileInfo(QLatin1String(c.typed)).completeBaseName() + u'.'
                                  + (c.filter == 1 ? QStringLiteral("dcf") : QStringLiteral("acf"));
            EXPECT_TRUE(question.contains(asked)) << c.name << ": " << question.toStdString();
        }
        // The dialog itself writes nothing: a file asked about is still the old one.
        for (const char *name : c.existing) {
            QFile file(dir.filePath(QLatin1String(name)));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), QByteArray("old")) << c.name;
            file.close();
            file.remove();
        }
    }
}

// The open dialog gives an existing file and proposes the name it was given.
TEST_F(SaveDialog, OpenDialogGivesTheFileChosen)
{
    Touch("terminal.acf");
    QtMessageSeam seam;
    QString proposed;
    QString chosen;
    const bool driven = Drive(
        [&] { chosen = seam.OpenFileName(QStringLiteral("Загрузить настройки"), kFilter, QStringLiteral("terminal.acf")); },
        {[&](QWidget *front) {
            auto *dialog = qobject_cast<QFileDialog *>(front);
            if (!dialog)
                return false;
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
            EXPECT_TRUE(edit && buttons);
            if (!edit || !buttons)
                return false;
            proposed = edit->text();
            QMetaObject::invokeMethod(buttons->button(QDialogButtonBox::Open), &QPushButton::click,
                                      Qt::QueuedConnection);
            return true;
        }});
    EXPECT_TRUE(driven);
    EXPECT_EQ(proposed, QStringLiteral("terminal.acf"));
    EXPECT_EQ(QFileInfo(chosen).absoluteFilePath(), QFileInfo(dir.filePath(QStringLiteral("terminal.acf"))).absoluteFilePath());
}

// Qt's own file dialog words sizes, folders and dates in the system's
// language; the program shows them in Russian whatever the system's locale.
TEST_F(SaveDialog, FileListSpeaksRussianWhateverTheSystem)
{
    const QLocale before = QLocale();
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Отчёты")));
    {
        QFile big(dir.filePath(QStringLiteral("big.pdf")));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(3 * 1000 * 1000));
    }
    QtMessageSeam seam;
    using Open = std::function<void()>;
    const std::vector<std::pair<const char *, Open>> dialogs = {
        {"save", [&] { seam.SaveFileName(QStringLiteral("Экспорт в PDF"), QStringLiteral("report.pdf"),
                                         QStringLiteral("Документ PDF (*.pdf)"), QStringLiteral("pdf")); }},
        {"open", [&] { seam.OpenFileName(QStringLiteral("Импорт"), QStringLiteral("Документ PDF (*.pdf)")); }},
    };
    for (const auto &[name, open] : dialogs) {
        SCOPED_TRACE(name);
        QStringList shown;
        const bool driven = Drive(open, {[&](QWidget *front) {
            auto *dialog = qobject_cast<QFileDialog *>(front);
            auto *view = dialog ? dialog->findChild<QTreeView *>(QStringLiteral("treeView")) : nullptr;
            if (!view)
                return false;
            const QAbstractItemModel *model = view->model();
            if (model->rowCount(view->rootIndex()) < 2)
                return false;   // still reading the folder
            for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
                for (int column = 1; column < model->columnCount(view->rootIndex()); ++column) {
                    const QModelIndex index = model->index(row, column, view->rootIndex());
                    const auto *local = dynamic_cast<const vrd::seam::LocalFileColumns *>(view->itemDelegateForColumn(column));
                    shown << (local ? local->Text(index) : index.data().toString());
                }
            }
            QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
            return true;
        }});
        EXPECT_TRUE(driven);
        const QString all = shown.join(QStringLiteral(" | "));
        EXPECT_TRUE(all.contains(QStringLiteral("Папка"))) << all.toStdString();
        EXPECT_TRUE(all.contains(QStringLiteral("2,9 МБ"))) << all.toStdString();
        EXPECT_TRUE(all.contains(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")))) << all.toStdString();
        for (const char *english : {"Folder", "iB", "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep",
                                    "Oct", "Nov", "Dec"})
            EXPECT_FALSE(all.contains(QLatin1String(english))) << all.toStdString();
    }
    QLocale::setDefault(before);
}
