#pragma once
// The run evaluation: derives markers A to F, Stellzeit, Minwert, Mittelwert and Restwert of one
// measurement record from its sample curve, and re-derives the values that follow from markers
// A and B after the user moved them. Works on the current record of a data set that is in edit
// or insert state and never posts it; posting or cancelling is the caller's step.
//
// Arithmetic follows the logger software's rules to the last bit: samples and working values are
// 4-byte floats, fields are doubles, intermediate products, sums and differences are long double
// (80-bit), seconds become sample indexes by truncation (Round, half to even, only for the lower
// bound of the end search), all comparisons strict.
#include "evaluation/record_codes.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <stdexcept>

namespace platform::db {
class DataSet;
}

namespace evaluation {

// A record the evaluation cannot work on (a measurement type that is no digit, a default travel
// the record refuses, a data set not in edit or insert state). Raised before any field is
// written, so the caller can cancel the record as it was.
class EvaluationError : public std::runtime_error {
public:
    explicit EvaluationError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// Unit code of a sensor letter (sensor_unit::Force, Travel, Pressure or None).
using SensorUnitLookup = std::function<int(const QString &sensor)>;

// What the evaluation reads from the program around it.
struct EvaluationContext {
    // The sensor-unit lookup of the master data; when empty every letter has no known unit.
    SensorUnitLookup sensorUnit;
    // Default travel in mm (the setting Stellweg), written into a force run without travel.
    int Stellweg = 160;
};

// Holds the evaluation's working state; the application state owns one. Not re-entrant: one
// evaluation at a time, on one thread.
class RunEvaluator {
public:
    // Working values of the last evaluation, kept for inspection. MessartIndex outlives a call:
    // it is the type digit of the last record evaluated as a force run (0 before the first).
    struct WorkingState {
        int SensorUnitIndex = sensor_unit::None;
        float Duration = 0.0f;
        float PeakValue = 0.0f;
        qint64 SampleCount = 0;
        qint64 ScanCount = 0;
        float ThresholdA = 0.0f;
        float ThresholdB = 0.0f;
        float CurValue = 0.0f;
        float Gradient = 0.0f;
        int MessartIndex = 0;
        float OffsetC = 0.0f;
        float OffsetD = 0.0f;
        // Number of values the last LoadCurve asked for: Trunc(Dauer x 100) + 1, never below 0.
        qint64 CurveLength = 0;
    };

    // Evaluates the current record of ds (edit or insert state). Reads Messwerte, Dauer, Maxwert,
    // Sensor, Messart and Stellweg; writes the markers, Stellzeit, Minwert, Mittelwert, Restwert
    // and brings Messart and Stellweg into the form the sensor asks for. Throws EvaluationError
    // before writing anything when Messart is no digit or the default travel is refused.
    void EvaluateRun(platform::db::DataSet &ds, TMessartFlags flags, int RutschZeit,
                     const EvaluationContext &context);

    // Re-derives Stellzeit, Marke_C to Marke_F, Mittelwert and Restwert of the current record of
    // ds (edit state) from the Marke_A and Marke_B the caller wrote. For sensor "H" only
    // Stellzeit changes. Throws EvaluationError before writing anything when Messart is no digit.
    void ReevaluateMarkers(platform::db::DataSet &ds, TMessartFlags flags, int RutschZeit);

    const WorkingState &state() const { return m_state; }

private:
    struct Fields;

    void LoadCurve(Fields &f);
    void ReleaseCurve();
    void FindMinimum(Fields &f);
    void FindMarkA(Fields &f);
    void FindMarkB(Fields &f);
    void ComputeStellzeit(Fields &f);
    void ComputeMittelwert(Fields &f);
    void ComputeRestwert(Fields &f);
    void applySlidingWindow(Fields &f, const TMessartFlag &flag, int RutschZeit, float duration);

    // Sample i of the loaded curve; 0 outside the values that were read.
    float sample(qint64 i) const;

    WorkingState m_state;
    // Whether the marker searches use the steep hit conditions of a type with Blockiert.
    bool m_markSearchBlockiert = false;
    // The curve is a view on the blob's bytes, read once per evaluation: no copy, no allocation
    // beyond the blob itself, whatever Dauer claims.
    QByteArray m_blob;
    const char *m_curve = nullptr;
    qint64 m_curveCount = 0;
};

} // namespace evaluation
