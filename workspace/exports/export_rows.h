#pragma once
// The record-list fields the exports write, in the data set's field order, with the texts the
// list shows for them. Shared by the CSV, worksheet and workbook exports so that all three show
// a value the way the list does.
#include "workspace/list/display_text.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>
#include <vector>

namespace workspace {

// Progress of an export: the maximum (the row count) at the start, one step per row written,
// and the end. The exchange window binds its bar to it and lets window messages through.
struct ExportProgress {
    std::function<void(int maximum)> start;
    std::function<void()> step;
    std::function<void()> finish;
};

// More rows than the file format holds; nothing was written.
class ExportRowLimitError : public std::runtime_error {
public:
    ExportRowLimitError(int rows, int limit);
    int rows() const { return m_rows; }
    int limit() const { return m_limit; }

private:
    int m_rows;
    int m_limit;
};

// A text in Windows-1252. Texts within Latin-1 without its C1 range are the same bytes in both
// code pages and are copied directly; anything else goes through the codec.
QByteArray to8Bit(const QString &text);

class ExportRowTexts {
public:
    // Fields 0 to `lastIndex` of the data set. Throws std::out_of_range when the data set has
    // fewer fields.
    ExportRowTexts(platform::db::DataSet &ds, int lastIndex, const DisplayContext &context);

    int count() const { return int(m_fields.size()); }
    QString name(int i) const { return m_fields[size_t(i)].name(); }
    const platform::db::Field &field(int i) const { return m_fields[size_t(i)]; }
    // The list column that shows field i, or -1 for a field the list does not show.
    int column(int i) const { return m_columns[size_t(i)]; }
    // The text of field i of the current row as the list shows it; a field the list does not
    // show gives its plain text.
    QString text(int i) const;

private:
    LoggerFields m_logger;
    DisplayContext m_context;
    std::vector<platform::db::Field> m_fields;
    std::vector<int> m_columns;
};

} // namespace workspace
