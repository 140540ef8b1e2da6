/*
 * Parses a PostgreSQL URI into a PgLocation, prints it back for messages, and turns it into the
 * options string PgDriver takes and into a QSqlDatabase connection. Parse fills the fields:
 * percent-decoded user, password, host, port, database, and in-order options. ConnectOptions and
 * AddConnection read those fields back: built-in defaults first, then what the URI gave. Shown and
 * MaskPassword both rely on IsHarmless to decide which option values may stay visible.
 * MaskPassword works on raw program arguments without parsing them, overwriting secrets in place.
 */
#include "pglocation.h"

#include "pgdriver.h"

#include <QRegularExpression>
#include <QUrl>

#include <cctype>
#include <cstring>

namespace vrd::statistic {

namespace {

// libpq's percent-decoding: %XX only; anything else with a '%' is refused.
bool Decode(const QString &text, QString *decoded)
{
    QByteArray bytes;
    const QByteArray utf8 = text.toUtf8();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        // Bytes are gathered raw and turned into text only at the end, so a multi-byte character
        // written as "%C3%A9" decodes to a single "é".
        if (utf8[i] != '%') {
            bytes += utf8[i];
            continue;
        }
        // The two hex digits must follow the '%', so "a%2" or "%zz" is refused instead of being
        // taken literally.
        if (i + 2 >= utf8.size() || !isxdigit(static_cast<unsigned char>(utf8[i + 1]))
            || !isxdigit(static_cast<unsigned char>(utf8[i + 2])))
            return false;
        // For example, "%41" gives 65, the byte 'A'; the loop then steps past both digits.
        const int value = utf8.mid(i + 1, 2).toInt(nullptr, 16);
        if (value == 0)
            return false;   // libpq refuses an encoded NUL
        bytes += static_cast<char>(value);
        i += 2;
    }
    *decoded = QString::fromUtf8(bytes);
    return true;
}

QString Encode(const QString &text)
{
    // The result is ASCII only, so reading it as Latin-1 loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

bool PgLocation::IsUri(const QString &location)
{
    return location.startsWith(QStringLiteral("postgresql://"), Qt::CaseInsensitive)
           || location.startsWith(QStringLiteral("postgres://"), Qt::CaseInsensitive);
}

bool PgLocation::Parse(const QString &uri, PgLocation *location, QString *error)
{
    *location = {};
    // The message never repeats the URI itself: it may hold a password.
    const auto fail = [error](const QString &why) {
        if (error)
            *error = QStringLiteral("Неверный адрес базы данных PostgreSQL: %1").arg(why);
        return false;
    };
    if (!IsUri(uri))
        return fail(QStringLiteral("ожидается postgresql://[пользователь[:пароль]@]сервер[:порт]/база[?параметры]"));
    // Everything after the scheme; whether it is "postgresql" or "postgres" no longer matters.
    QString rest = uri.mid(uri.indexOf(QStringLiteral("://")) + 3);
    QString query;
    // Everything after the first '?' is the query, so the authority and path are cut only from
    // what comes before it.
    if (const qsizetype mark = rest.indexOf(QLatin1Char('?')); mark >= 0) {
        query = rest.mid(mark + 1);
        rest.truncate(mark);
    }
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return fail(QStringLiteral("не указана база данных"));
    QString authority = rest.left(slash);
    const QString path = rest.mid(slash + 1);

    // The last '@' splits off the user info, so "u:p@x@host" gives user info "u:p@x" and host
    // "host".
    if (const qsizetype at = authority.lastIndexOf(QLatin1Char('@')); at >= 0) {
        const QString userInfo = authority.left(at);
        authority = authority.mid(at + 1);
        // The first ':' ends the user name, so the password may itself hold ':'.
        const qsizetype colon = userInfo.indexOf(QLatin1Char(':'));
        if (!Decode(colon >= 0 ? userInfo.left(colon) : userInfo, &location->user))
            return fail(QStringLiteral("неверная %-последовательность в имени пользователя"));
        if (colon >= 0) {
            // "u:@host" counts as a password that is given but empty; AddConnection passes it on
            // instead of leaving libpq to look elsewhere.
            location->hasPassword = true;
            if (!Decode(userInfo.mid(colon + 1), &location->password))
                return fail(QStringLiteral("неверная %-последовательность в пароле"));
        }
    }

    QString hostText = authority;
    QString portText;
    // A bracketed IPv6 host: "[::1]:5433" gives host "::1" and port "5433". "[::1]:" gives an
    // empty but non-null port text, which the digit check below refuses.
    if (authority.startsWith(QLatin1Char('['))) {
        const qsizetype close = authority.indexOf(QLatin1Char(']'));
        if (close < 0)
            return fail(QStringLiteral("не закрыта скобка адреса IPv6"));
        hostText = authority.mid(1, close - 1);
        const QString after = authority.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(QLatin1Char(':')))
                return fail(QStringLiteral("лишние символы после адреса IPv6"));
            portText = after.mid(1);
        }
    } else if (const qsizetype colon = authority.indexOf(QLatin1Char(':')); colon >= 0) {
        hostText = authority.left(colon);
        portText = authority.mid(colon + 1);
        if (portText.isEmpty())
            return fail(QStringLiteral("не указан порт после ':'"));
    }
    // libpq's comma-separated list of servers is refused here.
    if (hostText.contains(QLatin1Char(',')))
        return fail(QStringLiteral("поддерживается только один сервер"));
    if (!Decode(hostText, &location->host))
        return fail(QStringLiteral("неверная %-последовательность в имени сервера"));
    // A null port text means no ':' was written, so the port stays 0.
    if (!portText.isNull()) {
        // Only plain digits pass, so signs and spaces are refused. "70000" passes the pattern but
        // fails the range check.
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
        const int port = portText.toInt();
        if (!digits.match(portText).hasMatch() || port < 1 || port > 65535)
            return fail(QStringLiteral("порт должен быть числом от 1 до 65535"));
        location->port = port;
    }
    // The whole path after the first '/' is the database, e.g. "db%20one" becomes "db one".
    if (!Decode(path, &location->database))
        return fail(QStringLiteral("неверная %-последовательность в имени базы данных"));

    static const QRegularExpression keyPattern(QStringLiteral("^[a-z_]+$"));
    // Parameters are handled after the URI's parts and override them, so "?dbname=other" replaces
    // the database named in the path.
    for (const QString &pair : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        // Refuses a pair with no '=' and a pair with an empty key ("=x").
        if (equals <= 0)
            return fail(QStringLiteral("параметр без значения"));
        QString key, value;
        if (!Decode(pair.left(equals), &key) || !Decode(pair.mid(equals + 1), &value))
            return fail(QStringLiteral("неверная %-последовательность в параметрах"));
        if (!keyPattern.match(key).hasMatch())
            return fail(QStringLiteral("неверное имя параметра"));
        // The driver separates its options with ';'.
        if (value.contains(QLatin1Char(';')))
            return fail(QStringLiteral("символ ';' в значении параметра %1").arg(key));
        if (key == QStringLiteral("user")) {
            location->user = value;
        } else if (key == QStringLiteral("password")) {
            location->password = value;
            location->hasPassword = true;
        } else if (key == QStringLiteral("host")) {
            location->host = value;
        } else if (key == QStringLiteral("dbname")) {
            location->database = value;
        } else if (key == QStringLiteral("port")) {
            bool ok = false;
            location->port = value.toInt(&ok);
            if (!ok || location->port < 1 || location->port > 65535)
                return fail(QStringLiteral("порт должен быть числом от 1 до 65535"));
        } else {
            // Any other key is kept in URI order, duplicates included; ConnectOptions passes them
            // on and Shown filters them.
            location->options.append({key, value});
        }
    }
    if (location->database.isEmpty())
        return fail(QStringLiteral("не указана база данных"));
    return true;
}

bool PgLocation::IsHarmless(QStringView key)
{
    // Settings of the connection that tell nothing about how to log in.
    static const char *const kHarmless[] = {
        "sslmode", "sslrootcert", "sslcrl", "sslcert", "sslkey", "connect_timeout", "application_name",
        "target_session_attrs", "keepalives", "keepalives_idle", "keepalives_interval", "keepalives_count",
        "tcp_user_timeout", "gssencmode", "channel_binding", "client_encoding",
    };
    // The comparison is exact and case-sensitive, so "SSLMODE" does not count as harmless.
    for (const char *harmless : kHarmless)
        if (key == QLatin1String(harmless))
            return true;
    return false;
}

// The password is never written. User, host and database are percent-encoded again, so the text
// parses back through Parse.
QString PgLocation::Shown() const
{
    QString text = QStringLiteral("postgresql://");
    if (!user.isEmpty())
        text += Encode(user) + QLatin1Char('@');
    // An IPv6 host is bracketed as it is, because Encode would turn its colons into "%3A".
    text += host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : Encode(host);
    if (port > 0)
        text += QLatin1Char(':') + QString::number(port);
    text += QLatin1Char('/') + Encode(database);
    QStringList pairs;
    for (const auto &[key, value] : options)
        if (IsHarmless(key))
            pairs << key + QLatin1Char('=') + Encode(value);
    if (!pairs.isEmpty())
        text += QLatin1Char('?') + pairs.join(QLatin1Char('&'));
    return text;
}

QString PgLocation::ConnectOptions() const
{
    const auto quote = [](QString value) {
        value.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
        return QLatin1Char('\'') + value + QLatin1Char('\'');
    };
    // What a connection needs on a network that can go silent, each unless
    // the URI says otherwise: an unreachable server ends the attempt instead
    // of hanging the program; a server that stops answering is noticed
    // within a minute (keepalives, and a limit on unacknowledged data)
    // instead of after the system's two hours.
    QList<QPair<QString, QString>> defaults = {
        {QStringLiteral("connect_timeout"), QStringLiteral("10")},
        {QStringLiteral("keepalives"), QStringLiteral("1")},
        {QStringLiteral("keepalives_idle"), QStringLiteral("30")},
        {QStringLiteral("keepalives_interval"), QStringLiteral("10")},
        {QStringLiteral("keepalives_count"), QStringLiteral("3")},
        {QStringLiteral("tcp_user_timeout"), QStringLiteral("60000")},
    };
    // The session's limits on the server: another PC's writer waits for the
    // writers' lock at most lock_timeout and then hears that the database is
    // busy; a PC that went silent in the middle of a transaction loses it
    // (and the lock) after idle_in_transaction_session_timeout. Options the
    // URI gives come after these and win.
    QString serverOptions = QStringLiteral("-c lock_timeout=%1 -c idle_in_transaction_session_timeout=%2")
                                .arg(QLatin1StringView(kLockTimeout), QLatin1StringView(kIdleInTransactionTimeout));
    QStringList list;
    for (const QPair<QString, QString> &option : options) {
        const QString &key = option.first;
        // The URI's server options are appended to the built-in "-c" settings instead of replacing
        // them. The later setting of a name wins, which lets the URI override the limits.
        if (key == QStringLiteral("options")) {
            serverOptions += QLatin1Char(' ') + option.second;
            continue;
        }
        list << key + QLatin1Char('=') + quote(option.second);
        // A default the URI also gives is dropped, so the URI's value is the only one sent.
        defaults.removeIf([&key](const QPair<QString, QString> &given) { return given.first == key; });
    }
    for (const auto &[key, value] : defaults)
        list << key + QLatin1Char('=') + value;
    // The server options hold spaces, so they are always quoted.
    list << QStringLiteral("options=") + quote(serverOptions);
    return list.join(QLatin1Char(';'));
}

QSqlDatabase PgLocation::AddConnection(const QString &name) const
{
    // QSqlDatabase takes ownership of the driver it is given; each connection gets its own
    // PgDriver.
    QSqlDatabase db = QSqlDatabase::addDatabase(new PgDriver, name);
    // An empty host or zero port is left unset, so libpq's defaults apply.
    if (!host.isEmpty())
        db.setHostName(host);
    if (port > 0)
        db.setPort(port);
    db.setDatabaseName(database);
    if (!user.isEmpty())
        db.setUserName(user);
    if (hasPassword)
        db.setPassword(password);
    db.setConnectOptions(ConnectOptions());
    return db;
}

void PgLocation::MaskPassword(char *argument)
{
    const auto mask = [](char *from, char *to) {
        for (char *c = from; c < to; ++c)
            *c = '*';
    };
    // Every "://" in the argument is checked, so a second URI later in the same argument is masked
    // too.
    for (char *scan = argument; (scan = std::strstr(scan, "://")) != nullptr;) {
        const std::size_t before = static_cast<std::size_t>(scan - argument);
        const auto schemeIs = [&](const char *scheme) {
            const std::size_t size = std::strlen(scheme);
            return before >= size && qstrnicmp(scan - size, scheme, size) == 0;
        };
        const bool ours = schemeIs("postgresql") || schemeIs("postgres");
        char *start = scan + 3;
        // The scan resumes past this "://" whether or not the scheme matched, so the loop always
        // moves forward.
        scan = start;
        if (!ours)
            continue;
        // The authority ends at the first '/' or '?', or at the end of the argument.
        char *end = start + std::strcspn(start, "/?");
        char *at = nullptr;
        // The last '@' is taken, as Parse does.
        for (char *c = start; c < end; ++c)
            if (*c == '@')
                at = c;
        if (at) {
            // Only the characters between the first ':' and the '@' are overwritten. "u:secret@h"
            // becomes "u:******@h", and the argument keeps its length.
            if (char *colon = static_cast<char *>(std::memchr(start, ':', static_cast<std::size_t>(at - start))))
                mask(colon + 1, at);
        }
        // A password given as a parameter, and every parameter not known
        // to be harmless (sslpassword, and whatever libpq learns next).
        char *query = std::strchr(end, '?');
        if (!query)
            continue;
        for (char *pair = query + 1; *pair;) {
            char *next = pair + std::strcspn(pair, "&");
            char *equals = static_cast<char *>(std::memchr(pair, '=', static_cast<std::size_t>(next - pair)));
            // A parameter without '=' is left untouched. Harmless keys keep their values; every
            // other value is starred up to the next '&'.
            if (equals
                && !IsHarmless(QString::fromLatin1(pair, static_cast<qsizetype>(equals - pair))))
                mask(equals + 1, next);
            // Stops at the end of the string and otherwise skips the '&'.
            pair = *next ? next + 1 : next;
        }
    }
}

} // namespace vrd::statistic
