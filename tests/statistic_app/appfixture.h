#pragma once

// What the window tests share: one application object, settings and data
// folders of their own, databases with chosen rows, and the window's controls.

#include "statistic/app/mainform.h"
#include "statistic/app/testsmodel.h"
#include "statistic/core/oledate.h"
#include "statistic/core/sqliteteststore.h"

#include "seam/messageseam.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QTableView>
#include <QTest>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace vrd::statistic::testing {

// A row with only what the views look at.
inline TestRow Row(const QString &device, qint64 serial, const QDateTime &when, int code,
                   std::optional<double> result = std::nullopt, std::optional<QString> info = std::nullopt)
{
    TestRow row;
    row.DeviceID = device;
    row.SerialNo = serial;
    row.DateTime = ToOleDate(when);
    row.Event = QStringLiteral("Событие %1").arg(code);
    row.EventCode = code;
    row.Result = result;
    row.Info = info;
    return row;
}

// A fresh stat.mdb holding `rows`, and a window on it.
class WindowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QSettings(QStringLiteral("zorvex"), QStringLiteral("StatisticVRD")).clear();
        m_path = m_dir.filePath(QStringLiteral("stat.mdb"));
        QString error;
        ASSERT_TRUE(SqliteTestStore::CreateDatabase(m_path, &error)) << error.toStdString();
    }

    void Store(const QList<TestRow> &rows)
    {
        SqliteTestStore store;
        QString error;
        ASSERT_TRUE(store.Open(m_path, &error)) << error.toStdString();
        int stored = 0;
        ASSERT_TRUE(store.StoreBlock(rows, &stored, &error)) << error.toStdString();
        ASSERT_EQ(stored, rows.size());
    }

    TMainForm &Window(TMainForm::DriverFactory driver = {})
    {
        TMainForm::Environment environment;
        environment.driverFactory = std::move(driver);
        return Window(std::move(environment));
    }

    // A window with more of its environment chosen by the test.
    TMainForm &Window(TMainForm::Environment environment)
    {
        environment.messages = &m_messages;
        environment.databaseCandidates = {m_path};
        m_window = std::make_unique<TMainForm>(environment);
        return *m_window;
    }

    template <typename T>
    T *Control(const char *name) const
    {
        T *control = m_window->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }

    // Every row of the view, by SerialNo.
    QList<qint64> Shown() const
    {
        TestsModel *model = m_window->Model();
        QList<qint64> serials;
        for (int r = 0; r < model->rowCount(); ++r)
            serials << model->Row(r).value_or(TestRow{}).SerialNo;
        return serials;
    }

    // A click on the row's check box in the grid's row header.
    void ClickMarker(int row) const
    {
        QTableView *grid = m_window->Grid();
        grid->scrollTo(m_window->Model()->index(row, 0));
        QHeaderView *rows = grid->verticalHeader();
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {},
                          QPoint(rows->width() / 2, rows->sectionViewportPosition(row) + rows->sectionSize(row) / 2));
    }

    void TearDown() override
    {
        if (m_window) {
            m_messages.answers = {seam::MessageSeam::Answer::Yes};
            m_window->close();
            m_window.reset();
        }
    }

    QTemporaryDir m_dir;
    QString m_path;
    seam::RecordingMessageSeam m_messages;
    std::unique_ptr<TMainForm> m_window;
};

// Pictures for people to look at.
inline QString ScreenshotPath(const QString &name)
{
    QDir().mkpath(QStringLiteral(VRD_BINARY_DIR "/screenshots"));
    return QStringLiteral(VRD_BINARY_DIR "/screenshots/") + name;
}

} // namespace vrd::statistic::testing
