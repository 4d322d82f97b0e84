#pragma once
// How the record list shows a record: its columns, the text of every value (the texts the
// filter bar compares and copying and exports take over), the cell tool tips, the marks of a
// failed after-run evaluation and the colour of the "Kurve" cell. Everything is computed from
// the values the list already holds; nothing here reads the database per row.
#include "platform/db/data_set.h"

#include <QColor>
#include <QLocale>
#include <QString>

#include <functional>
#include <optional>

namespace platform::db {
class Database;
}

namespace workspace {

class SensorUnits;

// Grid columns of the record list, in display order.
enum ListColumn {
    colKurve = 0,
    colBezeichner,
    colDatum,
    colMaxwert,
    colMittelwert,
    colRestwert,
    colMessart,
    colSensor,
    colStellweg,
    colStellzeit,
    colLogger,
    colTemperatur,
    colKommentar,
    kListColumnCount
};

// The record field a column shows.
const QString &listColumnField(int column);
// Column titles by language (1 German, 2 English, 3 Romanian; anything else German).
QString listColumnTitle(int column, int language);
int listColumnWidth(int column);
// Left, or centred for "Kurve", "Messart" and "Sensor".
Qt::Alignment listColumnAlignment(int column);

// Field handles of one data set over table Logger, looked up once by name.
struct LoggerFields {
    explicit LoggerFields(platform::db::DataSet &ds);
    platform::db::Field DiaMarke, Bezeichner, DatumZeit, Maxwert, Mittelwert, Restwert, Messart,
        Sensor, Stellweg, Stellzeit, LoggerID, Temperatur, Kommentar, Marke_E, Marke_F, DiaNummer;
    // The field shown in a list column.
    const platform::db::Field &column(int column) const;
};

// What the texts depend on besides the record.
struct DisplayContext {
    const SensorUnits *units = nullptr; // no lookup: every sensor reads as unit -1
    QLocale locale = QLocale::system();
};

// A number in a pattern such as "#0.00": at least `minDigits` integer digits, exactly
// `decimals` decimals of the nearest value, the locale's decimal separator, no grouping, and
// no minus sign on a value that shows as zero; `suffix` (a unit) is appended.
QString formatPattern(double value, int minDigits, int decimals, const QLocale &locale, QStringView suffix = {});

// Text of the peak by sensor unit: kN and bar as stored; mm in single precision, and for
// sensor "H" as 4 minus the value; empty for an unknown unit. Null reads as 0.
QString maxwertText(bool isNull, double value, const QString &sensor, int unit, const QLocale &locale);

// The text of a date-time value as the list shows it (the locale's short date with a four-digit
// year, and the long time without zone unless it is midnight): the same text as dateTimeText,
// from formats compiled once per locale, so that filtering a long list by date stays fast.
QString listDateTimeText(double value, const QLocale &locale);

// The text the list shows in a column for the record the fields point at.
QString displayText(const LoggerFields &f, int column, const DisplayContext &ctx);

// Mark drawn over the residual force when the after-run evaluation failed.
enum class RestwertMark { None, GradientTooHigh, TooShort };
RestwertMark restwertMark(double markeE, double markeF);
// "---__" or "|---|", empty for none.
QString restwertMarkText(RestwertMark mark);

// Text of a master table's row in the current language, for the Sensor and Messart tool tips.
// Answers the empty text when no row matches and "Tabelle nicht gefunden!" (in the language)
// when the table has no column for it.
class MasterTextLookup {
public:
    explicit MasterTextLookup(platform::db::Database &db) : m_db(db) {}
    QString text(const QString &table, const QString &code, int language) const;

private:
    platform::db::Database &m_db;
};

// Language column names of the master tables.
QString languageColumn(int language);
// "Tabelle nicht gefunden!" in a language.
QString tableNotFoundText(int language);

// Tool tip of a cell: the cell text, long names for Sensor and Messart, the evaluation's
// reason for a failed after-run stretch on the residual force.
QString LoggerGridCellHint(int column, const QString &cellText, const LoggerFields &f,
                           const MasterTextLookup *lookup, int language);

// Background of the "Kurve" cell: white for a row that is no comparison curve, the colour of
// its curve in the chart when there is one, else nothing (the grid's own colour).
using SeriesColorLookup = std::function<std::optional<QColor>(int seriesId)>;
std::optional<QColor> kurveCellColor(bool diaMarke, int diaNummer, const SeriesColorLookup &series);

} // namespace workspace
