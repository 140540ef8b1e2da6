#pragma once

#include <QString>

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

inline QString DatabaseWriteErrorText(const QString &engineText)
{
    return QStringLiteral("Ошибка записи в базу данных: %1").arg(engineText);
}

inline QString ConnectFailedText() { return QStringLiteral("Ошибка подключения!"); }
inline QString IdentityFailedText() { return QStringLiteral("Ошибка получения параметров подключенного устройства!"); }

} // namespace vrd::statistic
