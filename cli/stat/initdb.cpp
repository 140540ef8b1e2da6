#include "statcommon.h"

#include "statistic/core/pglocation.h"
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
    int code = 0;
    if (!Parse(parser, args,
               QStringLiteral("Creates an empty test database; refuses to overwrite a file or an existing Tests table."),
               &code))
        return code;
    if (parser.positionalArguments().size() != 1) {
        Err() << "init-db: нужен ровно один FILE\n";
        return 2;
    }
    if (parser.isSet(group) && parser.value(group).isEmpty()) {
        Err() << "init-db: после --group нужно имя группы\n";
        return 2;
    }
    const QString location = parser.positionalArguments().first();
    if (parser.isSet(group) && IsServerLocation(location)) {
        Err() << "init-db: --group относится только к файлу базы данных; доступ к серверу задают его роли\n";
        return 2;
    }
    QString error;
    if (!CreateTestDatabase(location, &error, parser.value(group))) {
        Err() << error << "\n";
        return 1;
    }
    if (IsServerLocation(location)) {
        PgLocation where;
        PgLocation::Parse(location, &where, nullptr);
        Out() << "Создана таблица Tests в базе данных " << where.Shown() << "\n";   // without the password
    } else {
        Out() << "Создана база данных " << location << "\n";
    }
    return 0;
}

} // namespace vrd::cli
