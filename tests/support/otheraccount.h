#pragma once

// Another account of the computer in a shared exchange folder: a folder every
// account may write that is not sticky, where that account may rename and
// remove the files of others.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <csignal>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vrd::testing {

// Switching to another account (nobody) needs root; the tests that need it
// skip without.
inline bool CanActAsAnotherAccount()
{
    return ::geteuid() == 0;
}

// A folder "shared" in `parent` that every account may write, not sticky,
// which they reach through `parent`; empty when it cannot be made.
inline QString MakeSharedFolder(const QString &parent)
{
    const QString shared = parent + QStringLiteral("/shared");
    if (!QDir(parent).mkdir(QStringLiteral("shared")) || ::chmod(QFile::encodeName(parent).constData(), 0711) != 0
        || ::chmod(QFile::encodeName(shared).constData(), 0777) != 0)
        return {};
    return shared;
}

// Watching `folder` as nobody, it makes Bait(), a file of its own that every
// account may write, and replaces every hidden temporary that appears there
// for the file `target` (".TARGET.*.part") with a symbolic link to the bait
// at once. Gone with the object.
class TemporarySwapper
{
public:
    TemporarySwapper(const QString &folder, const QByteArray &target) : m_bait(folder + QStringLiteral("/theirs"))
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        m_child = ::fork();
        if (m_child == 0) {
            ::close(ready[0]);
            Watch(QFile::encodeName(folder), target, QFile::encodeName(m_bait), ready[1]);
        }
        ::close(ready[1]);
        char signal = 0;
        m_watching = m_child > 0 && ::read(ready[0], &signal, 1) == 1;
        ::close(ready[0]);
    }
    ~TemporarySwapper()
    {
        if (m_child > 0) {
            ::kill(m_child, SIGKILL);
            int status = 0;
            ::waitpid(m_child, &status, 0);
        }
    }
    TemporarySwapper(const TemporarySwapper &) = delete;
    TemporarySwapper &operator=(const TemporarySwapper &) = delete;

    // Whether it made its bait and watches the folder.
    bool Watching() const { return m_watching; }
    // The other account's own file: what it would like to see written.
    QString Bait() const { return m_bait; }

private:
    [[noreturn]] static void Watch(const QByteArray &folder, const QByteArray &target, const QByteArray &bait,
                                   int ready)
    {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            _exit(2);
        const int own = ::open(bait.constData(), O_CREAT | O_WRONLY, 0666);
        if (own < 0 || ::fchmod(own, 0666) != 0)
            _exit(3);
        ::close(own);
        const int watch = ::inotify_init1(0);
        if (watch < 0 || ::inotify_add_watch(watch, folder.constData(), IN_CREATE) < 0)
            _exit(4);
        if (::write(ready, "x", 1) != 1)
            _exit(5);
        const QByteArray prefix = '.' + target + '.';
        alignas(inotify_event) char events[4096];
        for (;;) {
            const ssize_t got = ::read(watch, events, sizeof events);
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(events + at);
                const QByteArray name(event->len ? event->name : "");
                if (name.startsWith(prefix) && name.endsWith(".part")) {
                    const QByteArray path = folder + '/' + name;
                    ::unlink(path.constData());
                    ::symlink(bait.constData(), path.constData());
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    QString m_bait;
    pid_t m_child = -1;
    bool m_watching = false;
};

} // namespace vrd::testing
