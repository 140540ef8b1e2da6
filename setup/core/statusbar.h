#pragma once

#include <QString>

#include <array>

namespace vrd::setup {

// The configurator window's status bar: panel 0 names what was read or
// written, panel 1 says what happened. The box presenter tells the flows'
// outcomes through this; the window shows it.
class StatusBar
{
public:
    virtual ~StatusBar() = default;
    virtual QString Panel(int panel) const = 0;
    virtual void SetPanel(int panel, const QString &text) = 0;
};

// A status bar kept in memory (the tests and the benchmarks).
class MemoryStatusBar final : public StatusBar
{
public:
    QString Panel(int panel) const override { return panel == 0 || panel == 1 ? m_panels[panel] : QString(); }
    void SetPanel(int panel, const QString &text) override
    {
        if (panel == 0 || panel == 1)
            m_panels[panel] = text;
    }

private:
    std::array<QString, 2> m_panels;
};

} // namespace vrd::setup
