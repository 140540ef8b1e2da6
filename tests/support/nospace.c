/* Preloaded into a program under test: writes to files under the folder in
 * VRD_NOSPACE_DIR fail with ENOSPC once VRD_NOSPACE_AFTER bytes have gone to
 * such files, as on a disk that fills up. Descriptors and streams are matched
 * by the path the kernel gives for them, so files opened before the limit is
 * reached and unlinked temporaries count too. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

static long long g_written;

static int Watched(int fd)
{
    const char *folder = getenv("VRD_NOSPACE_DIR");
    if (!folder || !*folder || fd < 0)
        return 0;
    char link[64];
    char path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return 0;
    path[n] = '\0';
    const size_t len = strlen(folder);
    return strncmp(path, folder, len) == 0 && (path[len] == '/' || path[len] == '\0');
}

/* 1 when `count` more bytes to `fd` do not fit any more (errno is set). */
static int Full(int fd, long long count)
{
    if (!Watched(fd))
        return 0;
    const char *after = getenv("VRD_NOSPACE_AFTER");
    const long long limit = after ? atoll(after) : 0;
    if (g_written + count > limit) {
        errno = ENOSPC;
        return 1;
    }
    g_written += count;
    return 0;
}

#define REAL(name) static __typeof__(name) *real; if (!real) real = (__typeof__(name) *)dlsym(RTLD_NEXT, #name)

ssize_t write(int fd, const void *buf, size_t count)
{
    REAL(write);
    return Full(fd, (long long)count) ? -1 : real(fd, buf, count);
}

ssize_t pwrite(int fd, const void *buf, size_t count, off_t offset)
{
    REAL(pwrite);
    return Full(fd, (long long)count) ? -1 : real(fd, buf, count, offset);
}

ssize_t pwrite64(int fd, const void *buf, size_t count, off64_t offset)
{
    REAL(pwrite64);
    return Full(fd, (long long)count) ? -1 : real(fd, buf, count, offset);
}

ssize_t writev(int fd, const struct iovec *iov, int n)
{
    REAL(writev);
    long long count = 0;
    for (int i = 0; i < n; ++i)
        count += (long long)iov[i].iov_len;
    return Full(fd, count) ? -1 : real(fd, iov, n);
}

/* Growing a file needs room as well; shrinking never does. */
int ftruncate(int fd, off_t length)
{
    REAL(ftruncate);
    off_t now = lseek(fd, 0, SEEK_END);
    return (length > now && Full(fd, (long long)(length - now))) ? -1 : real(fd, length);
}

int ftruncate64(int fd, off64_t length)
{
    REAL(ftruncate64);
    off64_t now = lseek64(fd, 0, SEEK_END);
    return (length > now && Full(fd, (long long)(length - now))) ? -1 : real(fd, length);
}

int fallocate(int fd, int mode, off_t offset, off_t len)
{
    REAL(fallocate);
    return Full(fd, (long long)len) ? -1 : real(fd, mode, offset, len);
}

int fallocate64(int fd, int mode, off64_t offset, off64_t len)
{
    REAL(fallocate64);
    return Full(fd, (long long)len) ? -1 : real(fd, mode, offset, len);
}

int posix_fallocate(int fd, off_t offset, off_t len)
{
    REAL(posix_fallocate);
    return Full(fd, (long long)len) ? ENOSPC : real(fd, offset, len);
}

int posix_fallocate64(int fd, off64_t offset, off64_t len)
{
    REAL(posix_fallocate64);
    return Full(fd, (long long)len) ? ENOSPC : real(fd, offset, len);
}

/* The C library's streams write through its own internal calls: the bytes
 * are counted where they enter the stream. */
size_t fwrite(const void *buf, size_t size, size_t n, FILE *stream)
{
    REAL(fwrite);
    if (Full(fileno(stream), (long long)(size * n))) {
        return 0;
    }
    return real(buf, size, n, stream);
}

int fputs(const char *s, FILE *stream)
{
    REAL(fputs);
    return Full(fileno(stream), (long long)strlen(s)) ? EOF : real(s, stream);
}

int fputc(int c, FILE *stream)
{
    REAL(fputc);
    return Full(fileno(stream), 1) ? EOF : real(c, stream);
}

int vfprintf(FILE *stream, const char *format, va_list args)
{
    REAL(vfprintf);
    va_list copy;
    va_copy(copy, args);
    const int length = vsnprintf(NULL, 0, format, copy);
    va_end(copy);
    return Full(fileno(stream), length) ? -1 : real(stream, format, args);
}

int fprintf(FILE *stream, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = vfprintf(stream, format, args);
    va_end(args);
    return result;
}
