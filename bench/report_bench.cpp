// Renders the report of a 10,000-row view to PDF and to .xlsx, as
// `vrd-stat report` does, and prints the times and the peak memory.
//   report_bench [rows] [template]
// Budget: PDF at most 5 s, xlsx at most 2 s; the exit status is 1 when over.
#include "statistic/core/oledate.h"
#include "statistic/core/sqliteteststore.h"
#include "statistic/report/reportrenderer.h"
#include "statistic/report/storerows.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>

using namespace vrd::report;
using vrd::statistic::TestRow;
using vrd::statistic::SqliteTestStore;

namespace {

// One terminal, SerialNo n, one minute apart from OLE day 45000. A multiple of 10 gives a
// switch-on. A multiple of 25 that is not a multiple of 10 (25, 75, …) gives a check measurement.
// Any other n gives a result of (n % 90 + 10) hundredths; for example, n = 7 gives 0.17 mg/l.
TestRow MakeRow(qint64 n)
{
    TestRow row;
    row.DeviceID = QStringLiteral("012345");
    row.SerialNo = n;
    row.DateTime = 45000.0 + n / 1440.0;
    if (n % 10 == 0) {
        row.Event = QStringLiteral("Включение газоанализатора.");
    } else if (n % 25 == 0) {
        row.Event = QStringLiteral("Измерение в режиме проверки показаний.");
        row.EventCode = 11;
        row.Info = QStringLiteral("Концентрация: 0.30 мг/л. Инт. значение: 123. Температура: 25.3");
        row.Result = 0.3;
    } else {
        row.Event = QStringLiteral("Результат ниже порога.");
        row.EventCode = 4;
        row.Info = QStringLiteral("0.%1 мг/л").arg(n % 90 + 10);
        row.Result = (n % 90 + 10) / 100.0;
    }
    return row;
}

// Peak resident memory in KiB.
long PeakKiB()
{
    // VmHWM is the kernel's resident high-water mark in KiB; -1 without /proc or without the line.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Defaults to 10000 rows; a non-numeric argument gives 0.
    const qint64 count = argc > 1 ? QByteArray(argv[1]).toLongLong() : 10000;
    const QString templatePath = argc > 2 ? QString::fromLocal8Bit(argv[2]) : ReportTemplate::DefaultPath();

    QString error;
    std::optional<ReportTemplate> report = ReportTemplate::Load(templatePath, &error);
    if (!report) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        // Setup failures exit with 2, keeping 1 for a missed budget.
        return 2;
    }
    QTemporaryDir dir;
    SqliteTestStore store;
    const QString db = dir.filePath(QStringLiteral("stat.mdb"));
    if (!SqliteTestStore::CreateDatabase(db, &error) || !store.Open(db, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    QList<TestRow> block;
    // Rows are stored in blocks of 1000, plus the remainder at the last row. With count 2500,
    // blocks go out at n = 1000 and 2000, then 500 rows at n = 2500.
    for (qint64 n = 1; n <= count; ++n) {
        block << MakeRow(n);
        int stored = 0;
        if ((block.size() == 1000 || n == count) && !store.StoreBlock(block, &stored, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 2;
        }
        // The block is cleared only when full, so a partial block is never cleared before it is
        // stored.
        if (block.size() == 1000)
            block.clear();
    }
    // The peak before rendering, against which the PDF and final peaks can be compared.
    const long baseKiB = PeakKiB();

    const ReportRenderer renderer(std::move(*report));
    StoreRows rows(store, {});
    QElapsedTimer timer;
    timer.start();
    int pages = 0;
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    // Any result other than Done is treated as a failure and exits with 2.
    if (renderer.WritePdf(pdf, rows, {}, &error, &pages) != RenderResult::Done) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    const qint64 pdfMs = timer.elapsed();
    const long pdfKiB = PeakKiB();

    timer.restart();
    qint64 lines = 0;
    const QString xlsx = dir.filePath(QStringLiteral("report.xlsx"));
    if (renderer.WriteXlsx(xlsx, rows, {}, &error, &lines) != RenderResult::Done) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    const qint64 xlsxMs = timer.elapsed();

    // Both budgets must hold: PDF within 5000 ms and xlsx within 2000 ms.
    const bool fast = pdfMs <= 5000 && xlsxMs <= 2000;
    std::printf("rows %lld\n", static_cast<long long>(count));
    std::printf("pdf   %6lld ms  %d pages  %lld KiB file  (budget 5000 ms)\n", static_cast<long long>(pdfMs), pages,
                static_cast<long long>(QFileInfo(pdf).size() / 1024));
    std::printf("xlsx  %6lld ms  %lld lines  %lld KiB file  (budget 2000 ms)\n", static_cast<long long>(xlsxMs),
                static_cast<long long>(lines), static_cast<long long>(QFileInfo(xlsx).size() / 1024));
    std::printf("peak memory %ld KiB before rendering, %ld KiB after the PDF, %ld KiB at the end\n", baseKiB, pdfKiB,
                PeakKiB());
    std::printf("%s\n", fast ? "within budget" : "OVER BUDGET");
    return fast ? 0 : 1;
}
