#pragma once
// The record list's commands on the marked rows: deleting them (with the tidy-up of the list
// afterwards), copying them to the clipboard as tab-separated text, and marking every listed
// row. Plain logic over the record list; the main window's handlers call these functions with
// what they need, and the progress window and the question are passed in as functions.
#include <QString>

#include <exception>
#include <functional>

class QClipboard;

namespace workspace {

struct AppState;
class RecordList;
namespace chart {
class ChartLogic;
}

// Reports a bar position of the deletion's progress window.
using DeleteProgress = std::function<void(int position)>;
// The deletion's work: runs once, reporting the bar after every deleted row.
using DeleteWork = std::function<void(const DeleteProgress &bar)>;

// What the list commands reach of the main window.
struct ListCommandHost {
    ListCommandHost(AppState &app_, RecordList &list_, chart::ChartLogic *chart_ = nullptr, int language_ = 1)
        : app(app_), list(list_), chart(chart_), language(language_)
    {
    }

    AppState &app;
    RecordList &list;
    // Comparison curves of deleted records leave the chart; none: no chart.
    chart::ChartLogic *chart = nullptr;
    // Active interface language (1 German, 2 English, 3 Romanian).
    int language = 1;
    // The yes/no question (TfrmNachfrage::Ask); unset answers yes.
    std::function<bool(const QString &question)> ask;
    // Runs the work inside the deletion's progress window with the given bar maximum
    // (TfrmDelete::run); returns when the window closed, raising the work's error again.
    // Unset: the work runs at once without a window.
    std::function<void(int barMaximum, const DeleteWork &work)> runInWindow;
    // The list grid gets the input focus.
    std::function<void()> focusGrid;
    // The grid shows the marks anew (after mark-all).
    std::function<void()> marksChanged;
    // Reports a failed deletion once, after the tidy-up (the application's error box); unset:
    // the error is raised again to the caller.
    std::function<void(std::exception_ptr error)> reportError;
};

// IDS_31 for fewer than two marked rows, IDS_30 otherwise, in a language.
QString deleteQuestion(int marked, int language);

// btnDeleteClick: asks, deletes the marked rows in one transaction (last listed first) inside
// the progress window, and tidies the list up whatever the answer: counts and date limits
// renewed, the latest date limit applied when the selected one moved down, the filter applied
// again, the cursor one row back (or the filters cleared when a filtered list became empty),
// the focus to the grid. Returns the number of records deleted. DeleteCount grows by that
// number. When a record refuses deletion, the rows deleted before it stay deleted and leave
// the list, the tidy-up runs, and the error is reported once afterwards (reportError, or raised
// again).
int btnDeleteClick(ListCommandHost &host);

// One cell of the clipboard text. A text holding a TAB, CR, LF or double quote is enclosed in
// double quotes with its quotes doubled, the form spreadsheet programs write and read for
// tab-separated text, so that it pastes as one cell; a zero character becomes U+FFFD (it would
// end the text for many receivers, and the mark shows that a character stood there). Any other
// text is the cell as it is.
QString clipboardCell(const QString &text);

// The clipboard text of the marked rows in list order: a header line of the list's column
// captions in the language (every column except "Kurve"), then one line per row with the
// texts the list shows, each as clipboardCell gives it; every cell followed by a TAB, every
// line by CR LF.
QString copyText(RecordList &list, int language);

// mnuKopierenClick: copyText onto the clipboard, replacing its contents. The cursor ends on
// the last row copied. Returns the text.
QString mnuKopierenClick(ListCommandHost &host, QClipboard *clipboard);

// mnuMarkierenClick: marks every listed row (those at or after the date limit that pass the
// column filters), renews the buttons and counts, and moves to the first row, which the chart
// follows.
void mnuMarkierenClick(ListCommandHost &host);

} // namespace workspace
