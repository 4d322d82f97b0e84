#include "platform/report/report_project.h"

#include "platform/report/report_error.h"
#include "platform/core/file_layer.h"

#include <QFile>
#include <QHash>
#include <QStringList>

#include <cmath>

namespace platform::report {

namespace {

// Splits a line into words; a double-quoted part (with \" and \\ inside) stays one word.
QStringList splitWords(const QString &line, bool &ok)
{
    QStringList words;
    QString cur;
    bool inQuote = false, any = false;
    ok = true;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (inQuote) {
            if (c == QLatin1Char('\\') && i + 1 < line.size()) {
                cur += line.at(++i);
            } else if (c == QLatin1Char('"')) {
                inQuote = false;
            } else {
                cur += c;
            }
        } else if (c == QLatin1Char('"')) {
            inQuote = true;
            any = true;
        } else if (c.isSpace()) {
            if (any || !cur.isEmpty())
                words << cur;
            cur.clear();
            any = false;
        } else {
            cur += c;
        }
    }
    if (inQuote)
        ok = false;
    if (any || !cur.isEmpty())
        words << cur;
    return words;
}

class LineParser {
public:
    LineParser(const QString &file, int lineNo) : m_file(file), m_line(lineNo) {}

    [[noreturn]] void fail(const QString &why) const
    {
        throw ReportError(ReportError::Kind::FileBroken, m_file, {},
                          QStringLiteral("line %1: %2").arg(m_line).arg(why));
    }

    // A number 0 … max; "nan", "inf" and values beyond max are refused.
    double number(const QHash<QString, QString> &kv, const QString &key, double def, double max,
                  bool required = false) const
    {
        const auto it = kv.constFind(key);
        if (it == kv.constEnd()) {
            if (required)
                fail(QStringLiteral("%1 missing").arg(key));
            return def;
        }
        bool ok = false;
        const double v = it->toDouble(&ok);
        if (!ok || !std::isfinite(v) || v < 0)
            fail(QStringLiteral("%1 is no number: %2").arg(key, *it));
        if (v > max)
            fail(QStringLiteral("%1 does not fit the page: %2").arg(key, *it));
        return v;
    }

private:
    QString m_file;
    int m_line;
};

// Limits of a project's numbers: no paper is larger than kMaxPage cm, no band holds more rows
// on a page than kMaxRows, and a font is at most kMaxFontSize points.
constexpr double kMaxPage = 1000.0;
constexpr double kMaxRows = 10000.0;
constexpr double kMaxFontSize = 1000.0;

Qt::Alignment alignment(const QString &s, const LineParser &p)
{
    if (s.isEmpty() || s == QLatin1String("left"))
        return Qt::AlignLeft;
    if (s == QLatin1String("right"))
        return Qt::AlignRight;
    if (s == QLatin1String("center"))
        return Qt::AlignHCenter;
    p.fail(QStringLiteral("unknown alignment %1").arg(s));
}

} // namespace

void Component::loadFromFile(const QString &path)
{
    // Read through the file layer: never through another user's link, never from a pipe, and
    // no larger than a picture of the largest page could sensibly be.
    constexpr qint64 kMaxPictureBytes = qint64(256) << 20;
    QImage img;
    try {
        img.loadFromData(platform::readWholeFile(path, kMaxPictureBytes));
    } catch (const platform::FileError &) {
        img = QImage();
    }
    if (img.isNull())
        throw ReportError(ReportError::Kind::PictureMissing, path, name);
    picture = img;
}

Component *Page::findComponent(const QString &n)
{
    for (Component &c : components)
        if (c.name.compare(n, Qt::CaseInsensitive) == 0)
            return &c;
    for (Band &b : bands)
        for (Component &c : b.fields)
            if (!c.name.isEmpty() && c.name.compare(n, Qt::CaseInsensitive) == 0)
                return &c;
    return nullptr;
}

const Band *Page::masterBand() const
{
    for (const Band &b : bands)
        if (!b.repeatPerPage)
            return &b;
    return nullptr;
}

QList<Report> ReportProject::parse(const QString &text, const QString &file)
{
    QList<Report> reports;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int li = 0; li < lines.size(); ++li) {
        const QString line = lines[li].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const LineParser p(file, li + 1);
        bool ok = true;
        QStringList words = splitWords(line, ok);
        if (!ok)
            p.fail(QStringLiteral("unterminated quote"));
        const QString kind = words.takeFirst();
        QString name;
        if (!words.isEmpty() && !words.first().contains(QLatin1Char('=')))
            name = words.takeFirst();
        QHash<QString, QString> kv;
        for (const QString &w : words) {
            const qsizetype eq = w.indexOf(QLatin1Char('='));
            if (eq <= 0)
                p.fail(QStringLiteral("expected key=value: %1").arg(w));
            kv.insert(w.left(eq), w.mid(eq + 1));
        }

        if (kind == QLatin1String("units")) {
            if (name != QLatin1String("cm"))
                p.fail(QStringLiteral("only units cm are known"));
            continue;
        }
        if (kind == QLatin1String("report")) {
            if (name.isEmpty())
                p.fail(QStringLiteral("report without name"));
            reports.append(Report{name, {}});
            continue;
        }
        if (reports.isEmpty())
            p.fail(QStringLiteral("%1 outside a report").arg(kind));
        Report &report = reports.last();
        if (kind == QLatin1String("page")) {
            if (name.isEmpty())
                p.fail(QStringLiteral("page without name"));
            Page page;
            page.name = name;
            page.fullName = report.name + QLatin1Char('.') + name;
            page.width = p.number(kv, QStringLiteral("width"), 29.7, kMaxPage);
            page.height = p.number(kv, QStringLiteral("height"), 21.0, kMaxPage);
            if (page.width <= 0 || page.height <= 0)
                p.fail(QStringLiteral("page without size"));
            report.pages.append(page);
            continue;
        }
        if (report.pages.isEmpty())
            p.fail(QStringLiteral("%1 outside a page").arg(kind));
        Page &page = report.pages.last();
        if (kind == QLatin1String("band")) {
            Band b;
            b.name = name;
            b.connection = kv.value(QStringLiteral("connection"));
            if (b.connection.isEmpty())
                p.fail(QStringLiteral("band without connection"));
            b.top = p.number(kv, QStringLiteral("top"), 0, page.height, true);
            b.rowHeight = p.number(kv, QStringLiteral("rowheight"), 0.5, page.height);
            if (b.rowHeight <= 0)
                p.fail(QStringLiteral("rowheight must be above 0"));
            const double rows = p.number(kv, QStringLiteral("rows"), 0, kMaxRows);
            if (std::trunc(rows) != rows)
                p.fail(QStringLiteral("rows is no whole number: %1").arg(rows));
            b.rows = int(rows);
            const QString rep = kv.value(QStringLiteral("repeat"));
            if (!rep.isEmpty() && rep != QLatin1String("page"))
                p.fail(QStringLiteral("unknown repeat %1").arg(rep));
            b.repeatPerPage = !rep.isEmpty();
            page.bands.append(b);
            continue;
        }

        static const QStringList known = {QStringLiteral("text"), QStringLiteral("line"), QStringLiteral("bitmap"),
                                          QStringLiteral("field"), QStringLiteral("colorline")};
        if (!known.contains(kind))
            p.fail(QStringLiteral("unknown item %1").arg(kind));
        Component c;
        c.name = name;
        c.rect = QRectF(p.number(kv, QStringLiteral("left"), 0, page.width, true),
                        p.number(kv, QStringLiteral("top"), 0, page.height),
                        p.number(kv, QStringLiteral("width"), 0, page.width, true),
                        p.number(kv, QStringLiteral("height"), 0.5, page.height));
        c.text = kv.value(QStringLiteral("text"));
        c.column = kv.value(QStringLiteral("column"));
        c.format = kv.value(QStringLiteral("format"));
        c.fontFamily = kv.value(QStringLiteral("font"), c.fontFamily);
        c.fontSize = p.number(kv, QStringLiteral("size"), c.fontSize, kMaxFontSize);
        c.bold = kv.value(QStringLiteral("bold")) == QLatin1String("1");
        c.wrap = kv.value(QStringLiteral("wrap")) == QLatin1String("1");
        c.align = alignment(kv.value(QStringLiteral("align")), p);
        c.thickness = p.number(kv, QStringLiteral("thickness"), c.thickness, page.height);
        if (kind == QLatin1String("text")) {
            c.kind = Component::Kind::Text;
            page.components.append(c);
        } else if (kind == QLatin1String("line")) {
            c.kind = Component::Kind::Line;
            c.rect.setHeight(p.number(kv, QStringLiteral("height"), 0, page.height));
            page.components.append(c);
        } else if (kind == QLatin1String("bitmap")) {
            c.kind = Component::Kind::Bitmap;
            if (name.isEmpty())
                p.fail(QStringLiteral("bitmap without name"));
            page.components.append(c);
        } else if (kind == QLatin1String("field") || kind == QLatin1String("colorline")) {
            c.kind = kind == QLatin1String("field") ? Component::Kind::Field : Component::Kind::ColorLine;
            if (c.column.isEmpty())
                p.fail(QStringLiteral("%1 without column").arg(kind));
            if (page.bands.isEmpty())
                p.fail(QStringLiteral("%1 outside a band").arg(kind));
            page.bands.last().fields.append(c);
        } else {
            p.fail(QStringLiteral("unknown item %1").arg(kind));
        }
    }
    return reports;
}

void ReportProject::open()
{
    close();
    QFile f(m_file);
    if (m_file.isEmpty() || !f.open(QIODevice::ReadOnly))
        throw ReportError(ReportError::Kind::FileMissing, m_file);
    m_reports = parse(QString::fromUtf8(f.readAll()), m_file);
    m_open = true;
}

void ReportProject::close()
{
    m_reports.clear();
    m_open = false;
}

Report *ReportProject::findReport(const QString &name)
{
    for (Report &r : m_reports)
        if (r.name.compare(name, Qt::CaseInsensitive) == 0)
            return &r;
    return nullptr;
}

Page *ReportProject::findPage(const QString &fullName)
{
    for (Report &r : m_reports)
        for (Page &p : r.pages)
            if (p.fullName.compare(fullName, Qt::CaseInsensitive) == 0)
                return &p;
    return nullptr;
}

Component *ReportProject::findComponent(const QString &name)
{
    for (Report &r : m_reports)
        for (Page &p : r.pages)
            if (Component *c = p.findComponent(name))
                return c;
    return nullptr;
}

QColor colorFromName(const QString &name)
{
    static const QHash<QString, QColor> colors = {
        {QStringLiteral("clBlue"), QColor(0, 0, 255)},     {QStringLiteral("clRed"), QColor(255, 0, 0)},
        {QStringLiteral("clGreen"), QColor(0, 128, 0)},    {QStringLiteral("clMaroon"), QColor(128, 0, 0)},
        {QStringLiteral("clGray"), QColor(128, 128, 128)}, {QStringLiteral("clFuchsia"), QColor(255, 0, 255)},
        {QStringLiteral("clBlack"), QColor(0, 0, 0)},      {QStringLiteral("clWhite"), QColor(255, 255, 255)},
    };
    return colors.value(name);
}

} // namespace platform::report
