#include "evaluation/run_evaluator.h"

#include "evaluation/record.h"
#include "platform/core/datetime.h"
#include "platform/db/data_set.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace evaluation {

using platform::db::DataSet;
using platform::db::Field;

namespace {

// Seconds x 100 as a sample index, cut toward zero. Indexes stay in the 32-bit range the logger
// software used; a value that is no number (a broken Dauer) counts as 0.
qint64 truncIndex(long double x)
{
    if (std::isnan(x))
        return 0;
    x = std::trunc(x);
    if (x < static_cast<long double>(INT32_MIN))
        return INT32_MIN;
    if (x > static_cast<long double>(INT32_MAX))
        return INT32_MAX;
    return static_cast<qint64>(x);
}

// The same, rounded half to even.
qint64 roundIndex(double x)
{
    if (std::isnan(x))
        return 0;
    x = std::nearbyint(x);
    if (x < static_cast<double>(INT32_MIN))
        return INT32_MIN;
    if (x > static_cast<double>(INT32_MAX))
        return INT32_MAX;
    return static_cast<qint64>(x);
}

// Rate of change per second over 0.2 s (20 samples), stored as a single.
inline float gradientOf(float later, float earlier)
{
    return static_cast<float>(5.0L * (static_cast<long double>(later) - earlier));
}

// Sample index k as seconds.
inline double secondsOfIndex(qint64 k)
{
    return static_cast<double>(static_cast<long double>(k) * 0.01L);
}

// The largest float not above x: for every float v, v > x exactly when v > floatBelow(x), so the
// searches compare singles with singles.
float floatBelow(long double x)
{
    float f = static_cast<float>(x);
    if (static_cast<long double>(f) > x)
        f = std::nextafter(f, -std::numeric_limits<float>::infinity());
    return f;
}

// Frees the curve however the evaluation ends.
class CurveRelease {
public:
    explicit CurveRelease(std::function<void()> release) : m_release(std::move(release)) {}
    ~CurveRelease() { m_release(); }
    CurveRelease(const CurveRelease &) = delete;
    CurveRelease &operator=(const CurveRelease &) = delete;

private:
    std::function<void()> m_release;
};

} // namespace

// The record's fields the evaluation reads and writes, looked up once per call.
struct RunEvaluator::Fields {
    explicit Fields(DataSet &d)
        : ds(d),
          Messwerte(d.field(fld::Messwerte)),
          Dauer(d.field(fld::Dauer)),
          Maxwert(d.field(fld::Maxwert)),
          Sensor(d.field(fld::Sensor)),
          Messart(d.field(fld::Messart)),
          Stellweg(d.field(fld::Stellweg)),
          Stellzeit(d.field(fld::Stellzeit)),
          Mittelwert(d.field(fld::Mittelwert)),
          Restwert(d.field(fld::Restwert)),
          Minwert(d.field(fld::Minwert)),
          Marke_A(d.field(fld::Marke_A)),
          Marke_B(d.field(fld::Marke_B)),
          Marke_C(d.field(fld::Marke_C)),
          Marke_D(d.field(fld::Marke_D)),
          Marke_E(d.field(fld::Marke_E)),
          Marke_F(d.field(fld::Marke_F))
    {
    }

    // "Datensatz "W12" vom 01.02.2024 10:15:00", to tell the user which record failed.
    QString describeRecord() const
    {
        QString text = QStringLiteral("Datensatz \"%1\"").arg(ds.findField(fld::Bezeichner).asString());
        const Field date = ds.findField(fld::DatumZeit);
        if (date.isValid() && !date.isNull())
            text += QStringLiteral(" vom %1").arg(platform::fromDateTimeValue(date.asDateTime())
                                                      .toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
        return text;
    }

    // The measurement-type digit; anything but one digit 0 to 9 is refused.
    int messartDigit() const
    {
        const QString text = Messart.asString();
        if (text.size() == 1 && text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('9'))
            return text.at(0).unicode() - '0';
        throw EvaluationError(QStringLiteral("Ungültige Messart \"%1\" (erwartet eine Ziffer von 0 bis 9) "
                                             "im %2.")
                                  .arg(text, describeRecord()));
    }

    // The record refuses a travel outside its range; find out before anything is written.
    void checkTravel(int travel) const
    {
        platform::db::Database *db = ds.database();
        if (!db || ds.tableName().isEmpty())
            return; // the data set checks no range either
        const auto range = db->fieldRange(ds.tableName(), fld::Stellweg);
        if (range && (travel < range->first || travel > range->second))
            throw EvaluationError(QStringLiteral("Stellweg %1 mm liegt außerhalb des zulässigen Bereichs "
                                                 "%2 bis %3 mm (%4).")
                                      .arg(travel)
                                      .arg(range->first)
                                      .arg(range->second)
                                      .arg(describeRecord()));
    }

    DataSet &ds;
    Field Messwerte, Dauer, Maxwert, Sensor, Messart, Stellweg, Stellzeit, Mittelwert, Restwert,
        Minwert, Marke_A, Marke_B, Marke_C, Marke_D, Marke_E, Marke_F;
};

namespace {

void requireEditing(DataSet &ds)
{
    if (ds.state() != DataSet::State::Edit && ds.state() != DataSet::State::Insert)
        throw EvaluationError(
            QStringLiteral("Der Datensatz wird nicht bearbeitet; die Auswertung ist nicht möglich."));
}

} // namespace

void RunEvaluator::EvaluateRun(DataSet &ds, TMessartFlags flags, int RutschZeit,
                               const EvaluationContext &context)
{
    requireEditing(ds);
    Fields f(ds);

    const int unit = context.sensorUnit ? context.sensorUnit(f.Sensor.asString()) : sensor_unit::None;
    const bool forceRun = unit != sensor_unit::Travel && unit != sensor_unit::Pressure;

    // Everything that can refuse the record is checked before the first field is written, so a
    // refused record is left exactly as it came.
    const bool messartWasNull = f.Messart.isNull();
    int digit = 0;
    if (forceRun) {
        if (!messartWasNull)
            digit = f.messartDigit();
        if (!flags[digit].Festhaltung && f.Stellweg.isNull())
            f.checkTravel(context.Stellweg);
    }

    CurveRelease release([this] { ReleaseCurve(); });
    LoadCurve(f);

    WorkingState &s = m_state;
    s.Duration = static_cast<float>(f.Dauer.asFloat());
    s.PeakValue = static_cast<float>(f.Maxwert.asFloat());
    const float duration = s.Duration;
    const long double peak = s.PeakValue;

    f.Marke_A.setFloat(0.0);
    f.Marke_B.setFloat(static_cast<double>(duration - 0.1L));
    f.Marke_C.setFloat(0.0);
    f.Marke_D.setFloat(0.0);
    f.Marke_E.setFloat(0.0);
    f.Marke_F.setFloat(0.0);

    s.SensorUnitIndex = unit;

    if (unit == sensor_unit::Travel) {
        f.Mittelwert.clear();
        f.Restwert.clear();
        f.Stellweg.clear();
        s.SampleCount = truncIndex(duration * 100.0L);
        f.Marke_A.setFloat(marks::kNoRiseMarkeA);
        s.ThresholdA = static_cast<float>(0.5L * peak);
        s.ThresholdB = 0.25f;
        s.ScanCount = s.SampleCount - 100;
        // A travel curve is searched with the conditions that match these thresholds, those of
        // a type without Blockiert, whatever type the record before it had.
        m_markSearchBlockiert = false;
        FindMinimum(f);
        FindMarkA(f);
        FindMarkB(f);
        ComputeStellzeit(f);
        return;
    }

    if (unit == sensor_unit::Pressure) {
        f.Mittelwert.clear();
        f.Restwert.clear();
        f.Messart.clear();
        f.Stellweg.clear();
        f.Stellzeit.clear();
        f.Minwert.setFloat(0.0);
        return;
    }

    // Force sensor, or a letter without a known unit.
    s.ThresholdA = s.PeakValue;
    s.ThresholdB = s.PeakValue;
    s.SampleCount = truncIndex(duration * 100.0L);
    f.Minwert.setFloat(0.0);
    if (messartWasNull)
        f.Messart.setString(QStringLiteral("0"));
    s.MessartIndex = digit;
    const TMessartFlag flag = flags[digit];

    if (flag.Festhaltung) {
        f.Mittelwert.clear();
        f.Restwert.clear();
        f.Stellzeit.setFloat(duration);
        return;
    }

    f.Marke_A.setFloat(marks::kNoRiseMarkeA);
    if (flag.Blockiert) {
        s.ThresholdB = static_cast<float>(0.5L * peak);
        s.ScanCount = s.SampleCount - 100;
    } else {
        s.ThresholdA = static_cast<float>(0.5L * peak);
        s.ThresholdB = 0.25f;
        s.ScanCount = s.SampleCount - 20;
    }
    if (f.Stellweg.isNull())
        f.Stellweg.setFloat(context.Stellweg);

    m_markSearchBlockiert = flag.Blockiert;
    FindMarkA(f);
    FindMarkB(f);
    ComputeStellzeit(f);
    applySlidingWindow(f, flag, RutschZeit, duration);

    if (flag.Blockiert) {
        f.Marke_E.setFloat(0.0);
        f.Marke_F.setFloat(0.0);
        f.Restwert.clear();
    } else {
        ComputeRestwert(f);
    }
}

void RunEvaluator::ReevaluateMarkers(DataSet &ds, TMessartFlags flags, int RutschZeit)
{
    requireEditing(ds);
    Fields f(ds);
    // Read for every record, sensor "H" included, and before anything is written.
    const int digit = f.messartDigit();
    const TMessartFlag flag = flags[digit];

    CurveRelease release([this] { ReleaseCurve(); });
    LoadCurve(f);
    const float duration = static_cast<float>(f.Dauer.asFloat());

    ComputeStellzeit(f);
    // Sensor "H" shows its curve inverted; only its throwing time follows a moved marker.
    if (f.Sensor.asString() == QLatin1String("H"))
        return;

    applySlidingWindow(f, flag, RutschZeit, duration);
    if (!flag.Blockiert && !flag.Festhaltung) {
        ComputeRestwert(f);
    } else {
        f.Marke_E.setFloat(0.0);
        f.Marke_F.setFloat(0.0);
        f.Restwert.clear();
    }
}

// Chooses the sliding-force window from the throwing time: one second after marker A for
// RutschZeit seconds, or 0.5 s to 1 s after it when the throw is shorter than that. A type with
// Blockiert gets the window, clipped to the run's duration, and its mean; any other type
// neither.
void RunEvaluator::applySlidingWindow(Fields &f, const TMessartFlag &flag, int RutschZeit,
                                      float duration)
{
    WorkingState &s = m_state;
    s.OffsetC = 1.0f;
    // Equality takes the long window.
    if (static_cast<long double>(f.Stellzeit.asFloat()) < static_cast<long double>(RutschZeit) + 1) {
        s.OffsetC = 0.5f;
        s.OffsetD = 1.0f;
    } else {
        s.OffsetD = static_cast<float>(static_cast<long double>(RutschZeit) + 1.0L);
    }

    if (!flag.Blockiert) {
        f.Marke_C.setFloat(0.0);
        f.Marke_D.setFloat(0.0);
        f.Mittelwert.clear();
        return;
    }
    const long double markeA = f.Marke_A.asFloat();
    double c = static_cast<double>(markeA + s.OffsetC);
    if (c > duration)
        c = duration;
    f.Marke_C.setFloat(c);
    double d = static_cast<double>(markeA + s.OffsetD);
    if (d > duration)
        d = duration;
    f.Marke_D.setFloat(d);
    ComputeMittelwert(f);
}

void RunEvaluator::LoadCurve(Fields &f)
{
    const qint64 n = truncIndex(static_cast<long double>(f.Dauer.asFloat()) * 100.0L);
    m_state.CurveLength = std::max<qint64>(n + 1, 0);
    platform::db::BlobReadStream stream(f.Messwerte);
    m_blob = stream.bytes(); // implicitly shared: the bytes are read once and not copied
    m_curve = m_blob.constData();
    // Values asked for beyond the blob, or beyond Trunc(Dauer x 100), read as 0 (sample()).
    m_curveCount = std::min<qint64>(m_state.CurveLength, m_blob.size() / 4);
}

void RunEvaluator::ReleaseCurve()
{
    m_blob = QByteArray();
    m_curve = nullptr;
    m_curveCount = 0;
}

inline float RunEvaluator::sample(qint64 i) const
{
    if (i < 0 || i >= m_curveCount)
        return 0.0f;
    return qFromLittleEndian<float>(m_curve + 4 * i);
}

// Smallest value among the first ScanCount samples, never above the peak.
void RunEvaluator::FindMinimum(Fields &f)
{
    float m = m_state.PeakValue;
    const qint64 scan = m_state.ScanCount;
    const qint64 inData = std::min(scan, m_curveCount);
    for (qint64 i = 0; i < inData; ++i) {
        const float v = qFromLittleEndian<float>(m_curve + 4 * i);
        if (v < m)
            m = v;
    }
    // The rest of the scan reads zeros.
    if (scan > m_curveCount && 0.0f < m)
        m = 0.0f;
    f.Minwert.setFloat(m);
}

// Start of the throw: the end of the first 0.2 s window that rises faster than ThresholdA and
// ends above a share of the peak. Without a hit Marke_A keeps what the caller wrote.
void RunEvaluator::FindMarkA(Fields &f)
{
    WorkingState &s = m_state;
    const long double peak = s.PeakValue;
    const float share = floatBelow(m_markSearchBlockiert ? 0.75L * peak : 0.1L * peak);
    const float threshold = s.ThresholdA;
    auto hit = [&](float cur, float gradient) { return gradient > threshold && cur > share; };

    const qint64 scan = s.ScanCount;
    const qint64 inData = std::min(scan, m_curveCount);
    float cur = s.CurValue;
    float gradient = s.Gradient;
    qint64 i = 0;
    bool found = false;
    // Windows wholly inside the loaded values first, without bounds checks.
    const qint64 bothInData = std::min(inData, m_curveCount - 20);
    for (; i < bothInData; ++i) {
        cur = qFromLittleEndian<float>(m_curve + 4 * (i + 20));
        gradient = gradientOf(cur, qFromLittleEndian<float>(m_curve + 4 * i));
        if (hit(cur, gradient)) {
            found = true;
            break;
        }
    }
    for (; !found && i < inData; ++i) {
        cur = sample(i + 20);
        gradient = gradientOf(cur, sample(i));
        if (hit(cur, gradient)) {
            found = true;
            break;
        }
    }
    if (!found && i < scan) {
        // From here on both samples of every window read 0: the first such window decides for all.
        cur = 0.0f;
        gradient = gradientOf(0.0f, 0.0f);
        found = hit(cur, gradient);
    }
    s.CurValue = cur;
    s.Gradient = gradient;
    if (found)
        f.Marke_A.setFloat(secondsOfIndex(i + 20));
}

// End of the throw: searched backwards for the last 0.2 s window that falls faster than
// ThresholdB. An end not more than 0.5 s after marker A counts as not found.
void RunEvaluator::FindMarkB(Fields &f)
{
    WorkingState &s = m_state;
    const double markeA = f.Marke_A.asFloat();
    double markeB = f.Marke_B.asFloat();
    const qint64 lo = roundIndex(markeA * 100.0 + 20.0);
    const float share = floatBelow(0.25L * static_cast<long double>(s.PeakValue));
    const float threshold = s.ThresholdB;
    const bool blockiert = m_markSearchBlockiert;
    auto hit = [&](float cur, float gradient) {
        return gradient > threshold && (!blockiert || cur > share);
    };

    float cur = s.CurValue;
    float gradient = s.Gradient;
    qint64 i = s.SampleCount - 1;
    bool found = false;
    const qint64 zerosFrom = m_curveCount + 20; // from here both samples of a window read 0
    if (i >= lo && i >= zerosFrom) {
        cur = 0.0f;
        gradient = gradientOf(0.0f, 0.0f);
        if (hit(cur, gradient))
            found = true;
        else
            i = zerosFrom - 1;
    }
    // Windows partly beyond the loaded values, then those wholly inside without bounds checks.
    // Every loop stops on its hit without stepping past it, so i is the hit's index whichever
    // of them (or the zero-tail shortcut above) found it.
    for (; !found && i >= lo && i >= m_curveCount; --i) {
        cur = sample(i - 20);
        gradient = gradientOf(cur, sample(i));
        if (hit(cur, gradient)) {
            found = true;
            break;
        }
    }
    const qint64 low = std::max<qint64>(lo, 20);
    for (; !found && i >= low; --i) {
        cur = qFromLittleEndian<float>(m_curve + 4 * (i - 20));
        gradient = gradientOf(cur, qFromLittleEndian<float>(m_curve + 4 * i));
        if (hit(cur, gradient)) {
            found = true;
            break;
        }
    }
    for (; !found && i >= lo; --i) {
        cur = sample(i - 20);
        gradient = gradientOf(cur, sample(i));
        if (hit(cur, gradient)) {
            found = true;
            break;
        }
    }
    s.CurValue = cur;
    s.Gradient = gradient;
    if (found)
        markeB = secondsOfIndex(i - 20);
    if (markeB <= markeA + 0.5)
        markeB = static_cast<double>(s.Duration - 0.1L);
    f.Marke_B.setFloat(markeB);
}

void RunEvaluator::ComputeStellzeit(Fields &f)
{
    if (f.Marke_A.isNull() || f.Marke_B.isNull()) {
        f.Stellzeit.clear();
        return;
    }
    f.Stellzeit.setFloat(static_cast<double>(static_cast<long double>(f.Marke_B.asFloat())
                                             - f.Marke_A.asFloat()));
}

// Mean of the samples from Marke_C up to, not including, Marke_D.
void RunEvaluator::ComputeMittelwert(Fields &f)
{
    const qint64 c = truncIndex(static_cast<long double>(f.Marke_C.asFloat()) * 100.0L);
    if (c <= 0)
        return;
    const qint64 d = truncIndex(static_cast<long double>(f.Marke_D.asFloat()) * 100.0L);
    if (d <= c) {
        // Both ends clipped to the same sample: the window holds nothing to average.
        f.Mittelwert.clear();
        return;
    }
    double sum = 0.0;
    const qint64 inData = std::min(d, m_curveCount); // samples beyond add 0
    for (qint64 k = c; k < inData; ++k)
        sum = static_cast<double>(static_cast<long double>(sum)
                                  + qFromLittleEndian<float>(m_curve + 4 * k));
    f.Mittelwert.setFloat(static_cast<double>(static_cast<long double>(sum)
                                              / static_cast<long double>(d - c)));
}

// Residual force: the first stretch of 200 samples after marker B that stays within 0.1 of its
// first value. A broken stretch restarts at the sample that broke it.
void RunEvaluator::ComputeRestwert(Fields &f)
{
    const qint64 end = truncIndex(static_cast<long double>(f.Dauer.asFloat()) * 100.0L);
    qint64 j = truncIndex(static_cast<long double>(f.Marke_B.asFloat()) * 100.0L);
    if (end - 200 <= j) {
        f.Marke_E.setFloat(marks::kAfterRunTooShortE);
        f.Marke_F.setFloat(marks::kAfterRunTooShortF);
        return;
    }
    float ref = sample(j);
    qint64 e = j;
    qint64 last = -100;
    int count = 0;
    // Terminates soon after the loaded values end: from there on every sample reads 0.
    for (; j < end; ++j) {
        const float v = sample(j);
        const float diff = static_cast<float>(static_cast<long double>(v) - ref);
        if (std::fabs(diff) < 0.1L) {
            if (++count == 200) {
                f.Restwert.setFloat(v);
                last = e + 200;
                break;
            }
        } else {
            count = 0;
            ref = v;
            e = j;
            last = -100;
        }
    }
    f.Marke_E.setFloat(static_cast<double>(static_cast<long double>(e) / 100.0L));
    f.Marke_F.setFloat(static_cast<double>(static_cast<long double>(last) / 100.0L));
}

} // namespace evaluation
