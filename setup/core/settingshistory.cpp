/*
 * Keeps copies of a terminal's settings as files in one folder per factory number under a history
 * root, and lists them back oldest first. KeepTerminalRead lists the terminal's copies, compares
 * the newest ".acf" with the new bytes, and only when they differ calls KeepInHistory.
 * KeepInHistory makes the folder and picks a name no existing file has. ListHistory takes the
 * time, kind and counter from each file name through the CopyName pattern.
 */
#include "settingshistory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>

namespace vrd::setup {

namespace {

const char *const kTimeFormat = "yyyyMMdd-HHmmss";

// TIME-KIND[-N].EXT, N counting copies taken within the same second.
const QRegularExpression &CopyName()
{
    // Captures are the time, the kind as lowercase words joined by '-', the optional counter and
    // the extension; a file whose name fails the pattern is not listed.
    static const QRegularExpression name(
        QStringLiteral("^(\\d{8}-\\d{6})-([a-z]+(?:-[a-z]+)*)(?:-(\\d+))?\\.(acf|dcf|ccf|rcf)$"));
    return name;
}

// An unreadable file gives an empty array, which never equals non-empty bytes.
QByteArray Contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QString HistoryRoot()
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // Only an absolute path counts, as the base directory rules have it.
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/SetupVRD/history");
}

// The number is trimmed first, so "AB 12/3" becomes "AB_12_3"; an empty or all-blank number gives
// "_".
QString HistoryFolderName(const QString &factoryNumber)
{
    QString name;
    for (QChar c : factoryNumber.trimmed()) {
        const bool plain = (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')
                           || c == u'-' || c == u'_';
        name += plain ? c : QChar(u'_');
    }
    return name.isEmpty() ? QStringLiteral("_") : name;
}

QString HistoryFileName(const QDateTime &time, const QString &kind, SettingsScope scope)
{
    return time.toString(QLatin1String(kTimeFormat)) + u'-' + kind + ScopeExtension(scope);
}

QList<HistoryEntry> ListHistory(const QString &root, const QString &terminal)
{
    QList<HistoryEntry> entries;
    const QDir base(root);
    // A given terminal is mapped through HistoryFolderName, so it finds the same folder
    // KeepInHistory wrote to.
    const QStringList folders = terminal.isEmpty()
                                    ? base.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)
                                    : QStringList{HistoryFolderName(terminal)};
    for (const QString &folder : folders) {
        const QDir dir(base.filePath(folder));
        for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
            const auto match = CopyName().match(name);
            if (!match.hasMatch())
                continue;
            const QDateTime time = QDateTime::fromString(match.captured(1), QLatin1String(kTimeFormat));
            // A name that fits the pattern but is no real time, such as month 13, is skipped.
            if (!time.isValid())
                continue;
            entries.append({time, folder, match.captured(2), dir.filePath(name)});
        }
    }
    // By time; within one second by the name's counter, which the file name order gets wrong past 9.
    const auto counter = [](const HistoryEntry &e) {
        // A name without a counter yields 0, so the first copy of a second sorts before its "-2".
        return CopyName().match(QFileInfo(e.file).fileName()).captured(3).toInt();
    };
    std::stable_sort(entries.begin(), entries.end(), [&](const HistoryEntry &a, const HistoryEntry &b) {
        if (a.time != b.time)
            return a.time < b.time;
        return counter(a) < counter(b);
    });
    return entries;
}

HistoryOutcome KeepInHistory(const QString &root, const QString &terminal, const QString &kind,
                             SettingsScope scope, const QByteArray &bytes, const QDateTime &now)
{
    HistoryOutcome outcome;
    const QString folder = root + u'/' + HistoryFolderName(terminal);
    if (!QDir().mkpath(folder)) {
        outcome.file = folder;
        outcome.error = QStringLiteral("папка не создана");
        return outcome;
    }
    // Copies taken within one second are numbered on, whatever their kind,
    // so that the newest stays known.
    const QString time = now.toString(QLatin1String(kTimeFormat));
    const QString stem = time + u'-' + kind;
    // Any file of the same second counts, whatever its kind: with none, n is 0 and no counter is
    // added; with one, the name ends in "-2".
    int n = static_cast<int>(QDir(folder).entryList({time + QStringLiteral("-*")}, QDir::Files).size());
    QString path;
    do {
        path = folder + u'/' + stem + (n > 0 ? u'-' + QString::number(n + 1) : QString()) + ScopeExtension(scope);
        ++n;
    } while (QFileInfo::exists(path));
    outcome.file = path;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        outcome.error = file.errorString();
        file.cancelWriting();
        return outcome;
    }
    outcome.kept = true;
    return outcome;
}

HistoryOutcome KeepTerminalRead(const QString &root, const QString &terminal, const QByteArray &bytes,
                                const QDateTime &now)
{
    const QList<HistoryEntry> copies = ListHistory(root, terminal);
    // Only an ".acf" newest copy is compared, byte for byte; a default outcome means not kept and
    // no error.
    if (!copies.isEmpty() && copies.last().file.endsWith(ScopeExtension(SettingsScope::All()))
        && Contents(copies.last().file) == bytes)
        return {};
    return KeepInHistory(root, terminal, QLatin1String(kTerminalRead), SettingsScope::All(), bytes, now);
}

} // namespace vrd::setup
