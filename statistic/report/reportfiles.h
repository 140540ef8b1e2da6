#pragma once

// What the PDF and workbook writers share: the words of a failure, a
// descriptor that keeps the reason of a failed write, and the workbook built
// over a private temporary file.

#include "statistic/core/privatefile.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <xlsxwriter.h>

#include <cerrno>
#include <unistd.h>

namespace vrd::report {

inline QString PdfFault(const QString &path, const QString &fault)
{
    return QStringLiteral("Файл PDF %1: %2").arg(path, fault);
}

inline QString XlsxFault(const QString &path, const QString &fault)
{
    return QStringLiteral("Файл таблицы %1: %2").arg(path, fault);
}

// Writes to a descriptor through a buffer of its own and keeps the system's
// reason for the first write that failed: the PDF writer only learns that
// a write went wrong, and the reason must not be lost among later calls.
class DescriptorOutput : public QIODevice
{
public:
    explicit DescriptorOutput(int fd) : m_fd(fd) { open(QIODevice::WriteOnly); }
    ~DescriptorOutput() override { Flush(); }
    bool isSequential() const override { return true; }
    // Writes out what is buffered; false once any write has failed.
    bool Flush()
    {
        for (qsizetype done = 0; m_error == 0 && done < m_buffer.size();) {
            const ssize_t put = ::write(m_fd, m_buffer.constData() + done, size_t(m_buffer.size() - done));
            if (put >= 0)
                done += put;
            else if (errno != EINTR)
                m_error = errno;
        }
        m_buffer.clear();
        return m_error == 0;
    }
    // The errno of the failed write; 0 while all went well.
    int Error() const { return m_error; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        if (m_error != 0)
            return -1;
        m_buffer.append(data, size);
        if (m_buffer.size() >= kBufferSize && !Flush())
            return -1;
        return size;
    }

private:
    static constexpr qsizetype kBufferSize = 1 << 16;
    int m_fd;
    int m_error = 0;
    QByteArray m_buffer;
};

// The library writes a workbook by name: over an empty file made beforehand
// for `target` (ReplacementFile::CreateForNamedWriter), which keeps that
// file's owner-only mode where no other account can swap the name; it takes
// the target's place when complete (target.Commit()), as a PDF does. Null
// with the reason in `why`.
lxw_workbook *NewWorkbookOver(statistic::ReplacementFile &target, lxw_workbook_options *options, QString *why);
// Writes out and frees the workbook (on every path); false with the reason,
// a full disk named as such, in `why`. `path` is the file the user chose.
bool CloseWorkbook(lxw_workbook *workbook, const QString &path, QString *why);

} // namespace vrd::report
