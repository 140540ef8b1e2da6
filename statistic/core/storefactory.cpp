#include "storefactory.h"

#include "pglocation.h"
#include "pgteststore.h"
#include "sqliteteststore.h"

#include <QSettings>

namespace vrd::statistic {

bool IsServerLocation(const QString &location)
{
    return PgLocation::IsUri(location);
}

QString ConfiguredLocation()
{
    const QString variable = qEnvironmentVariable("VRD_DB").trimmed();
    if (!variable.isEmpty())
        return variable;
    const QSettings settings(QStringLiteral("zorvex"), QStringLiteral("StatisticVRD"));
    return settings.value(QStringLiteral("Database/Url")).toString().trimmed();
}

std::unique_ptr<TestStore> NewTestStore(const QString &location)
{
    if (IsServerLocation(location))
        return std::make_unique<PgTestStore>();
    return std::make_unique<SqliteTestStore>();
}

std::unique_ptr<TestStore> OpenTestStore(const QString &location, QString *error)
{
    std::unique_ptr<TestStore> store = NewTestStore(location);
    if (!store->Open(location, error))
        return nullptr;
    return store;
}

bool CreateTestDatabase(const QString &location, QString *error, const QString &group)
{
    if (IsServerLocation(location))
        return PgTestStore::CreateTables(location, error);
    return SqliteTestStore::CreateDatabase(location, error, group);
}

} // namespace vrd::statistic
