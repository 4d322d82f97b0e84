#pragma once
// The six colours of comparison curves and the sample counts of the curves drawn in them, and
// the identifiers of the chart's series.
#include <QColor>

#include <array>
#include <set>

namespace workspace::chart {

inline constexpr int kMaxComparisonCurves = 6;
// Series 0, the current record, when it is no comparison curve.
inline const QColor kCurrentCurveColor{0, 0, 255};

// CurveColors: six entries numbered 1 to 6, every one free at start.
class CurveColors {
public:
    struct Entry {
        bool IsFree = true;
        QColor CurveColor;
        qint32 PointCount = 0;
    };

    CurveColors();

    // Takes the free entry with the lowest number; an invalid colour when all six are in use.
    QColor TakeCurveColor();
    // The entry of this colour becomes free and its point count 0.
    void ReleaseCurveColor(const QColor &color);
    void SetCurvePoints(const QColor &color, qint32 count);
    // Largest PointCount of the six entries; 0 when all are free.
    qint32 MaxCurvePoints() const;
    int usedCount() const;
    // Entries 1 to 6 at index 0 to 5.
    const std::array<Entry, kMaxComparisonCurves> &entries() const { return m_entries; }

private:
    Entry *find(const QColor &color);
    std::array<Entry, kMaxComparisonCurves> m_entries;
};

// Identifiers of chart series. A record's mark (DiaNummer, a 16-bit field) names its series by
// identifier, so an identifier is never handed out twice while the program runs: series 0 takes
// 0, every further series the next number. Only after 32767 series have been created does the
// counter start again at 1, skipping the identifiers still in use.
class SeriesIds {
public:
    static constexpr int kLargest = 32767;
    int take();
    void release(int id) { m_inUse.erase(id); }
    bool inUse(int id) const { return m_inUse.count(id) != 0; }
    // For tests of the wrap-around.
    void setNext(int next) { m_next = next; }

private:
    int m_next = 1;
    std::set<int> m_inUse;
};

} // namespace workspace::chart
