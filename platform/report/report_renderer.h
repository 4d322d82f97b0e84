#pragma once
// Lays out and paints the pages of one report page definition. Pages are produced one at a
// time: the master band's rows are pulled from its connection as a page fills, so memory does
// not grow with the number of pages.
#include "platform/report/report_connections.h"
#include "platform/report/report_project.h"

#include <QHash>
#include <QLocale>

#include <functional>

class QPainter;

namespace platform::report {

struct Connections {
    QHash<QString, DataSetSource *> dataSets;
    QHash<QString, CustomConnection> custom;
};

// The text a data-set value prints as under a field's format.
QString valueText(const QVariant &value, const QString &format, const QLocale &locale);

class ReportRenderer {
public:
    // `file` names the project in errors.
    ReportRenderer(const Page &page, const Connections &connections, const QString &file,
                   const QLocale &locale = QLocale::system())
        : m_page(page), m_conn(connections), m_file(file), m_locale(locale)
    {
    }

    // Paints every page with `painter`, `pxPerCm` device pixels to the centimetre.
    // `startPage(n)` runs before page n (1-based) is painted; for n > 1 it must start a new
    // page on the device. Returns the number of pages. Throws ReportError for a connection or
    // column the program does not offer.
    int render(QPainter &painter, double pxPerCm, const std::function<void(int page)> &startPage);

private:
    const Page &m_page;
    const Connections &m_conn;
    QString m_file;
    QLocale m_locale;
};

} // namespace platform::report
