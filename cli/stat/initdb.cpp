/*
 * Implements init-db, which creates an empty test database, either as a file or as the Tests table
 * on a PostgreSQL server named by a URI. All argument checks come first and return 2: exactly one
 * FILE, a non-empty --group used only with a file, and a non-empty --grant used only with a
 * server. With --grant it creates Tests when it is missing and then gives the role its rights.
 * Otherwise CreateTestDatabase does the work.
 */
#include "statcommon.h"

#include "statistic/core/pglocation.h"
#include "statistic/core/pgteststore.h"
#include "statistic/core/storefactory.h"

namespace vrd::cli {

using namespace vrd::statistic;

int InitDb(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("The database file to create, or a PostgreSQL URI\n"
                                                "postgresql://[user@]host[:port]/dbname of an existing\n"
                                                "database to create the table Tests in."));
    const QCommandLineOption group({QStringLiteral("group")},
                                   QStringLiteral("Share the database file with this group: the file is the group's and"
                                                  " its members may read and write it (mode 0660). Without it only"
                                                  " the owner may (0600)."),
                                   QStringLiteral("NAME"));
    parser.addOption(group);
    const QCommandLineOption grant({QStringLiteral("grant")},
                                   QStringLiteral("On a PostgreSQL server: give the existing role ROLE what a service PC"
                                                  " needs on Tests (read, store, delete rows; not change or drop the"
                                                  " tables). Run as the owner of Tests; an existing Tests is kept and"
                                                  " only the rights are given."),
                                   QStringLiteral("ROLE"));
    parser.addOption(grant);
    int code = 0;
    if (!Parse(parser, args,
               QStringLiteral("Creates an empty test database; refuses to overwrite a file or an existing Tests table."),
               &code))
        return code;
    if (parser.positionalArguments().size() != 1) {
        Err() << "init-db: нужен ровно один FILE\n";
        return 2;
    }
    // Catches an option that was given with an empty value, such as --group=.
    if (parser.isSet(group) && parser.value(group).isEmpty()) {
        Err() << "init-db: после --group нужно имя группы\n";
        return 2;
    }
    const QString location = parser.positionalArguments().first();
    if (parser.isSet(group) && IsServerLocation(location)) {
        Err() << "init-db: --group относится только к файлу базы данных; доступ к серверу задают его роли\n";
        return 2;
    }
    if (parser.isSet(grant) && parser.value(grant).isEmpty()) {
        Err() << "init-db: после --grant нужно имя роли\n";
        return 2;
    }
    if (parser.isSet(grant) && !IsServerLocation(location)) {
        Err() << "init-db: --grant относится только к базе данных на сервере PostgreSQL\n";
        return 2;
    }
    QString error;
    if (parser.isSet(grant)) {
        PgLocation where;
        // The parse result is not checked; where is used only for the name shown in the success
        // lines.
        PgLocation::Parse(location, &where, nullptr);
        bool existed = false;
        // An existing Tests is not an error here: CreateTables failing with existed set goes on to
        // granting, so the table is kept and only the rights are given.
        if (!PgTestStore::CreateTables(location, &error, &existed) && !existed) {
            Err() << error << "\n";
            return 1;
        }
        if (!PgTestStore::GrantUse(location, parser.value(grant), &error)) {
            Err() << error << "\n";
            return 1;
        }
        // The creation line appears only when the table was made by this run.
        if (!existed)
            Out() << "Создана таблица Tests в базе данных " << where.Shown() << "\n";
        Out() << "Роль " << parser.value(grant) << " получила права на Tests в базе данных " << where.Shown() << "\n";
        return 0;
    }
    // parser.value gives an empty name when --group is absent, which is the owner-only case (mode
    // 0600) of the help text.
    if (!CreateTestDatabase(location, &error, parser.value(group))) {
        Err() << error << "\n";
        return 1;
    }
    if (IsServerLocation(location)) {
        PgLocation where;
        PgLocation::Parse(location, &where, nullptr);
        Out() << "Создана таблица Tests в базе данных " << where.Shown() << "\n";   // without the password
    } else {
        // The file is reported as given on the command line.
        Out() << "Создана база данных " << location << "\n";
    }
    return 0;
}

} // namespace vrd::cli
