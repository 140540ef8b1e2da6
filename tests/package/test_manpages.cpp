// The manual pages in resources/man say what the programs' --help says: the
// same commands, the same options with the same arguments, the same fault
// kinds. groff renders every page without a warning, and the menu entries in
// resources/desktop pass desktop-file-validate.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using Names = std::set<std::string>;

const QString kSourceDir = QStringLiteral(VRD_SOURCE_DIR);

// The built program of that name, wherever its folder put it; empty when it is not built.
QString Built(const QString &name)
{
    QDirIterator it(QStringLiteral(VRD_BINARY_DIR), {name}, QDir::Files | QDir::Executable,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.contains(QLatin1String("/CMakeFiles/")) && !path.contains(QLatin1String("/_CPack_Packages/")))
            return path;
    }
    return {};
}

QString Output(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess process;
    process.start(program, args);
    EXPECT_TRUE(process.waitForFinished(30000)) << program.toStdString();
    if (exitCode)
        *exitCode = process.exitCode();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The lines of a --help text after `heading` up to the next blank line
// followed by another heading (or the end).
QStringList Block(const QString &help, const QString &heading)
{
    QStringList block;
    bool inside = false;
    for (const QString &line : help.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1Char(' ')) && !line.isEmpty())
            inside = line == heading;
        else if (inside)
            block << line;
    }
    return block;
}

// "--port PATH" for "  --port <PATH>   Serial port ...", the help options left out.
Names HelpOptions(const QString &help)
{
    static const QRegularExpression option(QStringLiteral("^  (?:-\\w, )?(--[\\w-]+)(?: <([^>]+)>)?(?:  |$)"));
    Names names;
    for (const QString &line : Block(help, QStringLiteral("Options:"))) {
        const auto match = option.match(line);
        if (match.hasMatch() && !match.captured(1).startsWith(QLatin1String("--help")))
            names.insert((match.captured(1) + (match.hasCaptured(2) ? u' ' + match.captured(2) : QString()))
                             .toStdString());
    }
    return names;
}

// Names listed as "  NAME [ARG]   text" in a block of the help: commands, fault kinds.
Names HelpList(const QStringList &block, const QRegularExpression &entry)
{
    Names names;
    for (const QString &line : block) {
        const auto match = entry.match(line);
        if (match.hasMatch())
            names.insert(match.captured(1).toStdString());
    }
    return names;
}

// A manual page as sections (.SH) and subsections (.SS), each with the tags of
// its .TP paragraphs as plain text: "--port PATH", "cut[:K]@CMD".
struct ManPage {
    std::map<std::string, Names> tags;  // by "SECTION" and "SECTION/SUBSECTION"
    std::vector<std::string> subsections;  // of COMMANDS, in order

    Names Tags(const std::string &key) const
    {
        const auto found = tags.find(key);
        return found == tags.end() ? Names() : found->second;
    }
};

// The words of a macro line ("quoted words" kept whole), without the macro.
QStringList MacroArguments(const QString &line)
{
    static const QRegularExpression word(QStringLiteral("\"([^\"]*)\"|(\\S+)"));
    QStringList words;
    auto it = word.globalMatch(line.section(QLatin1Char(' '), 1));
    while (it.hasNext()) {
        const auto match = it.next();
        words << (match.hasCaptured(1) ? match.captured(1) : match.captured(2));
    }
    return words;
}

QString Plain(QString text)
{
    static const QRegularExpression font(QStringLiteral("\\\\f[BIRP]"));
    text.remove(font).remove(QStringLiteral("\\&"));
    return text.replace(QStringLiteral("\\-"), QStringLiteral("-")).simplified();
}

// The text a font macro prints: .B and .I join their words with blanks, the
// alternating ones (.BI, .BR, .IR...) without.
QString MacroText(const QString &line)
{
    const QString macro = line.section(QLatin1Char(' '), 0, 0);
    const QStringList words = MacroArguments(line);
    return Plain(macro.size() == 2 ? words.join(QLatin1Char(' ')) : words.join(QString()));
}

ManPage ReadManPage(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    ManPage page;
    std::string section, key;
    bool tagNext = false;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (tagNext) {
            page.tags[key].insert(MacroText(line).toStdString());
            tagNext = false;
        } else if (line.startsWith(QLatin1String(".SH "))) {
            section = MacroText(line).toStdString();
            key = section;
        } else if (line.startsWith(QLatin1String(".SS "))) {
            const std::string name = MacroText(line).toStdString();
            key = section + '/' + name.substr(0, name.find(' '));
            if (section == "COMMANDS")
                page.subsections.push_back(name);
        } else if (line == QLatin1String(".TP")) {
            tagNext = true;
        }
    }
    return page;
}

Names WithoutHelp(Names names)
{
    std::erase_if(names, [](const std::string &name) { return name.find("--help") != std::string::npos; });
    return names;
}

QString ManSource(const QString &program)
{
    return kSourceDir + QStringLiteral("/resources/man/") + program + QStringLiteral(".1");
}

} // namespace

// A program with commands (vrd-stat, vrd-setup): every command of the help has
// its subsection under COMMANDS with the command's options, and no other.
TEST(ManPages, CommandsAndTheirOptionsMatchTheHelp)
{
    const QRegularExpression command(QStringLiteral("^  ([a-z][\\w-]*(?: [A-Z]+)?)(?:  |$)"));
    for (const QString &program : {QStringLiteral("vrd-stat"), QStringLiteral("vrd-setup")}) {
        const QString binary = Built(program);
        if (binary.isEmpty())
            continue;
        SCOPED_TRACE(program.toStdString());
        ASSERT_TRUE(QFileInfo::exists(ManSource(program))) << "no manual page " << ManSource(program).toStdString();
        const ManPage page = ReadManPage(ManSource(program));
        const QString help = Output(binary, {QStringLiteral("--help")});
        const Names commands = HelpList(Block(help, QStringLiteral("Commands:")), command);
        ASSERT_FALSE(commands.empty()) << help.toStdString();
        EXPECT_EQ(Names(page.subsections.begin(), page.subsections.end()), commands);
        for (const std::string &entry : commands) {
            const std::string name = entry.substr(0, entry.find(' '));
            SCOPED_TRACE(name);
            const Names options = HelpOptions(Output(binary, {QString::fromStdString(name), QStringLiteral("--help")}));
            EXPECT_EQ(page.Tags("COMMANDS/" + name), options);
        }
    }
}

TEST(ManPages, SimulatorOptionsAndFaultsMatchTheHelp)
{
    const QString binary = Built(QStringLiteral("vrd-sim"));
    ASSERT_FALSE(binary.isEmpty());
    const ManPage page = ReadManPage(ManSource(QStringLiteral("vrd-sim")));
    const QString help = Output(binary, {QStringLiteral("--help")});
    EXPECT_EQ(WithoutHelp(page.Tags("OPTIONS")), HelpOptions(help));
    // "  cut[:K]@CMD      the last K bytes missing" in the description.
    const Names faults = HelpList(help.split(QLatin1Char('\n')), QRegularExpression(QStringLiteral("^  (\\S+@CMD) ")));
    EXPECT_GE(faults.size(), 8u) << help.toStdString();
    EXPECT_EQ(page.Tags("FAULTS"), faults);
}

TEST(ManPages, RenderWithoutWarnings)
{
    const QString man = QStandardPaths::findExecutable(QStringLiteral("man"));
    if (man.isEmpty())
        GTEST_SKIP() << "man is not installed";
    const QFileInfoList pages = QDir(kSourceDir + QStringLiteral("/resources/man")).entryInfoList({QStringLiteral("*.1")});
    ASSERT_GE(pages.size(), 3);
    for (const QFileInfo &page : pages) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
        process.setProcessEnvironment(environment);
        process.start(man, {QStringLiteral("-l"), QStringLiteral("--warnings"), page.filePath()});
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitCode(), 0) << page.fileName().toStdString();
        EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()).toStdString(), "") << page.fileName().toStdString();
        EXPECT_TRUE(process.readAllStandardOutput().contains("SEE ALSO")) << page.fileName().toStdString();
    }
}

TEST(MenuEntries, PassDesktopFileValidate)
{
    const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validate.isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed";
    const QFileInfoList entries =
        QDir(kSourceDir + QStringLiteral("/resources/desktop")).entryInfoList({QStringLiteral("*.desktop")});
    ASSERT_GE(entries.size(), 2);
    for (const QFileInfo &entry : entries) {
        int exitCode = -1;
        const QString out = Output(validate, {entry.filePath()}, &exitCode);
        EXPECT_EQ(exitCode, 0) << entry.fileName().toStdString();
        EXPECT_EQ(out.toStdString(), "") << entry.fileName().toStdString();
    }
}
