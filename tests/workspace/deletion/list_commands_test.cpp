// Deleting, copying and marking the listed rows, on a real database with the record list and
// the chart logic.
#include "commands_fixture.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>

using namespace workspace;
using namespace commandstest;

namespace {

// Runs W1 … W8, one a day in May 2024: newest first in the list.
class DeletionTest : public CommandsTest {
protected:
    void SetUp() override
    {
        CommandsTest::SetUp();
        for (int i = 1; i <= 8; ++i)
            add(QStringLiteral("W%1").arg(i), at(2024, 5, i, 10), i % 2 ? QStringLiteral("A") : QStringLiteral("B"));
        start();
    }
};

struct DeleteCase {
    const char *what;
    QStringList marked;
    const char *question;
    std::vector<int> bar;
};

class DeleteCountTest : public DeletionTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteCountTest, AsksDeletesAndMovesTheBar)
{
    const DeleteCase &c = GetParam();
    app.settings.IniOption.DeleteCount = 10;
    mark(c.marked);
    EXPECT_EQ(btnDeleteClick(*host), int(c.marked.size()));
    EXPECT_EQ(questions, QStringList{QString::fromUtf8(c.question)}) << c.what;
    EXPECT_EQ(barMaximum, int(c.marked.size()));
    EXPECT_EQ(bar, c.bar);
    EXPECT_EQ(app.settings.IniOption.DeleteCount, 10 + int(c.marked.size()));
    EXPECT_FALSE(app.DeletingRecords);
    for (const QString &name : c.marked) {
        EXPECT_FALSE(stored().contains(name)) << c.what;
        EXPECT_FALSE(listed().contains(name)) << c.what;
    }
    EXPECT_EQ(listed().size(), 8 - int(c.marked.size()));
    EXPECT_EQ(list->commands().labRecords, QStringLiteral("0 : %1 : %1 : %1").arg(8 - c.marked.size()));
    EXPECT_FALSE(list->commands().btnDelete);
    EXPECT_EQ(focusCount, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, DeleteCountTest,
    ::testing::Values(DeleteCase{"one row", {QStringLiteral("W3")}, "Markierten Datensatz löschen?", {0}},
                      DeleteCase{"five rows",
                                 {QStringLiteral("W1"), QStringLiteral("W2"), QStringLiteral("W4"), QStringLiteral("W6"),
                                  QStringLiteral("W8")},
                                 "Markierte Datensätze löschen?",
                                 {0, 1, 2, 3, 4}}));

TEST(DeleteQuestion, InThreeLanguages)
{
    EXPECT_EQ(deleteQuestion(1, 2), QStringLiteral("Delete marked record?"));
    EXPECT_EQ(deleteQuestion(2, 2), QStringLiteral("Delete marked records?"));
    EXPECT_EQ(deleteQuestion(1, 3), QStringLiteral("Sterge setul de date marcat?"));
    EXPECT_EQ(deleteQuestion(7, 3), QStringLiteral("Sterge seturile de date marcate?"));
    EXPECT_EQ(deleteQuestion(0, 9), QStringLiteral("Markierten Datensatz löschen?"));
}

TEST_F(DeletionTest, NoUnderAFilterDeletesNothingAppliesTheFilterAgainAndStepsBack)
{
    filterColumn(colSensor, QStringLiteral("B"));
    ASSERT_EQ(listed(), (QStringList{"W8", "W6", "W4", "W2"}));
    mark({QStringLiteral("W4"), QStringLiteral("W6")});
    q().moveTo(2);
    answer = false;
    app.settings.IniOption.DeleteCount = 3;
    EXPECT_EQ(btnDeleteClick(*host), 0);
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(app.settings.IniOption.DeleteCount, 3);
    EXPECT_EQ(stored().size(), 8);
    EXPECT_EQ(listed(), (QStringList{"W8", "W6", "W4", "W2"}));
    EXPECT_TRUE(list->filterControls().btnFilter);
    EXPECT_EQ(current(), QStringLiteral("W6"));
    EXPECT_TRUE(bar.empty());
}

TEST_F(DeletionTest, EveryRowOfAFilteredListClearsTheFilters)
{
    filterColumn(colSensor, QStringLiteral("A"));
    mark({"W1", "W3", "W5", "W7"});
    EXPECT_EQ(btnDeleteClick(*host), 4);
    EXPECT_FALSE(list->filterControls().btnFilter);
    EXPECT_EQ(listed(), (QStringList{"W8", "W6", "W4", "W2"}));
    EXPECT_EQ(stored(), (QStringList{"W2", "W4", "W6", "W8"}));
    EXPECT_EQ(list->commands().labRecords, QStringLiteral("0 : 4 : 4 : 4"));
}

TEST_F(DeletionTest, EveryRowOfAnUnfilteredListLeavesAnEmptyList)
{
    mnuMarkierenClick(*host);
    EXPECT_EQ(btnDeleteClick(*host), 8);
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_EQ(q().recNo(), -1);
    EXPECT_EQ(list->commands().labRecords, QStringLiteral("0 : 0 : 0 : 0"));
    EXPECT_EQ(bar.size(), 8u);
    EXPECT_EQ(bar.back(), 7);
}

struct LimitCase {
    const char *what;
    int limitIndex;      // selected before the deletion
    QStringList deleted; // marked and deleted
    QStringList externallyDeleted;
    QStringList itemsAfter;
    int indexAfter;
    double minAfter;
    int listedAfter;
};

class DateLimitAfterDeletionTest : public DeletionTest, public ::testing::WithParamInterface<LimitCase> {};

// OLD3 (August 2023) and OLD4 (November 2023) besides W1 … W8 (May 2024).
TEST_P(DateLimitAfterDeletionTest, FollowsTheRemainingRecords)
{
    const LimitCase &c = GetParam();
    add(QStringLiteral("OLD3"), at(2023, 8, 20, 8));
    add(QStringLiteral("OLD4"), at(2023, 11, 20, 8));
    start();
    ASSERT_EQ(list->dateLimits().items, (QStringList{"01.07.2023", "01.10.2023", "01.01.2024", "01.04.2024"}));
    list->boxAnfDatumChange(c.limitIndex);
    mark(c.deleted);
    for (const QString &name : c.externallyDeleted)
        app.database.LoggerBase().exec(QStringLiteral("DELETE FROM Logger WHERE Bezeichner=?"), {name});
    EXPECT_EQ(btnDeleteClick(*host), int(c.deleted.size())) << c.what;
    EXPECT_EQ(list->dateLimits().items, c.itemsAfter) << c.what;
    EXPECT_EQ(list->dateLimits().itemIndex, c.indexAfter) << c.what;
    EXPECT_EQ(app.settings.IniOption.MinDateTime, c.minAfter) << c.what;
    EXPECT_EQ(listed().size(), c.listedAfter) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Limits, DateLimitAfterDeletionTest,
    ::testing::Values(
        LimitCase{"oldest quarter gone from the first limit", 0, {"OLD3"}, {},
                  {"01.10.2023", "01.01.2024", "01.04.2024"}, 0, at(2023, 10, 1), 9},
        LimitCase{"oldest quarters gone under a later limit: the latest start is applied", 1, {"OLD4"}, {"OLD3"},
                  {"01.04.2024"}, 0, at(2024, 4, 1), 8},
        LimitCase{"newest records gone: the latest start is applied", 3,
                  {"W1", "W2", "W3", "W4", "W5", "W6", "W7", "W8"}, {},
                  {"01.07.2023", "01.10.2023"}, 1, at(2023, 10, 1), 1},
        LimitCase{"position kept", 2, {"W1"}, {},
                  {"01.07.2023", "01.10.2023", "01.01.2024", "01.04.2024"}, 2, at(2024, 1, 1), 7}));

TEST_F(DeletionTest, DeletingAComparisonCurveFreesTheDateLimit)
{
    ASSERT_TRUE(q().locate({fld::Bezeichner}, {QStringLiteral("W5")}));
    chart->ShowRecordCurve(q());
    chart->LoggerGridCellClick(q(), 0);
    ASSERT_EQ(chart->seriesCount(), 2);
    filterColumn(colSensor, QString()); // renews the box: disabled beside a comparison curve
    ASSERT_FALSE(list->filterControls().boxAnfDatum);
    mark({QStringLiteral("W5")});
    EXPECT_EQ(btnDeleteClick(*host), 1);
    EXPECT_EQ(chart->seriesCount(), 1);
    EXPECT_TRUE(list->filterControls().boxAnfDatum);
    EXPECT_TRUE(list->commands().btnEditieren || !list->commands().btnDelete);
}

TEST_F(DeletionTest, ARefusedRecordEndsTheDeletionAndKeepsWhatWentBefore)
{
    app.database.LoggerBase().exec(QStringLiteral(
        "CREATE TRIGGER keep_w4 BEFORE DELETE ON Logger WHEN old.Bezeichner = 'W4' "
        "BEGIN SELECT RAISE(ABORT, 'W4 is protected'); END"));
    app.settings.IniOption.DeleteCount = 0;
    // Listed W8 … W1; deleted from the last marked row up: W2, W3, then W4 refuses.
    mark({"W6", "W4", "W3", "W2"});
    EXPECT_THROW(btnDeleteClick(*host), std::exception);
    EXPECT_EQ(stored(), (QStringList{"W1", "W4", "W5", "W6", "W7", "W8"}));
    EXPECT_EQ(listed(), (QStringList{"W8", "W7", "W6", "W5", "W4", "W1"}));
    EXPECT_EQ(app.settings.IniOption.DeleteCount, 2);
    EXPECT_FALSE(app.DeletingRecords);
    EXPECT_EQ(bar, (std::vector<int>{0, 1}));
    EXPECT_EQ(list->commands().labRecords.section(QLatin1Char(':'), 1).trimmed(), QStringLiteral("6 : 6 : 6"));
    EXPECT_EQ(focusCount, 1);
    // The refused record and the one not reached keep their marks.
    EXPECT_EQ(list->CountMarked, 2);
    EXPECT_EQ(list->markedPositions(), (std::vector<int>{2, 4})); // W6, W4

    // Through the host's report the error is told once and the count returned.
    app.database.LoggerBase().exec(QStringLiteral("DROP TRIGGER keep_w4"));
    app.database.LoggerBase().exec(QStringLiteral(
        "CREATE TRIGGER keep_w7 BEFORE DELETE ON Logger WHEN old.Bezeichner = 'W7' "
        "BEGIN SELECT RAISE(ABORT, 'W7 is protected'); END"));
    QStringList reports;
    host->reportError = [&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception &x) {
            reports << QString::fromUtf8(x.what());
        }
    };
    mark({"W8", "W7", "W5"});
    EXPECT_EQ(btnDeleteClick(*host), 3); // W4, W5 and W6 go, W7 refuses, W8 is not reached
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].contains(QStringLiteral("W7 is protected")));
    EXPECT_EQ(stored(), (QStringList{"W1", "W7", "W8"}));
    EXPECT_EQ(listed(), (QStringList{"W8", "W7", "W1"}));
    EXPECT_EQ(app.settings.IniOption.DeleteCount, 5);
    EXPECT_EQ(app.database.LoggerBase().transactionDepth(), 0);
}

// ---- copying and marking --------------------------------------------------------------------

TEST_F(DeletionTest, CopyOfTwoRowsInEnglish)
{
    host->language = 2;
    mark({QStringLiteral("W2"), QStringLiteral("W7")});
    const QString text = mnuKopierenClick(*host, QGuiApplication::clipboard());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
    ASSERT_TRUE(text.endsWith(QStringLiteral("\r\n")));
    const QStringList lines = text.chopped(2).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 3);
    for (const QString &line : lines) {
        EXPECT_TRUE(line.endsWith(QLatin1Char('\t')));
        EXPECT_EQ(line.count(QLatin1Char('\t')), 12) << line.toStdString();
    }
    QStringList header;
    for (int c = colBezeichner; c < kListColumnCount; ++c)
        header << listColumnTitle(c, 2);
    EXPECT_EQ(lines[0], header.join(QLatin1Char('\t')) + QLatin1Char('\t'));
    EXPECT_NE(lines[0], QString(header.join(QLatin1Char('\t')) + QLatin1Char('\t')).replace(
                            listColumnTitle(colDatum, 2), listColumnTitle(colDatum, 1)));
    // List order (newest first), with the texts the list shows.
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("W7\t")));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("W2\t")));
    const int p7 = int(listed().indexOf(QStringLiteral("W7")));
    QString expected;
    for (int c = colBezeichner; c < kListColumnCount; ++c)
        expected += list->cellText(p7, c) + QLatin1Char('\t');
    EXPECT_EQ(lines[1], expected);
    EXPECT_EQ(current(), QStringLiteral("W2")); // the cursor stays on the last row copied
    EXPECT_TRUE(app.UpdatesEnabled);
}

// A reader of tab-separated text as spreadsheet programs paste it, sharing nothing with the
// writer: cells end at a TAB, rows at CR LF, a lone CR or a lone LF; a cell that begins with a
// double quote runs to the next quote that is not doubled, with TABs and line ends inside it.
std::vector<QStringList> readTabSeparated(const QString &text)
{
    std::vector<QStringList> rows;
    QStringList row;
    QString cell;
    bool atCellStart = true, quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c != u'"')
                cell += c;
            else if (i + 1 < text.size() && text[i + 1] == u'"')
                cell += text[++i];
            else
                quoted = false;
            continue;
        }
        if (c == u'"' && atCellStart) {
            quoted = true;
            atCellStart = false;
        } else if (c == u'\t') {
            row << cell;
            cell.clear();
            atCellStart = true;
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            row << cell;
            rows.push_back(row);
            row.clear();
            cell.clear();
            atCellStart = true;
        } else {
            cell += c;
            atCellStart = false;
        }
    }
    if (!row.isEmpty() || !cell.isEmpty()) {
        row << cell;
        rows.push_back(row);
    }
    return rows;
}

// Texts another program wrote into the database: each marked row pastes as one row of the list's
// twelve cells (and the empty one after the last TAB), every text back as the list shows it, and
// no zero character reaches the clipboard.
TEST_F(CommandsTest, CopiedRowsWithTabsLineBreaksQuotesAndZerosPasteAsOneRowEach)
{
    const struct {
        const char *name;
        QString kommentar;
    } runs[] = {
        {"Z1", QStringLiteral("Zeile eins\r\nZeile zwei")},
        {"Z2", QStringLiteral("a\tb\tc")},
        {"Z3", QStringLiteral("\"a;b\"")},
        {"Z4", QStringLiteral("A") + QChar(u'\0') + QStringLiteral("B")},
        {"Z5", QStringLiteral("nur CR\rnur LF\n")},
        {"Z6", QStringLiteral("Sagt \"hallo\"\t")},
        {"Z\t7", QStringLiteral("ohne")},
        {"Z8", QStringLiteral("schlicht; \"")},
    };
    int minute = 0;
    QStringList names;
    for (const auto &r : runs) {
        add(QString::fromLatin1(r.name), at(2024, 5, 1, 10, minute++), QStringLiteral("A"), QStringLiteral("0"),
            r.kommentar);
        names << QString::fromLatin1(r.name);
    }
    start();
    mark(names);
    ASSERT_EQ(list->CountMarked, int(std::size(runs)));
    // What the list shows, zero included: the stored texts arrived unchanged.
    std::vector<QStringList> shown;
    for (int p : list->markedPositions()) {
        QStringList cells;
        for (int c = colBezeichner; c < kListColumnCount; ++c)
            cells << list->cellText(p, c);
        shown.push_back(cells);
    }
    ASSERT_TRUE(std::any_of(shown.begin(), shown.end(),
                            [](const QStringList &r) { return r.last().contains(QChar(u'\0')); }));

    const QString text = mnuKopierenClick(*host, QGuiApplication::clipboard());
    const QString pasted = QGuiApplication::clipboard()->text();
    EXPECT_EQ(pasted, text);
    EXPECT_FALSE(pasted.contains(QChar(u'\0')));
    EXPECT_TRUE(pasted.endsWith(QStringLiteral("\r\n")));

    const std::vector<QStringList> rows = readTabSeparated(pasted);
    ASSERT_EQ(rows.size(), shown.size() + 1);
    for (size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(r);
        ASSERT_EQ(rows[r].size(), kListColumnCount - colBezeichner + 1);
        EXPECT_EQ(rows[r].last(), QString());
        if (r == 0) {
            EXPECT_EQ(rows[r][0], listColumnTitle(colBezeichner, 1));
            continue;
        }
        QStringList want = shown[r - 1];
        want.replaceInStrings(QString(QChar(u'\0')), QString(QChar(0xFFFD)));
        EXPECT_EQ(rows[r].mid(0, want.size()), want);
    }
    // A text without TAB, CR, LF or quote is copied as it is, with no quotes around it.
    EXPECT_TRUE(pasted.contains(QStringLiteral("\tohne\t\r\n")));
    EXPECT_TRUE(pasted.contains(QStringLiteral("\"Z\t7\"\t")));
    EXPECT_TRUE(pasted.contains(QStringLiteral("\t\"\"\"a;b\"\"\"\t\r\n")));
    EXPECT_TRUE(pasted.contains(QStringLiteral("\tA") + QChar(0xFFFD) + QStringLiteral("B\t\r\n")));
}

TEST_F(DeletionTest, MarkAllTakesOnlyTheListedRows)
{
    add(QStringLiteral("OLD"), at(2023, 8, 20, 8));
    start();
    list->boxAnfDatumChange(1); // OLD below the limit
    filterColumn(colSensor, QStringLiteral("B"));
    ASSERT_EQ(listed(), (QStringList{"W8", "W6", "W4", "W2"}));
    q().last();
    int scrolled = 0;
    QObject::connect(list.get(), &RecordList::currentRecordChanged, [&] { ++scrolled; });
    mnuMarkierenClick(*host);
    EXPECT_EQ(list->CountMarked, 4);
    EXPECT_EQ(list->commands().labRecords, QStringLiteral("4 : 4 : 8 : 9"));
    EXPECT_TRUE(list->commands().btnDelete);
    EXPECT_EQ(q().recNo(), 0);
    EXPECT_EQ(scrolled, 1); // only the move to the first row reaches the chart
    EXPECT_TRUE(app.UpdatesEnabled);
    // The marks are those of the listed rows: without the filter the others are unmarked.
    list->setMarked(0, true);
    EXPECT_EQ(int(list->markedKeys().size()), 4);
}

TEST_F(DeletionTest, MarkAllOnAnEmptyListOnlyCounts)
{
    filterColumn(colBezeichner, QStringLiteral("nothing"));
    ASSERT_EQ(q().recordCount(), 0);
    mnuMarkierenClick(*host);
    EXPECT_EQ(list->CountMarked, 0);
    EXPECT_FALSE(list->commands().btnDelete);
}

} // namespace
