#include "workspace/database/measurement_database.h"

#include "evaluation/record.h"
#include "platform/db/data_set.h"
#include "workspace/master_data/messart_flags_loader.h"
#include "workspace/master_data/sensor_units.h"
#include "workspace/settings/settings.h"

#include <QFileInfo>

namespace workspace {

using platform::db::FieldDef;
using platform::db::FieldType;
namespace fld = evaluation::fld;

MeasurementDatabase::MeasurementDatabase() : m_base(kMeasurementDatabaseName)
{
    m_base.setPassword(platform::db::kFixedPassword);
    evaluation::applyRecordRules(m_base);
}

StartupState MeasurementDatabase::open(const QString &dataPath, evaluation::TMessartFlags &flags,
                                       SensorUnits &units, const OpenSteps &steps)
{
    m_state = StartupState::Normal;
    m_base.close();
    m_base.setPassword(platform::db::kFixedPassword);
    m_base.setFileName(dataPath + kMeasurementFileName);
    if (!QFileInfo(m_base.fileName()).isFile()) {
        m_state = StartupState::FileMissing;
        return m_state;
    }
    try {
        m_base.open();
    } catch (const platform::db::OpenError &) {
        m_state = StartupState::PasswordRefused;
        return m_state;
    }
    if (m_base.encryptionMethod() != platform::db::method::Current) {
        m_state = StartupState::WrongCipher;
        return m_state;
    }
    // Every table upgrade runs before any master data are read.
    upgradeLoggerTable();
    UpdateTableStructure();
    // Marks left behind by a program that did not end normally must not survive.
    clearComparisonMarks();

    platform::db::DataSet TableNote(m_base);
    flags = LoadMessartFlags(TableNote);
    units.LoadSensorUnits(m_base);

    if (steps.UpdateCounts)
        steps.UpdateCounts();
    if (steps.InitSorting)
        steps.InitSorting();
    if (steps.ToggleMenueButtons)
        steps.ToggleMenueButtons();
    if (steps.focusList)
        steps.focusList();
    return m_state;
}

void MeasurementDatabase::upgradeLoggerTable()
{
    m_base.addMissingFields(evaluation::kLoggerTable,
                            {FieldDef{fld::Marke_E, FieldType::Float, 0, false, 0.0},
                             FieldDef{fld::Marke_F, FieldType::Float, 0, false, 0.0},
                             FieldDef{fld::Minwert, FieldType::Float, 0, false, 0.0}});
    // Files from before the list index get it once; building it over years of runs takes a
    // few seconds, after which the list opens without sorting or reading curves.
    for (const platform::db::IndexDef &index : {evaluation::listIndexDef(), evaluation::dateIndexDef()})
        if (!m_base.findIndex(evaluation::kLoggerTable, index.name))
            m_base.createIndex(evaluation::kLoggerTable, index);
}

void MeasurementDatabase::UpdateTableStructure()
{
    m_base.addMissingFields(QStringLiteral("Messart"),
                            {FieldDef{QStringLiteral("Festhaltung"), FieldType::Boolean, 0, false, false}});
    m_base.addMissingFields(QStringLiteral("Sensor"),
                            {FieldDef{QStringLiteral("Einheit"), FieldType::String, 5, false, QStringLiteral("kN")}});
}

void MeasurementDatabase::clearComparisonMarks()
{
    m_base.exec(QStringLiteral("UPDATE Logger SET DiaMarke = 0, DiaNummer = -1 WHERE DiaMarke <> 0"),
                QVariantList{});
}

void MeasurementDatabase::closeSequence(Settings &settings, const CloseSteps &steps)
{
    if (steps.beforeClose)
        steps.beforeClose();
    if (m_base.isOpen()) {
        if (m_state == StartupState::Normal)
            clearComparisonMarks();
        m_base.close();
    }
    // Only a database that opened normally can be compacted; on any other file the compaction
    // would fail at every exit.
    if (m_state != StartupState::Normal)
        return;
    if (settings.IniOption.DeleteCount >= kCompactAfterDeletions) {
        if (steps.compact)
            steps.compact(m_base.fileName());
        else
            platform::db::Database::compact(m_base.fileName(), platform::db::kFixedPassword);
        settings.IniOption.DeleteCount = 0;
    }
    try {
        saveSettings(settings);
    } catch (const SettingsWriteError &e) {
        const QString message = settingsWriteErrorMessage(e.path(), effectiveLanguage(settings.languageIndex));
        if (steps.showError)
            steps.showError(message);
        else
            throw;
    }
}

} // namespace workspace
