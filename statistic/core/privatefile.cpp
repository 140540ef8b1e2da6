#include "privatefile.h"

#include "messages.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <vector>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vrd::statistic {

namespace {

QString SystemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

void SyncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Gives the new file the owner, group and mode of the regular file it is to
// replace. Where the group cannot be carried over (the user is not in it),
// the new file is in the user's own group, which never had the old file's
// group access: that access is left out rather than handed to another group.
bool TakeOver(int fd, const struct stat &old, QString *why)
{
    struct stat own {};
    if (::fstat(fd, &own) != 0) {
        *why = SystemText(errno);
        return false;
    }
    mode_t mode = old.st_mode & 0777;
    if (own.st_uid != old.st_uid || own.st_gid != old.st_gid) {
        // Only root may give a file away; anybody may pass it to one of their groups.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0)
            mode &= ~static_cast<mode_t>(S_IRWXG);
    }
    if (::fchmod(fd, mode) != 0) {
        *why = SystemText(errno);
        return false;
    }
    return true;
}

// The hidden temporary name of a replacement of `fileName`.
QString TemporaryName(const QString &fileName)
{
    return QLatin1Char('.') + fileName + QLatin1Char('.') + QUuid::createUuid().toString(QUuid::Id128).left(8)
           + QStringLiteral(".part");
}

// Removes the temporaries of `fileName` in `folder` that a writer killed
// half-way left behind: ours, and locked by nobody (a writer holds the lock
// on its temporary until it is done). Others' files and files in use stay.
void RemoveLeftTemporaries(const QString &folder, const QString &fileName)
{
    const QRegularExpression pattern(QLatin1String("^\\.") + QRegularExpression::escape(fileName)
                                     + QLatin1String("\\.[0-9a-f]{8}\\.part$"));
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    const int scan = ::dup(dir);
    DIR *entries = scan >= 0 ? ::fdopendir(scan) : nullptr;
    if (!entries) {
        if (scan >= 0)
            ::close(scan);
        ::close(dir);
        return;
    }
    while (const dirent *entry = ::readdir(entries)) {
        if (!pattern.match(QFile::decodeName(entry->d_name)).hasMatch())
            continue;
        const int fd = ::openat(dir, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid()
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && ::fstatat(dir, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev
            && named.st_ino == held.st_ino)
            ::unlinkat(dir, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(entries);
    ::close(dir);
}

// Private folders where writers that open their file by name build it, in
// the user's temporary folder: each writer holds a lock on its folder until
// it is done.
const QString kBuildFolderPrefix = QStringLiteral("vrd-export-");

// Removes the build folders that writers killed half-way left behind: ours,
// and locked by nobody. A folder made a moment ago may not be locked yet by
// its writer: it stays until the next time.
void RemoveLeftBuildFolders()
{
    const QDir temporary(QDir::tempPath());
    const QDateTime settled = QDateTime::currentDateTimeUtc().addSecs(-60);
    for (const QFileInfo &entry : temporary.entryInfoList({kBuildFolderPrefix + QLatin1Char('*')},
                                                          QDir::Dirs | QDir::NoSymLinks | QDir::Hidden)) {
        if (entry.ownerId() != ::geteuid() || entry.lastModified().toUTC() > settled)
            continue;
        const int fd = ::open(QFile::encodeName(entry.absoluteFilePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            QDir(entry.absoluteFilePath()).removeRecursively();
        ::close(fd);
    }
}

} // namespace

std::optional<gid_t> GroupId(const QString &name)
{
    const QByteArray encoded = name.toLocal8Bit();
    std::vector<char> buffer(4096);
    for (;;) {
        struct group entry {};
        struct group *found = nullptr;
        const int error = ::getgrnam_r(encoded.constData(), &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || !found)
            return std::nullopt;
        return found->gr_gid;
    }
}

int CreateFileWithMode(const QString &path, mode_t mode, QString *why)
{
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL: never an existing file, and never through a symbolic link.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        const int error = errno;
        if (why)
            *why = SystemText(error);
        errno = error;
        return -1;
    }
    // open() applied the umask; the descriptor gets the mode itself, before
    // a single byte is written.
    if (::fchmod(fd, mode) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(name.constData());
        if (why)
            *why = SystemText(error);
        errno = error;
        return -1;
    }
    return fd;
}

ReplacementFile::ReplacementFile(const QString &target)
    : m_target(target)
{
}

ReplacementFile::~ReplacementFile()
{
    Discard();
}

bool ReplacementFile::Create(QString *why)
{
    Discard();
    const QFileInfo target(m_target);
    const QDir folder(target.absolutePath());
    RemoveLeftTemporaries(folder.path(), target.fileName());
    for (int attempt = 0; attempt < 10; ++attempt) {
        const QString name = folder.filePath(TemporaryName(target.fileName()));
        m_fd = CreateFileWithMode(name, kPrivateFileMode, why);
        if (m_fd >= 0) {
            m_temporary = name;
            m_committed = false;
            // Held until the file is committed or discarded, also after
            // Close(): the next writer of the same name leaves it alone.
            ::flock(m_fd, LOCK_EX | LOCK_NB);
            m_lock = ::dup(m_fd);
            return true;
        }
        if (errno != EEXIST)
            return false;   // not a clash of names: the folder is missing or closed
    }
    return false;
}

bool ReplacementFile::Fill(const QString &source, QString *why)
{
    if (m_fd < 0) {
        *why = SystemText(EBADF);
        return false;
    }
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) {
        *why = SystemText(errno);
        return false;
    }
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            *why = SystemText(errno);
            ::close(in);
            return false;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(m_fd, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                *why = WriteFault(errno);
                ::close(in);
                return false;
            }
            done += put;
        }
    }
    ::close(in);
    return true;
}

QString ReplacementFile::WriteFault(int error) const
{
    return IsNoRoom(error) ? DiskFullText(m_target) : SystemText(error);
}

bool ReplacementFile::CreateForNamedWriter(QString *building, QString *why)
{
    if (!Create(why))
        return false;
    if (!OthersCanReplaceIn(QFileInfo(m_target).absolutePath())) {
        Close();
        *building = m_temporary;
        return true;
    }
    RemoveLeftBuildFolders();
    auto folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QLatin1Char('/') + kBuildFolderPrefix
                                                  + QStringLiteral("XXXXXX"));
    if (!folder->isValid()) {
        *why = folder->errorString();
        Discard();
        return false;
    }
    m_buildLock = ::open(QFile::encodeName(folder->path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_buildLock >= 0)
        ::flock(m_buildLock, LOCK_EX | LOCK_NB);
    const QString path = folder->filePath(QFileInfo(m_target).fileName());
    const int made = CreateFileWithMode(path, kPrivateFileMode, why);
    if (made < 0) {
        Discard();
        return false;
    }
    ::close(made);
    m_privateFolder = std::move(folder);
    m_building = path;
    *building = path;
    return true;
}

void ReplacementFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool ReplacementFile::Commit(QString *why)
{
    QString reason;
    const auto fail = [&](const QString &text) {
        if (why)
            *why = text;
        Discard();
        return false;
    };
    if (m_temporary.isEmpty())
        return fail(SystemText(ENOENT));
    if (!m_building.isEmpty()) {
        if (!Fill(m_building, &reason))
            return fail(reason);
        ReleaseBuildFolder();
    }
    const QByteArray temporary = QFile::encodeName(m_temporary);
    if (m_fd < 0) {
        // Owner and mode can be set through a descriptor opened for reading.
        m_fd = ::open(temporary.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (m_fd < 0)
            return fail(SystemText(errno));
    }
    const QByteArray target = QFile::encodeName(m_target);
    struct stat old {};
    if (::lstat(target.constData(), &old) == 0 && S_ISREG(old.st_mode) && !TakeOver(m_fd, old, &reason))
        return fail(reason);
    // Flushed once, before the rename: a crash never leaves a file under the
    // target's name that looks complete and is not.
    if (::fsync(m_fd) != 0)
        return fail(WriteFault(errno));
    struct stat made {};
    if (::fstat(m_fd, &made) != 0)
        return fail(SystemText(errno));
    Close();
    if (std::rename(temporary.constData(), target.constData()) != 0)
        return fail(SystemText(errno));
    m_committed = true;
    ReleaseLock();
    // In a folder others may write, the name may have been given to another
    // file meanwhile: the target is then not what was made.
    struct stat placed {};
    if (::lstat(target.constData(), &placed) != 0 || placed.st_dev != made.st_dev || placed.st_ino != made.st_ino) {
        if (why)
            *why = QStringLiteral("Файл %1 подменён другой учётной записью во время записи; проверьте папку.")
                       .arg(m_target);
        m_temporary.clear();
        return false;
    }
    SyncFolder(QFileInfo(m_target).absolutePath());
    return true;
}

void ReplacementFile::Discard()
{
    Close();
    if (!m_committed && !m_temporary.isEmpty())
        ::unlink(QFile::encodeName(m_temporary).constData());
    ReleaseLock();
    ReleaseBuildFolder();
    m_temporary.clear();
    m_committed = false;
}

void ReplacementFile::ReleaseBuildFolder()
{
    m_privateFolder.reset();
    m_building.clear();
    if (m_buildLock >= 0)
        ::close(m_buildLock);
    m_buildLock = -1;
}

void ReplacementFile::ReleaseLock()
{
    if (m_lock >= 0)
        ::close(m_lock);
    m_lock = -1;
}

bool OthersCanReplaceIn(const QString &folder)
{
    struct stat info {};
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0)
        return false;
    return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0;
}

bool PrepareFileForWriter(const QString &path, QString *why)
{
    if (path.isEmpty())
        return true;
    const int fd = CreateFileWithMode(path, kPrivateFileMode, why);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    return errno == EEXIST;
}

QString ReadableByOthersWarning(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || (info.st_mode & S_IROTH) == 0)
        return {};
    return QStringLiteral("Внимание: базу данных %1 могут читать все пользователи компьютера. "
                          "Закрыть её для них: chmod 600 %1")
        .arg(path);
}

} // namespace vrd::statistic
