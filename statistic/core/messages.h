#pragma once

#include <QFileInfo>
#include <QString>

#include <cerrno>

// Captions and texts that the statistics program and vrd-stat show in more
// than one place, each written once.
namespace vrd::statistic {

// Message box captions. "Выход" is also the exit button's text; the
// download's messages about the terminal and its link carry "ВИРДАН!".
inline QString ErrorCaption() { return QStringLiteral("Ошибка!"); }
inline QString InfoCaption() { return QStringLiteral("Информация."); }
inline QString WarningCaption() { return QStringLiteral("Внимание!"); }
inline QString DeviceCaption() { return QStringLiteral("ВИРДАН!"); }
inline QString ExitCaption() { return QStringLiteral("Выход"); }
inline QString ConfirmCaption() { return QStringLiteral("Подтверждение"); }

// No test database among the places it is looked for.
inline QString DatabaseOpenFailedText() { return QStringLiteral("Ошибка открытия файла базы данных 'stat.mdb'!"); }
inline QString DatabaseNotOpenText() { return QStringLiteral("База данных не открыта."); }
// Stands in for the engine's text when it gave none.
inline QString NoEngineText() { return QStringLiteral("(нет текста ошибки)"); }

inline QString DatabaseReadErrorText(const QString &engineText)
{
    return QStringLiteral("Ошибка чтения базы данных: %1").arg(engineText);
}

// A write refused for want of room: the disk is full, or the user's quota
// on it is used up.
inline bool IsNoRoom(int error) { return error == ENOSPC || error == EDQUOT; }
// Names the folder of the file that could not be written.
inline QString DiskFullText(const QString &file)
{
    return QStringLiteral("Недостаточно места на диске: %1").arg(QFileInfo(file).absolutePath());
}
// The database server's own disk is full (SQLSTATE 53100).
inline QString ServerDiskFullText() { return QStringLiteral("Недостаточно места на диске сервера базы данных"); }

inline QString DatabaseWriteErrorText(const QString &engineText)
{
    return QStringLiteral("Ошибка записи в базу данных: %1").arg(engineText);
}

// `text` with its control characters written out (\n, \r, \t, \xNN),
// for a terminal or a message: stored text comes from terminals and from
// other people's files, and an escape sequence in it must not act.
inline QString EscapedText(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u != 0x7f && (u < 0x80 || u > 0x9f)) {
            shown += c;
        } else if (u == u'\n') {
            shown += QStringLiteral("\\n");
        } else if (u == u'\r') {
            shown += QStringLiteral("\\r");
        } else if (u == u'\t') {
            shown += QStringLiteral("\\t");
        } else {
            shown += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        }
    }
    return shown;
}

// An import the user stopped: it goes in whole or not at all.
inline QString ImportStoppedText() { return QStringLiteral("Импорт остановлен; ни одна запись не добавлена."); }

inline QString ConnectFailedText() { return QStringLiteral("Ошибка подключения!"); }
inline QString IdentityFailedText() { return QStringLiteral("Ошибка получения параметров подключенного устройства!"); }

} // namespace vrd::statistic
