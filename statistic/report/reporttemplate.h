#pragma once

#include "statistic/core/testcolumns.h"

#include <QByteArray>
#include <QColor>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace vrd::report {

// The names the program relies on in every template.
inline constexpr char kMasterDataBand[] = "MasterData1";
inline constexpr char kPageFooterBand[] = "ReportPageFooter";
inline constexpr char kDataSetName[] = "frxMainDBDataset";
inline constexpr char kTemplateFileName[] = "report.fr3";

// A memo's DisplayFormat (or the "#n..." / "#d..." suffix of one expression).
struct DisplayFormat {
    enum class Kind { Text, Numeric, DateTime, Boolean };
    Kind kind = Kind::Text;
    QString formatStr;               // empty: the value's own text
    QChar decimalSeparator = u'.';   // the report prints "." whatever the locale, unless told
};

// One piece of a memo's text: literal text or one [expression], parsed at load.
struct TextPart {
    enum class Kind {
        Literal, Field, Page, TotalPages, Line, Date, Time, Now,
        Period, Terminals, ResultsOnly, RowCount,   // what the report covers (RenderOptions::scope)
        Unknown
    };
    Kind kind = Kind::Literal;
    QString text;                                    // the literal text; the column name of a field
    std::optional<statistic::TestColumn> column;     // Field: the `Tests` column; none: prints empty
    std::optional<DisplayFormat> format;  // the expression's own format, else the memo's
};

// A TfrxMemoView or a TfrxLineView. Geometry in pixels at 96 dpi, relative to its band.
struct ReportObject {
    enum class Kind { Memo, Line };
    enum Side { Left = 1, Right = 2, Top = 4, Bottom = 8 };   // Frame.Typ bits
    Kind kind = Kind::Memo;
    QString name;
    QRectF rect;
    QString fontName = QStringLiteral("Arial");
    double fontPointSize = 10;
    bool bold = false, italic = false, underline = false, strikeOut = false;
    QColor fontColor = Qt::black;
    QColor fill;                       // invalid: transparent (clNone)
    int frameSides = 0;
    double frameWidth = 1;
    QColor frameColor = Qt::black;
    int hAlign = Qt::AlignLeft;        // Qt::AlignLeft / AlignHCenter / AlignRight / AlignJustify
    int vAlign = Qt::AlignTop;
    bool wordWrap = true;
    double gapX = 2, gapY = 1;
    std::vector<TextPart> text;
    DisplayFormat format;
};

struct ReportBand {
    enum class Kind { ReportTitle, PageHeader, ColumnHeader, MasterData, ReportSummary, PageFooter, Other };
    Kind kind = Kind::Other;
    QString className;
    QString name;
    double height = 0;   // pixels at 96 dpi; bands keep their design height
    bool visible = true;
    bool printOnFirstPage = true;
    bool printOnLastPage = true;
    QString dataSetName;
    std::vector<ReportObject> objects;
};

// Paper and margins in millimetres, as the page is printed (width across).
struct ReportPage {
    double width = 210, height = 297;
    double leftMargin = 10, rightMargin = 10, topMargin = 10, bottomMargin = 10;
    bool landscape = false;
};

// A band report template ("report.fr3"): the first TfrxReportPage of a TfrxReport
// with its bands and their memo and line objects. docs/report-template.md says what is read.
class ReportTemplate
{
public:
    // The errors name the template and the fault; nothing is thrown.
    static std::optional<ReportTemplate> Load(const QString &path, QString *error);
    static std::optional<ReportTemplate> Parse(const QByteArray &xml, const QString &name, QString *error);
    // "report.fr3" in the folder of the running program, else the installed one
    // (<prefix>/share/statisticvrd beside <prefix>/bin); when neither is there,
    // the one in the program's folder, so that the error names it.
    static QString DefaultPath();
    static QString DefaultPath(const QString &programDir);
    // What is wrong with the template `name`, as the errors above say it.
    static QString Fault(const QString &name, const QString &fault);
    static QString NoBandFault(const char *band);

    QString Name() const { return m_name; }
    const ReportPage &Page() const { return m_page; }
    const std::vector<ReportBand> &Bands() const { return m_bands; }
    const ReportBand *Band(const QString &name) const;
    const ReportBand *MasterData() const { return Band(QString::fromLatin1(kMasterDataBand)); }
    // Without the band "ReportPageFooter" the program prints and previews nothing.
    bool HasPageFooter() const { return Band(QString::fromLatin1(kPageFooterBand)) != nullptr; }

private:
    QString m_name;
    ReportPage m_page;
    std::vector<ReportBand> m_bands;
};

} // namespace vrd::report
