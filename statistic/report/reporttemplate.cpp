/*
 * Builds a ReportTemplate from template XML in one streaming pass: Parse tracks element depth to
 * take the first TfrxReportPage directly under the root, the recognised band elements directly
 * under that page, and memo and line elements directly under a band, skipping everything else.
 * Small helpers turn attribute text into numbers, flags, set bits and colours, each giving a
 * fallback when the text does not parse. Memo text is cut at load into literal parts and parsed
 * [expressions], so painting does not parse it again. Load only reads the file and passes the
 * bytes to Parse; failures come back as messages built by Fault.
 */
#include "reporttemplate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <cmath>

namespace vrd::report {

namespace {

using Attributes = QXmlStreamAttributes;

QString Attr(const Attributes &attrs, const char *name)
{
    // A missing attribute gives an empty string, so callers need no separate presence check.
    return attrs.value(QLatin1String(name)).toString();
}

double Number(const Attributes &attrs, const char *name, double fallback)
{
    bool ok = false;
    const double value = Attr(attrs, name).trimmed().toDouble(&ok);   // the format writes "." always
    return ok && std::isfinite(value) ? value : fallback;
}

bool Flag(const Attributes &attrs, const char *name, bool fallback)
{
    const QString text = Attr(attrs, name).trimmed();
    // Only True and False in any case, and 1 and 0, are recognised; "yes", "2" or an empty
    // attribute keep `fallback`.
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1"))
        return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || text == QLatin1String("0"))
        return false;
    return fallback;
}

// A set property is written either as its bit mask ("15") or by name ("[ftLeft,ftTop]").
int SetBits(const QString &text, const std::initializer_list<std::pair<const char *, int>> &names)
{
    bool ok = false;
    const int bits = text.trimmed().toInt(&ok);
    // A plain integer is taken as the mask itself, so "15" sets all four low bits without using
    // the name table.
    if (ok)
        return bits;
    int result = 0;
    static const QRegularExpression separators(QStringLiteral("[\\[\\],\\s]+"));
    // Brackets, commas and whitespace separate the words, and unknown words add nothing:
    // "[ftLeft,ftTop]" with Left 1 and Top 4 gives 5, and an empty attribute gives 0.
    for (const QString &word : text.split(separators, Qt::SkipEmptyParts))
        for (const auto &[name, bit] : names)
            if (word.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                result |= bit;
    return result;
}

// Colours are the platform's BGR integers ("0", "$00FF0000", "16711680") or colour names.
QColor Color(const Attributes &attrs, const char *name, const QColor &fallback)
{
    QString text = Attr(attrs, name).trimmed();
    // An absent attribute keeps `fallback`, which for a memo's fill is an invalid colour, so a
    // memo without Color stays transparent.
    if (text.isEmpty())
        return fallback;
    static const std::pair<const char *, unsigned> names[] = {
        {"clBlack", 0x000000}, {"clMaroon", 0x000080}, {"clGreen", 0x008000}, {"clOlive", 0x008080},
        {"clNavy", 0x800000},  {"clPurple", 0x800080}, {"clTeal", 0x808000},  {"clGray", 0x808080},
        {"clSilver", 0xC0C0C0}, {"clRed", 0x0000FF},  {"clLime", 0x00FF00},  {"clYellow", 0x00FFFF},
        {"clBlue", 0xFF0000},  {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00}, {"clWhite", 0xFFFFFF},
    };
    if (text.compare(QLatin1String("clNone"), Qt::CaseInsensitive) == 0)
        return QColor();
    // -1 marks "no name matched": every named value is non-negative, and a number parsed below
    // replaces it.
    qint64 value = -1;
    for (const auto &[colorName, bgr] : names)
        if (text.compare(QLatin1String(colorName), Qt::CaseInsensitive) == 0)
            value = bgr;
    bool ok = value >= 0;
    // A "$" prefix means hexadecimal, so "$00FF0000" gives 0xFF0000; any other text must be a
    // decimal integer, possibly negative.
    if (!ok && text.startsWith(QLatin1Char('$')))
        value = text.mid(1).toLongLong(&ok, 16);
    else if (!ok)
        value = text.toLongLong(&ok);
    if (!ok)
        return fallback;
    if (value == 0x1FFFFFFF)   // clNone
        return QColor();
    if (value < 0)             // system colours: the usual window text and background
        return (value & 0xFF) == 5 ? QColor(Qt::white) : QColor(Qt::black);
    // The integer is BGR with red in the low byte: 0xFF0000 gives QColor(0, 0, 255), which is
    // blue, and clRed's 0x0000FF gives red.
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

DisplayFormat::Kind FormatKind(const QString &text)
{
    if (text == QLatin1String("fkNumeric"))
        return DisplayFormat::Kind::Numeric;
    if (text == QLatin1String("fkDateTime"))
        return DisplayFormat::Kind::DateTime;
    if (text == QLatin1String("fkBoolean"))
        return DisplayFormat::Kind::Boolean;
    return DisplayFormat::Kind::Text;
}

TextPart Expression(QString expr)
{
    TextPart part;
    // `text` keeps the trimmed expression, format suffix included, unless a field match below
    // replaces it.
    part.kind = TextPart::Kind::Unknown;
    expr = expr.trimmed();
    part.text = expr;

    // "[expr #n%2.2f]": a format of this expression only.
    static const QRegularExpression inlineFormat(QStringLiteral("^(.*?)\\s+#([ndb])(.*)$"),
                                                 QRegularExpression::DotMatchesEverythingOption);
    // The lazy first group and the required whitespace before '#' split "Value #n%2.2f" into
    // "Value", kind 'n' and format "%2.2f"; a '#' with nothing before it but letters, as in
    // "Page#", is left alone.
    const QRegularExpressionMatch formatted = inlineFormat.match(expr);
    if (formatted.hasMatch()) {
        DisplayFormat format;
        const QChar kind = formatted.captured(2).at(0);
        format.kind = kind == u'n' ? DisplayFormat::Kind::Numeric
                    : kind == u'd' ? DisplayFormat::Kind::DateTime
                                   : DisplayFormat::Kind::Boolean;
        format.formatStr = formatted.captured(3);
        part.format = format;
        expr = formatted.captured(1).trimmed();
    }
    if (expr.startsWith(QLatin1Char('<')) && expr.endsWith(QLatin1Char('>')))
        expr = expr.mid(1, expr.size() - 2).trimmed();

    static const std::pair<const char *, TextPart::Kind> system[] = {
        {"Page#", TextPart::Kind::Page}, {"TotalPages#", TextPart::Kind::TotalPages},
        {"Line#", TextPart::Kind::Line}, {"Date", TextPart::Kind::Date},
        {"Time", TextPart::Kind::Time},  {"Now", TextPart::Kind::Now},
        {"Period", TextPart::Kind::Period}, {"Terminals", TextPart::Kind::Terminals},
        {"ResultsOnly", TextPart::Kind::ResultsOnly}, {"RowCount", TextPart::Kind::RowCount},
    };
    for (const auto &[name, kind] : system)
        if (expr.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            part.kind = kind;

    static const QRegularExpression field(QStringLiteral("^([A-Za-z_][A-Za-z0-9_]*)\\s*\\.\\s*\"([^\"]*)\"$"));
    const QRegularExpressionMatch match = field.match(expr);
    // Only the program's dataset counts: frxMainDBDataset."X" gives a Field part with text X, and
    // when FindColumn finds no column the part prints empty. A field of any other dataset stays
    // Unknown.
    if (match.hasMatch() && match.captured(1).compare(QLatin1String(kDataSetName), Qt::CaseInsensitive) == 0) {
        part.kind = TextPart::Kind::Field;
        part.text = match.captured(2);
        part.column = statistic::FindColumn(part.text);
    }
    return part;
}

// Literal text with [expressions]; brackets may nest inside one expression.
std::vector<TextPart> SplitText(const QString &text, bool allowExpressions)
{
    std::vector<TextPart> parts;
    auto literal = [&](const QString &piece) {
        // Empty pieces are dropped, so two adjacent expressions leave no empty literal between
        // them.
        if (!piece.isEmpty())
            parts.push_back(TextPart{TextPart::Kind::Literal, piece, std::nullopt, std::nullopt});
    };
    // With expressions off, brackets are ordinary characters and the whole text is one literal.
    if (!allowExpressions) {
        literal(text);
        return parts;
    }
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('['), pos);
        if (open < 0)
            break;
        qsizetype close = -1;
        int depth = 0;
        // Depth counts from the opening bracket, so "[a[b]c]" closes at its last ']' (depth 1, 2,
        // 1, 0) and yields one expression, "a[b]c".
        for (qsizetype i = open; i < text.size() && close < 0; ++i) {
            if (text[i] == u'[')
                ++depth;
            else if (text[i] == u']' && --depth == 0)
                close = i;
        }
        if (close < 0)
            break;   // an unclosed bracket is plain text
        literal(text.mid(pos, open - pos));
        // The part gets the text between the brackets; "[]" gives an Unknown part with empty text.
        parts.push_back(Expression(text.mid(open + 1, close - open - 1)));
        pos = close + 1;
    }
    // The tail after the last expression, or everything from an unclosed bracket on, becomes the
    // final literal.
    literal(text.mid(pos));
    return parts;
}

ReportObject ReadObject(const QStringView className, const Attributes &attrs)
{
    ReportObject object;
    // TfrxMemoView and TfrxSysMemoView both read as memos; only the line class differs.
    object.kind = className == u"TfrxLineView" ? ReportObject::Kind::Line : ReportObject::Kind::Memo;
    object.name = Attr(attrs, "Name");
    object.rect = QRectF(Number(attrs, "Left", 0), Number(attrs, "Top", 0), Number(attrs, "Width", 0),
                         Number(attrs, "Height", 0));
    if (!Attr(attrs, "Font.Name").isEmpty())
        object.fontName = Attr(attrs, "Font.Name");
    // Font.Height is the character height in pixels at 96 dpi, negative as the platform writes it.
    const double height = Number(attrs, "Font.Height", 0);
    // Font.Height -13 gives 13 × 72 / 96 = 9.75 points; a Font.Size attribute that parses then
    // overrides it.
    if (height != 0)
        object.fontPointSize = std::abs(height) * 72.0 / 96.0;
    object.fontPointSize = Number(attrs, "Font.Size", object.fontPointSize);
    // A size of zero or one above 500 points, from either attribute, falls back to 10.
    if (object.fontPointSize <= 0 || object.fontPointSize > 500)
        object.fontPointSize = 10;
    const int style = SetBits(Attr(attrs, "Font.Style"),
                              {{"fsBold", 1}, {"fsItalic", 2}, {"fsUnderline", 4}, {"fsStrikeOut", 8}});
    object.bold = style & 1;
    object.italic = style & 2;
    object.underline = style & 4;
    object.strikeOut = style & 8;
    object.fontColor = Color(attrs, "Font.Color", Qt::black);
    object.fill = Color(attrs, "Color", QColor());
    object.frameSides = SetBits(Attr(attrs, "Frame.Typ"),
                                {{"ftLeft", ReportObject::Left}, {"ftRight", ReportObject::Right},
                                 {"ftTop", ReportObject::Top}, {"ftBottom", ReportObject::Bottom}});
    // Frame width defaults to 1 and is clamped to 0..50, so a negative value gives 0.
    object.frameWidth = qBound(0.0, Number(attrs, "Frame.Width", 1), 50.0);
    object.frameColor = Color(attrs, "Frame.Color", Qt::black);
    const QString hAlign = Attr(attrs, "HAlign");
    // Missing or unrecognised alignment names give left here and top below.
    object.hAlign = hAlign == QLatin1String("haRight")  ? int(Qt::AlignRight)
                  : hAlign == QLatin1String("haCenter") ? int(Qt::AlignHCenter)
                  : hAlign == QLatin1String("haBlock")  ? int(Qt::AlignJustify)
                                                        : int(Qt::AlignLeft);
    const QString vAlign = Attr(attrs, "VAlign");
    object.vAlign = vAlign == QLatin1String("vaBottom") ? int(Qt::AlignBottom)
                  : vAlign == QLatin1String("vaCenter") ? int(Qt::AlignVCenter)
                                                        : int(Qt::AlignTop);
    object.wordWrap = Flag(attrs, "WordWrap", true);
    object.gapX = Number(attrs, "GapX", 2);
    object.gapY = Number(attrs, "GapY", 1);
    object.format.kind = FormatKind(Attr(attrs, "DisplayFormat.Kind"));
    object.format.formatStr = Attr(attrs, "DisplayFormat.FormatStr");
    const QString separator = Attr(attrs, "DisplayFormat.DecimalSeparator");
    if (!separator.isEmpty())
        object.format.decimalSeparator = separator.at(0);

    QString text;
    // The first of these attributes that is present wins, even when it is empty; if none is
    // present the text is empty and the memo gets no parts.
    for (const char *name : {"Text", "Memo.UTF8W", "Memo.UTF8", "Memo.Text"}) {
        if (attrs.hasAttribute(QLatin1String(name))) {
            text = Attr(attrs, name);
            break;
        }
    }
    // CRLF becomes a single newline before splitting, so literal parts carry one break per line.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    object.text = SplitText(text, Flag(attrs, "AllowExpressions", true));
    return object;
}

std::optional<ReportBand::Kind> BandKind(QStringView className)
{
    // Known band classes without a role of their own map to Other and are still kept; any other
    // class gives nullopt, so it is not read as a band and neither are its children.
    static const std::pair<const char16_t *, ReportBand::Kind> kinds[] = {
        {u"TfrxReportTitle", ReportBand::Kind::ReportTitle},   {u"TfrxPageHeader", ReportBand::Kind::PageHeader},
        {u"TfrxColumnHeader", ReportBand::Kind::ColumnHeader}, {u"TfrxMasterData", ReportBand::Kind::MasterData},
        {u"TfrxReportSummary", ReportBand::Kind::ReportSummary}, {u"TfrxPageFooter", ReportBand::Kind::PageFooter},
        {u"TfrxColumnFooter", ReportBand::Kind::Other},        {u"TfrxHeader", ReportBand::Kind::Other},
        {u"TfrxFooter", ReportBand::Kind::Other},              {u"TfrxDetailData", ReportBand::Kind::Other},
        {u"TfrxSubdetailData", ReportBand::Kind::Other},       {u"TfrxGroupHeader", ReportBand::Kind::Other},
        {u"TfrxGroupFooter", ReportBand::Kind::Other},         {u"TfrxChild", ReportBand::Kind::Other},
        {u"TfrxOverlay", ReportBand::Kind::Other},             {u"TfrxDataBand4", ReportBand::Kind::Other},
        {u"TfrxDataBand5", ReportBand::Kind::Other},           {u"TfrxDataBand6", ReportBand::Kind::Other},
    };
    for (const auto &[name, kind] : kinds)
        if (className == QStringView(name))
            return kind;
    return std::nullopt;
}

QString XmlFault(const QXmlStreamReader &reader)
{
    return QStringLiteral("ошибка в XML (строка %1, позиция %2: %3)")
        .arg(reader.lineNumber())
        .arg(reader.columnNumber())
        .arg(reader.errorString());
}

} // namespace

QString ReportTemplate::Fault(const QString &name, const QString &fault)
{
    return QStringLiteral("Шаблон отчёта %1: %2").arg(name, fault);
}

QString ReportTemplate::NoBandFault(const char *band)
{
    return QStringLiteral("нет бэнда \"%1\"").arg(QLatin1String(band));
}

QString ReportTemplate::DefaultPath()
{
    return DefaultPath(QCoreApplication::applicationDirPath());
}

QString ReportTemplate::DefaultPath(const QString &programDir)
{
    const QString name = QString::fromLatin1(kTemplateFileName);
    const QString beside = QDir(programDir).filePath(name);
    const QString installed = QDir::cleanPath(QDir(programDir).filePath(QStringLiteral("../share/statisticvrd/") + name));
    return !QFileInfo::exists(beside) && QFileInfo::exists(installed) ? installed : beside;
}

std::optional<ReportTemplate> ReportTemplate::Load(const QString &path, QString *error)
{
    QFile file(path);
    // A missing file and an unreadable one get separate messages.
    if (!file.exists()) {
        if (error)
            *error = Fault(path, QStringLiteral("файл не найден"));
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = Fault(path, QStringLiteral("файл не читается: %1").arg(file.errorString()));
        return std::nullopt;
    }
    return Parse(file.readAll(), path, error);
}

std::optional<ReportTemplate> ReportTemplate::Parse(const QByteArray &xml, const QString &name, QString *error)
{
    auto fail = [&](const QString &fault) -> std::optional<ReportTemplate> {
        if (error)
            *error = Fault(name, fault);
        return std::nullopt;
    };

    ReportTemplate report;
    report.m_name = name;
    bool pageFound = false;
    QXmlStreamReader reader(xml);
    // No first start element means either bad XML, reported with its position, or a document with
    // no elements at all.
    if (!reader.readNextStartElement()) {
        if (reader.hasError())
            return fail(XmlFault(reader));
        return fail(QStringLiteral("пустой файл"));
    }
    if (reader.name() != u"TfrxReport")
        return fail(QStringLiteral("корневой элемент <%1>, а не <TfrxReport>").arg(reader.name()));

    // Only the first report page is printed; later pages are read for well-formedness only.
    ReportBand *band = nullptr;
    // `depth` counts the open elements, with the root at 1; pageDepth and bandDepth hold the depth
    // of the open page and band, or -1 when none is open.
    int depth = 1;   // inside TfrxReport
    int pageDepth = -1, bandDepth = -1;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QXmlStreamAttributes attrs = reader.attributes();
            // Once pageFound is set, no later page matches here, and after the first page closes
            // pageDepth is -1, so nothing under a later page is read.
            if (!pageFound && depth == 2 && reader.name() == u"TfrxReportPage") {
                pageFound = true;
                pageDepth = depth;
                ReportPage &page = report.m_page;
                page.width = Number(attrs, "PaperWidth", page.width);
                page.height = Number(attrs, "PaperHeight", page.height);
                page.leftMargin = Number(attrs, "LeftMargin", page.leftMargin);
                page.rightMargin = Number(attrs, "RightMargin", page.rightMargin);
                page.topMargin = Number(attrs, "TopMargin", page.topMargin);
                page.bottomMargin = Number(attrs, "BottomMargin", page.bottomMargin);
                page.landscape = Attr(attrs, "Orientation") == QLatin1String("poLandscape");
                // Landscape with portrait figures is turned, so 210 × 297 becomes 297 × 210 and
                // the width runs across the printed page.
                if (page.landscape && page.width < page.height)
                    std::swap(page.width, page.height);
                if (page.width < 10 || page.height < 10 || page.width > 5000 || page.height > 5000)
                    return fail(QStringLiteral("размер бумаги %1 x %2 мм вне допустимых пределов")
                                    .arg(page.width)
                                    .arg(page.height));
            } else if (pageDepth > 0 && depth == pageDepth + 1) {
                if (const std::optional<ReportBand::Kind> kind = BandKind(reader.name())) {
                    // `band` points into m_bands and emplace_back may move the vector. A new band
                    // only starts at the depth of the open one, whose end tag has already cleared
                    // `band`, so the pointer is never used after a move.
                    ReportBand &added = report.m_bands.emplace_back();
                    added.kind = *kind;
                    added.className = reader.name().toString();
                    added.name = Attr(attrs, "Name");
                    added.height = qMax(0.0, Number(attrs, "Height", 0));
                    added.visible = Flag(attrs, "Visible", true);
                    added.printOnFirstPage = Flag(attrs, "PrintOnFirstPage", true);
                    added.printOnLastPage = Flag(attrs, "PrintOnLastPage", true);
                    added.dataSetName = Attr(attrs, "DataSetName");
                    band = &added;
                    bandDepth = depth;
                }
            } else if (band && depth == bandDepth + 1
                       && (reader.name() == u"TfrxMemoView" || reader.name() == u"TfrxSysMemoView"
                           || reader.name() == u"TfrxLineView")) {
                // Only objects directly inside a band are read; deeper ones, and those inside
                // unrecognised bands, are skipped.
                band->objects.push_back(ReadObject(reader.name(), attrs));
            }
        } else if (token == QXmlStreamReader::EndElement) {
            // The end tag is matched before `depth` drops, since the depth recorded for the band
            // or page is the depth of its own start tag.
            if (depth == bandDepth) {
                band = nullptr;
                bandDepth = -1;
            }
            if (depth == pageDepth)
                pageDepth = -1;
            --depth;
        }
    }
    // An XML error ends the loop through atEnd, so it is reported here, with its position.
    if (reader.hasError())
        return fail(XmlFault(reader));
    if (!pageFound)
        return fail(QStringLiteral("нет страницы отчёта (TfrxReportPage)"));
    // The data band is found by its name, MasterData1, not by its kind; a MasterData-kind band
    // under another name still fails.
    if (!report.MasterData())
        return fail(NoBandFault(kMasterDataBand));
    return report;
}

const ReportBand *ReportTemplate::Band(const QString &name) const
{
    // The match ignores case, and the first of several bands with the same name wins.
    for (const ReportBand &band : m_bands)
        if (band.name.compare(name, Qt::CaseInsensitive) == 0)
            return &band;
    return nullptr;
}

} // namespace vrd::report
