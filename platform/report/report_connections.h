#pragma once
// The two kinds of data connection a report draws from.
//
// A data-set connection reads a table of values from its first row to its last. A custom
// connection asks the program, in this order: open (the program gives the number of rows),
// columns (the program declares each column by name, text type and width in characters), then
// one row event per row (the program gives one text per column, in column order).
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace platform::report {

// Rows of a data-set connection. A value is shown as given: numbers by the field's format,
// date-times (QDateTime) as date and time with a four-digit year, Null (invalid) as nothing.
class DataSetSource {
public:
    virtual ~DataSetSource() = default;
    virtual int columnCount() const = 0;
    virtual QString columnName(int column) const = 0;
    virtual int rowCount() const = 0;
    virtual QVariant value(int row, int column) const = 0;
};

struct CustomColumn {
    QString name;
    int width = 10; // characters; a declared width never cuts a text
};

struct CustomConnection {
    std::function<int()> open;                        // returns the number of rows
    std::function<QList<CustomColumn>()> columns;
    std::function<QStringList()> row;                 // one text per declared column
};

} // namespace platform::report
