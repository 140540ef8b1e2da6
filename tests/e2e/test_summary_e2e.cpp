// vrd-stat summary and list --card over a downloaded log: the figures are
// those of a plain count over the stored rows.

#include "tests/support/processes.h"

#include "statistic/core/oledate.h"

#include <QMap>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using vrd::statistic::FromOleDate;

// Five weeks of two terminals, an entry every 67 minutes from Monday
// 26 January 2026: weeks and a month across the end of January.
QString Log(const QString &serial, int seed)
{
    // Each terminal gets its own seed, so the two downloaded logs differ; 800 entries 4020 seconds
    // apart span about 37 days, which is what carries the rows across the January–February
    // boundary.
    return QStringLiteral(R"({"serial": "%1", "version": "3.05",
        "log": {"start": 1, "entries": [{"generate": {"count": 800, "seed": %2,
                "from": "2026-01-26T00:10:00", "stepSeconds": 4020, "codes": [1, 2, 4, 4, 4, 5, 6, 9, 10]}}]}})")
        .arg(serial)
        .arg(seed);
}

// One key's running totals. `highest` stays empty until a result is seen, so a key with no
// measured test prints an empty last field instead of 0.
struct Figures {
    qint64 tests = 0, above = 0, below = 0, stopped = 0, interrupted = 0, faults = 0;
    std::optional<double> highest;

    // As the table prints them after the key.
    QString Line() const
    {
        // The percentage is left blank when there are no tests, which avoids a division by zero;
        // with 8 tests and 3 above it prints "37.5".
        return QStringList{QString::number(tests), QString::number(above), QString::number(below),
                           tests ? QString::number(100.0 * above / tests, 'f', 1) : QString(),
                           QString::number(stopped), QString::number(interrupted), QString::number(faults),
                           highest ? QString::number(*highest, 'f', 2) : QString()}
            .join(QLatin1Char('\t'));
    }
};

// Each test gets a new database holding both terminals' downloads, so counts never carry over
// between tests.
struct SummaryE2E : ::testing::Test {
    QTemporaryDir dir;
    QString db;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db = dir.filePath(QStringLiteral("stat.mdb"));
        // The database has to exist before `download` can store rows in it.
        ASSERT_EQ(VrdStat({QStringLiteral("init-db"), db}).exitCode, 0);
        const QString port = dir.filePath(QStringLiteral("ttyVRD"));
        // Both simulators use the same port path; each one goes out of scope at the end of its
        // iteration, before the next one is started.
        for (const auto &[serial, seed] : {std::pair{QStringLiteral("000111"), 7}, {QStringLiteral("000222"), 8}}) {
            SimProcess sim(port, Log(serial, seed));
            ASSERT_TRUE(sim.Ready());
            const ProgramRun download =
                VrdStat({QStringLiteral("download"), QStringLiteral("--port"), port, QStringLiteral("--db"), db});
            ASSERT_EQ(download.exitCode, 0) << download.err.toStdString();
        }
    }

    // Every row's key under `grouping` (empty: the row is not counted) and
    // its figures, counted straight from the file.
    QMap<QString, QString> Counted(const QString &grouping, const QString &device = {}, const QString &card = {})
    {
        // Takes the card code from the end of Info, so "…Код карты: 12-345." gives "12-345".
        static const QRegularExpression cardCode(QStringLiteral("Код карты: (\\d+-\\d+)\\.$"));
        QMap<QString, Figures> figures;
        {
            // A named connection is opened inside an inner block so that the query and handle are
            // destroyed before removeDatabase below; Qt warns if a connection is removed while
            // still in use.
            QSqlDatabase file = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("count"));
            file.setDatabaseName(db);
            EXPECT_TRUE(file.open());
            QSqlQuery query(file);
            EXPECT_TRUE(query.exec(QStringLiteral("SELECT DeviceID, DateTime, EventCode, Info, Result FROM Tests")));
            while (query.next()) {
                const QString id = query.value(0).toString();
                const QDateTime at = FromOleDate(query.value(1).toDouble());
                const int code = query.value(2).toInt();
                const QString info = query.value(3).toString();
                const QRegularExpressionMatch cardMatch = cardCode.match(info);
                // A card is taken only from codes 4, 5, 6 and 10. Every other row has an empty
                // card, so a card filter drops it and card grouping skips it.
                const QString rowCard = QList<int>{4, 5, 6, 10}.contains(code) && cardMatch.hasMatch()
                                            ? cardMatch.captured(1)
                                            : QString();
                // The device and card filters run before the code filter, but they exclude the
                // same rows either way.
                if ((!device.isEmpty() && id != device) || (!card.isEmpty() && rowCard != card))
                    continue;
                // Only codes 2, 4, 5, 6 and 10 count; codes 1 and 9 from the generated log are
                // never tallied.
                if (!QList<int>{2, 4, 5, 6, 10}.contains(code))
                    continue;
                const QDate day = at.date();
                QString key;
                // A week key is the Monday of that week: Sunday 1 Feb 2026 has dayOfWeek 7, so it
                // becomes 2026-01-26.
                if (grouping == QLatin1String("day"))
                    key = day.toString(Qt::ISODate);
                else if (grouping == QLatin1String("week"))
                    key = day.addDays(1 - day.dayOfWeek()).toString(Qt::ISODate);
                else if (grouping == QLatin1String("month"))
                    key = day.toString(QStringLiteral("yyyy-MM"));
                else if (grouping == QLatin1String("hour"))
                    key = at.time().toString(QStringLiteral("hh"));
                else if (grouping == QLatin1String("terminal"))
                    key = id;
                else
                    key = rowCard;
                // An empty key occurs only in card grouping, for rows with no card, and such a row
                // is left out.
                if (key.isEmpty())
                    continue;
                Figures &f = figures[key];
                // The comparisons add 0 or 1, so each row raises at most one of the counters.
                f.tests += code == 4 || code == 5;
                f.above += code == 5;
                f.below += code == 4;
                f.stopped += code == 6;
                f.interrupted += code == 10;
                f.faults += code == 2;
                // Only tests with a non-null Result feed the maximum; the first such value
                // replaces the 0.0 default.
                if ((code == 4 || code == 5) && !query.value(4).isNull())
                    f.highest = std::max(f.highest.value_or(0.0), query.value(4).toDouble());
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("count"));
        QMap<QString, QString> lines;
        for (auto it = figures.cbegin(); it != figures.cend(); ++it)
            lines.insert(it.key(), it->Line());
        return lines;
    }
};

// For readable failures.
std::map<std::string, std::string> Readable(const QMap<QString, QString> &lines)
{
    std::map<std::string, std::string> readable;
    for (auto it = lines.cbegin(); it != lines.cend(); ++it)
        readable.emplace(it.key().toStdString(), it->toStdString());
    return readable;
}

// The table's lines by key, in the order printed.
QStringList PrintedKeys(const QString &out, QMap<QString, QString> *lines)
{
    QStringList keys;
    const QStringList printed = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < printed.size(); ++i) {
        const QString key = printed[i].section(QLatin1Char('\t'), 0, 0);
        keys << key;
        lines->insert(key, printed[i].section(QLatin1Char('\t'), 1));
    }
    return keys;
}

// Runs every grouping for all terminals and again for one terminal, and compares the printed table
// with an independent count of the rows.
TEST_F(SummaryE2E, EveryGroupingPrintsTheFiguresOfAPlainCount)
{
    const QString device = QStringLiteral("000222");
    for (const QString &grouping : {QStringLiteral("day"), QStringLiteral("week"), QStringLiteral("month"),
                                   QStringLiteral("hour"), QStringLiteral("terminal"), QStringLiteral("card")}) {
        for (const QString &only : {QString(), device}) {
            QStringList args{QStringLiteral("summary"), QStringLiteral("--by"), grouping, QStringLiteral("--db"), db};
            if (!only.isEmpty())
                args << QStringLiteral("--device") << only;
            const ProgramRun run = VrdStat(args);
            ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
            QMap<QString, QString> printed;
            const QStringList keys = PrintedKeys(run.out, &printed);
            const QMap<QString, QString> counted = Counted(grouping, only);
            // An empty count would make the comparison pass without testing anything.
            EXPECT_FALSE(counted.isEmpty()) << grouping.toStdString();
            EXPECT_EQ(Readable(printed), Readable(counted)) << grouping.toStdString() << " " << only.toStdString();
            // Card rows are printed in ranked order, so only the other groupings are checked for
            // ascending keys; ISO dates and two-digit hours sort correctly as strings.
            if (grouping != QLatin1String("card")) {
                QStringList sorted = keys;
                sorted.sort();
                EXPECT_EQ(keys, sorted) << grouping.toStdString();
            }
        }
    }
}

TEST_F(SummaryE2E, OneCardsRowsAndItsFigures)
{
    // A card of a result above the threshold, the first the summary ranks.
    const ProgramRun cards =
        VrdStat({QStringLiteral("summary"), QStringLiteral("--by"), QStringLiteral("card"), QStringLiteral("--db"), db});
    ASSERT_EQ(cards.exitCode, 0) << cards.err.toStdString();
    // Takes the first field of the line after the header, which is the top-ranked card.
    const QString card = cards.out.section(QLatin1Char('\n'), 1, 1).section(QLatin1Char('\t'), 0, 0);
    ASSERT_FALSE(card.isEmpty());

    // The card is passed with a leading "0" and a trailing ".", so "12-345" becomes "012-345.",
    // and each listed row must still show the card as the summary printed it.
    const ProgramRun list = VrdStat({QStringLiteral("list"), QStringLiteral("--csv"), QStringLiteral("--card"),
                                     QStringLiteral("0") + card + QLatin1Char('.'), QStringLiteral("--db"), db});
    ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
    // CSV rows end in CRLF; dropping the first entry skips the header.
    const QStringList rows = list.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).mid(1);
    ASSERT_FALSE(rows.isEmpty());
    for (const QString &row : rows)
        EXPECT_TRUE(row.contains(QStringLiteral("Код карты: ") + card + QStringLiteral(".,"))
                    || row.contains(QLatin1Char(',') + card + QStringLiteral(".,")))
            << row.toStdString();

    const ProgramRun one = VrdStat({QStringLiteral("summary"), QStringLiteral("--by"), QStringLiteral("terminal"),
                                    QStringLiteral("--card"), card, QStringLiteral("--db"), db});
    ASSERT_EQ(one.exitCode, 0) << one.err.toStdString();
    QMap<QString, QString> printed;
    PrintedKeys(one.out, &printed);
    EXPECT_EQ(Readable(printed), Readable(Counted(QStringLiteral("terminal"), {}, card)));

    // The program must refuse this card with exit status 2 and an error message that contains the
    // text checked below.
    const ProgramRun wrong = VrdStat({QStringLiteral("list"), QStringLiteral("--card"), QStringLiteral("70000-1"),
                                      QStringLiteral("--db"), db});
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_TRUE(wrong.err.contains(QStringLiteral("142-20109"))) << wrong.err.toStdString();
}

} // namespace
