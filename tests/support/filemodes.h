#pragma once

// File modes in tests: the process's umask for one scope, and a file's mode
// as the tests compare it.

#include <QFile>
#include <QString>

#include <string>

#include <sys/stat.h>

namespace vrd::testing {

class ScopedUmask
{
public:
    explicit ScopedUmask(mode_t mask) : m_old(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_old); }
    ScopedUmask(const ScopedUmask &) = delete;
    ScopedUmask &operator=(const ScopedUmask &) = delete;

private:
    mode_t m_old;
};

// The permission bits in octal ("600"), or "missing".
inline std::string ModeOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return "missing";
    return QString::number(info.st_mode & 07777, 8).toStdString();
}

} // namespace vrd::testing
