#include "platform/excel/excel_export.h"

#include "platform/core/private_folder.h"
#include "platform/core/safe_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <xlsxwriter.h>

#include <clocale>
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

// "_x" (or "_X", which some readers take as well) with four hex digits and "_" at `i`: a reader
// would turn it into one character.
bool readsAsEscape(QStringView text, qsizetype i)
{
    if (i + 6 >= text.size() || text[i] != u'_' || (text[i + 1] != u'x' && text[i + 1] != u'X') || text[i + 6] != u'_')
        return false;
    for (qsizetype k = i + 2; k < i + 6; ++k)
        if (!isHexDigit(text[k]))
            return false;
    return true;
}

bool xmlCannotCarry(char16_t u, TextPlace place)
{
    if (u < 0x20)
        return place == TextPlace::Attribute || (u != u'\t' && u != u'\n');
    return u == 0xFFFE || u == 0xFFFF || QChar::isSurrogate(u); // pairs are taken before
}

void check(lxw_error error, const QString &what)
{
    if (error != LXW_NO_ERROR)
        throw ExcelError(what + QStringLiteral(": ") + QString::fromUtf8(lxw_strerror(error)));
}

} // namespace

QByteArray workbookText(QStringView text, TextPlace place)
{
    // The writer escapes most control characters itself but leaves "_x" alone; since none reaches
    // it here, nothing is escaped twice.
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out.append(text[i]).append(text[i + 1]);
            ++i;
        } else if (xmlCannotCarry(u, place) || readsAsEscape(text, i)) {
            out += QStringLiteral("_x%1_").arg(QString::number(uint(u), 16).toUpper().rightJustified(4, u'0'));
        } else {
            out.append(text[i]);
        }
    }
    return out.toUtf8();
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
    } catch (const platform::FileWriteError &e) {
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
            check(worksheet_write_string(sheet, 0, lxw_col_t(c), workbookText(table.titles[c]).constData(), textFormat),
                  path);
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
                        check(worksheet_write_string(sheet, row, lxw_col_t(c), workbookText(cell.text).constData(),
                                                     textFormat),
                              path);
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
    } catch (const platform::FileWriteError &e) {
        throw ExcelError(QStringLiteral("%1: %2").arg(path, e.reason()));
    }
}

} // namespace platform::excel
