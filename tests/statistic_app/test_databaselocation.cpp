// Which database the window opens: VRD_DB, the setting [Database] Url=, or
// stat.mdb among the candidates; and what it says when the chosen one fails.

#include "appfixture.h"

#include "statistic/core/messages.h"
#include "statistic/core/privatefile.h"

using namespace vrd;
using namespace vrd::statistic;
using namespace vrd::statistic::testing;
using Icon = seam::MessageSeam::Icon;

namespace {

// Restores VRD_DB, which the tests set for a window of their own.
class VariableGuard
{
public:
    VariableGuard() : m_had(qEnvironmentVariableIsSet("VRD_DB")), m_value(qgetenv("VRD_DB")) {}
    ~VariableGuard()
    {
        if (m_had)
            qputenv("VRD_DB", m_value);
        else
            qunsetenv("VRD_DB");
    }

private:
    bool m_had;
    QByteArray m_value;
};

class DatabaseLocation : public WindowFixture
{
protected:
    // A database file of its own, so that which one opened shows in Path().
    QString NewFile(const QString &name)
    {
        const QString path = m_dir.filePath(name);
        QString error;
        EXPECT_TRUE(SqliteTestStore::CreateDatabase(path, &error)) << error.toStdString();
        return path;
    }

    static void SetUrl(const QString &url)
    {
        QSettings settings(QStringLiteral("zorvex"), QStringLiteral("StatisticVRD"));
        if (url.isNull())
            settings.remove(QStringLiteral("Database/Url"));
        else
            settings.setValue(QStringLiteral("Database/Url"), url);
        settings.sync();
    }

    // The window without an explicit location: it chooses for itself.
    void Open(const QString &variable, const QString &url)
    {
        if (variable.isNull())
            qunsetenv("VRD_DB");
        else
            qputenv("VRD_DB", QFile::encodeName(variable));
        SetUrl(url);
        Window();   // the fixture's stat.mdb is the only candidate
    }

    VariableGuard m_guard;
};

TEST_F(DatabaseLocation, VariableThenSettingThenCandidates)
{
    const QString fromVariable = NewFile(QStringLiteral("variable.mdb"));
    const QString fromSetting = NewFile(QStringLiteral("setting.mdb"));
    const QString readOnly = NewFile(QStringLiteral("readonly.mdb"));
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFileDevice::ReadOwner));
    const QString missing = m_dir.filePath(QStringLiteral("missing.mdb"));
    const QString notFound = QStringLiteral("Файл базы данных не найден: ") + missing;
    const QString notWritable = QStringLiteral("Файл базы данных доступен только для чтения: ") + readOnly;
    struct Case {
        const char *name;
        QString variable;   // null: unset
        QString url;        // null: no such line
        QString opened;     // empty: none, the message instead
        QString message;
    };
    const QList<Case> cases = {
        {"neither", {}, {}, m_path, {}},
        {"empty setting", {}, QStringLiteral(""), m_path, {}},
        {"setting", {}, fromSetting, fromSetting, {}},
        {"variable", fromVariable, {}, fromVariable, {}},
        {"both: the variable wins", fromVariable, fromSetting, fromVariable, {}},
        {"empty variable leaves the setting", QStringLiteral(""), fromSetting, fromSetting, {}},
        // A chosen file that will not open is not replaced by a candidate,
        // and the message says which file it is and why.
        {"variable names a missing file", missing, fromSetting, {}, notFound},
        {"setting names a missing file", {}, missing, {}, notFound},
        {"variable names a read-only file", readOnly, {}, {}, notWritable},
        {"setting names a read-only file", {}, readOnly, {}, notWritable},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_messages.messages.clear();
        Open(c.variable, c.url);
        EXPECT_EQ(m_window->DatabaseOpened(), !c.opened.isEmpty());
        if (c.opened.isEmpty()) {
            ASSERT_EQ(m_messages.messages.size(), 1);
            EXPECT_EQ(m_messages.messages[0].text, c.message);
            EXPECT_EQ(m_messages.messages[0].caption, ErrorCaption());
            EXPECT_FALSE(QFileInfo::exists(missing)) << "opening never creates a database";
        } else {
            EXPECT_EQ(m_window->Store().Path(), c.opened);
            EXPECT_TRUE(m_messages.messages.isEmpty());
        }
        m_window.reset();
    }
}

// Among the places stat.mdb is looked for, one that holds a file that does
// not open is named with its reason; the general message is for none at all.
TEST_F(DatabaseLocation, CandidateThatWillNotOpenIsNamed)
{
    qunsetenv("VRD_DB");
    SetUrl({});
    QDir(m_dir.path()).mkpath(QStringLiteral("user"));
    const QString readOnly = NewFile(QStringLiteral("user/stat.mdb"));
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFileDevice::ReadOwner));
    const QString missing = m_dir.filePath(QStringLiteral("system/stat.mdb"));
    struct Case {
        const char *name;
        QStringList candidates;
        QString message;
    };
    const QList<Case> cases = {
        {"read-only among missing ones", {missing, readOnly, missing},
         QStringLiteral("Файл базы данных доступен только для чтения: ") + readOnly},
        {"none anywhere", {missing, m_dir.filePath(QStringLiteral("stat2.mdb"))}, DatabaseOpenFailedText()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_messages.messages.clear();
        TMainForm::Environment environment;
        environment.messages = &m_messages;
        environment.databaseCandidates = c.candidates;
        TMainForm window(environment);
        EXPECT_FALSE(window.DatabaseOpened());
        ASSERT_EQ(m_messages.messages.size(), 1);
        EXPECT_EQ(m_messages.messages[0].text, c.message);
    }
}

// A database every account may read opens, and the window says so once,
// as vrd-stat does.
TEST_F(DatabaseLocation, DatabaseReadableByEveryoneIsWarnedAboutOnce)
{
    qunsetenv("VRD_DB");
    SetUrl({});
    ASSERT_TRUE(QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                  | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    Window().show();
    ASSERT_TRUE(m_window->DatabaseOpened());
    ASSERT_EQ(m_messages.messages.size(), 1);
    EXPECT_EQ(m_messages.messages[0].text, ReadableByOthersWarning(m_path));
    EXPECT_TRUE(m_messages.messages[0].text.contains(m_path));
    EXPECT_EQ(m_messages.messages[0].icon, Icon::Warning);
    m_window->hide();
    m_window->show();
    EXPECT_EQ(m_messages.messages.size(), 1);

    // Closed to others: not a word.
    m_window.reset();
    m_messages.messages.clear();
    ASSERT_TRUE(QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    Window().show();
    EXPECT_TRUE(m_messages.messages.isEmpty());
}

// A server that cannot be reached, or a URI that is no URI: the usual
// message, the reason on the next line, the password nowhere.
TEST_F(DatabaseLocation, ServerFailureShowsTheReasonWithoutThePassword)
{
    const QString password = QStringLiteral("Sekr3t-Pa55");
    struct Case {
        const char *name;
        QString uri;
        QString reasonHas;
    };
    const QList<Case> cases = {
        // Port 1 on this PC: refused at once.
        {"unreachable", QStringLiteral("postgresql://vrd:%1@127.0.0.1:1/stat").arg(password),
         QStringLiteral("postgresql://vrd@127.0.0.1:1/stat")},
        {"bad port", QStringLiteral("postgresql://vrd:%1@127.0.0.1:port/stat").arg(password), QString()},
        {"encoded password", QStringLiteral("postgres://vrd:%1%21@127.0.0.1:1/stat").arg(password),
         QStringLiteral("127.0.0.1")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool variable : {false, true}) {
            SCOPED_TRACE(variable ? "VRD_DB" : "Url");
            m_messages.messages.clear();
            if (variable)
                Open(c.uri, {});
            else
                Open({}, c.uri);
            EXPECT_FALSE(m_window->DatabaseOpened());
            ASSERT_EQ(m_messages.messages.size(), 1);
            const QString text = m_messages.messages[0].text;
            EXPECT_TRUE(text.startsWith(DatabaseOpenFailedText() + QLatin1Char('\n'))) << text.toStdString();
            EXPECT_GT(text.size(), DatabaseOpenFailedText().size() + 1) << "a reason follows";
            EXPECT_TRUE(text.contains(c.reasonHas)) << text.toStdString();
            EXPECT_EQ(m_messages.messages[0].icon, Icon::Error);
            for (const QString &shown : {text, m_messages.messages[0].caption, m_window->windowTitle()})
                EXPECT_FALSE(shown.contains(password)) << shown.toStdString();
            m_window.reset();
        }
    }

    // The program ends with a failure status.
    SetUrl(cases[0].uri);
    qunsetenv("VRD_DB");
    seam::RecordingMessageSeam messages;
    TMainForm::Environment environment;
    environment.messages = &messages;
    environment.databaseCandidates = {m_path};
    EXPECT_NE(TMainForm::Run(environment), 0);
    EXPECT_EQ(messages.messages.size(), 1);
}

} // namespace
