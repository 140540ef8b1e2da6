#pragma once

// Files that hold test rows tie card numbers to test results: the programs
// create them readable and writable by their owner only, whatever the umask,
// and a file they replace keeps the owner, group and mode it had.

#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <sys/types.h>

namespace vrd::statistic {

// Owner read and write, nothing for anybody else.
constexpr mode_t kPrivateFileMode = 0600;
// A database several accounts share through their group: owner and group
// read and write.
constexpr mode_t kSharedDatabaseMode = 0660;

// The id of the group called `name`; nothing when there is no such group.
std::optional<gid_t> GroupId(const QString &name);

// Creates `path`, which must not exist yet (a symbolic link there counts as
// existing), with exactly `mode`: the umask cannot open it further or close
// it, as the mode is set on the new descriptor before anything is written.
// Returns the descriptor, open for writing, or -1 with the system's reason in
// `why` and errno kept.
int CreateFileWithMode(const QString &path, mode_t mode, QString *why);

// A file that takes the place of `target` only once it is complete: written
// under a hidden temporary name beside the target (same file system, so the
// final rename is atomic), created with kPrivateFileMode. Commit() gives it
// the owner, group and mode of the file it replaces, or leaves it private
// when there is none, flushes it and renames it over the target. Until then
// an existing target stays as it was; the temporary file is removed when the
// object goes without a commit. A temporary left by a writer that was killed
// is removed by the next Create() for the same target: each writer holds a
// lock on its temporary until it commits or discards it. Commit() fails when
// the name it renamed was not its temporary any more (another account
// replaced it in a shared folder): never reported as a success.
class ReplacementFile
{
public:
    explicit ReplacementFile(const QString &target);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile &) = delete;
    ReplacementFile &operator=(const ReplacementFile &) = delete;

    // Creates the temporary file, empty and open for writing.
    bool Create(QString *why);
    QString TemporaryPath() const { return m_temporary; }
    // The temporary file's descriptor, open for writing; -1 after Close().
    int Descriptor() const { return m_fd; }
    // Closes the descriptor, for writers that open the file by its name.
    void Close();
    // Writes the whole of the file `source` into the temporary file through
    // its descriptor: for a writer that opens its file by name, which builds
    // it where nobody else can reach it first.
    bool Fill(const QString &source, QString *why);
    // For a writer that opens its file by name itself (a database engine, a
    // spreadsheet library): Create(), and where that writer is to build the
    // file. In a folder where other accounts may replace files (see
    // OthersCanReplaceIn) a file opened by name there may not be the one
    // that was made: the writer then builds an empty, private file in a
    // private folder of the user's own, and Commit() copies it into the
    // temporary through its descriptor. Elsewhere the writer builds the
    // temporary itself, its descriptor closed. A private folder a writer
    // killed half-way left is removed by the next one made.
    bool CreateForNamedWriter(QString *building, QString *why);
    bool Commit(QString *why);
    // Removes the temporary file (also done by the destructor).
    void Discard();
    // Why a write to the file failed with the system's `error`: a full disk
    // names the target's folder.
    QString WriteFault(int error) const;

private:
    QString m_target;
    QString m_temporary;
    void ReleaseLock();

    // Where a writer by name builds the file, when not at the temporary,
    // and the lock held on that folder until it is removed.
    std::unique_ptr<QTemporaryDir> m_privateFolder;
    QString m_building;
    int m_buildLock = -1;
    void ReleaseBuildFolder();

    int m_fd = -1;
    int m_lock = -1;   // the temporary's lock, held beyond Close()
    bool m_committed = false;
};

// Whether other accounts may remove, rename or replace files in `folder`:
// its group or everybody may write it and it is not sticky (a shared
// exchange folder). A file there that is opened by name may not be the one
// that was made.
bool OthersCanReplaceIn(const QString &folder);

// For a writer that opens `path` by name itself and truncates it (a printer
// printing to a file): creates the file empty with kPrivateFileMode when it
// is not there yet, so that its rows are never readable by others; an
// existing file is left as it is and keeps its owner, group and mode. True
// for an empty path (nothing goes to a file).
bool PrepareFileForWriter(const QString &path, QString *why);

// A warning for a database that every account of the computer may read,
// naming the file and the command that closes it; empty when the file is
// closed to others (or cannot be looked at).
QString ReadableByOthersWarning(const QString &path);

} // namespace vrd::statistic
