#pragma once
// Building one exchange record from a source run, shared by the database and the CSV import:
// the identifier normalisation, the marker check, the samples text turned into the curve blob
// with its duration, and the fixed values every imported record carries.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace ruxa {

// Designation of the tested switch as the key stores it: trimmed, umlauts and "ß" spelled out,
// at most 9 characters, a to z in upper case. Empty when nothing is left.
QString MakeBezeichner(const QString &text);

// Markers of one run as the older software delivered them; times in seconds.
struct MarkierungTyp {
    float MarkierungA = 0;
    float MarkierungB = 0;
    float MarkierungC = 0;
    float MarkierungD = 0;
    float MarkierungDauer = 0;
    float MarkierungMax = 0;
    std::optional<double> MarkierungMittel; // Null: no sliding force
};

// Plausibility of the markers: an end mark not after the start mark becomes 0.1 s before the
// end of the recording; a sliding window of 0.75 s or less, or a mean force not above half the
// peak, is discarded (C = D = 0, no mean force).
void CheckMarken(MarkierungTyp &marks);

// Appends the samples of a text of numbers separated by blanks to `blob` as little-endian
// 4-byte floats and returns the number of samples. Only the blank separates; each token is read
// by the number reading. Works in place: no allocation per sample.
qsizetype appendSamples(QByteArrayView samplesText, QByteArray &blob);

// Duration of a curve of `sampleCount` values at 100 per second.
double durationOf(qsizetype sampleCount);

// One record of the exchange table Logger as the import tool writes it. Fields it never writes
// (Restwert, Pruefer, MBA, MBE, Schwelle, Vorlauf) stay Null; Marke_E, Marke_F, DiaMarke and
// DiaNummer have their fixed values.
struct ImportRecord {
    QString Bezeichner;
    double DatumZeit = 0;
    QString Sensor;
    QString Messart;
    double Temperatur = 0;
    qint16 LoggerID = 0;
    QString Kommentar;
    QByteArray Messwerte;
    double Dauer = 0;
    double Maxwert = 0;
    double Marke_A = 0;
    double Marke_B = 0;
    double Marke_C = 0;
    double Marke_D = 0;
    std::optional<double> Mittelwert;
    double Stellweg = 0;
    double Stellzeit = 0;

    static constexpr double Marke_E = 0;
    static constexpr double Marke_F = 0;
    static constexpr bool DiaMarke = false;
    static constexpr qint16 DiaNummer = -1;
};

// Fills Messwerte and Dauer from the samples text (the blob's buffer is reused).
void setSamples(ImportRecord &record, QByteArrayView samplesText);

// Runs the marker check with the record's duration and stores the checked markers, peak and
// mean force in the record, then Stellzeit = stored Marke_B - stored Marke_A.
void applyMarks(ImportRecord &record, MarkierungTyp marks);

// Text field lengths of the exchange table.
inline constexpr int kBezeichnerSize = 12;
inline constexpr int kFixedTextSize = 2;
inline constexpr int kKommentarSize = 50;

} // namespace ruxa
