#pragma once
// The conditions of the list's filter bar: one text per column, evaluated row by row against
// the texts the list shows (or, under "<" and ">", against the stored numbers).
#include "workspace/list/display_text.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace workspace {

// Upper-cases the letters a to z only; every other character stays.
QString upperAZ(const QString &text);

// The number behind the leading "<" or ">" of a filter text, held in single precision; the
// first "," counts as decimal point. Nothing when the rest is no number.
std::optional<double> ParseFilterNumber(const QString &filter);

// Whole text against whole pattern, "?" one character, "*" any run (also none), case as given.
bool MatchesWildcard(const QString &text, const QString &pattern);

// A pattern with "*" or "?" must match the whole text; any other filter is a substring.
bool MatchesFilterText(const QString &filter, const QString &rowText);

// Columns whose condition may compare numbers.
bool isNumberColumn(int column);

// The filter bar's texts as the grid shows them after a change: column "Kurve" as six blanks
// and DEL, "Bezeichner" and "Sensor" upper-cased. Returns whether any text is set.
bool normalizeFilterTexts(QStringList &texts);

class GridFilter {
public:
    GridFilter() { m_texts = QStringList(kListColumnCount, QString()); }

    void setTexts(const QStringList &texts);
    const QStringList &texts() const { return m_texts; }
    bool any() const;

    // The record the fields point at meets every column condition.
    bool MatchesGridFilter(const LoggerFields &f, const DisplayContext &ctx) const;
    // The same for the current row of any data set with the fields of table Logger.
    bool MatchesGridFilter(platform::db::DataSet &ds, const DisplayContext &ctx) const;

private:
    struct Condition {
        int column;
        QString upper;           // filter text, upper-cased
        char op = 0;             // '<' or '>' for a number comparison, else 0
        std::optional<double> number;
    };
    QStringList m_texts;
    std::vector<Condition> m_conditions;
};

} // namespace workspace
