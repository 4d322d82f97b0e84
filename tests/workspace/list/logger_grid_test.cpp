// The record grid on Qt's offscreen platform, over a real database of a few hundred runs:
// titles, sorting by title clicks, marks with Ctrl and Shift, the filter bar, cell marks and
// tool tips. Screenshots in German and Romanian go to the screenshot folder (shots/ in the build).
#include "grid_harness.h"
#include "list_fixture.h"
#include "tests/support/screenshots.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QAccessible>
#include <QDir>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace workspace;
using namespace listtest;

namespace {

class LoggerGridTest : public RecordListFixture {
protected:
    std::unique_ptr<GridHarness> window;

    void SetUp() override
    {
        data.addMany(300);
        // A run whose after-run stretch failed, and one marked as comparison curve 4.
        TestRun bad;
        bad.Bezeichner = QStringLiteral("BAD");
        bad.DatumZeit = at(2021, 6, 1, 12);
        bad.Marke_F = -1;
        bad.Marke_E = -1;
        data.add(bad);
        TestRun curve;
        curve.Bezeichner = QStringLiteral("KURVE");
        curve.DatumZeit = at(2021, 5, 31, 12);
        curve.DiaMarke = true;
        curve.DiaNummer = 4;
        data.add(curve);
        makeList();
        window = std::make_unique<GridHarness>(*list);
        start();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    QTableView *view() { return window->grid->view(); }

    void clickRow(int row, Qt::KeyboardModifiers mods = {})
    {
        const QRect r = view()->visualRect(view()->model()->index(row, colMaxwert));
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, mods, r.center());
    }

    int rowOf(const QString &name)
    {
        for (int r = 0; r < view()->model()->rowCount(); ++r)
            if (view()->model()->index(r, colBezeichner).data().toString() == name)
                return r;
        return -1;
    }

    void screenshot(const QString &name)
    {
        ASSERT_TRUE(window->grab().save(screenshotPath(name)));
    }
};

TEST_F(LoggerGridTest, ShowsTheColumnsTitlesAndRowsOfTheList)
{
    QAbstractItemModel *m = view()->model();
    EXPECT_EQ(m->rowCount(), 302);
    EXPECT_EQ(m->columnCount(), kListColumnCount);
    const QStringList german = {"Kurve", "Bezeichner", "Datum", "Spitzenwert", "Rutschkraft", "Restkraft", "Messart",
                                "Sensor", "Stellweg", "Stellzeit", "Logger", "Temp.", "Bemerkung"};
    const int widths[] = {55, 90, 150, 75, 75, 75, 50, 50, 75, 60, 65, 65, 250};
    for (int c = 0; c < kListColumnCount; ++c) {
        EXPECT_EQ(m->headerData(c, Qt::Horizontal).toString(), german[c]);
        EXPECT_EQ(view()->columnWidth(c), widths[c]) << c;
    }
    window->setLanguage(3);
    EXPECT_EQ(m->headerData(colMaxwert, Qt::Horizontal).toString(), QStringLiteral("Varf"));
    EXPECT_EQ(m->headerData(colKommentar, Qt::Horizontal).toString(), QStringLiteral("Observatii"));
    window->setLanguage(2);
    EXPECT_EQ(m->headerData(colRestwert, Qt::Horizontal).toString(), QStringLiteral("Resid. stress"));
    window->setLanguage(7);
    EXPECT_EQ(m->headerData(colKurve, Qt::Horizontal).toString(), QStringLiteral("Kurve"));

    // Newest first; alternating row colours; the date title blue.
    EXPECT_EQ(m->index(0, colBezeichner).data().toString(), QStringLiteral("BAD"));
    EXPECT_EQ(m->index(0, colMaxwert).data(Qt::BackgroundRole).value<QColor>(), QColor(0xE4, 0xE4, 0xE4));
    EXPECT_EQ(m->index(1, colMaxwert).data(Qt::BackgroundRole).value<QColor>(), QColor(0xF5, 0xF5, 0xF5));
    EXPECT_EQ(m->headerData(colDatum, Qt::Horizontal, Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::blue));
    EXPECT_EQ(m->headerData(colMaxwert, Qt::Horizontal, Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::black));
    EXPECT_EQ(view()->verticalHeader()->defaultSectionSize(), 17);
    EXPECT_EQ(view()->horizontalHeader()->sortIndicatorSection(), colDatum);
    EXPECT_EQ(window->labRecords->text(), QStringLiteral("0 : 302 : 302 : 302"));
    EXPECT_EQ(window->boxAnfDatum->count(), 2);
}

TEST_F(LoggerGridTest, FirstThreeColumnsStayInViewWhenScrolledSideways)
{
    QTableView *frozen = window->grid->frozenView();
    EXPECT_TRUE(frozen->isVisible());
    for (int c = 0; c < kListColumnCount; ++c)
        EXPECT_EQ(frozen->isColumnHidden(c), c >= 3) << c;
    EXPECT_EQ(frozen->width(), 55 + 90 + 150);
    view()->horizontalScrollBar()->setValue(view()->horizontalScrollBar()->maximum());
    EXPECT_GT(view()->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(frozen->horizontalScrollBar()->value(), 0);
    view()->verticalScrollBar()->setValue(40);
    EXPECT_EQ(frozen->verticalScrollBar()->value(), 40);
}

TEST_F(LoggerGridTest, TitleClicksSortAndMoveTheBlueTitle)
{
    QHeaderView *h = view()->horizontalHeader();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(colMaxwert) + 10, 8));
    EXPECT_EQ(list->SortColumn, colMaxwert);
    EXPECT_FALSE(list->SortAscending);
    QAbstractItemModel *m = view()->model();
    EXPECT_EQ(m->headerData(colMaxwert, Qt::Horizontal, Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::blue));
    EXPECT_EQ(m->headerData(colDatum, Qt::Horizontal, Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::black));
    EXPECT_EQ(h->sortIndicatorSection(), colMaxwert);
    double previous = 1e9;
    for (int r = 0; r < m->rowCount(); ++r) {
        platform::db::RowScope row(list->QueryLogger, r);
        const double v = list->QueryLogger.field(evaluation::fld::Maxwert).asFloat();
        ASSERT_LE(v, previous) << r;
        previous = v;
    }
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(colMaxwert) + 10, 8));
    EXPECT_TRUE(list->SortAscending);
}

TEST_F(LoggerGridTest, CtrlAndShiftMarkRowsPlainClicksAndKeysUnmark)
{
    QSignalSpy moved(list.get(), &RecordList::currentRecordChanged);
    clickRow(5);
    EXPECT_EQ(list->QueryLogger.recNo(), 5);
    EXPECT_GE(moved.count(), 1);
    EXPECT_EQ(window->labRecords->text(), QStringLiteral("0 : 302 : 302 : 302"));

    clickRow(7, Qt::ControlModifier);
    clickRow(9, Qt::ControlModifier);
    EXPECT_EQ(window->labRecords->text(), QStringLiteral("2 : 302 : 302 : 302"));
    EXPECT_TRUE(list->commands().btnDelete);
    EXPECT_FALSE(list->commands().btnImExport);
    EXPECT_EQ(view()->selectionModel()->selectedRows().size(), 2);

    QTest::keyClick(view(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_GE(list->CountMarked, 2);

    // The marks follow their records through a re-sort.
    const auto keysBefore = list->markedKeys();
    list->LoggerGridTitleClick(colMaxwert);
    EXPECT_EQ(list->markedKeys(), keysBefore);
    EXPECT_EQ(view()->selectionModel()->selectedRows().size(), keysBefore.size());

    QTest::keyClick(view(), Qt::Key_Down);
    EXPECT_EQ(list->CountMarked, 0);
    EXPECT_TRUE(view()->selectionModel()->selectedRows().isEmpty());
    EXPECT_FALSE(list->commands().btnDelete);
    EXPECT_TRUE(list->commands().btnImExport);

    clickRow(3, Qt::ControlModifier);
    EXPECT_EQ(list->CountMarked, 1);
    clickRow(4);
    EXPECT_EQ(list->CountMarked, 0);
    EXPECT_TRUE(view()->selectionModel()->selectedRows().isEmpty());
}

// Selection events assistive technology hears from an object while the handler is installed.
std::vector<std::pair<const QObject *, QAccessible::Event>> heardSelections;

void hearSelections(QAccessibleEvent *event)
{
    switch (event->type()) {
    case QAccessible::Selection:
    case QAccessible::SelectionAdd:
    case QAccessible::SelectionRemove:
    case QAccessible::SelectionWithin: heardSelections.emplace_back(event->object(), event->type()); break;
    default: break;
    }
}

// With assistive technology on (as under a screen reader), marking every row and a click that
// clears the marks each tell it once that the marks changed, and the marks are the list's.
TEST_F(LoggerGridTest, AssistiveTechnologyHearsOnceOfEachChangeOfTheMarks)
{
    // Qt's bridge needs the desktop: the test program runs this test once more under
    // scripts/with-accessibility.sh.
    if (!qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"))
        GTEST_SKIP() << "needs Qt's accessibility bridge";
    heardSelections.clear();
    const auto previous = QAccessible::installUpdateHandler(&hearSelections);
    QAccessible::setActive(true);
    struct Restore {
        QAccessible::UpdateHandler previous;
        ~Restore()
        {
            QAccessible::setActive(false);
            QAccessible::installUpdateHandler(previous);
        }
    } restore{previous};
    // The desktop's bridge comes on once it has reached the accessibility bus.
    QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 20000);
    const auto heardFromView = [&] {
        return std::count_if(heardSelections.begin(), heardSelections.end(),
                             [&](const auto &e) { return e.first == view(); });
    };

    clickRow(2);
    heardSelections.clear();
    QTest::keyClick(view(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(list->CountMarked, 302);
    EXPECT_EQ(window->labRecords->text(), QStringLiteral("302 : 302 : 302 : 302"));
    EXPECT_EQ(heardFromView(), 1);

    heardSelections.clear();
    clickRow(4);
    EXPECT_EQ(list->CountMarked, 0);
    EXPECT_TRUE(view()->selectionModel()->selectedRows().isEmpty());
    EXPECT_EQ(heardFromView(), 1);

    heardSelections.clear();
    clickRow(6, Qt::ControlModifier);
    EXPECT_EQ(list->CountMarked, 1);
    EXPECT_EQ(heardFromView(), 1);
}

// One run deleted in the middle of the list or appended at its end: both views keep one row
// title per row at the place of its row, and the marks stay with their records.
TEST_F(LoggerGridTest, OneRowPostsKeepTheRowTitlesAndMarksInStep)
{
    auto &q = list->QueryLogger;
    QTableView *frozen = window->grid->frozenView();
    const auto inStep = [&](const char *after) {
        SCOPED_TRACE(after);
        const int rows = view()->model()->rowCount();
        EXPECT_EQ(rows, q.recordCount());
        for (QTableView *v : {view(), frozen}) {
            ASSERT_EQ(v->verticalHeader()->count(), rows);
            if (rows == 0)
                continue;
            for (int r = 0; r < rows; ++r)
                ASSERT_EQ(v->rowViewportPosition(r), r * LoggerGrid::kRowHeight - v->verticalHeader()->offset()) << r;
            const int lastY = (rows - 1) * LoggerGrid::kRowHeight + 1 - v->verticalHeader()->offset();
            EXPECT_EQ(v->rowAt(lastY), rows - 1);
            EXPECT_EQ(v->verticalHeader()->length(), rows * LoggerGrid::kRowHeight);
        }
    };
    const auto appendRun = [&q](const char *name, double when) {
        q.append();
        q.field(evaluation::fld::Bezeichner).setString(QString::fromLatin1(name));
        q.field(evaluation::fld::DatumZeit).setDateTime(when);
        q.post();
    };
    clickRow(10, Qt::ControlModifier);
    clickRow(200, Qt::ControlModifier);
    const auto marked = list->markedKeys();

    q.moveTo(100);
    q.remove();
    QCoreApplication::processEvents();
    inStep("a row deleted in the middle");
    EXPECT_EQ(list->markedKeys(), marked);
    EXPECT_EQ(view()->selectionModel()->selectedRows().size(), 2);
    EXPECT_TRUE(view()->selectionModel()->isRowSelected(199, {}));

    // Two appended one after the other.
    appendRun("NEU0", at(2022, 1, 1, 11));
    appendRun("NEU", at(2022, 1, 1, 12));
    QCoreApplication::processEvents();
    inStep("two rows appended");
    EXPECT_EQ(rowOf(QStringLiteral("NEU")), view()->model()->rowCount() - 1);
    EXPECT_EQ(view()->currentIndex().row(), view()->model()->rowCount() - 1);
    EXPECT_EQ(list->markedKeys(), marked);

    // Down to no rows and back.
    {
        platform::db::Transaction tx(data.db);
        q.first();
        while (q.recordCount() > 0)
            q.remove();
        tx.commit();
    }
    QCoreApplication::processEvents();
    inStep("every row deleted");
    appendRun("ERST", at(2022, 1, 2, 12));
    QCoreApplication::processEvents();
    inStep("a row appended to no rows");
    EXPECT_EQ(rowOf(QStringLiteral("ERST")), 0);
}

// Steps of the user on the grid: a click (plain, Ctrl, Shift; in the scrolling or the frozen
// columns) or a cursor key, and the rows marked afterwards.
struct MarkStep {
    enum Kind { Click, CtrlClick, ShiftClick, FrozenClick, FrozenCtrlClick, ShiftDown, ShiftUp, Down, CtrlDown, CtrlSpace } kind;
    int row;
    std::vector<int> marked;
};

struct MarkCase {
    const char *what;
    std::vector<MarkStep> steps;
};

TEST_F(LoggerGridTest, ShiftRangesStartWhereTheLastClickWasAndKeepTheOtherMarks)
{
    using S = MarkStep;
    const MarkCase cases[] = {
        {"plain click, Shift+Down twice, plain click elsewhere, Shift+Down",
         {{S::Click, 2, {}}, {S::ShiftDown, 0, {2, 3}}, {S::ShiftDown, 0, {2, 3, 4}}, {S::Click, 7, {}},
          {S::ShiftDown, 0, {7, 8}}}},
        {"Ctrl clicks, a Shift click, then Shift+Down",
         {{S::CtrlClick, 4, {4}}, {S::CtrlClick, 6, {4, 6}}, {S::ShiftClick, 9, {4, 6, 7, 8, 9}},
          {S::ShiftDown, 0, {4, 6, 7, 8, 9, 10}}, {S::ShiftDown, 0, {4, 6, 7, 8, 9, 10, 11}},
          {S::ShiftUp, 0, {4, 6, 7, 8, 9, 10}}}},
        {"Ctrl clicks in the first columns, a Shift click, then Shift+Down",
         {{S::FrozenCtrlClick, 4, {4}}, {S::FrozenCtrlClick, 6, {4, 6}}, {S::ShiftClick, 9, {4, 6, 7, 8, 9}},
          {S::ShiftDown, 0, {4, 6, 7, 8, 9, 10}}}},
        {"Shift+Up shrinks the range back to where it started",
         {{S::Click, 3, {}}, {S::ShiftDown, 0, {3, 4}}, {S::ShiftUp, 0, {3}}, {S::ShiftUp, 0, {2, 3}}}},
        {"a plain click in the first columns after one in the others",
         {{S::Click, 2, {}}, {S::ShiftDown, 0, {2, 3}}, {S::FrozenClick, 12, {}}, {S::ShiftDown, 0, {12, 13}}}},
        {"Ctrl moves the cursor alone, Ctrl+Space marks its row and starts the next range",
         {{S::Click, 3, {}}, {S::CtrlDown, 0, {}}, {S::CtrlSpace, 0, {4}}, {S::CtrlDown, 0, {4}},
          {S::CtrlSpace, 0, {4, 5}}, {S::ShiftDown, 0, {4, 5, 6}}}},
        {"a plain cursor key unmarks and starts the next range",
         {{S::CtrlClick, 5, {5}}, {S::Down, 0, {}}, {S::ShiftDown, 0, {6, 7}}}},
    };
    // Clicks in the columns that scroll, or in the first three, which stay in view.
    auto click = [this](bool inFrozen, int row, Qt::KeyboardModifiers mods) {
        QTableView *v = inFrozen ? window->grid->frozenView() : view();
        const QRect r = v->visualRect(v->model()->index(row, inFrozen ? colBezeichner : colMaxwert));
        QTest::mouseClick(v->viewport(), Qt::LeftButton, mods, r.center());
    };
    for (const bool frozen : {false, true})
    for (const MarkCase &c : cases) {
        list->unmarkAll();
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const MarkStep &step = c.steps[i];
            switch (step.kind) {
            case S::Click: click(frozen, step.row, {}); break;
            case S::CtrlClick: click(frozen, step.row, Qt::ControlModifier); break;
            case S::ShiftClick: click(frozen, step.row, Qt::ShiftModifier); break;
            case S::FrozenClick: click(true, step.row, {}); break;
            case S::FrozenCtrlClick: click(true, step.row, Qt::ControlModifier); break;
            case S::ShiftDown: QTest::keyClick(view(), Qt::Key_Down, Qt::ShiftModifier); break;
            case S::ShiftUp: QTest::keyClick(view(), Qt::Key_Up, Qt::ShiftModifier); break;
            case S::Down: QTest::keyClick(view(), Qt::Key_Down); break;
            case S::CtrlDown: QTest::keyClick(view(), Qt::Key_Down, Qt::ControlModifier); break;
            case S::CtrlSpace: QTest::keyClick(view(), Qt::Key_Space, Qt::ControlModifier); break;
            }
            const std::string where = std::string(c.what) + (frozen ? " (frozen columns)" : "") + ", step " +
                                      std::to_string(i);
            EXPECT_EQ(list->markedPositions(), step.marked) << where;
            std::vector<int> shown;
            for (const QModelIndex &r : view()->selectionModel()->selectedRows())
                shown.push_back(r.row());
            std::sort(shown.begin(), shown.end());
            EXPECT_EQ(shown, step.marked) << where;
            EXPECT_EQ(window->labRecords->text().toStdString(),
                      QStringLiteral("%1 : 302 : 302 : 302").arg(step.marked.size()).toStdString())
                << where;
        }
    }
}

TEST_F(LoggerGridTest, FilterBarFiltersAndTheButtonClearsIt)
{
    QLineEdit *edit = window->grid->filterEdit(colBezeichner);
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->isVisible());
    clickRow(2, Qt::ControlModifier);
    QTest::keyClicks(edit, QStringLiteral("w1"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(edit->text(), QStringLiteral("W1"));
    const int rows = view()->model()->rowCount();
    EXPECT_GT(rows, 0);
    EXPECT_LT(rows, 302);
    for (int r = 0; r < rows; ++r)
        ASSERT_TRUE(view()->model()->index(r, colBezeichner).data().toString().contains(QStringLiteral("W1")));
    EXPECT_EQ(window->labRecords->text(), QStringLiteral("0 : %1 : 302 : 302").arg(rows));
    EXPECT_TRUE(window->btnFilter->isEnabled());
    EXPECT_FALSE(window->boxAnfDatum->isEnabled());

    QLineEdit *kurve = window->grid->filterEdit(colKurve);
    QTest::keyClicks(kurve, QStringLiteral("j"));
    QTest::keyClick(kurve, Qt::Key_Return);
    EXPECT_EQ(kurve->text(), QStringLiteral("      \x7f"));
    EXPECT_EQ(view()->model()->rowCount(), 0); // KURVE is no W1 run

    QTest::mouseClick(window->btnFilter, Qt::LeftButton);
    EXPECT_EQ(view()->model()->rowCount(), 302);
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_TRUE(kurve->text().isEmpty());
    EXPECT_FALSE(window->btnFilter->isEnabled());
    EXPECT_TRUE(window->boxAnfDatum->isEnabled());
}

TEST_F(LoggerGridTest, DateLimitChoiceReopensTheList)
{
    ASSERT_EQ(window->boxAnfDatum->count(), 2);
    window->boxAnfDatum->setCurrentIndex(1);
    emit window->boxAnfDatum->activated(1);
    EXPECT_EQ(ini.MinDateTime, at(2021, 4, 1));
    EXPECT_EQ(view()->model()->rowCount(), list->CountAboveLimit);
    EXPECT_LT(list->CountAboveLimit, 302);
    EXPECT_EQ(window->labRecords->text(),
              QStringLiteral("0 : %1 : %1 : 302").arg(list->CountAboveLimit));
}

TEST_F(LoggerGridTest, FailedAfterRunIsFramedRedAndExplainedInTheToolTip)
{
    const int bad = rowOf(QStringLiteral("BAD"));
    ASSERT_GE(bad, 0);
    view()->scrollTo(view()->model()->index(bad, colRestwert));
    EXPECT_EQ(window->grid->toolTipFor(bad, colRestwert), QStringLiteral("Nachlauf-Gradient zu hoch"));
    EXPECT_EQ(window->grid->toolTipFor(bad + 1, colRestwert), QString()); // a number that fits
    EXPECT_EQ(window->grid->toolTipFor(bad, colSensor), QStringLiteral("Kraftsensor A"));
    window->setLanguage(2);
    EXPECT_EQ(window->grid->toolTipFor(bad, colSensor), QStringLiteral("Force sensor A"));

    const QImage image = view()->viewport()->grab().toImage();
    const QRect cell = view()->visualRect(view()->model()->index(bad, colRestwert));
    const qreal dpr = image.devicePixelRatio();
    const QColor frame = image.pixelColor(int((cell.left()) * dpr), int(cell.center().y() * dpr));
    EXPECT_EQ(frame, QColor(Qt::red));
    const QRect other = view()->visualRect(view()->model()->index(bad + 1, colRestwert));
    EXPECT_NE(image.pixelColor(int(other.left() * dpr), int(other.center().y() * dpr)), QColor(Qt::red));
}

TEST_F(LoggerGridTest, KurveCellTakesTheCurveColourAndFooterTheCount)
{
    const int row = rowOf(QStringLiteral("KURVE"));
    ASSERT_GE(row, 0);
    QAbstractItemModel *m = view()->model();
    EXPECT_EQ(m->index(row, colKurve).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_EQ(m->index(0, colKurve).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    EXPECT_EQ(m->index(0, colKurve).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::white));
    // Without its curve in the chart, the row keeps the grid's colour.
    EXPECT_NE(m->index(row, colKurve).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::white));
    window->grid->setSeriesColorLookup([](int id) -> std::optional<QColor> {
        if (id == 4)
            return QColor(0, 128, 0);
        return std::nullopt;
    });
    EXPECT_EQ(m->index(row, colKurve).data(Qt::BackgroundRole).value<QColor>(), QColor(0, 128, 0));
    window->grid->setCurveCount(1);
    EXPECT_EQ(window->grid->curveCount(), 1);
}

TEST_F(LoggerGridTest, SortMarkPointsUpForAscendingAndLeavesTheTitleReadable)
{
    auto *h = static_cast<workspace::FilterHeader *>(view()->horizontalHeader());
    // Dark pixels in the top and bottom row of the mark: ▲ is narrow on top, ▼ at the bottom.
    const auto markRows = [&](int column) {
        const QRect section(h->sectionViewportPosition(column), 0, h->sectionSize(column), h->viewport()->height());
        const QRect mark = workspace::FilterHeader::sortMarkRect(section);
        const QImage image = h->viewport()->grab().toImage();
        const auto dark = [&](int y) {
            int n = 0;
            for (int x = mark.left(); x <= mark.right(); ++x)
                n += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
            return n;
        };
        return std::pair{dark(mark.top()), dark(mark.bottom())};
    };
    const struct {
        int language;
        int column;
        bool ascending;
    } cases[] = {
        {1, colMaxwert, false}, {1, colMaxwert, true}, {3, colStellzeit, false}, {3, colStellzeit, true},
        {2, colRestwert, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.language << " " << c.column << " " << c.ascending);
        window->setLanguage(c.language);
        // A click on another title sorts by it, one on the sorted title turns the order.
        for (int i = 0; i < 2 && (list->SortColumn != c.column || list->SortAscending != c.ascending); ++i)
            QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                              QPoint(h->sectionViewportPosition(c.column) + 10, 8));
        ASSERT_EQ(list->SortAscending, c.ascending);
        ASSERT_EQ(h->sortIndicatorSection(), c.column);
        const auto [top, bottom] = markRows(c.column);
        if (c.ascending) {
            EXPECT_LE(top, 2);
            EXPECT_EQ(bottom, workspace::FilterHeader::kSortMarkWidth);
        } else {
            EXPECT_EQ(top, workspace::FilterHeader::kSortMarkWidth);
            EXPECT_LE(bottom, 2);
        }
        // The title keeps its room beside the mark: "Spitzenwert" is not cut.
        const QRect section(h->sectionViewportPosition(c.column), 0, h->sectionSize(c.column), h->viewport()->height());
        const QString title = view()->model()->headerData(c.column, Qt::Horizontal).toString();
        const QRect room = h->titleRect(section, true);
        EXPECT_FALSE(room.intersects(workspace::FilterHeader::sortMarkRect(section)));
        if (c.column == colMaxwert) {
            EXPECT_LE(QFontMetrics(h->font()).horizontalAdvance(title), room.width()) << title.toStdString();
        }
        EXPECT_TRUE(h->grab().save(screenshotPath(QStringLiteral("grid_header_%1_%2_%3.png").arg(c.language).arg(c.column).arg(c.ascending))));
    }
}

TEST_F(LoggerGridTest, ScreenshotsInGermanAndRomanian)
{
    window->grid->setCurveCount(1);
    clickRow(6, Qt::ControlModifier);
    clickRow(8, Qt::ControlModifier);
    screenshot(QStringLiteral("pelmora-logger-grid-de.png"));
    window->setLanguage(3);
    view()->horizontalScrollBar()->setValue(200);
    screenshot(QStringLiteral("pelmora-logger-grid-ro.png"));
    window->setLanguage(1);
    view()->horizontalScrollBar()->setValue(0);
    QTest::keyClicks(window->grid->filterEdit(colBezeichner), QStringLiteral("w3"));
    QTest::keyClicks(window->grid->filterEdit(colMaxwert), QStringLiteral(">5"));
    QTest::keyClick(window->grid->filterEdit(colMaxwert), Qt::Key_Return);
    screenshot(QStringLiteral("pelmora-logger-grid-filter-de.png"));
}

} // namespace
