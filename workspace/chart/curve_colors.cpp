#include "workspace/chart/curve_colors.h"

#include <algorithm>

namespace workspace::chart {

CurveColors::CurveColors()
{
    const QColor colors[kMaxComparisonCurves] = {
        QColor(255, 0, 0),   // clRed
        QColor(0, 128, 0),   // clGreen
        QColor(128, 0, 0),   // clMaroon
        QColor(128, 128, 128), // clGray
        QColor(255, 0, 255), // clFuchsia
        QColor(0, 0, 0),     // clBlack
    };
    for (int i = 0; i < kMaxComparisonCurves; ++i)
        m_entries[size_t(i)].CurveColor = colors[i];
}

QColor CurveColors::TakeCurveColor()
{
    for (Entry &e : m_entries) {
        if (e.IsFree) {
            e.IsFree = false;
            return e.CurveColor;
        }
    }
    return QColor();
}

CurveColors::Entry *CurveColors::find(const QColor &color)
{
    for (Entry &e : m_entries)
        if (e.CurveColor == color)
            return &e;
    return nullptr;
}

void CurveColors::ReleaseCurveColor(const QColor &color)
{
    if (Entry *e = find(color)) {
        e->IsFree = true;
        e->PointCount = 0;
    }
}

void CurveColors::SetCurvePoints(const QColor &color, qint32 count)
{
    if (Entry *e = find(color))
        e->PointCount = count;
}

qint32 CurveColors::MaxCurvePoints() const
{
    qint32 m = 0;
    for (const Entry &e : m_entries)
        m = std::max(m, e.PointCount);
    return m;
}

int CurveColors::usedCount() const
{
    return int(std::count_if(m_entries.begin(), m_entries.end(),
                             [](const Entry &e) { return !e.IsFree; }));
}

int SeriesIds::take()
{
    for (int tries = 0; tries <= kLargest; ++tries) {
        if (m_next > kLargest)
            m_next = 1;
        const int id = m_next++;
        if (!inUse(id)) {
            m_inUse.insert(id);
            return id;
        }
    }
    return -1; // unreachable: at most seven series exist at a time
}

} // namespace workspace::chart
