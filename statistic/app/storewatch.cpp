/*
 * Tells the window when the database changes from outside, in one of two ways chosen in the
 * constructor. For a server location it opens a connection of its own under a unique name and
 * subscribes to the store-changes channel, and any notice there emits Changed. A 15-second timer
 * checks that this connection still answers and listens again if it does not. For a SQLite file it
 * reads the engine's data version every second and emits Changed when the value differs from the
 * last one seen. Any other store gets no timer, so Watching reports false.
 */
#include "storewatch.h"

#include "statistic/core/pglocation.h"
#include "statistic/core/sqliteteststore.h"
#include "statistic/core/storefactory.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QUuid>

namespace vrd::statistic {

namespace {

constexpr int kFilePollMs = 1000;
// How often the listening connection is checked, and connected again when
// the server dropped it.
constexpr int kServerCheckMs = 15000;

} // namespace

StoreWatch::StoreWatch(TestStore &store, const QString &location, QObject *parent)
    : QObject(parent), m_store(store), m_location(location)
{
    if (IsServerLocation(m_location)) {
        // A name of its own keeps this connection apart from the window's in Qt's connection
        // registry, so DropListening removes only this one.
        m_connection = QStringLiteral("vrd-pgwatch-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        // A failed first Listen is not final: the timer below makes CheckListening try again.
        Listen();
        connect(&m_timer, &QTimer::timeout, this, &StoreWatch::CheckListening);
        m_timer.start(kServerCheckMs);
        return;
    }
    if (auto *file = dynamic_cast<SqliteTestStore *>(&m_store)) {
        qint64 version = 0;
        // This is the baseline. If the read fails, m_version stays empty, and the first successful
        // poll only records a value.
        if (file->DataVersion(&version))
            m_version = version;
        connect(&m_timer, &QTimer::timeout, this, &StoreWatch::PollFile);
        m_timer.start(kFilePollMs);
    }
}

StoreWatch::~StoreWatch()
{
    DropListening();
}

bool StoreWatch::Watching() const
{
    return m_connection.isEmpty() ? m_timer.isActive() : m_listening;
}

void StoreWatch::PollFile()
{
    auto *file = dynamic_cast<SqliteTestStore *>(&m_store);
    qint64 version = 0;
    // Only other connections move the file's data version: the window's own
    // downloads and imports show their rows themselves.
    if (!file || !file->DataVersion(&version))
        return;
    // With no baseline yet, nothing counts as changed. Seen 5 and now 7, Changed is emitted once
    // and 7 becomes the baseline.
    const bool changed = m_version && *m_version != version;
    m_version = version;
    if (changed)
        emit Changed();
}

bool StoreWatch::Listen()
{
    // Removing any earlier connection first lets the same name be registered anew.
    DropListening();
    PgLocation location;
    QString error;
    if (!PgLocation::Parse(m_location, &location, &error))
        return false;
    {
        // The handle lives only inside this block, so it is gone before DropListening calls
        // removeDatabase on the name.
        QSqlDatabase db = location.AddConnection(m_connection);
        if (db.open() && db.driver()->subscribeToNotification(QString::fromLatin1(kStoreChangesChannel))) {
            // The notice's payload is ignored: any notice on the channel means changed. With this
            // as the context, the connection ends with the watcher.
            connect(db.driver(), &QSqlDriver::notification, this, [this] { emit Changed(); });
            m_listening = true;
        }
    }
    if (!m_listening)
        DropListening();
    return m_listening;
}

void StoreWatch::CheckListening()
{
    if (m_listening) {
        // Passing false looks the connection up without opening it again.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        QSqlQuery query(db);
        if (db.isOpen() && query.exec(QStringLiteral("SELECT 1")))
            return;
    }
    // Whatever was announced while nobody listened is read now.
    if (Listen())
        emit Changed();
}

void StoreWatch::DropListening()
{
    m_listening = false;
    // A file watcher has no connection name, so there is nothing to drop.
    if (m_connection.isEmpty() || !QSqlDatabase::contains(m_connection))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isOpen() && db.driver())
            db.driver()->unsubscribeFromNotification(QString::fromLatin1(kStoreChangesChannel));
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

} // namespace vrd::statistic
