#pragma once
// The evaluation program's settings: the record IniOption, the folders ProgramPath and
// DataPath, the fixed BaseDate, and the main-window properties kept in the settings file
// Pelmora.ini in the data folder. One Settings object belongs to the application state; tests
// make fresh ones.
#include "platform/core/file_layer.h"
#include "workspace/settings/ini_option.h"

#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace workspace {

// 1995-01-01: default of the date limit and lower bound of the total record count.
inline constexpr double kBaseDate = 34700.0;

inline constexpr std::int32_t kDefaultStellweg = 160;
inline constexpr std::int32_t kMinStellweg = 40;
inline constexpr std::int32_t kMaxStellweg = 260;
inline constexpr std::int32_t kDefaultRutschZeit = 1;
inline constexpr int kDefaultListHeight = 162;
// The record list never gets lower than this.
inline constexpr int kMinListHeight = 150;

inline constexpr char kSettingsFileName[] = "Pelmora.ini";
// Registry key and value naming the data folder (HKEY_LOCAL_MACHINE).
inline constexpr char kDataFolderKey[] = "Software\\Zelvo\\Pelmora";
inline constexpr char kDataFolderValue[] = "Data";

// Stored window state of the main window (values as in the settings file).
enum class MainWindowState : int {
    Normal = 0,
    Minimized = 1,
    Maximized = 2,
};

// Why what stands at the settings file's name was not read (a link, a pipe, a folder, a file
// with a second name, a file beyond 16 MB, or one that cannot be read): the defaults apply.
struct SettingsFileRefusal {
    QString path;
    platform::FileProblem problem = platform::FileProblem::Failed;
    QString systemReason; // the system's text for an unreadable file
    QString refusedLink;  // a link on the way to the file that was not followed
};

struct Settings {
    IniOptionTyp IniOption;
    // Folder of the program file, ending in "/".
    QString ProgramPath;
    // Data folder, ending in "/".
    QString DataPath;
    double BaseDate = kBaseDate;

    // Main-window properties stored with the record.
    MainWindowState windowState = MainWindowState::Normal;
    int listHeight = kDefaultListHeight;
    // Interface language as stored: 1 German, 2 English, 3 Romanian. Other numbers are kept
    // (and written back) but leave the windows German.
    int languageIndex = 1;

    // Set when the settings file was there but refused at start; the main window reports it
    // once when it is created. A missing file is no refusal.
    std::optional<SettingsFileRefusal> fileRefusal;

    // DataPath + "Pelmora.ini".
    QString settingsFilePath() const;
};

// The settings file could not be written; the previous file is left as it was.
class SettingsWriteError : public std::runtime_error {
public:
    explicit SettingsWriteError(const QString &path, const QString &reason = QString());
    // Full path of the settings file.
    const QString &path() const { return path_; }

private:
    QString path_;
};

// Start of the message shown when the settings file cannot be written ("IDS_187"), by
// interface language (German for numbers other than 2 and 3); the file's full path follows
// directly.
QString settingsWriteErrorPrefix(int language = 1);
// The whole message: "Schreib-Fehler bei: " + path (in the given language).
QString settingsWriteErrorMessage(const QString &path, int language = 1);

// The message for a settings file that was refused at start, in the given interface language
// (German for numbers other than 2 and 3): names the file and the reason, and says that the
// defaults apply.
QString settingsReadRefusedMessage(const SettingsFileRefusal &refusal, int language = 1);

// The language the windows follow for a stored language number: 1 to 3 as they are, every
// other number German (1).
int effectiveLanguage(int languageIndex);

// Loading at start: BaseDate, ProgramPath := programFolder + "/", DataPath := the registry
// value "Data" of Software\Zelvo\Pelmora (HKEY_LOCAL_MACHINE) + "/" ("/" when missing), then
// the settings file. Nothing is created or reported here; whatever is missing or unreadable
// takes its default, and a refused file is recorded in fileRefusal. A minimised window state starts as normal.
Settings loadSettings(const QString &programFolder, const QLocale &locale = QLocale::system());

// Reads the settings file into `settings` (record and window properties), key by key with the
// defaults; leaves the folders and BaseDate alone. A missing file gives every default.
void readSettingsFile(Settings &settings, const QString &path,
                      const QLocale &locale = QLocale::system());

// Writes every key to DataPath + "Pelmora.ini". Other sections and keys of an existing file
// are kept. Throws SettingsWriteError carrying the full path; the previous file then stays
// unchanged.
void saveSettings(const Settings &settings, const QLocale &locale = QLocale::system());
void writeSettingsFile(const Settings &settings, const QString &path,
                       const QLocale &locale = QLocale::system());

} // namespace workspace
