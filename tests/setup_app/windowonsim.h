#pragma once

// The configurator's window in front of vrd-sim on a pseudo-terminal, for
// the tests of its menus and of the guard around its writes.

#include "tests/support/processes.h"

#include "setup/app/tmainform.h"

#include "link/linuxserialdriver.h"
#include "seam/messageseam.h"

#include <QAction>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace vrd::setup::test {

// 12 rules: every action type, a jump and a block naming other rules.
inline const QString kTerminal = QStringLiteral(
    R"({"serial": "012345", "version": "3.05", "units": {"interface": true, "rs485": true},
        "settings": {"interfaceRules": "00010985120213031C0425052E06370F40094903520A5B0B"}})");

// The window in front of vrd-sim on a pseudo-terminal, its history in a
// folder of its own.
struct WindowOnSimulator : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<SimProcess> sim;
    seam::RecordingMessageSeam messages;
    std::unique_ptr<TMainForm> window;
    QByteArray savedDataHome;
    bool dataHomeSet = false;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Each test starts as a first run: no folder remembered from another.
        QSettings(QStringLiteral("zorvex"), QStringLiteral("SetupVRD")).remove(QStringLiteral("Files"));
        dataHomeSet = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        savedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
    }

    void TearDown() override
    {
        window.reset();
        if (dataHomeSet)
            qputenv("XDG_DATA_HOME", savedDataHome);
        else
            qunsetenv("XDG_DATA_HOME");
    }

    // vrd-sim started with the terminal and its extra arguments, the window on its port.
    void Start(const QString &terminal, const QStringList &extra = {})
    {
        sim = std::make_unique<SimProcess>(dir.filePath(QStringLiteral("tty")), terminal, extra);
        ASSERT_TRUE(sim->Ready());
        TMainForm::Environment environment;
        environment.messages = &messages;
        const QString port = sim->Port();
        environment.driverFactory = [port] { return std::make_unique<link::LinuxSerialDriver>(port); };
        window = std::make_unique<TMainForm>(environment);
    }

    QString HistoryFolder() const { return dir.filePath(QStringLiteral("data/SetupVRD/history/012345")); }

    void Trigger(const char *item)
    {
        auto *action = window->findChild<QAction *>(QLatin1String(item));
        ASSERT_TRUE(action) << item;
        action->trigger();
    }

    // Every page in place: a write encodes their fields.
    bool PagesBuilt() const
    {
        return !window->findChild<QWidget *>(QStringLiteral("RS485TabSheet"))->findChildren<QWidget *>().isEmpty();
    }

    // The last message as "text|caption".
    QString Last() const
    {
        if (messages.messages.isEmpty())
            return {};
        const auto &m = messages.messages.constLast();
        return m.text + QLatin1Char('|') + m.caption;
    }
};

// The window on a terminal with every unit and 12 rules.
struct WindowOnSim : WindowOnSimulator {
    void SetUp() override
    {
        WindowOnSimulator::SetUp();
        Start(kTerminal);
    }
};

} // namespace vrd::setup::test
