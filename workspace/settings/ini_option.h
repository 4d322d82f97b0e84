#pragma once
// The program-wide settings record. Windows read and assign its fields directly; it is filled
// from the settings file at start and written back at close (see settings.h).
#include <QString>

#include <cstdint>

namespace workspace {

struct IniOptionTyp {
    QString Firma;           // company line: main window caption, reports
    QString Abteilung;       // department line: reports
    double AnfDateTime = 0;  // first selectable date of the list (not stored)
    double MinDateTime = 0;  // lower date bound of the record list
    double EndDateTime = 0;  // date of the latest record (not stored)
    std::int32_t ListePrinterIndex = 0; // position in the sorted printer list, -1 = none
    QString ListePrinterName;
    bool ListePrinterOption = false;    // show print options before a list report
    std::int32_t ChartPrinterIndex = 0;
    QString ChartPrinterName;
    bool ChartPrinterOption = false;
    bool ToolTips = false;
    std::int32_t Stellweg = 0;   // default travel of a switch in mm
    std::int32_t RutschZeit = 0; // sliding-force averaging window in seconds, 1 or 2
    QString Seriell;             // serial port the logger was last found on, "COM0" = none
    QString SeriellName;         // kept for the file's sake only: read and written back
    std::int32_t DeleteCount = 0; // records deleted since the last compaction
};

} // namespace workspace
