/*
 * Implements the command that creates a new, empty test database at the single FILE given. A wrong
 * argument count is a usage error with status 2; a failed creation returns status 1 with the
 * store's message.
 */
#include "statcommon.h"

#include "statistic/core/sqliteteststore.h"

namespace vrd::cli {

using namespace vrd::statistic;

int InitDb(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The database file to create."));
    int code = 0;
    if (!Parse(parser, args, QStringLiteral("Creates an empty test database; refuses to overwrite a file."), &code))
        return code;
    if (parser.positionalArguments().size() != 1) {
        Err() << "init-db: нужен ровно один FILE\n";
        return 2;
    }
    QString error;
    if (!SqliteTestStore::CreateDatabase(parser.positionalArguments().first(), &error)) {
        Err() << error << "\n";
        return 1;
    }
    Out() << "Создана база данных " << parser.positionalArguments().first() << "\n";
    return 0;
}

} // namespace vrd::cli
