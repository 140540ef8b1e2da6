#pragma once

#include <QDeadlineTimer>
#include <QSqlDatabase>
#include <QString>

struct sqlite3;

namespace vrd::statistic {

// An exchange file is a database someone else made: while one is read, the
// SQLite connection reading it (its own, or the store's with the file
// attached) runs under these limits. The schema's own functions are not
// trusted, SQL that could corrupt a file is off (defensive mode), no value
// may be longer than kMaxValueBytes, and the engine stops the work after
// kSeconds. Everything is set back when the guard goes.
class ExchangeGuard
{
public:
    // The longest any value of the file may be, in bytes.
    static constexpr int kMaxValueBytes = 1 << 20;
    // The time the whole reading may take: far more than a million rows
    // need, far less than "never ends".
    static constexpr int kSeconds = 300;

    explicit ExchangeGuard(const QSqlDatabase &db, int seconds = kSeconds);
    ~ExchangeGuard();
    ExchangeGuard(const ExchangeGuard &) = delete;
    ExchangeGuard &operator=(const ExchangeGuard &) = delete;

    // False when the connection has no SQLite handle: nothing was guarded,
    // and the file must not be read.
    bool Active() const { return m_db != nullptr; }
    // Whether the time ran out and the engine was stopped.
    bool Expired() const { return m_expired; }

    // `failure` as the user is to read it: the reason the work was stopped
    // when it was, else `failure` itself.
    QString Worded(const QString &failure) const;
    static QString NotGuardedText();

private:
    static int Progress(void *guard);

    sqlite3 *m_db = nullptr;
    QDeadlineTimer m_deadline;
    int m_seconds = 0;
    bool m_expired = false;
    int m_oldLength = 0;
    int m_oldDefensive = 0;
    int m_oldTrusted = 1;
};

} // namespace vrd::statistic
