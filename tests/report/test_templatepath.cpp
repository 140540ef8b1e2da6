// Where the programs find report.fr3: beside themselves in a build tree, in
// the data folder when installed (<prefix>/bin and <prefix>/share/statisticvrd).

#include "statistic/report/reporttemplate.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using vrd::report::ReportTemplate;

// Checks where ReportTemplate::DefaultPath looks, starting from a program folder under a fresh
// prefix that has empty bin and share/statisticvrd folders. Each case creates report.fr3 in none,
// one or both of them. The result is bin/report.fr3 whenever that file exists,
// share/statisticvrd/report.fr3 when only that one does, and bin/report.fr3 again when neither
// exists.
TEST(ReportTemplatePath, ProgramFolderFirstThenInstalledDataFolder)
{
    struct Case {
        const char *name;
        bool beside;
        bool installed;
        const char *expected;  // relative to the prefix
    };
    const Case cases[] = {
        {"build tree", true, false, "bin/report.fr3"},
        {"installed", false, true, "share/statisticvrd/report.fr3"},
        {"a copy beside the program wins", true, true, "bin/report.fr3"},
        {"none: the program's folder is named", false, false, "bin/report.fr3"},
    };
    for (const Case &c : cases) {
        QTemporaryDir prefix;
        ASSERT_TRUE(prefix.isValid());
        QDir root(prefix.path());
        ASSERT_TRUE(root.mkpath(QStringLiteral("bin")) && root.mkpath(QStringLiteral("share/statisticvrd")));
        // Creates an empty file. An ASSERT inside the lambda only returns from the lambda, so a
        // failed open does not end the case.
        auto touch = [&](const char *relative) {
            QFile file(root.filePath(QString::fromLatin1(relative)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        };
        if (c.beside)
            touch("bin/report.fr3");
        if (c.installed)
            touch("share/statisticvrd/report.fr3");
        EXPECT_EQ(ReportTemplate::DefaultPath(root.filePath(QStringLiteral("bin"))),
                  root.filePath(QString::fromLatin1(c.expected)))
            << c.name;
    }
}
