#include "workspace/frame/main_window_texts.h"

#include "workspace/database/startup_messages.h"

namespace workspace {

using platform::translation::Texts;

namespace {

QString u(const char *s)
{
    return QString::fromUtf8(s);
}

Texts t3(const char *de, const char *en, const char *ro)
{
    return {u(de), u(en), u(ro)};
}

} // namespace

const QList<CommandButton> &commandButtons()
{
    static const QList<CommandButton> buttons{
        {"btnFilter", "grpListe", 1003, false},     {"btnEditieren", "grpListe", 1004, true},
        {"btnGridPrint", "grpListe", 1005, true},   {"btnDelete", "grpListe", 1007, false},
        {"btnImExport", "grpListe", 1006, true},    {"btnUrsprung", "grpDiagramm", 1008, false},
        {"btnChartPrint", "grpDiagramm", 1009, true}, {"btnVerbinden", "grpLogger", 1010, true},
        {"btnOptionen", "grpAllgemein", 1011, true}, {"btnEnde", "grpAllgemein", 1012, true},
    };
    return buttons;
}

const QList<MenuItem> &menuItems()
{
    static const QList<MenuItem> items{
        {"mnuFilter", "PopupGrid", false},     {"mnuGridPrint", "PopupGrid", true},
        {"mnuEditieren", "PopupGrid", true},   {"mnuMarkieren", "PopupGrid", true},
        {"mnuKopieren", "PopupGrid", false},   {"mnuDelete", "PopupGrid", false},
        {"mnuUrsprung", "PopupChart", false},  {"mnuMessung", "PopupChart", false},
        {"mnuChartPrint", "PopupChart", true}, {"mnuChartCopy", "PopupChart", true},
        {"mnuDiaMax", "PopupChart", false},    {"mnuDiaMin", "PopupChart", true},
        {"mnuDiaLegend", "PopupChart", true},
    };
    return items;
}

void addMainWindowTexts(platform::translation::Translator &t)
{
    const char *title = "title";
    const char *text = "text";
    const char *hint = "toolTip";

    t.addProperty(u("grpListe"), title, t3("Liste", "List", "Lista"));
    t.addProperty(u("grpDiagramm"), title, t3("Diagramm", "Diagram", "Diagrama"));
    t.addProperty(u("grpLogger"), title, t3("Logger", "Logger", "Logger"));
    t.addProperty(u("grpAllgemein"), title, t3("Allgemein", "In general", "Generalitati"));

    t.addProperty(u("btnFilter"), text, t3("Filter löschen", "Delete filter", "Sterge filtrul"));
    t.addProperty(u("btnFilter"), hint,
                  t3("löscht alle Filterbedingungen", "Deletes all filter terms", "Sterge toate conditiile de filtrare"));
    // The bulk edit stays German: its entry has German texts only.
    t.addProperty(u("btnEditieren"), text, t3("Editieren", "", ""));
    t.addProperty(u("btnEditieren"), hint, t3("editieren bestimmter Spalten markierter Datensätze", "", ""));
    t.addProperty(u("btnGridPrint"), text, t3("Drucken", "Print", "Printeaza"));
    t.addProperty(u("btnGridPrint"), hint,
                  t3("druckt die ausgewählten Datensätze", "Prints all chosen records",
                     "Imprima seturile de date (randurile) selectate"));
    t.addProperty(u("btnDelete"), text, t3("Löschen", "Delete", "Sterge"));
    t.addProperty(u("btnDelete"), hint,
                  t3("löscht den/die markierten Datensätze", "Delete selected records",
                     "Sterge seturie de date (randurile) marcate"));
    t.addProperty(u("btnImExport"), text, t3("Im-/Export", "Im-/Export", "Im-/Export"));
    t.addProperty(u("btnImExport"), hint,
                  t3("Import einer Ruxa-Datei, Export von CSV- od. Excel-Datei",
                     "Import a Ruxa -file, export from CSV or Excel file",
                     "Importul unei date Ruxa, exportul unei date CSV sau Excel"));
    t.addProperty(u("btnUrsprung"), text, t3("Ursprung", "Origin", "Starea initiala"));
    t.addProperty(u("btnUrsprung"), hint,
                  t3("setzt das Diagramm in die ursprüngliche Darstellung", "Returns diagram to original version",
                     "Aduce diagrama in imaginea initiala"));
    t.addProperty(u("btnChartPrint"), text, t3("Drucken", "Print", "Printeaza"));
    t.addProperty(u("btnChartPrint"), hint,
                  t3("druckt Diagramm mit Legende", "Print diagram with key", "Imprima graficul cu legenda"));
    t.addProperty(u("btnVerbinden"), text, t3("Verbinden", "Connect", "Conecteaza"));
    t.addProperty(u("btnVerbinden"), hint,
                  t3("Verbindung zum Logger über serielle Schnittstelle", "Connection to logger via serial interface",
                     "Conectare cu Logger -ul prin interfata in serie"));
    t.addProperty(u("btnOptionen"), text, t3("Optionen", "Options", "Optiuni"));
    t.addProperty(u("btnOptionen"), hint,
                  t3("Vereinbarungen für Betreiber, Prüfer, Sensor, Messart, Drucker u. Vorgaben",
                     "Stipulations for operator, tester, sensor, measurement type, printer and presettings",
                     "Stabiliri pentru utilizator, examinator, senzor, tip de masurare, imprimanta si conditii"));
    t.addProperty(u("btnEnde"), text, t3("Ende", "End", "Sfarsit"));
    t.addProperty(u("btnEnde"), hint, t3("Programm beenden", "End program", "Inchide programul"));

    t.addProperty(u("mnuFilter"), text, t3("Filter löschen", "Delete filter", "Sterge filtrul"));
    t.addProperty(u("mnuGridPrint"), text, t3("Datensätze drucken", "Print records", "Printeaza set date"));
    t.addProperty(u("mnuEditieren"), text, t3("Datensätze editieren", "Edit records", "Editare set date"));
    t.addProperty(u("mnuMarkieren"), text, t3("Datensätze markieren", "Mark records", "Marcare set date"));
    t.addProperty(u("mnuKopieren"), text, t3("Datensätze kopieren", "Copy records", "Copiere set date"));
    t.addProperty(u("mnuDelete"), text, t3("Datensätze löschen", "Delete records", "Sterge set date"));
    t.addProperty(u("mnuUrsprung"), text,
                  t3("Ursprung herstellen", "Produce original", "Restabilirea starii initiale"));
    t.addProperty(u("mnuMessung"), text,
                  t3("Vollständige Messung", "Complete measurement", "Masuratoare completa"));
    t.addProperty(u("mnuChartPrint"), text, t3("Diagramm drucken", "Print diagram", "Printeaza diagrama"));
    t.addProperty(u("mnuChartCopy"), text, t3("Diagramm kopieren", "Copy diagram", "Copie diagrama"));
    t.addProperty(u("mnuDiaMax"), text,
                  t3("Diagramm auf max. Höhe", "Diagram at max. height", "Diagrama pe inaltime maxima"));
    t.addProperty(u("mnuDiaMin"), text,
                  t3("Diagramm auf min. Höhe", "Diagram at min. height", "Diagrama pe inaltime minima"));
    t.addProperty(u("mnuDiaLegend"), text, t3("Legende einblenden", "Show key", "Acceseaza legenda"));

    t.addProperty(u("imgHelp"), hint, t3("F1 für Hilfe", "F1 for help", "F1 foi Ajutor"));
    t.addProperty(u("txtAnfDatum"), text, t3("Datumsgrenze:", "Date limit:", "Limita datei:"));
    t.addProperty(u("boxAnfDatum"), hint,
                  t3("bestimmt untere Datumsgrenze", "Define lower date perimeter",
                     "Stabileste limita inferioara a datei (timp)"));
    t.addProperty(u("labRecords"), hint,
                  t3("markiert : gefiltert : oberhalb Datumsgrenze : Gesamtbestand",
                     "Marked :  filtered : upper date perimeter : total stock",
                     "marcat : filtrat : limita datei (de timp) superioara : stocul total"));
    t.addProperty(u("labChartValue"), hint, t3("farblich zugeordnete Werte des Diagramms", "", ""));

    // Start-up states: the texts come from the database layer, which owns them.
    for (StartupState s : {StartupState::PasswordRefused, StartupState::WrongCipher, StartupState::FileMissing})
        t.addMessage(startupMessageId(s), {startupMessage(s, 1), startupMessage(s, 2), startupMessage(s, 3)});
}

} // namespace workspace
