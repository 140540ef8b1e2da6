#pragma once

class QTableView;
class QWidget;

namespace vrd::statistic {

// Where the main window stands and how wide the grid's columns are: kept in
// the settings between runs (the group Position and the grid's header
// state), and fitted to the window and the screen when they come back.
class WindowPlacement
{
public:
    // `grid` shows a TestsModel and lies in `window`.
    WindowPlacement(QWidget &window, QTableView &grid);

    // Before anything is restored: every column at its default width, the
    // window as wide as they need where the screen has room.
    void SizeToColumns();
    // At first display: centred on the screen, then what was saved; each
    // value missing or unreadable leaves the current one. A saved place no
    // screen shows comes back onto the screen.
    void Restore();
    void Save() const;
    // The window's width at which every column has its default width.
    int PreferredWidth();
    // After the window's size has changed: the columns fitted to the grid.
    void Refit() { FitColumnsToWindow(); }

private:
    void KeepReachable();
    // A column's width when nothing was saved: its title and longer values fit.
    int DefaultColumnWidth(int column) const;
    // The title's width with room for the sort arrow.
    int TitleWidth(int column) const;
    // The width the grid's columns have, with room for its vertical scroll bar.
    int GridWidth() const;
    // Narrows the columns that would push the last one off the grid or cut
    // its texts: the event column first, then all alike.
    void FitColumnsToWindow();

    QWidget &m_window;
    QTableView &m_grid;
};

} // namespace vrd::statistic
