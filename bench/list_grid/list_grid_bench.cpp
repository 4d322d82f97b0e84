// The record list with its grid on screen (Qt's offscreen platform), over 10 000, 100 000 and
// 1 000 000 runs: what the user's actions cost through the real widgets, events and repaint
// included.
//
// - PostOneRow: one run edited, one appended and one deleted, with and without a filter and with
//   and without every row marked, together and apart; the cost should not grow with the list.
// - AppendMarkedRun: a transferred run (3000-sample curve) appended to the list with every row
//   marked, the grid detached as during a transfer.
// - MarkAndClear: Ctrl+A (op 0) and a plain click that clears the marks (op 1); `added_MB` is
//   the peak resident memory it adds. Run under scripts/with-accessibility.sh for Qt's
//   accessibility bridge on, as under a screen reader.
// - DeleteMarked: one marked run deleted through the list command, the counts and the list's
//   tidy-up included.
// - TitleClick: a click on a column title (re-sort, alternating two columns), against Resort,
//   the same re-sort of the list without a grid.
//
// The files are those of list_bench, made once under $PELMORA_BENCH_DIR.
#include "bench/support/bench_support.h"
#include "bench/support/list_files.h"
#include "bench/support/widgets_main.h"
#include "evaluation/record.h"
#include "platform/db/data_set.h"
#include "workspace/app/app_state.h"
#include "workspace/deletion/list_commands.h"
#include "workspace/windows/logger_grid.h"

#include <benchmark/benchmark.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QHeaderView>
#include <QTest>

#include <cstring>

using namespace platform::db;
using namespace workspace;
namespace fld = evaluation::fld;

namespace {

using pelmora_bench::ListFixture;

// The list opened as at start-up, shown in its grid.
struct GridFixture : ListFixture {
    std::unique_ptr<LoggerGrid> grid;

    explicit GridFixture(int count, bool withGrid = true) : ListFixture(count)
    {
        list->UpdateCounts();
        list->InitSorting();
        list->ToggleMenueButtons();
        if (!withGrid)
            return;
        grid = std::make_unique<LoggerGrid>(*list);
        grid->resize(1200, 600);
        grid->show();
        settle();
    }

    // Lets the grid take in what happened and repaint what it marked for repainting.
    void settle() { QCoreApplication::processEvents(); }


    // Ctrl+A on the grid, as the user marks every row.
    void markAll()
    {
        QTest::keyClick(grid->view(), Qt::Key_A, Qt::ControlModifier);
        settle();
    }
};

// One run edited and posted, one appended, one deleted (args: rows, filter, all marked), and the
// three apart (op 1 edit, 2 append, 3 delete of the run appended before with the clock stopped).
void BM_GridPostOneRow(benchmark::State &state)
{
    GridFixture f(int(state.range(0)));
    if (state.range(1)) {
        f.filterPeak();
        f.settle();
    }
    if (state.range(2))
        f.markAll();
    const int op = int(state.range(3));
    auto &q = f.list->QueryLogger;
    Transaction tx(f.db); // not committed: the file stays as made
    int i = 0;
    for (auto _ : state) {
        ++i;
        switch (op) {
        case 1: pelmora_bench::editOne(q, i); break;
        case 2: pelmora_bench::appendOne(q, i); break;
        case 3:
            state.PauseTiming();
            pelmora_bench::appendOne(q, i);
            f.settle();
            state.ResumeTiming();
            q.remove();
            break;
        default: pelmora_bench::editAppendDelete(q, i); break;
        }
        f.settle();
        if (op == 2) {
            state.PauseTiming();
            q.remove();
            f.settle();
            state.ResumeTiming();
        }
    }
    state.counters["marked"] = f.list->QueryLogger.markedCount();
}

// A transferred run appended to a list with every row marked: header fields, the curve, post.
void BM_GridAppendMarkedRun(benchmark::State &state)
{
    GridFixture f(int(state.range(0)));
    f.markAll();
    auto &q = f.list->QueryLogger;
    QByteArray curve(3000 * 4, Qt::Uninitialized);
    for (int s = 0; s < 3000; ++s) {
        const float v = float(s % 500) * 0.01f;
        std::memcpy(curve.data() + 4 * s, &v, 4);
    }
    // As the transfer does: the grid does not follow while runs are added.
    f.grid->setUpdatesEnabled(false);
    Transaction tx(f.db);
    int i = 0;
    for (auto _ : state) {
        pelmora_bench::appendTransferredRun(q, i, curve, 30.0);
        f.settle();
        ++i;
    }
    f.grid->setUpdatesEnabled(true);
    state.counters["marked"] = f.list->QueryLogger.markedCount();
}

// Ctrl+A (op 0), or a plain click on a data cell that clears the marks Ctrl+A made (op 1).
// `bridge` says whether Qt's accessibility bridge was on: run the program under
// scripts/with-accessibility.sh for that.
void BM_GridMarkAndClear(benchmark::State &state)
{
    GridFixture f(int(state.range(0)));
    const bool clear = state.range(1) != 0;
    // Under the accessibility bus the bridge comes on once Qt has reached it.
    if (qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON") &&
        !QTest::qWaitFor([] { return QAccessible::isActive(); }, 20000)) {
        state.SkipWithError("the accessibility bridge did not come on");
        return;
    }
    QTableView *view = f.grid->view();
    const QPoint cell(view->columnViewportPosition(colMaxwert) + 5, 5);
    double added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (clear)
            f.markAll();
        else
            f.list->unmarkAll();
        f.settle();
        const double before = pelmora_bench::resetPeak();
        state.ResumeTiming();
        if (clear) {
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell);
            f.settle();
        } else {
            f.markAll();
        }
        state.PauseTiming();
        added = std::max(added, pelmora_bench::peakRssMb() - before);
        state.ResumeTiming();
    }
    state.counters["added_MB"] = added;
    state.counters["marked"] = f.list->CountMarked;
    state.counters["bridge"] = QAccessible::isActive() ? 1 : 0;
}

// One marked run in the middle of the list deleted by the list command, without a question
// (args: rows).
void BM_GridDeleteMarked(benchmark::State &state)
{
    GridFixture f(int(state.range(0)));
    AppState app;
    ListCommandHost host(app, *f.list);
    auto &q = f.list->QueryLogger;
    Transaction tx(f.db); // not committed: the file stays as made
    for (auto _ : state) {
        state.PauseTiming();
        f.list->setMarked(q.recordCount() / 2, true);
        f.settle();
        state.ResumeTiming();
        btnDeleteClick(host);
        f.settle();
    }
    state.counters["total"] = f.list->CountTotal;
}

// Clicks on the titles of "Spitzenwert" and "Bezeichner" in turn (the latter stays in view in
// the frozen columns).
void BM_GridTitleClick(benchmark::State &state)
{
    GridFixture f(int(state.range(0)));
    QHeaderView *main = f.grid->view()->horizontalHeader();
    QHeaderView *frozen = f.grid->frozenView()->horizontalHeader();
    int i = 0;
    for (auto _ : state) {
        if (++i % 2)
            QTest::mouseClick(main->viewport(), Qt::LeftButton, {}, QPoint(main->sectionViewportPosition(colMaxwert) + 10, 8));
        else
            QTest::mouseClick(frozen->viewport(), Qt::LeftButton, {},
                              QPoint(frozen->sectionViewportPosition(colBezeichner) + 10, 8));
        f.settle();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same re-sorts without a grid.
void BM_ListResort(benchmark::State &state)
{
    GridFixture f(int(state.range(0)), false);
    int i = 0;
    for (auto _ : state)
        f.list->LoggerGridTitleClick(++i % 2 ? colMaxwert : colBezeichner);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_GridPostOneRow)
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1}, {0, 1}, {0, 1, 2, 3}})
    ->ArgNames({"rows", "filter", "marked", "op"})
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(50);
BENCHMARK(BM_GridAppendMarkedRun)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond)->Iterations(30);
BENCHMARK(BM_GridMarkAndClear)
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1}})
    ->ArgNames({"rows", "op"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_GridDeleteMarked)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_GridTitleClick)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_ListResort)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(4);

int main(int argc, char **argv)
{
    return pelmora_bench::runWidgetBenchmarks(argc, argv);
}
