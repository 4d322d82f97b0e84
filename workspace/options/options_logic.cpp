/*
 * Supplies the options window's helpers: list positions of stored settings, the language column of
 * the master grids, and printer and help-file choices. Alongside them is OptionsLogic, which owns
 * the master query QueryOption. Both page changes and closing call postPendingEdit first. A
 * refused post is turned into a cancelled edit plus a saved exception, which is rethrown only
 * after the page has been set up or the window's close work is done. Closing also rebuilds the
 * application's sensor-unit lookup when the logger database is open.
 */
#include "workspace/options/options_logic.h"

#include "workspace/frame/help_files.h"

#include "workspace/app/app_state.h"
#include "workspace/database/measurement_database.h"

#include <QPrinterInfo>

#include <exception>

namespace workspace::options {

const QStringList &travelItems()
{
    static const QStringList items{QStringLiteral("40"),  QStringLiteral("60"),  QStringLiteral("80"),
                                   QStringLiteral("100"), QStringLiteral("120"), QStringLiteral("140"),
                                   QStringLiteral("150"), QStringLiteral("160"), QStringLiteral("180"),
                                   QStringLiteral("200"), QStringLiteral("220"), QStringLiteral("240"),
                                   QStringLiteral("260")};
    return items;
}

int travelIndex(int Stellweg)
{
    // The stored travel is matched as its decimal text: 150 finds "150" at index 6, while 50 is
    // not listed and gives -1.
    return int(travelItems().indexOf(QString::number(Stellweg)));
}

int rutschIndex(int RutschZeit)
{
    // 1 maps to radio 0 and 2 to radio 1; any other stored value selects none.
    return RutschZeit == 1 || RutschZeit == 2 ? RutschZeit - 1 : -1;
}

QString SetLanguageColumn(const QStringList &fieldNames, int language)
{
    static const char *names[] = {"German", "English", "Romania"};
    // Languages 1 to 3 pick German, English or Romania, and any other value falls back to German;
    // for example, language 3 first looks for a field named "Romania".
    const QString own = QString::fromLatin1(names[language >= 1 && language <= 3 ? language - 1 : 0]);
    // The language's own name is searched across all fields before "English" is tried, so field
    // order decides nothing between the two.
    for (const QString &candidate : {own, QStringLiteral("English")})
        for (const QString &f : fieldNames)
            if (f.compare(candidate, Qt::CaseInsensitive) == 0)
                return f;
    // value(1) gives an empty string when the query has fewer than two fields.
    return fieldNames.value(1);
}

QString helpFile(int language)
{
    return helpFileForLanguage(language);
}

QStringList installedPrinters()
{
    QStringList names = QPrinterInfo::availablePrinterNames();
    names.sort();
    return names;
}

int printerSelection(const QStringList &printers, int storedIndex)
{
    return storedIndex >= 0 && storedIndex < printers.size() ? storedIndex : -1;
}

void choosePrinter(std::int32_t &printerIndex, QString &printerName, const QStringList &printers, int index)
{
    if (index < 0 || index >= printers.size())
        return;
    printerIndex = index;
    printerName = printers[index];
}

OptionsLogic::OptionsLogic(AppState &app) : QueryOption(kMeasurementDatabaseName), m_app(app) {}

std::exception_ptr OptionsLogic::postPendingEdit()
{
    std::exception_ptr error;
    // Browse state means nothing is pending, so a closed or browsing query is left untouched and
    // no error is returned.
    if (QueryOption.isOpen() && QueryOption.state() != platform::db::DataSet::State::Browse) {
        try {
            QueryOption.post();
        } catch (...) {
            error = std::current_exception();
            // The cancel discards the refused values, so the close or reopen that follows does not
            // meet a pending edit.
            QueryOption.cancel();
        }
    }
    return error;
}

QString OptionsLogic::pageShow(Page page, int language)
{
    if (page == tabSprache)
        return {};
    // Leaving a master page keeps what was typed or ticked there, as closing the window does;
    // a refused edit is cancelled and reported once the page is shown.
    const std::exception_ptr error = postPendingEdit();
    QString column;
    switch (page) {
    case tabSensoren:
    case tabMessarten:
        QueryOption.close();
        QueryOption.setSql(page == tabSensoren ? QStringLiteral("SELECT * FROM Sensor")
                                               : QStringLiteral("SELECT * FROM Messart"));
        QueryOption.open();
        column = SetLanguageColumn(fieldNames(), language);
        break;
    default:
        QueryOption.close();
        break;
    }
    if (error)
        std::rethrow_exception(error);
    return column;
}

QStringList OptionsLogic::fieldNames()
{
    QStringList names;
    if (!QueryOption.isOpen())
        return names;
    for (int i = 0; i < QueryOption.fieldCount(); ++i)
        names << QueryOption.fieldAt(i).name();
    return names;
}

QString OptionsLogic::mainCaption(const QString &firma)
{
    return QStringLiteral("Pelmora: ") + firma;
}

const QStringList &OptionsLogic::loadPrinters()
{
    // Without a printerNames function the list is empty.
    m_printers = printerNames ? printerNames() : QStringList{};
    m_printers.sort();
    return m_printers;
}

void OptionsLogic::FormClose()
{
    const std::exception_ptr error = postPendingEdit();
    QueryOption.close();
    // The lookup is rebuilt only from an open logger database; otherwise it keeps its current
    // entries.
    if (m_app.database.LoggerBase().isOpen())
        m_app.sensorUnits.LoadSensorUnits(m_app.database.LoggerBase());
    if (error)
        std::rethrow_exception(error);
}

} // namespace workspace::options
