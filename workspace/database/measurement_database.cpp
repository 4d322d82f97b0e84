#include "workspace/database/measurement_database.h"

#include "evaluation/record.h"
#include "platform/db/data_set.h"
#include "workspace/master_data/messart_flags_loader.h"
#include "workspace/master_data/sensor_units.h"
#include "workspace/settings/settings.h"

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
    using namespace platform::db;
    m_state = StartupState::Normal;
    m_failure = StartupFailureInfo{};
    m_base.close();
    m_base.setPassword(kFixedPassword);
    m_base.setFileName(dataPath + kMeasurementFileName);
    m_failure.file = m_base.fileName();
    try {
        m_base.open();
    } catch (const FileNotFoundError &) {
        return fail(StartupFailure::FileMissing);
    } catch (const DatabaseInUseError &) {
        return fail(StartupFailure::InUse);
    } catch (const UnsafeCompanionError &e) {
        m_failure.file = e.companion();
        return fail(StartupFailure::UnsafeCompanion);
    } catch (const PasswordRefusedError &) {
        return fail(StartupFailure::PasswordRefused);
    } catch (const DbError &e) {
        return fail(StartupFailure::Unreadable, e.message());
    }
    if (m_base.encryptionMethod() != method::Current)
        return fail(StartupFailure::WrongCipher);
    try {
        // Nothing is written before the file has shown itself to be ours and writable.
        if (!checkStructure())
            return m_state;
        if (m_base.isReadOnly())
            return fail(StartupFailure::ReadOnly);
        // Every table upgrade runs before any master data are read.
        upgradeLoggerTable();
        UpdateTableStructure();
        // Marks left behind by a program that did not end normally must not survive.
        clearComparisonMarks();

        DataSet TableNote(m_base);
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
    } catch (const DatabaseInUseError &) {
        return fail(StartupFailure::InUse);
    } catch (const ReadOnlyError &) {
        return fail(StartupFailure::ReadOnly);
    } catch (const DbError &e) {
        return fail(StartupFailure::Unreadable, e.message());
    } catch (const std::exception &e) {
        return fail(StartupFailure::Unreadable, QString::fromLocal8Bit(e.what()));
    }
    return m_state;
}

StartupState MeasurementDatabase::fail(StartupFailure kind, const QString &detail)
{
    m_failure.kind = kind;
    m_failure.detail = detail;
    switch (kind) {
    case StartupFailure::FileMissing:
        m_state = StartupState::FileMissing;
        break;
    case StartupFailure::WrongCipher:
        // The database stays open; the caller closes it before the message.
        m_state = StartupState::WrongCipher;
        return m_state;
    default:
        m_state = StartupState::PasswordRefused;
        break;
    }
    m_base.close();
    return m_state;
}

bool MeasurementDatabase::checkStructure()
{
    // Fields that the open, the close and the master data read and no upgrade adds.
    static const struct {
        const char *table;
        std::initializer_list<const char *> fields;
    } required[] = {
        {"Logger", {"LoggerID", "Bezeichner", "DatumZeit", "DiaMarke", "DiaNummer"}},
        {"Messart", {"Messart", "Blockiert"}},
        {"Sensor", {"Sensor"}},
    };
    for (const auto &r : required) {
        const QString table = QString::fromLatin1(r.table);
        if (!m_base.tableExists(table)) {
            m_failure.table = table;
            fail(StartupFailure::MissingTable);
            return false;
        }
        for (const char *field : r.fields) {
            if (!m_base.hasField(table, QString::fromLatin1(field))) {
                m_failure.table = table;
                m_failure.field = QString::fromLatin1(field);
                fail(StartupFailure::MissingField);
                return false;
            }
        }
    }
    return true;
}

QString MeasurementDatabase::startupFailureText(int language) const
{
    return workspace::startupFailureText(m_failure, language);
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
    // Looked for first: a write, even one that changes nothing, waits for every other program
    // reading the file.
    if (!m_base.scalar(QStringLiteral("SELECT 1 FROM Logger WHERE DiaMarke <> 0 LIMIT 1")).isValid())
        return;
    m_base.exec(QStringLiteral("UPDATE Logger SET DiaMarke = 0, DiaNummer = -1 WHERE DiaMarke <> 0"),
                QVariantList{});
}

QStringList MeasurementDatabase::closeSequence(Settings &settings, const CloseSteps &steps)
{
    const int language = effectiveLanguage(settings.languageIndex);
    QStringList reported;
    auto report = [&](const QString &message) {
        reported << message;
        if (steps.showError)
            steps.showError(message);
    };
    auto reason = [](const std::exception &e) {
        if (const auto *db = dynamic_cast<const platform::db::DbError *>(&e))
            return db->message();
        return QString::fromLocal8Bit(e.what());
    };

    if (steps.beforeClose)
        steps.beforeClose();
    if (m_base.isOpen()) {
        if (m_state == StartupState::Normal) {
            try {
                clearComparisonMarks();
            } catch (const std::exception &e) {
                report(closeFailureText(m_base.fileName(), reason(e), language));
            }
        }
        m_base.close();
    }
    // Only a database that opened normally can be compacted; on any other file the compaction
    // would fail at every exit.
    if (m_state != StartupState::Normal)
        return reported;
    if (settings.IniOption.DeleteCount >= kCompactAfterDeletions) {
        // A failed compaction keeps the counter, so that the next close tries again.
        try {
            if (steps.compact)
                steps.compact(m_base.fileName());
            else
                platform::db::Database::compact(m_base.fileName(), platform::db::kFixedPassword);
            settings.IniOption.DeleteCount = 0;
        } catch (const std::exception &e) {
            report(compactionFailureText(m_base.fileName(), reason(e), language));
        }
    }
    try {
        saveSettings(settings);
    } catch (const SettingsWriteError &e) {
        report(settingsWriteErrorMessage(e.path(), language));
    }
    return reported;
}

} // namespace workspace
