/*
 * Behaviour that every engine shares, built only on TestStore's virtual calls: trying candidate
 * locations in turn, and storing a last block before writing its journal entry.
 */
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
    // An empty list adds no reasons in the loop, so this line keeps error from being empty.
    if (candidates.isEmpty())
        reasons << QStringLiteral("Нет ни одного места для поиска базы данных.");
    if (error)
        *error = reasons.join(QLatin1Char('\n'));
    return false;
}

bool TestStore::StoreLastBlock(const QList<TestRow> &rows, int *stored, QString *error, const JournalEntryOf &entry,
                               QString *journalError)
{
    int count = 0;
    if (!StoreBlock(rows, &count, error))
        return false;
    if (stored)
        *stored = count;
    QString failure;
    // The entry is written only after the block is stored, using the stored count. A journal
    // failure goes to journalError, and the call still returns true because the rows stay stored.
    if (!RecordDownload(entry(count), &failure) && journalError)
        *journalError = failure;
    return true;
}

} // namespace vrd::statistic
