#include "platform/report/report_renderer.h"

#include "platform/core/datetime.h"
#include "platform/core/numeric.h"
#include "platform/report/report_error.h"

#include <QPainter>
#include <QRegularExpression>

#include <cmath>
#include <memory>

namespace platform::report {

namespace {

QString dateTimeFormat(const QLocale &locale)
{
    QString date = locale.dateFormat(QLocale::ShortFormat);
    if (!date.contains(QLatin1String("yyyy")))
        date.replace(QRegularExpression(QStringLiteral("y+")), QStringLiteral("yyyy"));
    return date + QStringLiteral(" HH:mm:ss");
}

// One pass over a connection: yields rows as texts for the columns the band draws.
class RowStream {
public:
    virtual ~RowStream() = default;
    int count() const { return m_count; }
    // Texts of the next row, in the order of `columns` given at construction.
    virtual QStringList next() = 0;

protected:
    int m_count = 0;
};

class DataSetStream : public RowStream {
public:
    DataSetStream(DataSetSource &src, const Band &band, const QString &file, const QLocale &locale)
        : m_src(src), m_locale(locale)
    {
        m_count = src.rowCount();
        for (const Component &f : band.fields) {
            int idx = -1;
            for (int c = 0; c < src.columnCount(); ++c)
                if (src.columnName(c).compare(f.column, Qt::CaseInsensitive) == 0)
                    idx = c;
            if (idx < 0)
                throw ReportError(ReportError::Kind::NameMissing, file, band.connection + QLatin1Char('.') + f.column);
            m_cols.push_back(idx);
            m_formats << f.format;
        }
    }
    QStringList next() override
    {
        QStringList texts;
        for (size_t i = 0; i < m_cols.size(); ++i)
            texts << valueText(m_src.value(m_row, m_cols[i]), m_formats[qsizetype(i)], m_locale);
        ++m_row;
        return texts;
    }

private:
    DataSetSource &m_src;
    QLocale m_locale;
    std::vector<int> m_cols;
    QStringList m_formats;
    int m_row = 0;
};

class CustomStream : public RowStream {
public:
    CustomStream(const CustomConnection &conn, const Band &band, const QString &file) : m_conn(conn)
    {
        m_count = conn.open ? std::max(0, conn.open()) : 0;
        const QList<CustomColumn> declared = conn.columns ? conn.columns() : QList<CustomColumn>();
        for (const Component &f : band.fields) {
            int idx = -1;
            for (int c = 0; c < declared.size(); ++c)
                if (declared[c].name.compare(f.column, Qt::CaseInsensitive) == 0)
                    idx = c;
            if (idx < 0)
                throw ReportError(ReportError::Kind::NameMissing, file, band.connection + QLatin1Char('.') + f.column);
            m_cols.push_back(idx);
        }
    }
    QStringList next() override
    {
        const QStringList row = m_conn.row ? m_conn.row() : QStringList();
        QStringList texts;
        for (int c : m_cols)
            texts << row.value(c);
        return texts;
    }

private:
    const CustomConnection &m_conn;
    std::vector<int> m_cols;
};

std::unique_ptr<RowStream> openStream(const Band &band, const Connections &conn, const QString &file,
                                      const QLocale &locale)
{
    if (DataSetSource *src = conn.dataSets.value(band.connection))
        return std::make_unique<DataSetStream>(*src, band, file, locale);
    const auto it = conn.custom.constFind(band.connection);
    if (it != conn.custom.constEnd())
        return std::make_unique<CustomStream>(*it, band, file);
    throw ReportError(ReportError::Kind::NameMissing, file, band.connection);
}

class Painter {
public:
    Painter(QPainter &p, double pxPerCm) : m_p(p), m_s(pxPerCm) {}

    QRectF px(const QRectF &cm) const
    {
        return QRectF(cm.x() * m_s, cm.y() * m_s, cm.width() * m_s, cm.height() * m_s);
    }

    void setFont(const Component &c)
    {
        QFont f(c.fontFamily);
        f.setPointSizeF(c.fontSize);
        f.setBold(c.bold);
        // No ligatures: "fi" stays two letters, so a PDF of the report can be searched and
        // copied from as printed.
        f.setStyleStrategy(QFont::PreferNoShaping);
        if (f != m_font) {
            m_font = f;
            m_p.setFont(f);
        }
    }

    void text(const Component &c, const QRectF &cm, const QString &t)
    {
        if (t.isEmpty())
            return;
        setFont(c);
        m_p.setPen(Qt::black);
        const int flags = c.wrap ? Qt::AlignTop | Qt::TextWordWrap : Qt::AlignVCenter | Qt::TextSingleLine;
        m_p.drawText(px(cm), int(c.align) | flags | Qt::TextDontClip, t);
    }

    void line(const QRectF &cm, double thickness, const QColor &color)
    {
        QPen pen(color);
        pen.setWidthF(std::max(1.0, thickness * m_s));
        m_p.setPen(pen);
        const QRectF r = px(cm);
        m_p.drawLine(QPointF(r.left(), r.top()), QPointF(r.right(), r.bottom()));
    }

    void image(const QRectF &cm, const QImage &img)
    {
        if (!img.isNull())
            m_p.drawImage(px(cm), img);
    }

    void component(const Component &c, const QRectF &cm, const QString &value)
    {
        switch (c.kind) {
        case Component::Kind::Text:
        case Component::Kind::Field:
            text(c, cm, value);
            break;
        case Component::Kind::Line:
            line(cm, c.thickness, Qt::black);
            break;
        case Component::Kind::Bitmap:
            image(cm, c.picture);
            break;
        case Component::Kind::ColorLine: {
            const QColor color = colorFromName(value);
            if (color.isValid()) {
                const double y = cm.top() + cm.height() / 2;
                line(QRectF(cm.left(), y, cm.width(), 0), c.thickness, color);
            }
            break;
        }
        }
    }

private:
    QPainter &m_p;
    double m_s;
    QFont m_font;
};

QRectF rowRect(const Band &band, const Component &f, int row)
{
    return QRectF(f.rect.left(), band.top + row * band.rowHeight + f.rect.top(), f.rect.width(), f.rect.height());
}

} // namespace

QString valueText(const QVariant &value, const QString &format, const QLocale &locale)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (value.typeId() == QMetaType::QDateTime)
        return locale.toString(value.toDateTime(), dateTimeFormat(locale));
    if (!format.isEmpty() && value.typeId() != QMetaType::QString) {
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (ok) {
            const qsizetype dot = format.indexOf(QLatin1Char('.'));
            const int decimals = dot < 0 ? 0 : int(format.size() - dot - 1);
            QLocale l = locale;
            l.setNumberOptions(QLocale::OmitGroupSeparator);
            return l.toString(v, 'f', decimals);
        }
    }
    if (value.typeId() == QMetaType::Double) {
        QLocale l = locale;
        l.setNumberOptions(QLocale::OmitGroupSeparator);
        return l.toString(value.toDouble(), 'g', 15);
    }
    return value.toString();
}

int ReportRenderer::render(QPainter &painter, double pxPerCm, const std::function<void(int page)> &startPage)
{
    const QString &file = m_file;
    Painter p(painter, pxPerCm);
    const Band *master = m_page.masterBand();
    std::unique_ptr<RowStream> masterRows;
    if (master)
        masterRows = openStream(*master, m_conn, file, m_locale);
    int perPage = 0;
    if (master) {
        const int fit = std::max(1, platform::truncClamped(
                                        (static_cast<long double>(m_page.height) - master->top) / master->rowHeight));
        perPage = master->rows > 0 ? std::min(master->rows, fit) : fit;
    }
    int done = 0;
    int page = 0;
    QHash<int, QList<QStringList>> footRows;
    do {
        ++page;
        if (startPage)
            startPage(page);
        for (const Component &c : m_page.components)
            p.component(c, c.rect, c.text);
        if (master) {
            for (int r = 0; r < perPage && done < masterRows->count(); ++r, ++done) {
                const QStringList texts = masterRows->next();
                for (int i = 0; i < master->fields.size(); ++i)
                    p.component(master->fields[i], rowRect(*master, master->fields[i], r), texts.value(i));
            }
        }
        for (int b = 0; b < m_page.bands.size(); ++b) {
            const Band &band = m_page.bands[b];
            if (!band.repeatPerPage)
                continue;
            // A page-foot band is read from its connection once per run and printed on every
            // page: its rows do not change from page to page.
            QList<QStringList> &rows = footRows[b];
            if (page == 1) {
                std::unique_ptr<RowStream> stream = openStream(band, m_conn, file, m_locale);
                for (int r = 0; r < stream->count(); ++r)
                    rows << stream->next();
            }
            for (int r = 0; r < rows.size(); ++r)
                for (int i = 0; i < band.fields.size(); ++i)
                    p.component(band.fields[i], rowRect(band, band.fields[i], r), rows[r].value(i));
        }
    } while (master && done < masterRows->count());
    return page;
}

} // namespace platform::report
