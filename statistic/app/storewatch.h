#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

namespace vrd::statistic {

class TestStore;

// Tells the window when another program (another PC on the shared server,
// vrd-stat, the collection service) has changed the database it shows. On a
// server it listens, on a connection of its own, to what the stores announce
// when they store rows or write the journal; on a file it asks the engine
// every second whether another connection has committed since.
class StoreWatch : public QObject
{
    Q_OBJECT
public:
    // `location` as the window opened it (a server's URI with its password).
    StoreWatch(TestStore &store, const QString &location, QObject *parent = nullptr);
    ~StoreWatch() override;

    // Whether changes are heard at all (a server that refused the listening
    // connection is asked again now and then).
    bool Watching() const;

signals:
    void Changed();

private:
    void PollFile();
    // Connects and listens; true when listening.
    bool Listen();
    // The listening connection still answers, or listens again.
    void CheckListening();
    void DropListening();

    TestStore &m_store;
    QString m_location;
    QTimer m_timer;
    std::optional<qint64> m_version;   // the file's, as last seen
    QString m_connection;              // the listening one; empty for a file
    bool m_listening = false;
};

} // namespace vrd::statistic
