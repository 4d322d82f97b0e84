#pragma once
// A report project: reports, their pages and the named components on them, read from a text
// file of our own (format below). The program finds pages and components by name, sets texts
// and pictures, and runs a report by name through ReportSystem.
//
// Project file format (UTF-8, one item per line, '#' starts a comment line, units cm, font
// sizes in points):
//
//   units cm
//   report Datenliste
//   page MainPage width=29.7 height=21
//   text TitelText left=1.5 top=1 width=26 height=0.9 size=14 bold=1 text="..."
//   line left=1.5 top=2.9 width=26.7 [height=0] [thickness=0.02]
//   bitmap bmpDiagramm left=1.5 top=2.2 width=16.8 height=13.2
//   band Liste connection=RvDataSet top=3 rowheight=0.65 [rows=18] [repeat=page]
//   field column=Bezeichner left=1.5 width=2.6 [top=0.1] [height=0.5] [format=0.00] [wrap=1]
//   colorline column=LineColor left=18.8 width=0.8 [top=0.27] [thickness=0.1]
//
// A page belongs to the report above it and is found as "<report>.<page>". text, line and
// bitmap lie on the page; field and colorline lie in the band above them, with top measured
// from the band row. A band over a connection prints one row per connection row; a page holds
// `rows` rows (or as many as fit up to the page's foot). One band of a page is its master band
// (rows flow over pages); a band with repeat=page is read once per run and prints all its rows
// at each page's foot.
// Numbers are finite and not negative; page sizes are at most 1000 cm, a component's place and
// size and a band's top and row height at most the page's, rows a whole number up to 10000.
// Texts are never cut to a declared width: a field draws its whole text from its left edge, on
// one line, or broken into lines within its width with wrap=1.
#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <memory>

namespace platform::report {

class ReportError;

struct Component {
    enum class Kind { Text, Line, Bitmap, Field, ColorLine };
    Kind kind = Kind::Text;
    QString name;   // named components can be found; fields may stay unnamed
    QRectF rect;    // cm; for fields and colour lines relative to the band row
    QString text;   // text components
    QString column; // fields and colour lines: the connection column drawn
    QString format; // fields: "0", "0.0", "0.00" ... for numbers; empty = as given
    QString fontFamily = QStringLiteral("Arial");
    double fontSize = 9.0;
    bool bold = false;
    bool wrap = false; // break a long text into lines inside the component's width
    Qt::Alignment align = Qt::AlignLeft;
    double thickness = 0.02; // lines, cm
    QImage picture;          // bitmaps

    void setText(const QString &t) { text = t; }
    // Loads the picture of a bitmap component; ReportError(PictureMissing) when unreadable.
    void loadFromFile(const QString &path);
};

struct Band {
    QString name;
    QString connection;
    double top = 0;       // cm from the page's top
    double rowHeight = 0.5;
    int rows = 0;         // rows a page, 0 = as many as fit
    bool repeatPerPage = false;
    QList<Component> fields;
};

struct Page {
    QString name;     // "MainPage"
    QString fullName; // "Datenliste.MainPage"
    double width = 29.7;
    double height = 21.0;
    QList<Component> components;
    QList<Band> bands;

    // A component of this page by name (case-insensitive, as names of the original projects
    // are), or nullptr.
    Component *findComponent(const QString &name);
    // The band whose rows flow over pages (the first band without repeat=page), or nullptr.
    const Band *masterBand() const;
};

struct Report {
    QString name;
    QList<Page> pages;
};

class ReportProject {
public:
    void setProjectFile(const QString &path) { m_file = path; }
    const QString &projectFile() const { return m_file; }

    // Reads the project file; ReportError(FileMissing or FileBroken) on failure, leaving the
    // project closed.
    void open();
    void close();
    bool isOpen() const { return m_open; }

    // Finds by name (case-insensitive); nullptr when absent or the project is closed.
    Report *findReport(const QString &name);
    // Page by its full name "<report>.<page>".
    Page *findPage(const QString &fullName);
    // First component of that name on any page.
    Component *findComponent(const QString &name);

    // Parses project text; `file` names the source in errors.
    static QList<Report> parse(const QString &text, const QString &file);

private:
    QString m_file;
    bool m_open = false;
    QList<Report> m_reports;
};

// The colour a colour-name text stands for ("clBlue", "clRed", ...); invalid for an empty or
// unknown name.
QColor colorFromName(const QString &name);

} // namespace platform::report
