#include "teststore.h"

namespace vrd::statistic {

bool TestStore::OpenFirst(const QStringList &candidates, QString *opened, QString *error)
{
    QStringList reasons;
    for (const QString &path : candidates) {
        QString reason;
        if (Open(path, &reason)) {
            if (opened)
                *opened = path;
            return true;
        }
        reasons << reason;
    }
    if (candidates.isEmpty())
        reasons << QStringLiteral("Нет ни одного места для поиска базы данных.");
    if (error)
        *error = reasons.join(QLatin1Char('\n'));
    return false;
}

} // namespace vrd::statistic
