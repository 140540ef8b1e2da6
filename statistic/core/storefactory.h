#pragma once

#include "teststore.h"

#include <memory>

namespace vrd::statistic {

// Where the test database is: a PostgreSQL URI (postgresql://... or
// postgres://...) names a shared server, anything else an SQLite file.
bool IsServerLocation(const QString &location);

// The database the user has named for the statistics programs: the
// environment variable VRD_DB, else `[Database] Url=` of
// ~/.config/zorvex/StatisticVRD.conf; empty when neither names one (the
// programs then look for stat.mdb).
QString ConfiguredLocation();

// A warning when `[Database] Url=` (VRD_DB not set) holds the server's
// password and the settings file may be read by other accounts (its group or
// everybody); empty otherwise. The password itself is never in it.
QString ConfiguredPasswordWarning();

// A closed store of the engine `location` calls for.
std::unique_ptr<TestStore> NewTestStore(const QString &location);

// The store of `location`, opened; null with the reason in `error`.
std::unique_ptr<TestStore> OpenTestStore(const QString &location, QString *error);

// A new test database: a new SQLite file (never replacing one), or `Tests`
// with its sequence and indexes in an existing server database (refused when
// `Tests` is there). `group` shares a new file with that group (0660).
bool CreateTestDatabase(const QString &location, QString *error, const QString &group = {});

} // namespace vrd::statistic
