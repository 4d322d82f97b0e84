#include "workspace/exports/export_rows.h"

#include "platform/codec/windows1252.h"

namespace workspace {

ExportRowLimitError::ExportRowLimitError(int rows, int limit)
    : std::runtime_error("too many rows for the file format"), m_rows(rows), m_limit(limit)
{
}

QByteArray to8Bit(const QString &text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char *out = bytes.data();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x100 || (u >= 0x80 && u < 0xA0))
            return platform::toWindows1252(text);
        *out++ = char(u);
    }
    return bytes;
}

ExportRowTexts::ExportRowTexts(platform::db::DataSet &ds, int lastIndex, const DisplayContext &context)
    : m_logger(ds), m_context(context)
{
    if (lastIndex < 0 || lastIndex >= ds.fieldCount())
        throw std::out_of_range("field index beyond the data set's fields");
    for (int i = 0; i <= lastIndex; ++i) {
        platform::db::Field f = ds.fieldAt(i);
        int column = -1;
        for (int c = colBezeichner; c < kListColumnCount; ++c)
            if (listColumnField(c).compare(f.name(), Qt::CaseInsensitive) == 0)
                column = c;
        m_fields.push_back(f);
        m_columns.push_back(column);
    }
}

QString ExportRowTexts::text(int i) const
{
    const int column = m_columns[size_t(i)];
    if (column < 0)
        return m_fields[size_t(i)].asString();
    return displayText(m_logger, column, m_context);
}

} // namespace workspace
