#pragma once

// Rows stored by another program while a window is open: vrd-stat downloads
// the simulated terminal 012345 (40 rows) into the window's database, and the
// window must show them by itself, keeping the user's place.

#include "statistic/app/mainform.h"
#include "statistic/app/testsmodel.h"
#include "tests/support/processes.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace vrd::statistic::testing {

// vrd-stat download of 012345 (40 rows) into `location`, through a simulator
// on a link in `folder`.
inline void DownloadElsewhere(const QString &folder, const QString &location)
{
    SimProcess sim(folder + QStringLiteral("/other-port"), Scenario(QStringLiteral("012345"), 0, 40));
    ASSERT_TRUE(sim.Ready());
    const ProgramRun run = VrdStat({QStringLiteral("download"), QStringLiteral("--db"), location,
                                    QStringLiteral("--port"), sim.Port()});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
}

// The window shows `before` rows of terminals after 012345 in its order, with
// every date shown, more than a screen of them. Another program stores 40 rows that come before them:
// within seconds the window shows them and the new terminal in its list,
// while the current row, its marks and its place on screen stay.
inline void ExpectOtherProgramsRowsShowInPlace(TMainForm &window, int before, const QString &folder,
                                               const QString &location)
{
    QTableView *grid = window.Grid();
    TestsModel *model = window.Model();
    ASSERT_EQ(model->rowCount(), before);
    ASSERT_GE(before, 50);
    const int currentRow = 2;
    grid->setCurrentIndex(model->index(currentRow, 1));
    model->SetMarked(3, true);
    QApplication::processEvents();
    const qint64 currentKey = model->Key(currentRow);
    const qint64 markedKey = model->Key(3);
    const int shownAt = grid->rowViewportPosition(currentRow);

    DownloadElsewhere(folder, location);
    // Heard within seconds; the wait is generous for a loaded machine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount() == before + 40; }, 10000))
        << "rows shown: " << model->rowCount();

    const QModelIndex current = grid->currentIndex();
    ASSERT_TRUE(current.isValid());
    EXPECT_EQ(model->Key(current.row()), currentKey);
    EXPECT_EQ(current.row(), currentRow + 40);
    EXPECT_EQ(current.column(), 1);
    EXPECT_TRUE(grid->selectionModel()->isRowSelected(current.row(), {}));
    EXPECT_EQ(grid->rowViewportPosition(current.row()), shownAt) << "the view jumped";
    EXPECT_EQ(model->MarkedCount(), 1);
    EXPECT_TRUE(model->IsMarked(model->RowOfKey(markedKey)));
    auto *devices = window.findChild<QComboBox *>(QStringLiteral("DeviceComboBox"));
    EXPECT_GE(devices->findText(QStringLiteral("012345")), 0);
}

} // namespace vrd::statistic::testing
