#pragma once

#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>

namespace vrd::statistic {

// A PostgreSQL server location written as libpq's URI:
// postgresql://[user[:password]@]host[:port]/dbname[?param=value&...]
// (also postgres://). Every part is percent-decoded.
// The server-side limits every connection of the programs sets (PostgreSQL's
// time units), unless the URI's "options" set them otherwise.
inline constexpr const char *kLockTimeout = "30s";
inline constexpr const char *kIdleInTransactionTimeout = "60s";

struct PgLocation {
    QString user;       // empty: libpq's default (the login name)
    QString password;   // empty: libpq looks in PGPASSWORD and ~/.pgpass
    bool hasPassword = false;
    QString host;
    int port = 0;       // 0: libpq's default (5432)
    QString database;
    QList<QPair<QString, QString>> options;   // sslmode and the like, in the URI's order

    // Whether `location` names a PostgreSQL server rather than a file.
    static bool IsUri(const QString &location);
    // False, with the reason in `error` (never quoting the password), for
    // anything that is not such a URI.
    static bool Parse(const QString &uri, PgLocation *location, QString *error);
    // The URI again, without the password and without every option that
    // is not harmless (IsHarmless): what messages show.
    QString Shown() const;
    // Whether an option may be shown: one of a short list that says nothing
    // about how to log in. Every other one is left out of messages and
    // masked in program arguments.
    static bool IsHarmless(QStringView key);
    // The parameters as the driver takes them ("key='value';...").
    QString ConnectOptions() const;
    // A connection of the program's PostgreSQL driver (PgDriver) named
    // `name`, with everything above set, not yet opened.
    QSqlDatabase AddConnection(const QString &name) const;
    // Overwrites with '*' the password of every such URI in a program
    // argument (also "--db=postgresql://..."), and the value of every option
    // that is not harmless, in place, so that it does not show in the
    // process list.
    static void MaskPassword(char *argument);
};

} // namespace vrd::statistic
