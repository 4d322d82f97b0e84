#include "platform/excel/excel_export.h"

#include "platform/core/private_folder.h"
#include "platform/core/safe_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <xlsxwriter.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <filesystem>
#include <optional>

namespace platform::excel {

namespace {

// The writer formats numbers with the C library, which follows the thread's numeric locale:
// a German LC_NUMERIC would write "1,5" into the XML. The thread uses "C" while this lives.
class CLocaleScope {
public:
    CLocaleScope() : m_c(newlocale(LC_ALL_MASK, "C", locale_t(nullptr)))
    {
        if (m_c)
            m_old = uselocale(m_c);
    }
    ~CLocaleScope()
    {
        if (m_c) {
            uselocale(m_old);
            freelocale(m_c);
        }
    }
    CLocaleScope(const CLocaleScope &) = delete;
    CLocaleScope &operator=(const CLocaleScope &) = delete;

private:
    locale_t m_c;
    locale_t m_old = LC_GLOBAL_LOCALE;
};

// Closes the workbook on every path; a workbook_close failure is reported by close().
class Workbook {
public:
    Workbook(const QByteArray &file, const QByteArray &tmpdir)
        : m_tmpdir(tmpdir)
    {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE; // rows go to disk as they are written
        options.tmpdir = m_tmpdir.data();
        m_book = workbook_new_opt(file.constData(), &options);
    }
    ~Workbook()
    {
        if (m_book)
            workbook_close(m_book);
    }
    lxw_workbook *get() const { return m_book; }
    lxw_error close()
    {
        lxw_workbook *book = m_book;
        m_book = nullptr;
        return workbook_close(book);
    }

private:
    QByteArray m_tmpdir;
    lxw_workbook *m_book = nullptr;
};

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

bool xmlCannotCarry(char16_t u, TextPlace place)
{
    if (u < 0x20)
        return place == TextPlace::Attribute || (u != u'\t' && u != u'\n');
    return u == 0xFFFE || u == 0xFFFF;
}

// Whether the character at `i` is written as an _xHHHH_ escape: one XML cannot carry, or a
// surrogate without its partner (a pair is written as it is).
bool writtenAsEscape(QStringView text, qsizetype i, TextPlace place)
{
    const char16_t u = text[i].unicode();
    if (QChar::isHighSurrogate(u))
        return i + 1 >= text.size() || !text[i + 1].isLowSurrogate();
    if (QChar::isLowSurrogate(u))
        return i == 0 || !text[i - 1].isHighSurrogate();
    return xmlCannotCarry(u, place);
}

// Whether the underscore at `i` would begin what a reader takes for an escape: "_x" (or "_X",
// which some readers take as well), four hex digits, and then an underscore in the written text,
// which is the text's own underscore or the first character of the next character's escape.
// Decided on the written form: "_x0041" before a carriage return is written "_x0041_x000D_".
bool underscoreReadsAsEscape(QStringView text, qsizetype i, TextPlace place)
{
    if (i + 6 >= text.size() || text[i] != u'_' || (text[i + 1] != u'x' && text[i + 1] != u'X'))
        return false;
    for (qsizetype k = i + 2; k < i + 6; ++k)
        if (!isHexDigit(text[k]))
            return false;
    return text[i + 6] == u'_' || writtenAsEscape(text, i + 6, place);
}

void check(lxw_error error, const QString &path)
{
    if (error == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
        throw ExcelTextTooLong(path);
    if (error != LXW_NO_ERROR)
        throw ExcelError(path + QStringLiteral(": ") + QString::fromUtf8(lxw_strerror(error)));
}

// Writes a text cell. The limit of a cell is on its characters, counted as spreadsheet programs
// count them (UTF-16 units of the text), while the writer counts the written form with its
// escapes: 5000 carriage returns are 35000 characters there, and the writer has no call that
// leaves the count out. A text within the limit that the writer refuses for its escapes is
// written as a one-character placeholder, whose string in the writer's current row (constant-
// memory mode holds it by column until the next row begins) is then replaced by the written
// form; the writer puts it into the sheet as any other. Should the placeholder not be found
// there as it was written, the text is refused rather than written wrong.
void writeText(lxw_worksheet *sheet, lxw_row_t row, lxw_col_t column, QStringView text, lxw_format *format,
               const QString &path)
{
    if (text.size() > kMaxCellTextLength)
        throw ExcelTextTooLong(path);
    const QByteArray written = workbookText(text);
    const lxw_error error = worksheet_write_string(sheet, row, column, written.constData(), format);
    if (error != LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED) {
        check(error, path);
        return;
    }
    static const char placeholder[] = "-";
    check(worksheet_write_string(sheet, row, column, placeholder, format), path);
    lxw_cell *cell = nullptr;
    if (sheet->optimize && sheet->array && sheet->optimize_row && sheet->optimize_row->row_num == row)
        cell = sheet->array[column];
    if (!cell || cell->row_num != row || cell->col_num != column || cell->type != INLINE_STRING_CELL
        || !cell->u.string || std::strcmp(cell->u.string, placeholder) != 0)
        throw ExcelTextTooLong(path);
    char *copy = static_cast<char *>(std::malloc(size_t(written.size()) + 1));
    if (!copy)
        throw ExcelError(path + QStringLiteral(": ") + QString::fromUtf8(lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED)));
    std::memcpy(copy, written.constData(), size_t(written.size()) + 1);
    std::free(cell->u.string); // the writer's own copy, from malloc
    cell->u.string = copy;
}

} // namespace

QByteArray workbookText(QStringView text, TextPlace place)
{
    // The writer escapes most control characters itself but leaves "_x" alone; since none reaches
    // it here, nothing is escaped twice.
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (writtenAsEscape(text, i, place) || underscoreReadsAsEscape(text, i, place)) {
            const QString code = QString::number(uint(text[i].unicode()), 16).toUpper();
            out += QStringLiteral("_x%1_").arg(code.rightJustified(4, u'0'));
        } else {
            out.append(text[i]);
        }
    }
    return out.toUtf8();
}

ExcelTextTooLong::ExcelTextTooLong(const QString &path)
    : ExcelError(
          QStringLiteral("%1: a text is longer than the %2 characters of a cell").arg(path).arg(kMaxCellTextLength))
{
}

ExcelError::ExcelError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}

void XlsxExcelExport::connect()
{
    // The writer is linked in; its version answers whether it is usable.
    if (!lxw_version() || !*lxw_version())
        throw ExcelError(QStringLiteral("The workbook writer is not available"));
    m_connected = true;
}

void XlsxExcelExport::exportTable(Table table)
{
    if (!m_connected)
        throw ExcelError(QStringLiteral("Not connected"));
    m_table = std::move(table);
    m_hasTable = true;
}

void XlsxExcelExport::saveAs(const QString &path, int format)
{
    if (!m_connected || !m_hasTable)
        throw ExcelError(QStringLiteral("No workbook to save"));
    if (format != kFormatOpenXml)
        throw ExcelError(QStringLiteral("Only Excel 2007 workbooks (.xlsx) can be written"));
    writeXlsxWorkbook(m_table, path);
}

void XlsxExcelExport::disconnect()
{
    m_table = Table();
    m_hasTable = false;
    m_connected = false;
}

std::unique_ptr<ExcelExport> makeExcelExport()
{
    return std::make_unique<XlsxExcelExport>();
}

void writeXlsxWorkbook(const Table &table, const QString &path)
{
    if (table.rowCount > kMaxWorkbookRows)
        throw ExcelError(QStringLiteral("%1 rows exceed the %2 rows of a worksheet").arg(table.rowCount).arg(kMaxWorkbookRows));
    const QFileInfo info(path);
    if (info.isDir())
        throw ExcelError(QStringLiteral("%1: the path is a folder").arg(path));
    const QDir folder = info.absoluteDir();
    if (!folder.exists())
        throw ExcelError(QStringLiteral("%1: the folder does not exist").arg(path));

    // Written in a folder of our own beside the target (the writer's own scratch files too)
    // and renamed over it when complete; the folder goes on every path. The new file gets the
    // permissions the user's umask gives.
    std::optional<platform::PrivateFolder> folderGuard;
    try {
        folderGuard.emplace(folder.absolutePath(), info.fileName());
    } catch (const platform::FileError &e) {
        throw ExcelError(QStringLiteral("%1: %2").arg(path, e.reason()));
    }
    const platform::PrivateFolder &privateFolder = *folderGuard;
    const QString temporary = privateFolder.filePath(info.fileName());

    {
        const CLocaleScope cLocale;
        Workbook book(QFile::encodeName(temporary), QFile::encodeName(privateFolder.path()));
        if (!book.get())
            throw ExcelError(QStringLiteral("%1: the workbook cannot be created").arg(path));
        const QByteArray sheetName = workbookText(table.sheetName, TextPlace::Attribute);
        lxw_worksheet *sheet = workbook_add_worksheet(book.get(), sheetName.constData());
        if (!sheet)
            throw ExcelError(QStringLiteral("%1: invalid worksheet name").arg(table.sheetName));
        const QByteArray font = workbookText(table.fontName, TextPlace::Attribute);
        lxw_format *textFormat = workbook_add_format(book.get());
        format_set_font_name(textFormat, font.constData());
        lxw_format *dateFormat = workbook_add_format(book.get());
        format_set_font_name(dateFormat, font.constData());
        format_set_num_format(dateFormat, "dd.mm.yyyy hh:mm:ss");

        for (int c = 0; c < table.titles.size(); ++c)
            writeText(sheet, 0, lxw_col_t(c), table.titles[c], textFormat, path);
        std::vector<Cell> cells;
        for (int r = 0; r < table.rowCount; ++r) {
            cells.clear();
            table.row(r, cells);
            const lxw_row_t row = lxw_row_t(r + 1);
            for (size_t c = 0; c < cells.size(); ++c) {
                const Cell &cell = cells[c];
                switch (cell.kind) {
                case Cell::Kind::Empty: break; // nothing written: an empty cell
                case Cell::Kind::Text:
                    if (!cell.text.isEmpty())
                        writeText(sheet, row, lxw_col_t(c), cell.text, textFormat, path);
                    break;
                case Cell::Kind::Number:
                    check(worksheet_write_number(sheet, row, lxw_col_t(c), cell.number, textFormat), path);
                    break;
                case Cell::Kind::DateTime:
                    // A date cell is a number with a date format: its serial is the stored value.
                    check(worksheet_write_number(sheet, row, lxw_col_t(c), cell.number, dateFormat), path);
                    break;
                }
            }
        }
        check(book.close(), path);
    }
    if (QFileInfo(temporary).size() <= 0)
        throw ExcelError(QStringLiteral("%1: the workbook was not written").arg(path));
    try {
        privateFolder.moveOut(info.fileName(), path);
    } catch (const platform::FileError &e) {
        throw ExcelError(QStringLiteral("%1: %2").arg(path, e.reason()));
    }
}

} // namespace platform::excel
