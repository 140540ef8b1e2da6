#pragma once

#include <QtGlobal>

#include <optional>

class QWidget;

namespace vrd::seam {
class MessageSeam;
}

namespace vrd::statistic {

class ProgressSeam;
class TestStore;
struct ViewFilter;

// "Экспорт" and "Импорт": rows travel between PCs in exchange files. Each
// asks for the file, does the work and tells the user how it went.
class ExchangeActions
{
public:
    // A long import shows its progress on `progress`, or (null) in a
    // progress dialog over `window`.
    ExchangeActions(TestStore &store, seam::MessageSeam &messages, ProgressSeam *progress, QWidget *window);

    // Writes the rows of `controls`' date range and terminal to a new file,
    // provided the view the grid shows (`shown`) has rows at all.
    void Export(const ViewFilter &shown, const ViewFilter &controls);
    // Adds a file's rows, with a progress that can stop it (then nothing is
    // added); how many of them were new, nothing when cancelled or failed.
    std::optional<qint64> Import();

private:
    TestStore &m_store;
    seam::MessageSeam &m_messages;
    ProgressSeam *m_progress;
    QWidget *m_window;
};

} // namespace vrd::statistic
