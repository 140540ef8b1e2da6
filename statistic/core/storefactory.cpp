/*
 * Picks the engine for the test database from a location string: a PostgreSQL URI goes to
 * PgTestStore, anything else to SqliteTestStore. The same test decides whether CreateTestDatabase
 * adds server tables or makes a new file. The location comes from VRD_DB, or from the settings'
 * Database/Url when the variable is empty after trimming.
 */
#include "storefactory.h"

#include "pglocation.h"
#include "pgteststore.h"
#include "sqliteteststore.h"

#include <QFile>
#include <QSettings>

#include <sys/stat.h>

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

QString ConfiguredPasswordWarning()
{
    // VRD_DB wins in ConfiguredLocation, so a password in the settings is not the one in use then,
    // and no warning is given.
    if (!qEnvironmentVariable("VRD_DB").trimmed().isEmpty())
        return {};
    const QSettings settings(QStringLiteral("zorvex"), QStringLiteral("StatisticVRD"));
    const QString url = settings.value(QStringLiteral("Database/Url")).toString().trimmed();
    PgLocation location;
    if (!PgLocation::IsUri(url) || !PgLocation::Parse(url, &location, nullptr))
        return {};
    const bool password = location.hasPassword && !location.password.isEmpty();   // from user:password@ or ?password=
    struct stat info {};
    // A warning needs all three: a non-empty password, a stat() that succeeds, and a group- or
    // other-read bit on the file. A file that stat() cannot reach gives an empty result.
    if (!password || ::stat(QFile::encodeName(settings.fileName()).constData(), &info) != 0
        || (info.st_mode & (S_IRGRP | S_IROTH)) == 0)
        return {};
    return QStringLiteral("Внимание: в файле настроек %1, который могут читать другие пользователи, записан пароль "
                          "базы данных. Перенесите его в ~/.pgpass (chmod 600) или закройте файл: chmod 600 %1")
        .arg(settings.fileName());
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
    // A store that fails to open is dropped here, so callers get either an open store or null with
    // the reason in error.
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
