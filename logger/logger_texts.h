#pragma once
// Texts of the logger window by language (1 German, 2 English, 3 Romanian, anything else
// German): control texts, hints and its messages.
#include <QString>

namespace logger {

struct LoggerTexts {
    QString caption;
    QString btnLesen;
    QString btnLoeschen;
    QString btnClose;
    QString grpVersion;
    QString labVersion;         // at design: the search has not begun
    QString labLoggerRecsHint;
    QString IDS_1;              // "searching on " + port name; ends with a blank
    QString IDS_2;              // no logger
    QString IDS_14;             // clear the logger memory?
    QString IDS_16;             // searching
};

const LoggerTexts &loggerTexts(int language);

// Base name of the help file for the language (1 German, 3 Romanian, anything else English).
QString loggerHelpFile(int language);
inline constexpr int kLoggerHelpContext = 3000;

} // namespace logger
