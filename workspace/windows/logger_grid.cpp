/*
 * A record list grid that shows the rows of the list's QueryLogger data set. LoggerModel turns the
 * data set's row notifications into model resets, row inserts and removals. LoggerDelegate paints
 * the cells, and FilterHeader puts a filter line edit under each title. Two LoggerGridViews share
 * one model and one selection model: the main view, and a frozen view laid over its left edge that
 * keeps the first three columns in view. The grid keeps the list's marks and the view's selection
 * equal in both directions, and the data set's record and the view's cursor likewise, with
 * m_syncing stopping each change from echoing back. Typed filter texts go to the list after a 300
 * ms pause or on Return.
 */
#include "workspace/windows/logger_grid.h"

#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QStyleOptionHeader>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace workspace {

using platform::db::DataSet;

namespace {

// Columns 0 to 2 stay in view in the frozen view. The footer and the frozen header's sort mark
// also use this boundary.
constexpr int kFrozenColumns = 3;

// Turns Qt modifiers and mouse buttons into the ss* bit set that the list's key and mouse hooks
// take. Each flag is ORed in on its own, so Shift+Ctrl with the left button gives
// ssShift|ssCtrl|ssLeft. Key events pass no buttons and get only key bits.
unsigned shiftOf(Qt::KeyboardModifiers m, Qt::MouseButtons buttons = {})
{
    unsigned s = 0;
    if (m & Qt::ShiftModifier)
        s |= ssShift;
    if (m & Qt::AltModifier)
        s |= ssAlt;
    if (m & Qt::ControlModifier)
        s |= ssCtrl;
    if (buttons & Qt::LeftButton)
        s |= ssLeft;
    if (buttons & Qt::RightButton)
        s |= ssRight;
    if (buttons & Qt::MiddleButton)
        s |= ssMiddle;
    return s;
}

// Tahoma at 8 points, used for both views and both title headers.
QFont gridFont()
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    return f;
}

// A private data role through which data() hands the Restwert cell's RestwertMark, as an int, to
// the delegate.
constexpr int kMarkRole = Qt::UserRole + 1;

} // namespace

// ---- model ----------------------------------------------------------------------------------

LoggerModel::LoggerModel(RecordList &list, QObject *parent) : QAbstractTableModel(parent), m_list(list)
{
    // The observer translates the data set's row notifications into the model's begin/end calls.
    // While m_resetting is set, single-row changes are dropped because the coming endResetModel
    // announces everything.
    m_observer = list.QueryLogger.addRowsObserver([this](DataSet &, DataSet::RowChange change, int pos) {
        switch (change) {
        case DataSet::RowChange::AboutToReset:
            // A second AboutToReset before Reset starts no second reset, so beginResetModel and
            // endResetModel stay paired once each.
            if (!m_resetting) {
                m_resetting = true;
                beginResetModel();
            }
            break;
        case DataSet::RowChange::Reset:
            if (m_resetting) {
                m_resetting = false;
                endResetModel();
            }
            break;
        case DataSet::RowChange::RowChanged:
            // A change without a position (pos < 0) is ignored. A known row repaints across all of
            // its columns.
            if (pos >= 0 && !m_resetting)
                emit dataChanged(index(pos, 0), index(pos, kListColumnCount - 1));
            break;
        // One row in or out: the views and the selection move the rows behind it.
        case DataSet::RowChange::AboutToInsert:
            // Each insert or removal covers exactly one row, so pos is both the first and the last
            // row.
            if (!m_resetting)
                beginInsertRows({}, pos, pos);
            break;
        case DataSet::RowChange::Inserted:
            if (!m_resetting)
                endInsertRows();
            break;
        case DataSet::RowChange::AboutToRemove:
            if (!m_resetting)
                beginRemoveRows({}, pos, pos);
            break;
        case DataSet::RowChange::Removed:
            if (!m_resetting)
                endRemoveRows();
            break;
        }
    });
    // New titles or sort states repaint every horizontal title.
    connect(&list, &RecordList::titlesChanged, this,
            [this] { emit headerDataChanged(Qt::Horizontal, 0, kListColumnCount - 1); });
}

LoggerModel::~LoggerModel()
{
    // Unregisters the observer so the data set no longer calls into this destroyed model.
    m_list.QueryLogger.removeRowsObserver(m_observer);
}

int LoggerModel::rowCount(const QModelIndex &parent) const
{
    // Views that ask between beginResetModel and endResetModel see an empty table.
    return parent.isValid() || m_resetting ? 0 : m_list.QueryLogger.recordCount();
}

int LoggerModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kListColumnCount;
}

QVariant LoggerModel::data(const QModelIndex &index, int role) const
{
    // Rows past the data set's current record count give an empty value rather than reading past
    // its end.
    if (!index.isValid() || m_resetting || index.row() >= m_list.QueryLogger.recordCount())
        return {};
    const int row = index.row(), col = index.column();
    switch (role) {
    case Qt::DisplayRole:
        // The Kurve column carries no text, only its check state, which the delegate paints as a
        // check box.
        return col == colKurve ? QVariant() : QVariant(m_list.cellText(row, col));
    case Qt::CheckStateRole:
        if (col == colKurve)
            return m_list.diaMarkeAt(row) ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole: return QVariant::fromValue(listColumnAlignment(col));
    case Qt::BackgroundRole:
        if (col == colKurve) {
            // kurveCellColor may give no colour. The cell then gets the row's stripe like every
            // other cell.
            if (const auto c = kurveCellColor(m_list.diaMarkeAt(row), m_list.diaNummerAt(row), m_series))
                return *c;
        }
        // The first row counts as odd.
        return row % 2 == 0 ? oddRowColor() : evenRowColor();
    // Only the Restwert column carries a mark. Every other cell returns an empty value, which the
    // delegate reads as 0.
    case kMarkRole:
        if (col == colRestwert)
            return int(m_list.cellMark(row));
        return {};
    default: return {};
    }
}

QVariant LoggerModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The row header shows a small triangle at the cursor row only. All other rows stay blank.
    if (orientation == Qt::Vertical) {
        if (role == Qt::DisplayRole)
            return section == m_currentRow ? QStringLiteral("\u25B8") : QString();
        return {};
    }
    if (section < 0 || section >= kListColumnCount)
        return {};
    switch (role) {
    case Qt::DisplayRole: return listColumnTitle(section, m_language);
    case Qt::ToolTipRole: return listColumnTitle(section, m_language); // titles wider than their column
    case Qt::ForegroundRole:
        // The title's blue flag from the list's columnTitles chooses between titleBlue and black.
        return QBrush(m_list.columnTitles()[size_t(section)].blue ? titleBlue() : QColor(Qt::black));
    case Qt::TextAlignmentRole: return QVariant::fromValue(Qt::AlignLeft | Qt::AlignTop);
    default: return {};
    }
}

void LoggerModel::setLanguage(int language)
{
    // Languages 2 and 3 are kept, and any other value falls back to 1. For example, 0 or 4 give 1.
    m_language = language == 2 || language == 3 ? language : 1;
    emit headerDataChanged(Qt::Horizontal, 0, kListColumnCount - 1);
}

void LoggerModel::setSeriesColorLookup(SeriesColorLookup lookup)
{
    m_series = std::move(lookup);
    // Only the Kurve column's background is repainted. An empty table emits nothing, since
    // index(-1, ...) would be invalid.
    if (rowCount() > 0)
        emit dataChanged(index(0, colKurve), index(rowCount() - 1, colKurve), {Qt::BackgroundRole});
}

void LoggerModel::setCurrentRow(int row)
{
    // Both the old and the new cursor rows are repainted so that the triangle moves. Each is
    // checked against rowCount because the old row may have been removed in the meantime.
    const int old = m_currentRow;
    m_currentRow = row;
    if (old >= 0 && old < rowCount())
        emit headerDataChanged(Qt::Vertical, old, old);
    if (row >= 0 && row < rowCount())
        emit headerDataChanged(Qt::Vertical, row, row);
}

// ---- delegate -------------------------------------------------------------------------------

class LoggerDelegate : public QStyledItemDelegate {
public:
    // m_view is the view whose current row gets the lighter highlight. Each view gets its own
    // delegate.
    LoggerDelegate(QTableView *view, QObject *parent) : QStyledItemDelegate(parent), m_view(view) {}

    void initStyleOption(QStyleOptionViewItem *opt, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(opt, index);
        // The cursor row stays visible as a lighter highlight.
        if (!(opt->state & QStyle::State_Selected) && m_view->currentIndex().row() == index.row() &&
            index.column() != colKurve)
            opt->backgroundBrush = QColor(0xCC, 0xE0, 0xF4);
        // Clearing the focus state keeps the style from drawing a focus frame around the cell.
        opt->state &= ~QStyle::State_HasFocus;
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const bool selected = opt.state & QStyle::State_Selected;
        // Kurve cells fill their background (the highlight when marked) and draw a centred 13 px
        // check box. With side / 2 = 6, a cell centred at (50, 10) gets its box from (44, 4) to
        // (56, 16).
        if (index.column() == colKurve) {
            p->fillRect(opt.rect, selected ? opt.palette.highlight() : opt.backgroundBrush);
            QStyleOptionButton box;
            const int side = 13;
            box.rect = QRect(opt.rect.center().x() - side / 2, opt.rect.center().y() - side / 2, side, side);
            box.state = QStyle::State_Enabled |
                        (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
            QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, p);
            return;
        }
        // What the style paints for a text cell, without laying the text out three times to
        // place it: the background (the selection's when marked), then the text on one line,
        // cut short with "…" when too wide.
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, p, widget);
        if (!opt.text.isEmpty()) {
            // The text keeps the style's focus-frame margin plus one pixel on each side.
            const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
            const QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);
            QString text = opt.text;
            // Text is elided only when it is wider than the space, so short text is drawn
            // unchanged.
            if (opt.fontMetrics.horizontalAdvance(text) > textRect.width())
                text = opt.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width());
            // Disabled, active and inactive views take the text colour from the matching palette
            // group.
            const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                               : (opt.state & QStyle::State_Active)  ? QPalette::Normal
                                                                                     : QPalette::Inactive;
            p->save();
            p->setFont(opt.font);
            p->setPen(opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
            p->drawText(textRect, int(opt.displayAlignment) | Qt::TextSingleLine, text);
            p->restore();
        }
        // Only Restwert cells with a mark other than None get the overlay below.
        if (index.column() != colRestwert)
            return;
        const auto mark = RestwertMark(index.data(kMarkRole).toInt());
        if (mark == RestwertMark::None)
            return;
        // The number is covered: the mark says the after-run stretch could not be evaluated.
        p->save();
        p->setClipRect(opt.rect);
        // The fill hides the number already drawn. The mark text then starts 28 px from the left
        // and 2 px from the top, inside a red frame one pixel in from the cell's edges.
        p->fillRect(opt.rect, selected ? opt.palette.highlight() : opt.backgroundBrush);
        p->setPen(selected ? opt.palette.highlightedText().color() : opt.palette.text().color());
        p->setFont(opt.font);
        const QRect textRect = opt.rect.adjusted(28, 2, 0, 0);
        p->drawText(textRect, Qt::AlignLeft | Qt::AlignTop, restwertMarkText(mark));
        p->setPen(QPen(Qt::red, 1));
        p->drawRect(opt.rect.adjusted(0, 0, -1, -1));
        p->restore();
    }

private:
    QTableView *m_view;
};

// ---- filter header --------------------------------------------------------------------------

FilterHeader::FilterHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    // The viewport margin reserves kFilterHeight pixels under the titles for the filter editors.
    // Resized or added sections place the editors again.
    setSectionsClickable(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setViewportMargins(0, 0, 0, kFilterHeight);
    connect(this, &QHeaderView::sectionResized, this, &FilterHeader::placeEditors);
    connect(this, &QHeaderView::sectionCountChanged, this, &FilterHeader::placeEditors);
}

QSize FilterHeader::sizeHint() const
{
    // The height is the title row plus the filter row, whatever the base class measured.
    QSize s = QHeaderView::sizeHint();
    s.setHeight(kTitleHeight + kFilterHeight);
    return s;
}

// Editors are only ever added, one per new section, never removed. Each lambda captures its column
// by value, so every editor reports its own index.
void FilterHeader::ensureEditors()
{
    while (int(m_editors.size()) < count()) {
        const int column = int(m_editors.size());
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("filter%1").arg(column));
        edit->setFrame(false);
        edit->setFont(font());
        connect(edit, &QLineEdit::textEdited, this, [this, column](const QString &t) { emit filterEdited(column, t); });
        // Return commits the filter at once instead of waiting for the timer.
        connect(edit, &QLineEdit::returnPressed, this, &FilterHeader::filterCommitted);
        m_editors.push_back(edit);
    }
}

void FilterHeader::placeEditors()
{
    ensureEditors();
    // Editors of hidden sections are hidden, which in the frozen view is every column from 3 on.
    // The others sit one pixel inside their section: a 100 px section at viewport x 40 gets an
    // editor at x 41 that is 98 px wide, starting at kTitleHeight.
    for (int c = 0; c < int(m_editors.size()); ++c) {
        QLineEdit *edit = m_editors[size_t(c)];
        if (c >= count() || isSectionHidden(c)) {
            edit->hide();
            continue;
        }
        edit->setGeometry(sectionViewportPosition(c) + 1, kTitleHeight, sectionSize(c) - 2, kFilterHeight - 1);
        edit->show();
    }
}

void FilterHeader::updateGeometries()
{
    // Runs after the base class recomputes its geometry so the editors follow the titles.
    QHeaderView::updateGeometries();
    placeEditors();
}

void FilterHeader::showEvent(QShowEvent *e)
{
    QHeaderView::showEvent(e);
    placeEditors();
}

void FilterHeader::setFilterText(int column, const QString &text)
{
    ensureEditors();
    // The text is set only when it differs, so the editor being typed in keeps its text and cursor
    // when the same text comes back. setText emits no textEdited, so nothing loops back to
    // filterEdited.
    if (column < int(m_editors.size()) && m_editors[size_t(column)]->text() != text)
        m_editors[size_t(column)]->setText(text);
}

QLineEdit *FilterHeader::editor(int column) const
{
    // Gives null for a column that has no editor yet.
    return column < int(m_editors.size()) ? m_editors[size_t(column)] : nullptr;
}

QRect FilterHeader::titleRect(const QRect &section, bool sorted) const
{
    // The title keeps the section's full width; the sorted section gives up the strip under the
    // title's line that holds the mark.
    const int margin = std::clamp(style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this), 0, 4);
    const int bottom = sorted ? sortMarkRect(section).top() - 1 : section.bottom() - margin + 1;
    return QRect(section.x() + margin, section.y() + margin, std::max(0, section.width() - 2 * margin),
                 std::max(0, bottom - section.y() - margin));
}

// The mark is kSortMarkWidth wide and 4 high, with its right and bottom edges 2 px inside the
// section. For a section ending at (99, 19), it spans rows 14..17 and ends at column 97.
QRect FilterHeader::sortMarkRect(const QRect &section)
{
    // In the lower right corner of the title row, under the title's line.
    return QRect(section.right() - 2 - kSortMarkWidth + 1, section.bottom() - 2 - 4 + 1, kSortMarkWidth, 4);
}

void FilterHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    // Sections that are not sorted are painted entirely by QHeaderView.
    if (!isSortIndicatorShown() || sortIndicatorSection() != logicalIndex) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    // The sorted section draws its own mark: ascending points up, descending down, in the corner
    // under the title's line, so that the title keeps the section's width.
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    initStyleOptionForIndex(&opt, logicalIndex);
    opt.rect = rect;
    // The style's own arrow is switched off so that it does not take width from the title.
    opt.sortIndicator = QStyleOptionHeader::None;
    painter->save();
    style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
    QStyleOptionHeader label = opt;
    label.rect = titleRect(rect, true);
    style()->drawControl(QStyle::CE_HeaderLabel, &label, painter, this);

    const QRect mark = sortMarkRect(rect);
    QPolygon triangle;
    if (sortIndicatorOrder() == Qt::AscendingOrder)
        triangle << QPoint(mark.left(), mark.bottom()) << QPoint(mark.right(), mark.bottom())
                 << QPoint(mark.center().x(), mark.top());
    else
        triangle << QPoint(mark.left(), mark.top()) << QPoint(mark.right(), mark.top())
                 << QPoint(mark.center().x(), mark.bottom());
    // Antialiasing is off so the four-pixel triangle is drawn pixel-exact in the button text
    // colour.
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(opt.palette.color(QPalette::ButtonText));
    painter->setBrush(opt.palette.color(QPalette::ButtonText));
    painter->drawPolygon(triangle);
    painter->restore();
}

// ---- views ----------------------------------------------------------------------------------

// A grid view that reports key and mouse events to the list before and after it acts on them,
// marks rows only while Ctrl or Shift is held, and shows cell tool tips that do not fit.
class LoggerGridView : public QTableView {
public:
    LoggerGridView(LoggerGrid &grid, QWidget *parent) : QTableView(parent), m_grid(grid) {}

protected:
    // Clicks and cursor keys only move the cursor here; the grid marks the rows (markByClick,
    // markByCursor), so that both views share where a Shift range starts. Space with Ctrl or
    // Shift marks the cursor row as the view does it.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index, const QEvent *event) const override
    {
        if (event && event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<const QKeyEvent *>(event);
            if ((key->key() == Qt::Key_Space || key->key() == Qt::Key_Select) &&
                (key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)))
                return QTableView::selectionCommand(index, event);
        }
        return QItemSelectionModel::NoUpdate;
    }

    void keyPressEvent(QKeyEvent *e) override
    {
        // The list hears of the key before the view moves the cursor. `before` lets markByCursor
        // start a Shift range at the row the cursor left.
        m_grid.m_list.LoggerGridKeyDown(shiftOf(e->modifiers()));
        const QModelIndex before = currentIndex();
        QTableView::keyPressEvent(e);
        const QModelIndex after = currentIndex();
        switch (e->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // Marks follow a cursor key only when the cursor really moved to a valid cell.
            if (after.isValid() && after != before)
                m_grid.markByCursor(before, after.row(), e->modifiers());
            break;
        case Qt::Key_Space:
        case Qt::Key_Select:
            if (after.isValid() && (e->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)))
                m_grid.markedAtCursor(after.row());
            break;
        default: break;
        }
    }

    void mousePressEvent(QMouseEvent *e) override
    {
        // The row under the pointer is taken at the press. The grid marks it after the base class
        // has moved the cursor.
        const QModelIndex index = indexAt(e->position().toPoint());
        QTableView::mousePressEvent(e);
        if (e->button() == Qt::LeftButton && index.isValid())
            m_grid.markByClick(index.row(), e->modifiers());
    }

    void mouseMoveEvent(QMouseEvent *e) override
    {
        QTableView::mouseMoveEvent(e);
        const QModelIndex index = indexAt(e->position().toPoint());
        // Dragging marks rows only while the left button and Ctrl or Shift are held.
        if ((e->buttons() & Qt::LeftButton) && index.isValid() &&
            (e->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)))
            m_grid.markByDrag(index.row());
    }

    void keyReleaseEvent(QKeyEvent *e) override
    {
        QTableView::keyReleaseEvent(e);
        m_grid.m_list.LoggerGridKeyUp(shiftOf(e->modifiers()));
    }

    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // The drag's range is committed before the list hears of the release, so the list sees the
        // final marks.
        m_grid.commitMarks();
        m_grid.m_list.LoggerGridMouseUp(shiftOf(e->modifiers(), e->button()));
        QTableView::mouseReleaseEvent(e);
    }

    bool viewportEvent(QEvent *e) override
    {
        // Returning true consumes the tool tip event, so the view never shows its own tip. Cells
        // without a tip close any open tip.
        if (e->type() == QEvent::ToolTip) {
            auto *help = static_cast<QHelpEvent *>(e);
            const QModelIndex idx = indexAt(help->pos());
            const QString tip = idx.isValid() ? m_grid.toolTipFor(idx.row(), idx.column()) : QString();
            if (tip.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), tip, viewport(), visualRect(idx));
            return true;
        }
        return QTableView::viewportEvent(e);
    }

    // The marks live in the list; the view only repaints the rows whose marks changed.
    // QTableView's own handler lists every selected cell to name the first one to assistive
    // technology (thirteen million after Ctrl+A on a million rows); here assistive technology
    // hears once that the marks changed. The frozen view shows the same marks, so only the main
    // view tells.
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override
    {
        QAbstractItemView::selectionChanged(selected, deselected);
#if QT_CONFIG(accessibility)
        if (this == m_grid.m_view && QAccessible::isActive() && (!selected.isEmpty() || !deselected.isEmpty())) {
            QAccessibleEvent event(this, QAccessible::SelectionWithin);
            QAccessible::updateAccessibility(&event);
        }
#endif
    }

    // Only the main view's resize lays out the frozen view again; the frozen view's own resize
    // does nothing here.
    void resizeEvent(QResizeEvent *e) override
    {
        QTableView::resizeEvent(e);
        if (this == m_grid.m_view)
            m_grid.layoutFrozen();
    }

    void scrollContentsBy(int dx, int dy) override
    {
        QTableView::scrollContentsBy(dx, dy);
        // A horizontal scroll of the main view moves its sections, so the filter editors are
        // placed again.
        if (this == m_grid.m_view && dx != 0)
            m_grid.m_header->placeEditors();
    }

private:
    LoggerGrid &m_grid;
};

// ---- row header -----------------------------------------------------------------------------

// The row header of a view: the cursor mark of the current row, one width and one row height.
class RowHeader : public QHeaderView {
public:
    // All rows share one fixed height, so a constant hint stands for every row.
    explicit RowHeader(QWidget *parent) : QHeaderView(Qt::Vertical, parent) {}

    // Qt would measure the titles of 200 rows for it, again after every move of the cursor (the
    // cursor row's title changes).
    QSize sizeHint() const override { return {LoggerGrid::kIndicatorWidth, LoggerGrid::kRowHeight}; }
};

// ---- footer ---------------------------------------------------------------------------------

// The footer row: cells aligned with the columns; "Kurve" shows the number of comparison curves.
class FooterBar : public QWidget {
public:
    explicit FooterBar(LoggerGrid &grid) : QWidget(&grid), m_grid(grid)
    {
        // The footer is one grid row high plus 2 px and is filled with the button colour.
        setFixedHeight(LoggerGrid::kRowHeight + 2);
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Button);
    }

protected:
    // Columns are drawn from last to first. Scrolling columns sit at their viewport position, are
    // clipped to the right of the frozen area, and are skipped when wholly behind it. The frozen
    // columns come last, unclipped, at fixed places. With a left of 20 and frozen widths 30, 80
    // and 60, frozenRight is 190, so a scrolled column at x 150 that is 40 wide is skipped.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().button());
        QTableView *view = m_grid.m_view;
        const int left = view->frameWidth() + view->verticalHeader()->width();
        int frozenRight = left;
        for (int c = 0; c < kFrozenColumns; ++c)
            frozenRight += view->columnWidth(c);
        p.setPen(palette().mid().color());
        for (int c = kListColumnCount - 1; c >= 0; --c) {
            int x;
            if (c < kFrozenColumns) {
                x = left;
                for (int k = 0; k < c; ++k)
                    x += view->columnWidth(k);
            } else {
                x = left + view->columnViewportPosition(c);
                if (x + view->columnWidth(c) <= frozenRight)
                    continue;
            }
            const QRect cell(x, 0, view->columnWidth(c), height() - 1);
            if (c >= kFrozenColumns)
                p.setClipRect(QRect(frozenRight, 0, width() - frozenRight, height()));
            else
                p.setClipping(false);
            p.drawRect(cell.adjusted(0, 0, -1, 0));
            if (c == colKurve) {
                p.setPen(palette().buttonText().color());
                // The Kurve cell shows m_curveCount, set through setCurveCount.
                p.drawText(cell, Qt::AlignCenter, QString::number(m_grid.m_curveCount));
                p.setPen(palette().mid().color());
            }
        }
    }

private:
    LoggerGrid &m_grid;
};

// ---- grid -----------------------------------------------------------------------------------

LoggerGrid::LoggerGrid(RecordList &list, QWidget *parent) : QWidget(parent), m_list(list)
{
    setObjectName(QStringLiteral("LoggerGrid"));
    // One empty filter text per column, indexed by column number.
    m_filterTexts = QStringList(kListColumnCount, QString());
    m_model = new LoggerModel(list, this);

    // Both views get the same headers, font, delegate, row-wise extended selection, no editing and
    // the list's column widths. Title clicks, filter edits and cell clicks from either view go to
    // the list.
    auto setUp = [this](LoggerGridView *v, FilterHeader *h) {
        v->setHorizontalHeader(h);
        // The row header is set up before it has rows: set afterwards, the row height would be
        // given to every row one by one.
        auto *rows = new RowHeader(v);
        rows->setSectionResizeMode(QHeaderView::Fixed);
        rows->setMinimumSectionSize(10);
        rows->setDefaultSectionSize(kRowHeight);
        rows->setFixedWidth(kIndicatorWidth);
        rows->setDefaultAlignment(Qt::AlignCenter);
        v->setVerticalHeader(rows);
        v->setModel(m_model);
        v->setFont(gridFont());
        h->setFont(gridFont());
        v->setItemDelegate(new LoggerDelegate(v, v));
        v->setSelectionBehavior(QAbstractItemView::SelectRows);
        v->setSelectionMode(QAbstractItemView::ExtendedSelection);
        v->setEditTriggers(QAbstractItemView::NoEditTriggers);
        v->setSortingEnabled(false);
        v->setWordWrap(false);
        v->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        h->setMinimumSectionSize(10);
        h->setSectionResizeMode(QHeaderView::Interactive);
        h->setStretchLastSection(false);
        h->setSortIndicatorShown(true);
        for (int c = 0; c < kListColumnCount; ++c)
            v->setColumnWidth(c, listColumnWidth(c));
        connect(h, &QHeaderView::sectionClicked, this, [this](int c) { m_list.LoggerGridTitleClick(c); });
        // A filter typed in either header is copied to both headers and restarts the 300 ms timer,
        // so a burst of typing reaches the list once.
        connect(h, &FilterHeader::filterEdited, this, [this](int c, const QString &t) {
            m_filterTexts[c] = t;
            m_header->setFilterText(c, t);
            m_frozenHeader->setFilterText(c, t);
            m_filterTimer.start();
        });
        connect(h, &FilterHeader::filterCommitted, this, &LoggerGrid::commitFilter);
        connect(v, &QAbstractItemView::clicked, this, [this](const QModelIndex &i) { m_list.LoggerGridCellClick(i.column()); });
    };

    m_view = new LoggerGridView(*this, this);
    m_view->setObjectName(QStringLiteral("LoggerGridView"));
    m_header = new FilterHeader(m_view);
    setUp(m_view, m_header);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    // The first three columns stay in view: a second view over the left edge of the first
    // shows only them, on the same model and selection.
    m_frozen = new LoggerGridView(*this, m_view);
    m_frozen->setObjectName(QStringLiteral("LoggerGridFrozen"));
    m_frozenHeader = new FilterHeader(m_frozen);
    setUp(m_frozen, m_frozenHeader);
    // The frozen view takes no focus, so keys always go to the main view. It has no row header and
    // no scroll bars of its own, and shares the main view's selection model, so both show the same
    // marks.
    m_frozen->setFocusPolicy(Qt::NoFocus);
    m_frozen->verticalHeader()->hide();
    m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->setSelectionModel(m_view->selectionModel());
    m_frozen->setFrameShape(QFrame::NoFrame);
    for (int c = kFrozenColumns; c < kListColumnCount; ++c)
        m_frozen->setColumnHidden(c, true);
    // The main viewport is stacked under the frozen view so the frozen columns lie on top of the
    // scrolled ones.
    m_view->viewport()->stackUnder(m_frozen);
    // The title rows keep no selection: asked whether a column is selected, a header otherwise
    // walks every marked row of the list at each repaint. A click on a title sorts, it never
    // selects a column.
    auto *noSelection = new QItemSelectionModel(m_model, this);
    m_header->setSelectionModel(noSelection);
    m_frozenHeader->setSelectionModel(noSelection);
    // The vertical scroll bars mirror each other. setValue emits valueChanged only on a real
    // change, so the two connections stop after one round.
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, m_frozen->verticalScrollBar(), &QScrollBar::setValue);
    connect(m_frozen->verticalScrollBar(), &QScrollBar::valueChanged, m_view->verticalScrollBar(), &QScrollBar::setValue);
    // A frozen column resized in the main header is copied to the frozen view, and the overlay is
    // widened. Any resize repaints the footer.
    connect(m_header, &QHeaderView::sectionResized, this, [this](int c, int, int size) {
        if (c < kFrozenColumns) {
            m_frozen->setColumnWidth(c, size);
            layoutFrozen();
        }
        m_footer->update();
    });
    // A resize made in the frozen header is copied back only when the widths differ, which ends
    // the echo with the connection above.
    connect(m_frozenHeader, &QHeaderView::sectionResized, this, [this](int c, int, int size) {
        if (c < kFrozenColumns && m_view->columnWidth(c) != size)
            m_view->setColumnWidth(c, size);
    });
    // Horizontal scrolling moves the scrolling columns, so the footer cells are drawn again.
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { m_footer->update(); });

    m_footer = new FooterBar(*this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_footer);

    // A single 300 ms shot: each edit restarts it, and only a pause lets it commit.
    m_filterTimer.setSingleShot(true);
    m_filterTimer.setInterval(300);
    connect(&m_filterTimer, &QTimer::timeout, this, &LoggerGrid::commitFilter);

    // Selection changes become list marks, and cursor changes move the data set's record.
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, &LoggerGrid::onSelectionChanged);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { onCurrentChanged(current); });
    // During a reset m_syncing mutes both handlers. Afterwards the list's marks are laid on the
    // selection again and the cursor goes to the data set's record.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_syncing = true; });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        syncSelectionFromMarks();
        onDataSetScrolled();
        m_syncing = false;
    });
    // One row in or out: the selection moves with its rows by itself (a new row is unmarked);
    // the cursor follows the list's.
    const auto rowsChanging = [this] { m_syncing = true; };
    // The cursor follows the data set again, and both viewports repaint the moved rows.
    const auto rowsChanged = [this] {
        onDataSetScrolled();
        m_syncing = false;
        m_view->viewport()->update();
        m_frozen->viewport()->update();
    };
    connect(m_model, &QAbstractItemModel::rowsAboutToBeInserted, this, rowsChanging);
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, rowsChanging);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, rowsChanged);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, rowsChanged);
    connect(&list, &RecordList::marksCleared, this, &LoggerGrid::syncSelectionFromMarks);
    connect(&list, &RecordList::titlesChanged, this, &LoggerGrid::applyTitles);
    connect(&list, &RecordList::filterTextsChanged, this, &LoggerGrid::applyFilterTexts);
    connect(&list, &RecordList::focusGridRequested, this, &LoggerGrid::focusGrid);
    // Whenever the data set moves to another record, the view's cursor follows. The handler is
    // removed in the destructor.
    m_scrollHandler = list.QueryLogger.addHandler(DataSet::Event::AfterScroll, [this](DataSet &) { onDataSetScrolled(); });

    // Sets the first sort marks and places the frozen overlay before the grid is shown.
    applyTitles();
    layoutFrozen();
}

LoggerGrid::~LoggerGrid()
{
    m_list.QueryLogger.removeHandler(m_scrollHandler);
}

QTableView *LoggerGrid::view() const { return m_view; }
QTableView *LoggerGrid::frozenView() const { return m_frozen; }

QLineEdit *LoggerGrid::filterEdit(int column) const
{
    // The first three columns' editors belong to the frozen header, whose editors lie over the
    // main header's in those columns.
    return column < kFrozenColumns ? m_frozenHeader->editor(column) : m_header->editor(column);
}

// wanted is the title's width plus 6. A title 80 px wide in a 70 px column widens it to 86, in
// both views for a frozen column.
void LoggerGrid::setLanguage(int language)
{
    m_model->setLanguage(language);
    // A longer title in another language widens its column rather than being cut off; a
    // column is never made narrower here.
    const QFontMetrics fm(m_header->font());
    for (int c = 0; c < kListColumnCount; ++c) {
        const int wanted = fm.horizontalAdvance(m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()) + 6;
        if (m_view->columnWidth(c) >= wanted)
            continue;
        m_view->setColumnWidth(c, wanted);
        if (c < kFrozenColumns)
            m_frozen->setColumnWidth(c, wanted);
    }
}

void LoggerGrid::setCurveCount(int count)
{
    m_curveCount = count;
    m_footer->update();
}

void LoggerGrid::setSeriesColorLookup(SeriesColorLookup lookup)
{
    m_model->setSeriesColorLookup(std::move(lookup));
}

void LoggerGrid::focusGrid()
{
    m_view->setFocus(Qt::OtherFocusReason);
}

QString LoggerGrid::toolTipFor(int row, int column) const
{
    // No tip for Kurve or for rows outside the model. The list supplies the hint, which is shown
    // only when hint + 6 exceeds the column width. A 120 px hint in a 100 px column shows; one in
    // a 130 px column does not.
    if (column == colKurve || row < 0 || row >= m_model->rowCount())
        return {};
    const QString text = m_model->index(row, column).data(Qt::DisplayRole).toString();
    const QString hint = m_list.cellHint(row, column, text, m_model->language());
    if (hint.isEmpty())
        return {};
    // Shown only when the text does not fit into the column.
    const QFontMetrics fm(m_view->font());
    if (fm.horizontalAdvance(hint) + 6 <= m_view->columnWidth(column))
        return {};
    return hint;
}

void LoggerGrid::applyTitles()
{
    // Each header first loses its mark (-1), then gets one for each sorted column. A header holds
    // a single sort indicator, so with several sorted columns the last one wins. The frozen header
    // considers only columns 0 to 2.
    const auto &titles = m_list.columnTitles();
    for (FilterHeader *h : {m_header, m_frozenHeader}) {
        h->setSortIndicator(-1, Qt::AscendingOrder);
        for (int c = 0; c < kListColumnCount; ++c) {
            if (titles[size_t(c)].sort == SortType::stNone)
                continue;
            if (c >= kFrozenColumns && h == m_frozenHeader)
                continue;
            h->setSortIndicator(c, titles[size_t(c)].sort == SortType::stAscending ? Qt::AscendingOrder
                                                                                  : Qt::DescendingOrder);
        }
        h->viewport()->update();
    }
}

void LoggerGrid::applyFilterTexts(const QStringList &texts)
{
    // Only as many columns as both lists share are copied, and the rest keep their texts. The
    // timer is not started, so texts that come from the list are not sent back to it.
    for (int c = 0; c < kListColumnCount && c < texts.size(); ++c) {
        m_filterTexts[c] = texts[c];
        m_header->setFilterText(c, texts[c]);
        m_frozenHeader->setFilterText(c, texts[c]);
    }
}

void LoggerGrid::commitFilter()
{
    // Stopping the timer keeps a Return from being followed by a second commit of the same texts.
    m_filterTimer.stop();
    m_list.LoggerGridFilterChanged(m_filterTexts);
}

void LoggerGrid::syncSelectionFromMarks()
{
    // The previous m_syncing is restored, so a call from inside a reset leaves it set. While it is
    // set, clearing the selection does not unmark the list. Runs of consecutive positions become
    // one range each: positions 2, 3, 4 and 7 give rows 2..4 and 7..7.
    const bool was = m_syncing;
    m_syncing = true;
    QItemSelectionModel *sel = m_view->selectionModel();
    sel->clearSelection();
    if (m_list.hasMarks()) {
        QItemSelection selection;
        const auto positions = m_list.markedPositions();
        size_t i = 0;
        while (i < positions.size()) {
            size_t j = i;
            while (j + 1 < positions.size() && positions[j + 1] == positions[j] + 1)
                ++j;
            selection.select(m_model->index(positions[i], 0), m_model->index(positions[j], kListColumnCount - 1));
            i = j + 1;
        }
        sel->select(selection, QItemSelectionModel::Select);
    }
    m_syncing = was;
    m_view->viewport()->update();
    m_frozen->viewport()->update();
}

void LoggerGrid::onSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    // Changes made by the grid itself while syncing are not written back to the list.
    if (m_syncing)
        return;
    // Every selection range becomes one setMarkedRange call: unmarking first, then marking. The
    // list hears a single LoggerGridChangeSelection afterwards.
    auto apply = [this](const QItemSelection &s, bool marked) {
        for (const QItemSelectionRange &r : s)
            m_list.setMarkedRange(r.top(), r.bottom(), marked);
    };
    apply(deselected, false);
    apply(selected, true);
    m_list.LoggerGridChangeSelection();
}

QItemSelection LoggerGrid::rowsBetween(int a, int b) const
{
    // Whole rows between a and b in either order, for example rowsBetween(9, 5) covers rows 5..9.
    return QItemSelection(m_model->index(std::min(a, b), 0), m_model->index(std::max(a, b), kListColumnCount - 1));
}

// select() with Select and no Current flag merges the pending SelectCurrent range into the stored
// selection, so the next SelectCurrent replaces only its own range.
void LoggerGrid::commitMarks()
{
    // What Shift ranges added so far stays when the next one starts.
    m_view->selectionModel()->select(QItemSelection(), QItemSelectionModel::Select);
}

void LoggerGrid::markByClick(int row, Qt::KeyboardModifiers mods)
{
    QItemSelectionModel *sel = m_view->selectionModel();
    // Shift adds the rows from the anchor, or the row itself when there is none: with the anchor
    // at 5, a Shift-click on 9 marks 5..9. Ctrl toggles the row. A plain click leaves the marks
    // alone.
    if (mods & Qt::ShiftModifier)
        sel->select(rowsBetween(m_anchor.isValid() ? m_anchor.row() : row, row), QItemSelectionModel::Select);
    else if (mods & Qt::ControlModifier)
        sel->select(rowsBetween(row, row), QItemSelectionModel::Toggle);
    commitMarks();
    // Every click sets where the next Shift range starts.
    m_anchor = m_model->index(row, 0);
}

// Space with Ctrl or Shift has already been marked by the view. This only commits it and moves the
// anchor there.
void LoggerGrid::markedAtCursor(int row)
{
    commitMarks();
    m_anchor = m_model->index(row, 0);
}

void LoggerGrid::markByDrag(int row)
{
    // Dragging replaces its previous range with anchor..row. Without an anchor nothing is marked.
    if (m_anchor.isValid())
        m_view->selectionModel()->select(rowsBetween(m_anchor.row(), row), QItemSelectionModel::SelectCurrent);
}

void LoggerGrid::markByCursor(const QModelIndex &from, int row, Qt::KeyboardModifiers mods)
{
    // With Ctrl the cursor moves alone; the marks and the anchor stay.
    if (mods & Qt::ControlModifier)
        return;
    if (mods & Qt::ShiftModifier) {
        // With no anchor the range starts at the row the cursor left. With the anchor at 3,
        // Shift+Down to 6 marks 3..6, and a following Shift+Up to 5 shrinks the range to 3..5.
        if (!m_anchor.isValid())
            m_anchor = m_model->index(from.isValid() ? from.row() : row, 0);
        // The range from the anchor replaces the one the previous Shift key made; the other
        // marks stay.
        m_view->selectionModel()->select(rowsBetween(m_anchor.row(), row), QItemSelectionModel::SelectCurrent);
    } else {
        // A plain cursor move leaves the marks and restarts the anchor at the new row.
        commitMarks();
        m_anchor = m_model->index(row, 0);
    }
}

void LoggerGrid::onCurrentChanged(const QModelIndex &current)
{
    // The row triangle and the lighter cursor highlight follow at once, even while syncing.
    m_model->setCurrentRow(current.isValid() ? current.row() : -1);
    m_view->viewport()->update();
    m_frozen->viewport()->update();
    if (m_syncing || !current.isValid())
        return;
    DataSet &q = m_list.QueryLogger;
    // The data set moves only when it is open, on another record and browsing, so a record being
    // edited or inserted is not left.
    if (q.isOpen() && q.recNo() != current.row() && q.state() == DataSet::State::Browse)
        q.moveTo(current.row());
}

void LoggerGrid::onDataSetScrolled()
{
    DataSet &q = m_list.QueryLogger;
    // A closed data set, or a record outside the model's rows, leaves the cursor where it is.
    if (!q.isOpen() || q.recNo() < 0 || q.recNo() >= m_model->rowCount())
        return;
    // The cursor keeps its column, or takes column 1 when there is no current cell.
    const QModelIndex want = m_model->index(q.recNo(), m_view->currentIndex().isValid() ? m_view->currentIndex().column() : 1);
    if (m_view->currentIndex().row() == want.row())
        return;
    const bool was = m_syncing;
    m_syncing = true;
    // NoUpdate moves the cursor without marking. m_syncing keeps onCurrentChanged from moving the
    // data set back.
    m_view->selectionModel()->setCurrentIndex(want, QItemSelectionModel::NoUpdate);
    m_syncing = was;
    m_model->setCurrentRow(want.row());
}

void LoggerGrid::layoutFrozen()
{
    // The main view's resize can call this before the frozen view exists.
    if (!m_frozen)
        return;
    int width = 0;
    for (int c = 0; c < kFrozenColumns; ++c)
        width += m_view->columnWidth(c);
    // The overlay starts right of the row header, inside the frame, is as wide as the three frozen
    // columns, and covers the titles and the viewport. With a 12 px row header, a 1 px frame and
    // columns 30, 80 and 60, it spans x 13 to 182.
    m_frozen->setGeometry(m_view->verticalHeader()->width() + m_view->frameWidth(), m_view->frameWidth(), width,
                          m_view->viewport()->height() + m_view->horizontalHeader()->height());
    m_header->placeEditors();
    m_frozenHeader->placeEditors();
}

} // namespace workspace
