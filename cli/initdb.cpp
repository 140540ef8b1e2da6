#include "statcommon.h"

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
    int code = 0;
    if (!Parse(parser, args,
               QStringLiteral("Creates an empty test database; refuses to overwrite a file or an existing Tests table."),
               &code))
        return code;
    if (parser.positionalArguments().size() != 1) {
        Err() << "init-db: нужен ровно один FILE\n";
        return 2;
    }
    const QString location = parser.positionalArguments().first();
    QString error;
    if (!CreateTestDatabase(location, &error)) {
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
