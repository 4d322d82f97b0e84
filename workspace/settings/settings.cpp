#include "workspace/settings/settings.h"

#include "platform/ini/ini_file.h"
#include "platform/registry/registry.h"
#include "workspace/settings/date_text.h"

namespace workspace {

namespace {

// Sections and keys of the settings file.
const QString kBetreiber = QStringLiteral("Betreiber");
const QString kVorgaben = QStringLiteral("Vorgaben");
const QString kZeitachse = QStringLiteral("Zeitachse");
const QString kDrucker = QStringLiteral("Drucker");
const QString kVerbindung = QStringLiteral("Verbindung");
const QString kDatenbank = QStringLiteral("Datenbank");
const QString kFenster = QStringLiteral("Fenster");
const QString kSprache = QStringLiteral("Sprache");

const QString kDefaultFirma = QStringLiteral("Zelvo Industrietechnik GmbH, Quellbrink");
const QString kDefaultAbteilung = QStringLiteral("Vertrieb");
const QString kDefaultPrinterName = QStringLiteral("Standarddrucker");
const QString kDefaultSeriell = QStringLiteral("COM0");
const QString kDefaultSeriellName = QStringLiteral("BthModem0");

// A value that is not a whole decimal number within 32 bits gives the default.
std::int32_t readInteger(const platform::IniFile &ini, const QString &section, const QString &key,
                         std::int32_t defaultValue)
{
    const auto text = ini.value(section, key);
    if (!text)
        return defaultValue;
    bool ok = false;
    const int value = text->trimmed().toInt(&ok, 10);
    return ok ? value : defaultValue;
}

bool readBool(const platform::IniFile &ini, const QString &section, const QString &key,
              bool defaultValue)
{
    return readInteger(ini, section, key, defaultValue ? 1 : 0) != 0;
}

void writeInteger(platform::IniFile &ini, const QString &section, const QString &key,
                  std::int32_t value)
{
    ini.writeString(section, key, QString::number(value));
}

void writeBool(platform::IniFile &ini, const QString &section, const QString &key, bool value)
{
    ini.writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QString withSeparator(const QString &folder)
{
    return folder + u'/';
}

} // namespace

QString Settings::settingsFilePath() const
{
    return DataPath + QString::fromLatin1(kSettingsFileName);
}

SettingsWriteError::SettingsWriteError(const QString &path, const QString &reason)
    : std::runtime_error(
          (reason.isEmpty() ? settingsWriteErrorMessage(path)
                            : settingsWriteErrorMessage(path) + QStringLiteral(" (") + reason + u')')
              .toStdString()),
      path_(path)
{
}

QString settingsWriteErrorPrefix(int language)
{
    switch (language) {
    case 2:
        return QStringLiteral("Write error by: ");
    case 3:
        return QStringLiteral("Eroare de scriere la:");
    default:
        return QStringLiteral("Schreib-Fehler bei: ");
    }
}

QString settingsWriteErrorMessage(const QString &path, int language)
{
    return settingsWriteErrorPrefix(language) + path;
}

QString settingsReadRefusedMessage(const SettingsFileRefusal &refusal, int language)
{
    const int l = effectiveLanguage(language) - 1;
    const auto pick = [l](const char *de, const char *en, const char *ro) {
        return QString::fromUtf8(l == 0 ? de : l == 1 ? en : ro);
    };
    QString reason;
    switch (refusal.problem) {
    case platform::FileProblem::Link:
        reason = refusal.refusedLink.isEmpty()
            ? pick("der Name ist ein Verweis (Link) auf eine andere Datei", "the name is a link to another file",
                   "numele este o legatura (link) catre alt fisier")
            : pick("ein Verweis (Link) auf dem Weg dorthin wird nicht verfolgt: %1",
                   "a link on the way there is not followed: %1", "o legatura (link) pe drum nu este urmata: %1")
                  .arg(refusal.refusedLink);
        break;
    case platform::FileProblem::NotRegularFile:
        reason = pick("keine gewöhnliche Datei, sondern ein Ordner, eine Pipe oder ein Gerät",
                      "not a regular file but a folder, pipe or device",
                      "nu este un fisier obisnuit, ci un dosar, un pipe sau un dispozitiv");
        break;
    case platform::FileProblem::SeveralNames:
        reason = pick("die Datei hat mehr als einen Namen (harter Link)", "the file has more than one name (hard link)",
                      "fisierul are mai multe nume (hard link)");
        break;
    case platform::FileProblem::TooLarge:
        reason = pick("die Datei ist größer als %1 MB", "the file is larger than %1 MB", "fisierul este mai mare de %1 MB")
                     .arg(platform::IniFile::kMaxFileSize >> 20);
        break;
    case platform::FileProblem::Missing:
    case platform::FileProblem::Failed:
        reason = refusal.systemReason.isEmpty()
            ? pick("kein Lesezugriff", "no read access", "fara acces de citire")
            : pick("Lesefehler: %1", "read error: %1", "eroare de citire: %1").arg(refusal.systemReason);
        break;
    }
    return pick("Die Einstellungs-Datei \"%1\" wird nicht gelesen: %2. Es gelten die Voreinstellungen.",
                "Settings file \"%1\" is not read: %2. The default settings apply.",
                "Fisierul de setari \"%1\" nu este citit: %2. Se folosesc setarile implicite.")
        .arg(refusal.path, reason);
}

int effectiveLanguage(int languageIndex)
{
    return languageIndex >= 1 && languageIndex <= 3 ? languageIndex : 1;
}

Settings loadSettings(const QString &programFolder, const QLocale &locale)
{
    Settings settings;
    settings.BaseDate = kBaseDate;
    settings.ProgramPath = withSeparator(programFolder);
    // A missing value leaves the bare separator: the files are then looked for in the root
    // folder. A value that already ends in a separator still gets one (the path stays valid).
    settings.DataPath = withSeparator(platform::readMachineRegistryString(
        QString::fromLatin1(kDataFolderKey), QString::fromLatin1(kDataFolderValue)));
    readSettingsFile(settings, settings.settingsFilePath(), locale);
    return settings;
}

void readSettingsFile(Settings &settings, const QString &path, const QLocale &locale)
{
    // The data folder is shared: whatever else than a regular file of one name and at most 16 MB
    // stands at the name (a link, a pipe, a folder, a hard link to another file) is not read and
    // never waited for. It is reported; the file is replaced at close all the same.
    settings.fileRefusal.reset();
    QByteArray bytes;
    try {
        bytes = platform::readWholeFile(path, platform::IniFile::kMaxFileSize);
    } catch (const platform::FileError &e) {
        if (e.problem() != platform::FileProblem::Missing)
            settings.fileRefusal = SettingsFileRefusal{
                path, e.problem(), e.problem() == platform::FileProblem::Failed ? e.reason() : QString(),
                e.refusedLink()};
    }
    const platform::IniFile ini = platform::IniFile::parse(bytes, platform::IniEncoding::Windows1252);
    IniOptionTyp &o = settings.IniOption;

    o.Firma = ini.readString(kBetreiber, QStringLiteral("Firma"), kDefaultFirma);
    o.Abteilung = ini.readString(kBetreiber, QStringLiteral("Abteilung"), kDefaultAbteilung);
    o.ToolTips = readBool(ini, kVorgaben, QStringLiteral("ToolTips"), true);
    o.Stellweg = readInteger(ini, kVorgaben, QStringLiteral("Stellweg"), kDefaultStellweg);
    // A hand-edited travel or window outside what the options window offers would make every
    // evaluation fail (the window even divides by it); such values fall back to the defaults.
    if (o.Stellweg < kMinStellweg || o.Stellweg > kMaxStellweg)
        o.Stellweg = kDefaultStellweg;
    o.RutschZeit = readInteger(ini, kVorgaben, QStringLiteral("RutschZeit"), kDefaultRutschZeit);
    if (o.RutschZeit != 1 && o.RutschZeit != 2)
        o.RutschZeit = kDefaultRutschZeit;

    o.MinDateTime = parseDateTimeText(ini.readString(kZeitachse, QStringLiteral("MinDateTime")), locale)
                        .value_or(settings.BaseDate);

    o.ListePrinterIndex = readInteger(ini, kDrucker, QStringLiteral("ListePrinterIndex"), -1);
    o.ListePrinterName = ini.readString(kDrucker, QStringLiteral("ListePrinterName"), kDefaultPrinterName);
    o.ListePrinterOption = readBool(ini, kDrucker, QStringLiteral("ListePrinterOption"), false);
    o.ChartPrinterIndex = readInteger(ini, kDrucker, QStringLiteral("ChartPrinterIndex"), -1);
    o.ChartPrinterName = ini.readString(kDrucker, QStringLiteral("ChartPrinterName"), kDefaultPrinterName);
    o.ChartPrinterOption = readBool(ini, kDrucker, QStringLiteral("ChartPrinterOption"), false);

    o.Seriell = ini.readString(kVerbindung, QStringLiteral("Seriell"), kDefaultSeriell);
    o.SeriellName = ini.readString(kVerbindung, QStringLiteral("SeriellName"), kDefaultSeriellName);
    o.DeleteCount = readInteger(ini, kDatenbank, QStringLiteral("DeleteCount"), 0);

    // The program never starts minimised; unknown states start normal.
    const int state = readInteger(ini, kFenster, QStringLiteral("Status"), 0);
    settings.windowState =
        state == static_cast<int>(MainWindowState::Maximized) ? MainWindowState::Maximized
                                                               : MainWindowState::Normal;
    settings.listHeight =
        std::max(readInteger(ini, kFenster, QStringLiteral("Liste"), kDefaultListHeight), kMinListHeight);
    settings.languageIndex = readInteger(ini, kSprache, QStringLiteral("Index"), 1);
}

void saveSettings(const Settings &settings, const QLocale &locale)
{
    writeSettingsFile(settings, settings.settingsFilePath(), locale);
}

void writeSettingsFile(const Settings &settings, const QString &path, const QLocale &locale)
{
    // Like the private-profile functions, writing changes only our keys; anything else a user
    // put into the file stays.
    platform::IniFile ini =
        platform::IniFile::load(path, platform::IniEncoding::Windows1252, platform::IniFile::Links::Refuse);
    const IniOptionTyp &o = settings.IniOption;

    ini.writeString(kBetreiber, QStringLiteral("Firma"), o.Firma);
    ini.writeString(kBetreiber, QStringLiteral("Abteilung"), o.Abteilung);
    writeBool(ini, kVorgaben, QStringLiteral("ToolTips"), o.ToolTips);
    writeInteger(ini, kVorgaben, QStringLiteral("Stellweg"), o.Stellweg);
    writeInteger(ini, kVorgaben, QStringLiteral("RutschZeit"), o.RutschZeit);
    ini.writeString(kZeitachse, QStringLiteral("MinDateTime"), dateTimeText(o.MinDateTime, locale));
    writeInteger(ini, kDrucker, QStringLiteral("ListePrinterIndex"), o.ListePrinterIndex);
    ini.writeString(kDrucker, QStringLiteral("ListePrinterName"), o.ListePrinterName);
    writeBool(ini, kDrucker, QStringLiteral("ListePrinterOption"), o.ListePrinterOption);
    writeInteger(ini, kDrucker, QStringLiteral("ChartPrinterIndex"), o.ChartPrinterIndex);
    ini.writeString(kDrucker, QStringLiteral("ChartPrinterName"), o.ChartPrinterName);
    writeBool(ini, kDrucker, QStringLiteral("ChartPrinterOption"), o.ChartPrinterOption);
    ini.writeString(kVerbindung, QStringLiteral("Seriell"), o.Seriell);
    ini.writeString(kVerbindung, QStringLiteral("SeriellName"), o.SeriellName);
    writeInteger(ini, kDatenbank, QStringLiteral("DeleteCount"), o.DeleteCount);
    writeInteger(ini, kFenster, QStringLiteral("Status"), static_cast<int>(settings.windowState));
    writeInteger(ini, kFenster, QStringLiteral("Liste"), settings.listHeight);
    writeInteger(ini, kSprache, QStringLiteral("Index"), settings.languageIndex);

    try {
        ini.save(path);
    } catch (const platform::IniWriteError &error) {
        throw SettingsWriteError(path, error.reason());
    }
}

} // namespace workspace
