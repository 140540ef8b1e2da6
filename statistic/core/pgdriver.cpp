/*
 * Implements a Qt SQL driver on libpq: PgDriver owns the PGconn and handles connecting,
 * transactions, catalogue lookups, LISTEN notifications and COPY, while PgResult runs one
 * statement and hands its rows to QSqlQuery. Each statement is sent asynchronously and answered
 * either whole or, for a forward-only query, row by row in single-row mode. The driver's
 * m_streaming names the one result still reading from the socket; every other user of the
 * connection first calls FreeConnection, which makes that result move its remaining rows into its
 * m_waiting list. Await polls the socket while the server works, asking the installed watch every
 * 50 ms and cancelling the statement when the watch says stop. Values cross in text format, except
 * bound byte arrays, which go binary, and '?' placeholders become $1, $2 and so on before a
 * prepared statement is sent.
 */
#include "pgdriver.h"

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QSqlDatabase>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QTime>

#include <libpq-fe.h>

#include <poll.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

// Lets a PGconn pointer be stored in a QVariant, as handle() returns it; PGconn is an incomplete
// type here, so it has to be declared opaque.
Q_DECLARE_OPAQUE_POINTER(PGconn *)
Q_DECLARE_METATYPE(PGconn *)

namespace vrd::statistic {

namespace {

// Type numbers of the server's built-in types (pg_type.oid).
enum : Oid {
    kBool = 16,
    kBytea = 17,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kOid = 26,
    kFloat4 = 700,
    kFloat8 = 701,
    kDate = 1082,
    kTime = 1083,
    kTimestamp = 1114,
    kTimestampTz = 1184,
    kNumeric = 1700,
};

// Maps a column's type number to the QMetaType that Value gives it; any type not listed, such as
// text or varchar, becomes QString. For numeric the answer follows the query's precision policy,
// matching the conversion Value makes for the same policy.
QMetaType TypeOf(Oid type, QSql::NumericalPrecisionPolicy precision)
{
    switch (type) {
    case kBool:
        return QMetaType(QMetaType::Bool);
    case kBytea:
        return QMetaType(QMetaType::QByteArray);
    case kInt2:
    case kInt4:
        return QMetaType(QMetaType::Int);
    case kInt8:
        return QMetaType(QMetaType::LongLong);
    case kOid:
        return QMetaType(QMetaType::UInt);
    case kFloat4:
    case kFloat8:
        return QMetaType(QMetaType::Double);
    case kNumeric:
        switch (precision) {
        case QSql::LowPrecisionInt32:
            return QMetaType(QMetaType::Int);
        case QSql::LowPrecisionInt64:
            return QMetaType(QMetaType::LongLong);
        case QSql::LowPrecisionDouble:
            return QMetaType(QMetaType::Double);
        case QSql::HighPrecision:
            return QMetaType(QMetaType::QString);
        }
        // Reached only for a policy value outside the four cases above.
        return QMetaType(QMetaType::Double);
    case kDate:
        return QMetaType(QMetaType::QDate);
    case kTime:
        return QMetaType(QMetaType::QTime);
    case kTimestamp:
    case kTimestampTz:
        return QMetaType(QMetaType::QDateTime);
    default:
        return QMetaType(QMetaType::QString);
    }
}

// A number as the server writes it ("Infinity", "-Infinity", "NaN" too),
// whatever the program's locale.
double Double(const char *text, int length)
{
    if (std::strcmp(text, "Infinity") == 0)
        return HUGE_VAL;
    if (std::strcmp(text, "-Infinity") == 0)
        return -HUGE_VAL;
    double value = 0;
    // from_chars always takes '.' as the decimal point, which is why the locale has no effect;
    // anything it cannot parse comes back as a NaN.
    if (std::from_chars(text, text + length, value).ec != std::errc())
        return std::nan("");
    return value;
}

QDateTime DateTime(QByteArray text)
{
    // "2026-12-14 18:44:30.123+03" (the offset in whole hours) as ISO 8601.
    text.replace(' ', 'T');
    // The last '+' or '-' counts as an offset only if it comes after the 'T' and leaves exactly
    // two characters after it. The date's own '-' signs lie before the 'T' and are passed over,
    // and an offset already written as +05:30 is longer, so it is left alone; a value ending in
    // "+03" gets ":00" added.
    const qsizetype sign = qMax(text.lastIndexOf('+'), text.lastIndexOf('-'));
    if (sign > text.indexOf('T') && text.size() - sign == 3)
        text += ":00";
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}

// Reads one cell of a text-format result and converts it to the type TypeOf gives the same column.
// A NULL cell gives a null QVariant of that type, so the column's type still shows when there is
// no value.
QVariant Value(const PGresult *result, int row, int field, QSql::NumericalPrecisionPolicy precision)
{
    const Oid type = PQftype(result, field);
    const QMetaType meta = TypeOf(type, precision);
    if (PQgetisnull(result, row, field))
        return QVariant(meta);
    const char *text = PQgetvalue(result, row, field);
    const int length = PQgetlength(result, row, field);
    switch (type) {
    case kBool:
        // libpq's text form of a boolean is "t" or "f".
        return text[0] == 't';
    case kBytea: {
        // The text is the server's escaped bytea form; PQunescapeBytea decodes it into a buffer
        // libpq allocates, which is copied into the QByteArray before PQfreemem releases it.
        size_t size = 0;
        unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(text), &size);
        const QByteArray value(reinterpret_cast<const char *>(bytes), static_cast<qsizetype>(size));
        PQfreemem(bytes);
        return value;
    }
    case kInt2:
    case kInt4:
        // fromRawData avoids a copy; the bytes belong to the PGresult, which outlives this call.
        return QByteArray::fromRawData(text, length).toInt();
    case kInt8:
        return QByteArray::fromRawData(text, length).toLongLong();
    case kOid:
        return QByteArray::fromRawData(text, length).toUInt();
    case kFloat4:
    case kFloat8:
        return Double(text, length);
    case kNumeric:
        switch (precision) {
        case QSql::LowPrecisionInt32:
            // HighPrecision keeps the server's exact text; the low-precision policies parse
            // through Double first and then cast.
            return static_cast<int>(Double(text, length));
        case QSql::LowPrecisionInt64:
            return static_cast<qlonglong>(Double(text, length));
        case QSql::LowPrecisionDouble:
            return Double(text, length);
        case QSql::HighPrecision:
            return QString::fromLatin1(text, length);
        }
        return Double(text, length);
    case kDate:
        return QDate::fromString(QString::fromLatin1(text, length), Qt::ISODate);
    case kTime:
        return QTime::fromString(QString::fromLatin1(text, length), Qt::ISODateWithMs);
    case kTimestamp:
    case kTimestampTz:
        return DateTime(QByteArray(text, length));
    default:
        // Text and every type not listed arrive as UTF-8, the client encoding that open sets
        // unless the options name another.
        return QString::fromUtf8(text, length);
    }
}

// In Qt 6, QVariant::isNull does not look inside a stored string, so a null QString or QByteArray
// is checked here as well. Such a value is sent as SQL NULL, while an empty but non-null one is
// sent as an empty value.
bool IsNullValue(const QVariant &value)
{
    if (value.isNull())
        return true;
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString().isNull();
    case QMetaType::QByteArray:
        return value.toByteArray().isNull();
    default:
        return false;
    }
}

// A bound value as libpq sends it: text, a QByteArray as it is (binary).
QByteArray ParameterText(const QVariant &value, bool *binary)
{
    *binary = false;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QByteArrayLiteral("t") : QByteArrayLiteral("f");
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return QByteArray::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return QByteArray::number(value.toULongLong());
    case QMetaType::Float:
    case QMetaType::Double: {
        const double number = value.toDouble();
        if (std::isnan(number))
            return QByteArrayLiteral("NaN");
        if (std::isinf(number))
            return number > 0 ? QByteArrayLiteral("Infinity") : QByteArrayLiteral("-Infinity");
        // to_chars with no format gives the shortest text that reads back as the same double,
        // always with '.', so 0.1 becomes "0.1".
        char buffer[32];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
        return QByteArray(buffer, end - buffer);
    }
    case QMetaType::QByteArray:
        *binary = true;
        return value.toByteArray();
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate).toLatin1();
    case QMetaType::QTime:
        return value.toTime().toString(Qt::ISODateWithMs).toLatin1();
    case QMetaType::QDateTime:
        return value.toDateTime().toString(Qt::ISODateWithMs).toLatin1();
    default:
        // Any other type, QString included, goes as UTF-8 text, and the server parses it as the
        // parameter's type.
        return value.toString().toUtf8();
    }
}

// libpq's key=value pairs from "key=value;key='va\'lue';...".
QList<QPair<QByteArray, QByteArray>> OptionPairs(const QString &options)
{
    // Example: "host=db; application_name='a\'b'" gives the pairs (host, db) and
    // (application_name, a'b). Parts are split on every ';' first, then each is trimmed around its
    // first '='.
    QList<QPair<QByteArray, QByteArray>> pairs;
    for (const QString &option : options.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype equals = option.indexOf(QLatin1Char('='));
        // A part with no '=', or with nothing before it, is skipped.
        if (equals <= 0)
            continue;
        const QString key = option.left(equals).trimmed();
        QString value = option.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\''))) {
            QString plain;
            // Inside quotes, a backslash keeps the next character whatever it is; a backslash just
            // before the closing quote has no next character and is kept itself.
            for (qsizetype i = 1; i + 1 < value.size(); ++i) {
                if (value.at(i) == QLatin1Char('\\') && i + 2 < value.size())
                    ++i;
                plain += value.at(i);
            }
            value = plain;
        }
        pairs.append({key.toUtf8(), value.toUtf8()});
    }
    return pairs;
}

} // namespace

// ---- one statement and its rows ---------------------------------------------

class PgResult : public QSqlResult
{
public:
    explicit PgResult(const PgDriver *driver) : QSqlResult(driver) {}
    // Clearing also reads the rest of this query's answer off the socket if the query still holds
    // the connection.
    ~PgResult() override { Clear(); }

    // Takes in every row the server has still to send for this query.
    void TakeRest()
    {
        PgDriver *owner = Owner();
        if (!owner || owner->m_streaming != this)
            return;
        // PQgetResult waits for each result and returns null once the query's answer is complete;
        // only then can another statement be sent on the connection.
        while (PGresult *next = PQgetResult(owner->m_conn))
            m_waiting.push_back(next);
        owner->m_streaming = nullptr;
    }

protected:
    QVariant data(int field) override
    {
        const PGresult *result = Current();
        // An out-of-range field or no current row gives an invalid QVariant rather than reading
        // outside the result.
        if (!result || field < 0 || field >= PQnfields(result))
            return {};
        return Value(result, CurrentRow(), field, numericalPrecisionPolicy());
    }

    bool isNull(int field) override
    {
        const PGresult *result = Current();
        return !result || field < 0 || field >= PQnfields(result) || PQgetisnull(result, CurrentRow(), field);
    }

    // Direct execution: the text goes unchanged through PQsendQuery, so '?' is not rewritten and
    // several statements separated by ';' may be sent at once.
    bool reset(const QString &sql) override
    {
        Clear();
        m_statement = sql.toUtf8();
        m_prepared = false;
        return Run();
    }

    bool prepare(const QString &sql) override
    {
        Clear();
        // Nothing is sent yet: the placeholders are numbered now, and the server sees the text
        // only when exec binds the values.
        m_statement = PgDriver::Numbered(sql);
        m_prepared = true;
        return true;
    }

    bool exec() override
    {
        Clear();
        return Run();
    }

    bool fetch(int row) override
    {
        if (!isActive() || !isSelect())
            return false;
        // Row by row, only the next row can be reached, since earlier rows are already freed; any
        // other position fails and the cursor stays where it is.
        if (m_rowByRow)
            return row == at() + 1 && fetchNext();
        // Past either end the cursor moves after the last row, which is how QSqlResult marks the
        // end.
        if (row < 0 || row >= PQntuples(m_result)) {
            setAt(QSql::AfterLastRow);
            return false;
        }
        setAt(row);
        return true;
    }

    bool fetchNext() override
    {
        if (!isActive() || !isSelect())
            return false;
        if (!m_rowByRow)
            return fetch(at() + 1);
        if (at() == QSql::AfterLastRow)
            return false;
        if (at() == QSql::BeforeFirstRow && m_result) {
            setAt(0);   // the first row came with the answer
            return true;
        }
        // A null answer means libpq has nothing more and is treated as the normal end; in
        // single-row mode the server also closes the rows with a zero-row TUPLES_OK result.
        PGresult *next = Next();
        const ExecStatusType status = next ? PQresultStatus(next) : PGRES_TUPLES_OK;
        if (status == PGRES_SINGLE_TUPLE) {
            PQclear(m_result);
            m_result = next;
            setAt(at() + 1);
            return true;
        }
        // The end of the rows, or a failure after some of them.
        if (status != PGRES_TUPLES_OK && Owner())
            setLastError(Owner()->Error(QStringLiteral("Не удалось прочитать строки"), next, QSqlError::StatementError));
        // Whatever ended the rows is released, anything left for this query is read and dropped,
        // and the cursor stays after the last row, so later calls return false at once.
        PQclear(next);
        Drain();
        PQclear(m_result);
        m_result = nullptr;
        setAt(QSql::AfterLastRow);
        return false;
    }

    // From before the first row this is an ordinary step forward, which also works row by row;
    // from anywhere else it asks for row 0, which only a whole answer can give.
    bool fetchFirst() override { return at() == QSql::BeforeFirstRow ? fetchNext() : fetch(0); }

    bool fetchLast() override
    {
        // Row by row, the last row is unknown until every row has been read, so this refuses.
        if (m_rowByRow)
            return false;
        return m_result && fetch(PQntuples(m_result) - 1);
    }

    // -1 when the row count is unknown: row-by-row queries, statements that are not SELECTs, and
    // no result held.
    int size() override { return isSelect() && !m_rowByRow && m_result ? PQntuples(m_result) : -1; }

    int numRowsAffected() override { return m_affected; }

    QSqlRecord record() const override
    {
        QSqlRecord record;
        // Built from the held result's column description, so it is known even when no row came
        // back; once a row-by-row query has run past its end no result is held and the record is
        // empty.
        const PGresult *result = m_result;
        if (!result || !isActive() || !isSelect())
            return record;
        for (int i = 0; i < PQnfields(result); ++i) {
            QSqlField field(QString::fromUtf8(PQfname(result, i)), TypeOf(PQftype(result, i), numericalPrecisionPolicy()));
            record.append(field);
        }
        return record;
    }

    // Called when QSqlQuery is done with the rows; clearing also frees the connection if this
    // query was still streaming.
    void detachFromResultSet() override { Clear(); }

private:
    PgDriver *Owner() const { return static_cast<PgDriver *>(const_cast<QSqlDriver *>(driver())); }

    const PGresult *Current() const
    {
        // Null before the first fetch, while at() is negative, and after the end, so data and
        // isNull see no row there.
        if (!m_result || at() < 0)
            return nullptr;
        return m_result;
    }

    // A row-by-row PGresult holds a single row, so its row index is always 0.
    int CurrentRow() const { return m_rowByRow ? 0 : at(); }

    // The next answer of a row-by-row query: taken in already, or from the server.
    PGresult *Next()
    {
        PgDriver *owner = Owner();
        // Waiting goes through Await, so a slow row can be cancelled by the watch; Await returns
        // once a result is ready or another statement has taken this query's rest.
        if (m_waiting.empty() && owner && owner->m_streaming == this)
            owner->Await(this);
        // Rows that another statement forced in are handed out first, in the order they came.
        if (!m_waiting.empty()) {
            PGresult *next = m_waiting.front();
            m_waiting.erase(m_waiting.begin());
            return next;
        }
        if (!owner || owner->m_streaming != this)
            return nullptr;
        PGresult *next = PQgetResult(owner->m_conn);
        // A null from PQgetResult ends this query's answer, so the query no longer holds the
        // connection.
        if (!next)
            owner->m_streaming = nullptr;
        return next;
    }

    // Reads and lets go of what the query has still to send.
    void Drain()
    {
        for (PGresult *waiting : m_waiting)
            PQclear(waiting);
        m_waiting.clear();
        PgDriver *owner = Owner();
        if (owner && owner->m_streaming == this) {
            while (PGresult *next = PQgetResult(owner->m_conn))
                PQclear(next);
            owner->m_streaming = nullptr;
        }
    }

    void Clear()
    {
        // Drain comes first, so a streaming query gives up the connection before its current row
        // is freed.
        Drain();
        PQclear(m_result);
        m_result = nullptr;
        m_rowByRow = false;
        m_affected = -1;
    }

    bool Run()
    {
        PgDriver *owner = Owner();
        if (!owner || !owner->isOpen()) {
            setLastError(QSqlError(QStringLiteral("Нет соединения с сервером"), {}, QSqlError::ConnectionError));
            return false;
        }
        // libpq accepts no new query until the previous answer has been read in full, so a query
        // still streaming must take in its rest first.
        owner->FreeConnection();
        PGconn *conn = owner->m_conn;

        const QList<QVariant> &values = boundValues();
        // The four vectors run in parallel, one entry per bound value; texts keeps each QByteArray
        // alive until the send, since pointers point into them. A NULL value keeps a null pointer,
        // which libpq sends as SQL NULL.
        std::vector<QByteArray> texts(static_cast<std::size_t>(values.size()));
        std::vector<const char *> pointers(texts.size(), nullptr);
        std::vector<int> lengths(texts.size(), 0);
        std::vector<int> formats(texts.size(), 0);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const QVariant &value = values.at(static_cast<qsizetype>(i));
            if (IsNullValue(value))
                continue;
            bool binary = false;
            texts[i] = ParameterText(value, &binary);
            pointers[i] = texts[i].constData();
            lengths[i] = static_cast<int>(texts[i].size());
            formats[i] = binary ? 1 : 0;
        }
        // Parameter types are left null, so the server infers each one from the statement; the
        // final 0 asks for every result in text format, which is what Value parses.
        const bool sent = m_prepared ? PQsendQueryParams(conn, m_statement.constData(), static_cast<int>(texts.size()),
                                                         nullptr, pointers.data(), lengths.data(), formats.data(), 0)
                                     : PQsendQuery(conn, m_statement.constData());
        if (!sent) {
            setLastError(owner->Error(QStringLiteral("Не удалось отправить запрос"), nullptr, QSqlError::StatementError));
            return false;
        }
        // Single-row mode is asked for only on forward-only queries and must be set straight after
        // the send; if libpq refuses it, the query falls back to one whole answer.
        const bool rowByRow = isForwardOnly() && PQsetSingleRowMode(conn);
        if (rowByRow)
            owner->m_streaming = this;

        // For a whole answer, Await waits until libpq is no longer busy, so the first PQgetResult
        // does not block with the watch unasked; in row-by-row mode Next waits the same way.
        if (!rowByRow)
            owner->Await(nullptr);
        PGresult *first = rowByRow ? Next() : PQgetResult(conn);
        // No result at all is taken as a failure.
        ExecStatusType status = first ? PQresultStatus(first) : PGRES_FATAL_ERROR;
        if (status == PGRES_SINGLE_TUPLE) {
            m_result = first;
            m_rowByRow = true;
        } else {
            // The whole answer (several statements: the last one's, or the
            // first failure).
            if (owner->m_streaming == this)
                owner->m_streaming = nullptr;
            // COPY goes through CopyIn: here it ends at once, as a failure.
            if (status == PGRES_COPY_IN)
                PQputCopyEnd(conn, "COPY FROM STDIN needs its data");
            // Example: for "SELECT 1; SELECT 2" the first TUPLES_OK result is replaced by the
            // second, so the last statement's rows are kept. Once a result has failed, later
            // results are read and dropped and the failure stays.
            while (PGresult *next = PQgetResult(conn)) {
                if (status == PGRES_FATAL_ERROR || status == PGRES_COPY_IN) {
                    PQclear(next);
                    continue;
                }
                PQclear(first);
                first = next;
                status = PQresultStatus(first);
            }
            m_result = first;
        }
        // Queued so that notifications that arrived with this answer are delivered from the event
        // loop and not from inside exec.
        owner->NotifyLater();
        if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK
            && status != PGRES_EMPTY_QUERY) {
            setLastError(owner->Error(QStringLiteral("Не удалось выполнить запрос"), m_result, QSqlError::StatementError));
            Clear();
            return false;
        }
        const char *tuples = PQcmdTuples(m_result);
        // PQcmdTuples gives the count from the command tag, so "UPDATE 3" yields 3. When the tag
        // carries no count, a whole SELECT answer counts its rows and anything else, a row-by-row
        // query included, gives -1.
        m_affected = tuples && *tuples ? std::atoi(tuples) : (status == PGRES_TUPLES_OK ? PQntuples(m_result) : -1);
        setSelect(status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK);
        setActive(true);
        return true;
    }

    QByteArray m_statement;
    bool m_prepared = false;
    PGresult *m_result = nullptr;   // the whole answer, or the current row
    bool m_rowByRow = false;
    std::vector<PGresult *> m_waiting;   // rows taken in for another statement
    int m_affected = -1;
};

// ---- the connection -----------------------------------------------------------

PgDriver::PgDriver(QObject *parent) : QSqlDriver(parent)
{
}

PgDriver::~PgDriver()
{
    // close takes in any streaming query's rest, drops the notifier and finishes the PGconn.
    close();
}

bool PgDriver::hasFeature(DriverFeature feature) const
{
    switch (feature) {
    case Transactions:
    case QuerySize:
    case BLOB:
    case Unicode:
    case PreparedQueries:
    case PositionalPlaceholders:
    case LowPrecisionNumbers:
    case EventNotifications:
    case FinishQuery:
    // CancelQuery backs cancelQuery, which Await also calls when the watch says stop.
    case CancelQuery:
        return true;
    default:
        return false;
    }
}

bool PgDriver::open(const QString &db, const QString &user, const QString &password, const QString &host, int port,
                    const QString &options)
{
    close();
    // The keyword and value arrays are built in the order host, port, dbname, user, password, then
    // the parsed options; the last argument 0 makes libpq take dbname literally, not as a
    // connection string.
    QList<QPair<QByteArray, QByteArray>> pairs;
    if (!host.isEmpty())
        pairs.append(qMakePair(QByteArray("host"), QByteArray(host.toUtf8())));
    if (port > 0)
        pairs.append(qMakePair(QByteArray("port"), QByteArray(QByteArray::number(port))));
    pairs.append(qMakePair(QByteArray("dbname"), QByteArray(db.toUtf8())));
    if (!user.isEmpty())
        pairs.append(qMakePair(QByteArray("user"), QByteArray(user.toUtf8())));
    if (!password.isEmpty())
        pairs.append(qMakePair(QByteArray("password"), QByteArray(password.toUtf8())));
    pairs.append(OptionPairs(options));
    // UTF8 is set only when the options name no client_encoding; Value and ParameterText read and
    // write text as UTF-8.
    bool encoding = false;
    for (const auto &pair : std::as_const(pairs))
        encoding = encoding || pair.first == "client_encoding";
    if (!encoding)
        pairs.append(qMakePair(QByteArray("client_encoding"), QByteArray("UTF8")));
    std::vector<const char *> keys, values;
    for (const auto &pair : std::as_const(pairs)) {
        keys.push_back(pair.first.constData());
        values.push_back(pair.second.constData());
    }
    // Both arrays end with a null entry, which is how libpq finds their end; the pointers point
    // into pairs, which lives until the call returns.
    keys.push_back(nullptr);
    values.push_back(nullptr);
    m_conn = PQconnectdbParams(keys.data(), values.data(), 0);
    // PQconnectdbParams returns a PGconn even when it fails, so its message is read into the error
    // before PQfinish frees it.
    if (PQstatus(m_conn) != CONNECTION_OK) {
        setLastError(Error(QStringLiteral("Не удалось подключиться"), nullptr, QSqlError::ConnectionError));
        PQfinish(m_conn);
        m_conn = nullptr;
        setOpenError(true);
        return false;
    }
    setOpen(true);
    setOpenError(false);
    return true;
}

void PgDriver::close()
{
    // A streaming query first takes in its rest, so the rows it holds stay readable after the
    // connection goes; the notifier is deleted before PQfinish closes the socket it watches.
    if (m_streaming)
        m_streaming->TakeRest();
    delete m_notifier;
    m_notifier = nullptr;
    m_channels.clear();
    if (m_conn)
        PQfinish(m_conn);
    m_conn = nullptr;
    setOpen(false);
    setOpenError(false);
}

bool PgDriver::isOpen() const
{
    // A connection lost after open counts as not open here, so Run, Command and CopyIn refuse to
    // use it.
    return m_conn && PQstatus(m_conn) == CONNECTION_OK;
}

QSqlResult *PgDriver::createResult() const
{
    return new PgResult(this);
}

void PgDriver::FreeConnection()
{
    if (m_streaming)
        m_streaming->TakeRest();
}

QSqlError PgDriver::Error(const QString &what, const PGresult *result, QSqlError::ErrorType type) const
{
    QString text;
    QString code;
    if (result) {
        // SQLSTATE codes beginning with 22 are the server's data exceptions.
        code = QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE));
        text = QString::fromUtf8(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY));
        // A data error quotes the value it could not take ('invalid input
        // syntax for type bigint: "..."'): the value is left out.
        if (code.startsWith(QLatin1String("22"))) {
            // The message is cut at the first ': "', so only the words before the quoted value
            // remain.
            if (const qsizetype quoted = text.indexOf(QLatin1String(": \"")); quoted >= 0)
                text.truncate(quoted);
        }
    }
    // No answer, or not the server's: libpq's own words (the connection's
    // failure; they name the server, never the password).
    if (text.isEmpty() && m_conn)
        text = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
    return QSqlError(what, text, type, code);
}

// Runs one statement synchronously with PQexec, so no watch is asked while the server works. With
// expectedStatus set, success also needs that exact command tag.
bool PgDriver::Command(const char *sql, const char *expectedStatus)
{
    if (!isOpen()) {
        setLastError(QSqlError(QStringLiteral("Нет соединения с сервером"), {}, QSqlError::ConnectionError));
        return false;
    }
    FreeConnection();
    PGresult *result = PQexec(m_conn, sql);
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK
                    && (!expectedStatus || std::strcmp(PQcmdStatus(result), expectedStatus) == 0);
    if (!ok) {
        QSqlError error = Error(QStringLiteral("Транзакция не выполнена"), result, QSqlError::TransactionError);
        // COMMIT of a transaction a failure had ended answers ROLLBACK.
        if (error.databaseText().isEmpty() || PQresultStatus(result) == PGRES_COMMAND_OK)
            error = QSqlError(error.driverText(), QStringLiteral("транзакция отменена"), QSqlError::TransactionError);
        setLastError(error);
    }
    PQclear(result);
    NotifyLater();
    return ok;
}

bool PgDriver::beginTransaction()
{
    return Command("BEGIN");
}

bool PgDriver::commitTransaction()
{
    return Command("COMMIT", "COMMIT");
}

bool PgDriver::rollbackTransaction()
{
    return Command("ROLLBACK");
}

QStringList PgDriver::tables(QSql::TableType type) const
{
    QString kinds;
    // relkind 'r' and 'p' are ordinary and partitioned tables, 'v' and 'm' views and materialized
    // views; with neither flag set, no query is run.
    if (type & QSql::Tables)
        kinds += QStringLiteral("'r','p'");
    if (type & QSql::Views)
        kinds += QString(kinds.isEmpty() ? QString() : QStringLiteral(",")) + QStringLiteral("'v','m'");
    QStringList names;
    if (kinds.isEmpty() || !isOpen())
        return names;
    // createResult gives a result bound to this driver, so the query runs on this very connection;
    // only relations visible on the search path and outside pg_catalog are listed.
    QSqlQuery query(createResult());
    query.setForwardOnly(true);
    query.exec(QStringLiteral("SELECT relname FROM pg_class WHERE relkind IN (%1) AND pg_table_is_visible(oid)"
                              " AND relnamespace <> 'pg_catalog'::regnamespace ORDER BY relname")
                   .arg(kinds));
    while (query.next())
        names << query.value(0).toString();
    return names;
}

QSqlRecord PgDriver::record(const QString &tableName) const
{
    QSqlRecord record;
    if (!isOpen())
        return record;
    QSqlQuery query(createResult());
    query.setForwardOnly(true);
    // to_regclass resolves the name as the server would, schema and quotes included, and gives
    // NULL for an unknown table, so no row matches and the record stays empty; attnum > 0 leaves
    // out system columns.
    query.prepare(QStringLiteral("SELECT attname, atttypid FROM pg_attribute WHERE attrelid = to_regclass(?)"
                                 " AND attnum > 0 AND NOT attisdropped ORDER BY attnum"));
    query.addBindValue(tableName);
    if (!query.exec())
        return record;
    while (query.next())
        record.append(QSqlField(query.value(0).toString(),
                                TypeOf(query.value(1).toUInt(), numericalPrecisionPolicy()), tableName));
    return record;
}

QString PgDriver::escapeIdentifier(const QString &identifier, IdentifierType) const
{
    // A name already in double quotes is returned unchanged; otherwise inner quotes are doubled
    // and the whole is quoted, so my"tab becomes "my""tab".
    if (identifier.size() >= 2 && identifier.startsWith(QLatin1Char('"')) && identifier.endsWith(QLatin1Char('"')))
        return identifier;
    QString escaped = identifier;
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString PgDriver::formatValue(const QSqlField &field, bool trimStrings) const
{
    if (field.isNull())
        return QStringLiteral("NULL");
    switch (field.metaType().id()) {
    case QMetaType::Bool:
        return field.value().toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case QMetaType::QByteArray:
        // Bytes are written as a hex bytea literal, so the bytes 0x01 and 0xff become '\x01ff';
        // other types use QSqlDriver's own formatting.
        return QStringLiteral("'\\x") + QString::fromLatin1(field.value().toByteArray().toHex()) + QLatin1Char('\'');
    default:
        return QSqlDriver::formatValue(field, trimStrings);
    }
}

QVariant PgDriver::handle() const
{
    return QVariant::fromValue(m_conn);
}

bool PgDriver::subscribeToNotification(const QString &name)
{
    if (!isOpen() || m_channels.contains(name))
        return false;
    // The channel name is quoted as an identifier, so its letter case is kept.
    const QByteArray sql = "LISTEN " + escapeIdentifier(name, TableName).toUtf8();
    if (!Command(sql.constData()))
        return false;
    m_channels << name;
    // The notifier is created with the first channel and watches the connection's socket for
    // incoming data.
    if (!m_notifier) {
        m_notifier = new QSocketNotifier(PQsocket(m_conn), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &PgDriver::DeliverNotifications);
    }
    return true;
}

bool PgDriver::unsubscribeFromNotification(const QString &name)
{
    if (!isOpen() || !m_channels.contains(name))
        return false;
    const QByteArray sql = "UNLISTEN " + escapeIdentifier(name, TableName).toUtf8();
    if (!Command(sql.constData()))
        return false;
    m_channels.removeAll(name);
    // With the last channel gone the notifier is deleted, so socket reads no longer wake this
    // driver.
    if (m_channels.isEmpty()) {
        delete m_notifier;
        m_notifier = nullptr;
    }
    return true;
}

QStringList PgDriver::subscribedToNotifications() const
{
    return m_channels;
}

void PgDriver::NotifyLater()
{
    // A notification that came in with a statement's answer waits in libpq:
    // the socket says nothing more about it.
    if (m_channels.isEmpty() || m_deliveryQueued)
        return;
    // The flag allows one queued delivery at a time; DeliverNotifications clears it first, so a
    // statement run from a handler can queue the next one.
    m_deliveryQueued = true;
    QMetaObject::invokeMethod(this, &PgDriver::DeliverNotifications, Qt::QueuedConnection);
}

void PgDriver::DeliverNotifications()
{
    m_deliveryQueued = false;
    if (!m_conn)
        return;
    // PQconsumeInput reads what the socket holds so PQnotifies can hand out each notification
    // received; each PGnotify is freed right after its fields are copied.
    PQconsumeInput(m_conn);
    while (PGnotify *notify = PQnotifies(m_conn)) {
        const QString name = QString::fromUtf8(notify->relname);
        // A notification sent by this connection's own server process is marked SelfSource.
        const NotificationSource source = notify->be_pid == PQbackendPID(m_conn) ? SelfSource : OtherSource;
        const QString payload = QString::fromUtf8(notify->extra);
        PQfreemem(notify);
        // Notifications for channels dropped since are read and discarded.
        if (m_channels.contains(name))
            emit notification(name, source, payload);
    }
}

bool PgDriver::cancelQuery()
{
    if (!m_conn)
        return false;
    // PQcancel asks the server, over a separate connection, to stop the current statement; a
    // result of 1 means the request was sent, not that the statement stopped.
    PGcancel *cancel = PQgetCancel(m_conn);
    if (!cancel)
        return false;
    char reason[256] = {};
    const bool ok = PQcancel(cancel, reason, sizeof reason) == 1;
    PQfreeCancel(cancel);
    return ok;
}

void PgDriver::WatchStatements(std::function<bool()> keepGoing)
{
    // An empty function turns the watch off; Await then returns at once and libpq's calls wait on
    // their own.
    m_watch = std::move(keepGoing);
}

void PgDriver::Await(const PgResult *streaming)
{
    // Asked again from inside the watch (it may run the event loop, and a
    // query with it): that one simply waits.
    if (!m_watch || m_awaiting || !m_conn)
        return;
    // Each poll lasts at most 50 ms, so the watch is asked about every 50 ms whether data arrives
    // or not.
    constexpr int kAskEveryMs = 50;
    m_awaiting = true;
    bool cancelled = false;
    QElapsedTimer sinceAsked;
    sinceAsked.start();
    // Loops until libpq has a whole result to give; for a streaming query it also stops when
    // another statement has taken that query's rest, as m_streaming then changes.
    while (PQisBusy(m_conn) && (!streaming || m_streaming == streaming)) {
        pollfd socket{PQsocket(m_conn), POLLIN, 0};
        const int ready = ::poll(&socket, 1, kAskEveryMs);
        // EINTR only means a signal interrupted the poll, so the loop polls again.
        if (ready < 0 && errno != EINTR)
            break;
        if (ready > 0 && !PQconsumeInput(m_conn))
            break;   // the connection failed: PQgetResult says so
        if (!cancelled && sinceAsked.elapsed() >= kAskEveryMs) {
            // The watch is called through a copy, so it can replace itself through WatchStatements
            // while it runs.
            const std::function<bool()> watch = m_watch;
            if (!watch()) {
                // The cancel is sent only once; the loop keeps polling until the server's failure
                // answer arrives.
                cancelled = true;
                cancelQuery();   // the server answers with the statement's failure
            }
            sinceAsked.restart();
        }
    }
    m_awaiting = false;
}

// Runs a COPY ... FROM STDIN: next fills each piece of data, returns false to stop the copy, or
// leaves the piece empty to end it as complete; the count of rows copied comes back in rows.
bool PgDriver::CopyIn(const QString &sql, const std::function<bool(QByteArray *)> &next, qint64 *rows)
{
    *rows = 0;
    if (!isOpen()) {
        setLastError(QSqlError(QStringLiteral("Нет соединения с сервером"), {}, QSqlError::ConnectionError));
        return false;
    }
    FreeConnection();
    const QString what = QStringLiteral("Не удалось передать строки");
    PGresult *started = PQexec(m_conn, sql.toUtf8().constData());
    // Any other answer, a statement error or a statement that is not COPY FROM STDIN, is reported,
    // and every result is read off so the connection is free.
    if (PQresultStatus(started) != PGRES_COPY_IN) {
        setLastError(Error(what, started, QSqlError::StatementError));
        PQclear(started);
        while (PGresult *rest = PQgetResult(m_conn))
            PQclear(rest);
        return false;
    }
    PQclear(started);
    bool given = true;
    bool sent = true;
    QByteArray piece;
    while (sent) {
        piece.clear();
        given = next(&piece);
        if (!given || piece.isEmpty())
            break;
        // PQputCopyData returns 1 when the data was queued; anything else ends the loop with sent
        // false.
        sent = PQputCopyData(m_conn, piece.constData(), static_cast<int>(piece.size())) == 1;
    }
    bool ok = false;
    QSqlError error;
    // Giving an error text makes the server abort the COPY, so a stopped copy adds no rows;
    // nullptr ends it as complete.
    if (PQputCopyEnd(m_conn, given ? nullptr : "stopped by the program") == 1) {
        PGresult *result = PQgetResult(m_conn);
        ok = sent && given && PQresultStatus(result) == PGRES_COMMAND_OK;
        if (ok)
            *rows = std::atoll(PQcmdTuples(result));
        else
            error = Error(what, result, QSqlError::StatementError);
        PQclear(result);
    } else {
        error = Error(what, nullptr, QSqlError::StatementError);
    }
    while (PGresult *rest = PQgetResult(m_conn))
        PQclear(rest);
    // A failed send whose result brought no server text is reported with the connection's own
    // message instead.
    if (!sent && error.databaseText().isEmpty())
        error = Error(what, nullptr, QSqlError::StatementError);
    if (!ok)
        setLastError(error);
    NotifyLater();
    return ok;
}

// Rewrites each '?' outside quotes, comments and dollar-quoted bodies as $1, $2 and so on in
// order, and reports how many there were in count. Example: "SELECT '?', ? -- ?\n WHERE a = ?"
// becomes "SELECT '?', $1 -- ?\n WHERE a = $2".
QByteArray PgDriver::Numbered(const QString &sql, int *count)
{
    const QByteArray text = sql.toUtf8();
    QByteArray out;
    out.reserve(text.size() + 16);
    int number = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const char c = text[i];
        // Quoted texts and names: to the closing quote ('' and "" stay inside).
        if (c == '\'' || c == '"') {
            // A doubled quote closes the text and opens it again straight away, which copies the
            // same bytes; a quote that is never closed copies the rest of the text.
            qsizetype end = text.indexOf(c, i + 1);
            end = end < 0 ? n : end + 1;
            out += text.mid(i, end - i);
            i = end;
            continue;
        }
        if (c == '-' && i + 1 < n && text[i + 1] == '-') {
            qsizetype end = text.indexOf('\n', i);
            end = end < 0 ? n : end;
            out += text.mid(i, end - i);
            i = end;
            continue;
        }
        if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            qsizetype end = text.indexOf("*/", i + 2);
            end = end < 0 ? n : end + 2;
            out += text.mid(i, end - i);
            i = end;
            continue;
        }
        // $tag$ ... $tag$ (a number's $1 is no tag: it starts with a digit).
        if (c == '$' && (i == 0 || !(std::isalnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '_'))) {
            qsizetype close = i + 1;
            // The tag may be empty, as in $$, and may hold digits after its first character, so
            // "$fn$ body ? $fn$" is copied unchanged.
            while (close < n && (std::isalpha(static_cast<unsigned char>(text[close])) || text[close] == '_'
                                 || (close > i + 1 && std::isdigit(static_cast<unsigned char>(text[close])))))
                ++close;
            if (close < n && text[close] == '$') {
                const QByteArray tag = text.mid(i, close - i + 1);
                qsizetype end = text.indexOf(tag, close + 1);
                end = end < 0 ? n : end + tag.size();
                out += text.mid(i, end - i);
                i = end;
                continue;
            }
        }
        if (c == '?') {
            out += '$' + QByteArray::number(++number);
            ++i;
            continue;
        }
        out += c;
        ++i;
    }
    if (count)
        *count = number;
    return out;
}

} // namespace vrd::statistic
