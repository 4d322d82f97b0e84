#pragma once
// The record grid of the main window: a table view on the record list with a filter-bar row
// under the titles, a footer row, the first three columns kept in view when the grid scrolls
// sideways, marks by Ctrl and Shift, check boxes in "Kurve", the marks of a failed after-run
// evaluation and cell tool tips. Every value it shows comes from RecordList.
#include "workspace/list/record_list.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>
#include <QWidget>

#include <vector>

namespace workspace {

// Table model over QueryLogger: one row per visible record, the columns of the list.
class LoggerModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit LoggerModel(RecordList &list, QObject *parent = nullptr);
    ~LoggerModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void setLanguage(int language);
    int language() const { return m_language; }
    void setSeriesColorLookup(SeriesColorLookup lookup);
    void setCurrentRow(int row);

    static QColor oddRowColor() { return QColor(0xE4, 0xE4, 0xE4); }
    static QColor evenRowColor() { return QColor(0xF5, 0xF5, 0xF5); }
    static QColor titleBlue() { return QColor(Qt::blue); }

private:
    RecordList &m_list;
    int m_observer = 0;
    int m_language = 1;
    int m_currentRow = -1;
    bool m_resetting = false;
    SeriesColorLookup m_series;
};

// Title row with one filter edit per column under the titles.
class FilterHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit FilterHeader(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    void setFilterText(int column, const QString &text);
    QLineEdit *editor(int column) const;
    void placeEditors();

    static constexpr int kTitleHeight = 24;
    static constexpr int kFilterHeight = 20;
    // Width of the sort mark (a triangle, ▲ ascending, ▼ descending) in a section's lower right
    // corner.
    static constexpr int kSortMarkWidth = 7;

    // Where a section's title and, for the sorted section, its sort mark are drawn.
    QRect titleRect(const QRect &section, bool sorted) const;
    static QRect sortMarkRect(const QRect &section);

signals:
    void filterEdited(int column, const QString &text);
    void filterCommitted();

protected:
    void updateGeometries() override;
    void showEvent(QShowEvent *e) override;
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    void ensureEditors();
    std::vector<QLineEdit *> m_editors;
};

class LoggerGridView;
class FooterBar;

class LoggerGrid : public QWidget {
    Q_OBJECT
public:
    explicit LoggerGrid(RecordList &list, QWidget *parent = nullptr);
    ~LoggerGrid() override;

    void setLanguage(int language);
    // Footer of column "Kurve": the number of comparison curves in the chart.
    void setCurveCount(int count);
    int curveCount() const { return m_curveCount; }
    void setSeriesColorLookup(SeriesColorLookup lookup);

    QTableView *view() const;
    QTableView *frozenView() const;
    LoggerModel *model() const { return m_model; }
    QLineEdit *filterEdit(int column) const;
    // The text of the tool tip the grid shows for a cell, or nothing when the text fits.
    QString toolTipFor(int row, int column) const;

    static constexpr int kRowHeight = 17;
    static constexpr int kIndicatorWidth = 15;

    // The grid's selection shows the list's marks anew (after marks changed in the list
    // without the grid, e.g. mark-all).
    void syncSelectionFromMarks();

public slots:
    void focusGrid();

private:
    friend class LoggerGridView;
    friend class FooterBar;
    void applyTitles();
    void applyFilterTexts(const QStringList &texts);
    void onSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
    // Marking by the user: a click (Shift: the rows from the anchor; Ctrl: the row toggled)
    // sets the anchor; Shift with a cursor key marks the rows from the anchor to the cursor,
    // keeping the other marks; a drag with Ctrl or Shift marks the rows passed.
    void markByClick(int row, Qt::KeyboardModifiers mods);
    void markByCursor(const QModelIndex &from, int row, Qt::KeyboardModifiers mods);
    void markByDrag(int row);
    // After Space with Ctrl or Shift marked the cursor row: the next Shift range starts there.
    void markedAtCursor(int row);
    void commitMarks();
    QItemSelection rowsBetween(int a, int b) const;
    void onCurrentChanged(const QModelIndex &current);
    void onDataSetScrolled();
    void commitFilter();
    void layoutFrozen();

    RecordList &m_list;
    LoggerModel *m_model = nullptr;
    LoggerGridView *m_view = nullptr;
    LoggerGridView *m_frozen = nullptr;
    FilterHeader *m_header = nullptr;
    FilterHeader *m_frozenHeader = nullptr;
    FooterBar *m_footer = nullptr;
    QTimer m_filterTimer;
    QStringList m_filterTexts;
    int m_curveCount = 0;
    int m_scrollHandler = 0;
    bool m_syncing = false;
    QPersistentModelIndex m_anchor; // where the next Shift range starts
};

} // namespace workspace
