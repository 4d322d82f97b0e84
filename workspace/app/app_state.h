#pragma once
// The evaluation program's program-wide state in one object: the program creates one at start,
// tests create fresh ones. Windows and batches reach the settings, the measurement database,
// the master-data lookups and the batch flags through it.
#include "evaluation/record_codes.h"
#include "evaluation/run_evaluator.h"
#include "workspace/database/measurement_database.h"
#include "workspace/master_data/sensor_units.h"
#include "workspace/settings/settings.h"

namespace workspace {

struct AppState {
    Settings settings;
    MeasurementDatabase database;
    SensorUnits sensorUnits; // owned by the options window's logic; rebuilt when it closes
    evaluation::TMessartFlags MessartFlags{};
    evaluation::RunEvaluator evaluator;
    // False while a batch runs: the chart does not follow the list.
    bool UpdatesEnabled = false;
    // True while the deletion runs: the list filter accepts every record.
    bool DeletingRecords = false;

    // Opens the measurement database in the data folder and loads the master data.
    StartupState openDatabase(const OpenSteps &steps = {})
    {
        return database.open(settings.DataPath, MessartFlags, sensorUnits, steps);
    }

    // What the run evaluation reads from the program: the sensor-unit lookup and the default
    // travel. The lookup refers to this object, which outlives every evaluation.
    evaluation::EvaluationContext evaluationContext() const
    {
        evaluation::EvaluationContext c;
        c.sensorUnit = [this](const QString &code) { return sensorUnits.SensorUnit(code); };
        c.Stellweg = settings.IniOption.Stellweg;
        return c;
    }

    // Evaluates the current record of a data set in insert or edit state with the program's
    // flags and sliding-force window; the caller posts.
    void EvaluateRun(platform::db::DataSet &ds)
    {
        evaluator.EvaluateRun(ds, MessartFlags, settings.IniOption.RutschZeit, evaluationContext());
    }
};

} // namespace workspace
