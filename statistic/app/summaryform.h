#pragma once

#include "statistic/core/summary.h"
#include "statistic/core/teststore.h"
#include "statistic/report/summaryreport.h"

#include <QWidget>

#include <memory>

class QChartView;
class QComboBox;
class QLabel;
class QTableWidget;

namespace vrd::statistic {

class SummaryCounter;
class TMainForm;

// "Сводка": the tests of the main window's view summed up by day, week,
// month, hour, terminal or card, as a table and a chart, with print, PDF and
// workbook. It follows the main window's filters; a double click on a
// period, terminal or card shows that one's rows in the main window.
class TSummaryForm : public QWidget
{
    Q_OBJECT
public:
    explicit TSummaryForm(TMainForm &main, QWidget *parent = nullptr);
    ~TSummaryForm() override;

    SummaryGrouping Grouping() const;
    void SetGrouping(SummaryGrouping grouping);
    // The figures shown, for the filter they were counted under.
    const QList<SummaryRow> &Rows() const { return m_rows; }
    const ViewFilter &Filter() const { return m_filter; }
    // True while a count is due (the main window's view changed) or under way.
    bool Pending() const { return m_pending || m_stale || m_counting; }

    // Counts the figures of the main window's view, on a connection of the
    // window's own beside the main window's, and shows them when counted.
    void Refresh();
    // Shows figures counted elsewhere: the table and the chart.
    void ShowFigures(const ViewFilter &filter, SummaryGrouping grouping, QList<SummaryRow> rows);
    // The main window's rows of table row `row`: its days, terminal or card.
    void ShowInMainWindow(int row);

    // What print, PDF and workbook are made of.
    report::SummaryDocument Document() const;
    void PrintClick();
    void PdfClick();
    void SpreadsheetClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // A count once the events of this moment are handled: several changes
    // of the view in a row count once; a hidden window counts when shown.
    void ScheduleRefresh();
    // What a count gave back; a count on the second connection that failed
    // is made again on the main window's.
    void Counted(const ViewFilter &filter, SummaryGrouping grouping, bool counted, QList<SummaryRow> rows,
                 const QString &error);
    QString Title() const;
    QStringList ScopeLines() const;

    TMainForm &m_main;
    QComboBox *m_grouping = nullptr;
    QLabel *m_scope = nullptr;
    QLabel *m_status = nullptr;
    QTableWidget *m_table = nullptr;
    QChartView *m_chart = nullptr;
    QList<SummaryRow> m_rows;
    ViewFilter m_filter;
    SummaryGrouping m_shownGrouping = SummaryGrouping::Day;
    std::unique_ptr<SummaryCounter> m_counter;
    bool m_counting = false;
    bool m_pending = false;
    bool m_stale = true;
};

} // namespace vrd::statistic
