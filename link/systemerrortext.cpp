/*
 * Turns an errno value into a Russian phrase for error messages. The switch covers the errors a
 * port open or read is likely to meet. Any other value falls back to the C library's text with the
 * number appended.
 */
#include "systemerrortext.h"

#include <cerrno>
#include <cstring>

namespace vrd::link {

QString SystemErrorText(int errnum)
{
    switch (errnum) {
    case ENOENT: return QStringLiteral("нет такого файла или каталога");
    case EACCES: return QStringLiteral("отказано в доступе");
    case EPERM: return QStringLiteral("операция не позволена");
    case EBUSY: return QStringLiteral("устройство или ресурс занято");
    case ENXIO: return QStringLiteral("нет такого устройства или адреса");
    case ENODEV: return QStringLiteral("нет такого устройства");
    case EIO: return QStringLiteral("ошибка ввода/вывода");
    case ENOTTY: return QStringLiteral("это не последовательный порт");
    case EISDIR: return QStringLiteral("это каталог");
    case ENOTDIR: return QStringLiteral("часть пути не является каталогом");
    case ELOOP: return QStringLiteral("слишком много уровней символьных ссылок");
    case ENAMETOOLONG: return QStringLiteral("слишком длинное имя файла");
    case EROFS: return QStringLiteral("файловая система доступна только для чтения");
    // Both the per-process and the system-wide limit on open files read the same to the user.
    case EMFILE:
    case ENFILE: return QStringLiteral("слишком много открытых файлов");
    case ENOMEM: return QStringLiteral("недостаточно памяти");
    case EINVAL: return QStringLiteral("недопустимый аргумент");
    case EAGAIN: return QStringLiteral("ресурс временно недоступен");
    default: break;
    }
    // For example, a value missing from the table reads as the strerror text followed by " (errno
    // N)". The number keeps the value identifiable whatever locale strerror uses.
    return QString::fromLocal8Bit(std::strerror(errnum)) + QStringLiteral(" (errno %1)").arg(errnum);
}

} // namespace vrd::link
