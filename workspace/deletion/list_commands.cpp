#include "workspace/deletion/list_commands.h"

#include "platform/db/data_set.h"
#include "workspace/app/app_state.h"
#include "workspace/chart/chart_logic.h"
#include "workspace/list/record_list.h"

#include <QClipboard>

#include <exception>

namespace workspace {

using platform::db::DataSet;

namespace {

// Sets a flag for a scope and puts the old value back however the scope is left.
class FlagScope {
public:
    FlagScope(bool &flag, bool value) : m_flag(flag), m_old(flag) { m_flag = value; }
    ~FlagScope() { m_flag = m_old; }
    FlagScope(const FlagScope &) = delete;
    FlagScope &operator=(const FlagScope &) = delete;

private:
    bool &m_flag;
    bool m_old;
};

// Deletes the rows at the given positions, last first, in one transaction. A refused row ends
// the loop: the rows deleted before it are committed and leave the list, and the error is
// raised again. Returns through `deleted` how many went.
void deleteRows(RecordList &list, const std::vector<int> &positions, const DeleteProgress &bar, int &deleted)
{
    DataSet &q = list.QueryLogger;
    platform::db::Database &db = *q.database();
    std::exception_ptr error;
    db.begin();
    try {
        q.beginRowBatch();
        for (size_t k = positions.size(); k-- > 0;) {
            q.moveTo(positions[k]);
            try {
                q.remove();
            } catch (...) {
                // The mark went with the attempt; the record stays, and so does its mark.
                list.setMarked(positions[k], true);
                throw;
            }
            ++deleted;
            // The bar shows how many rows went before this one: 0 … n − 1.
            if (bar)
                bar(deleted - 1);
        }
    } catch (...) {
        error = std::current_exception();
    }
    try {
        db.commit();
    } catch (...) {
        // Nothing of the batch reached the file: the list reads it again.
        if (!error)
            error = std::current_exception();
        try {
            db.rollback();
        } catch (...) {
        }
        deleted = 0;
        q.endRowBatch();
        q.refresh();
        std::rethrow_exception(error);
    }
    q.endRowBatch();
    if (error)
        std::rethrow_exception(error);
}

} // namespace

QString deleteQuestion(int marked, int language)
{
    if (marked < 2) {
        switch (language) {
        case 2: return QStringLiteral("Delete marked record?");
        case 3: return QStringLiteral("Sterge setul de date marcat?");
        default: return QStringLiteral("Markierten Datensatz löschen?");
        }
    }
    switch (language) {
    case 2: return QStringLiteral("Delete marked records?");
    case 3: return QStringLiteral("Sterge seturile de date marcate?");
    default: return QStringLiteral("Markierte Datensätze löschen?");
    }
}

int btnDeleteClick(ListCommandHost &host)
{
    RecordList &list = host.list;
    AppState &app = host.app;
    DataSet &q = list.QueryLogger;
    const int remembered = list.dateLimits().itemIndex;
    const std::vector<int> positions = list.markedPositions();
    const int n = int(positions.size());
    const int curvesBefore = host.chart ? host.chart->seriesCount() : 1;

    int deleted = 0;
    std::exception_ptr error;
    if (n > 0 && (!host.ask || host.ask(deleteQuestion(n, host.language)))) {
        FlagScope deleting(app.DeletingRecords, true);
        // A deleted record's comparison curve leaves the chart with it.
        int chartHandler = 0;
        if (host.chart) {
            chart::ChartLogic *chart = host.chart;
            chartHandler = q.addHandler(DataSet::Event::BeforeDelete,
                                        [chart](DataSet &ds) { chart->QueryLoggerBeforeDelete(ds); });
        }
        const DeleteWork work = [&](const DeleteProgress &bar) { deleteRows(list, positions, bar, deleted); };
        try {
            if (host.runInWindow)
                host.runInWindow(n, work);
            else
                work({});
        } catch (...) {
            error = std::current_exception();
        }
        if (chartHandler)
            q.removeHandler(chartHandler);
        app.settings.IniOption.DeleteCount += deleted;
    }

    // The tidy-up runs whatever the answer and however the deletion ended.
    list.UpdateCounts();
    const DateLimitItems &limits = list.dateLimits();
    if (limits.itemIndex < remembered && !limits.items.isEmpty())
        list.boxAnfDatumChange(int(limits.items.size()) - 1);
    const bool filterSet = list.filterControls().btnFilter;
    // The filter is applied again; without a filter the same step renews the date-limit box,
    // which a deleted last comparison curve enables again.
    const bool curvesGone = curvesBefore > 1 && host.chart && host.chart->seriesCount() <= 1;
    if (filterSet || curvesGone)
        list.LoggerGridFilterChanged(list.gridFilter().texts());
    if (q.isOpen()) {
        if (q.recordCount() > 0)
            q.prior();
        else if (list.filterControls().btnFilter)
            list.FilterLoeschen();
        else
            q.first();
    }
    list.ToggleMenueButtons();
    if (host.focusGrid)
        host.focusGrid();
    if (error) {
        if (!host.reportError)
            std::rethrow_exception(error);
        host.reportError(error);
    }
    return deleted;
}

QString clipboardCell(const QString &text)
{
    bool quote = false, zero = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        quote = quote || u == u'\t' || u == u'\r' || u == u'\n' || u == u'"';
        zero = zero || u == 0;
    }
    if (!quote && !zero)
        return text;
    QString cell = text;
    // A receiver that reads up to the first zero would lose the rest of the clipboard.
    if (zero)
        cell.replace(QChar(u'\0'), QChar(QChar::ReplacementCharacter));
    if (!quote)
        return cell;
    cell.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + cell + QLatin1Char('"');
}

QString copyText(RecordList &list, int language)
{
    QString text;
    for (int c = colBezeichner; c < kListColumnCount; ++c)
        text += clipboardCell(listColumnTitle(c, language)) + QLatin1Char('\t');
    text += QStringLiteral("\r\n");
    for (int p : list.markedPositions()) {
        for (int c = colBezeichner; c < kListColumnCount; ++c)
            text += clipboardCell(list.cellText(p, c)) + QLatin1Char('\t');
        text += QStringLiteral("\r\n");
    }
    return text;
}

QString mnuKopierenClick(ListCommandHost &host, QClipboard *clipboard)
{
    QString text;
    {
        FlagScope updates(host.app.UpdatesEnabled, false);
        text = copyText(host.list, host.language);
        // The cursor stays on the last row copied; the chart does not follow it.
        const std::vector<int> positions = host.list.markedPositions();
        if (!positions.empty())
            host.list.QueryLogger.moveTo(positions.back());
    }
    host.app.UpdatesEnabled = true;
    if (clipboard)
        clipboard->setText(text);
    return text;
}

void mnuMarkierenClick(ListCommandHost &host)
{
    RecordList &list = host.list;
    DataSet &q = list.QueryLogger;
    {
        FlagScope updates(host.app.UpdatesEnabled, false);
        const int n = q.isOpen() ? q.recordCount() : 0;
        list.setMarkedRange(0, n - 1, true);
        list.ToggleMenueButtons();
        if (host.marksChanged)
            host.marksChanged();
    }
    host.app.UpdatesEnabled = true;
    if (q.isOpen())
        q.first(); // the chart follows to the first row
}

} // namespace workspace
