/*
 * Puts one SQLite connection under reading limits for as long as an ExchangeGuard lives. The
 * constructor finds the raw sqlite3 handle behind the Qt driver, saves the defensive,
 * trusted-schema and value-length settings, tightens them and installs a progress callback; the
 * destructor puts each saved value back. The callback compares the time with a deadline that
 * starts at construction and, once that has passed, records it so Worded can replace the engine's
 * failure text. With no handle, every step is skipped.
 */
#include "exchangeguard.h"

#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

namespace vrd::statistic {

namespace {

// Virtual machine steps between two looks at the clock.
constexpr int kStepsPerLook = 10000;

sqlite3 *HandleOf(const QSqlDatabase &db)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    // Only a QVariant whose type name is "sqlite3*" holds a SQLite handle; a handle of any other
    // type name, as another driver gives, yields null.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.data());
}

} // namespace

ExchangeGuard::ExchangeGuard(const QSqlDatabase &db, int seconds)
    : m_db(HandleOf(db)), m_deadline(qint64(seconds) * 1000), m_seconds(seconds)
{
    if (!m_db)
        return;
    // Passing -1 reads a setting without changing it, which is how the old values are kept.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, -1, &m_oldDefensive);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, -1, &m_oldTrusted);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    m_oldLength = sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, kMaxValueBytes);
    sqlite3_progress_handler(m_db, kStepsPerLook, &ExchangeGuard::Progress, this);
}

ExchangeGuard::~ExchangeGuard()
{
    if (!m_db)
        return;
    sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
    sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, m_oldLength);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, m_oldTrusted, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, m_oldDefensive, nullptr);
}

int ExchangeGuard::Progress(void *guard)
{
    auto *self = static_cast<ExchangeGuard *>(guard);
    if (!self->m_deadline.hasExpired())
        return 0;
    self->m_expired = true;
    return 1;   // the engine stops the statement with SQLITE_INTERRUPT
}

QString ExchangeGuard::Worded(const QString &failure) const
{
    if (!m_expired)
        return failure;
    return QStringLiteral("Чтение файла заняло больше %1 с и прервано: файл слишком велик или устроен не так, "
                          "как файл обмена.")
        .arg(m_seconds);
}

QString ExchangeGuard::NotGuardedText()
{
    return QStringLiteral("Файл обмена нельзя прочитать безопасно: драйвер SQLite не даёт доступа к соединению.");
}

} // namespace vrd::statistic
