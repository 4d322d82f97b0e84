#pragma once
// The small codes a measurement record carries besides its values: the flags of a measurement
// type, the unit codes of a sensor letter and the marks the residual evaluation leaves in
// Marke_E / Marke_F when it fails.
#include <array>

namespace evaluation {

// How runs of one measurement type are evaluated. The effects apply to force sensors and to
// letters without a unit.
struct TMessartFlag {
    // Sliding-force evaluation: steep start and end thresholds, the window C to D with its mean
    // (Mittelwert), no residual force.
    bool Blockiert = false;
    // Holding measurement: no markers are searched, Stellzeit is the run's duration, neither
    // Mittelwert nor Restwert.
    bool Festhaltung = false;

    friend bool operator==(const TMessartFlag &, const TMessartFlag &) = default;
};

// One entry per measurement-type digit 0 to 9.
inline constexpr int kMessartCount = 10;
using TMessartFlags = std::array<TMessartFlag, kMessartCount>;

// What the sensor-unit lookup answers for a sensor letter.
namespace sensor_unit {
inline constexpr int None = -1;    // letter without a known unit: evaluated like a force sensor
inline constexpr int Force = 0;    // kN
inline constexpr int Travel = 1;   // mm
inline constexpr int Pressure = 2; // bar
} // namespace sensor_unit

// Marker values that stand for "not found" rather than for a time.
namespace marks {
// Marke_A when no rise steep enough was found.
inline constexpr double kNoRiseMarkeA = 0.01;
// Marke_E (with Marke_F 0) when at most 2 s of curve follow marker B.
inline constexpr double kAfterRunTooShortE = -1.0;
inline constexpr double kAfterRunTooShortF = 0.0;
// Marke_F (with Marke_E at the last reference tried) when no stretch of 2 s after marker B stays
// within 0.1 of its first value.
inline constexpr double kNoStableStretchF = -1.0;
} // namespace marks

} // namespace evaluation
