// Run evaluation on real records in a real encrypted database file. Each case's curve is small
// and synthetic; its expected markers and values are derived by hand in the comment next to it.
// Conventions of the derivations: c[i] is sample i; P the peak (Maxwert); type 0 has no flag,
// type 1 Blockiert, type 2 Festhaltung. Type 0 searches A with gradient 5*(c[i+20]-c[i]) > P/2 and
// c[i+20] > P/10, B backwards with 5*(c[i-20]-c[i]) > 0.25; type 1 with > P and c[i+20] > 0.75P,
// and > P/2 with c[i-20] > P/4. Markers are written as index x 0.01, E and F as index / 100.
#include "tests/evaluation/record_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace evaltest;
using evaluation::EvaluationError;
using evaluation::RunEvaluator;
using evaluation::TMessartFlags;
namespace fld = evaluation::fld;

namespace {

TMessartFlags testFlags()
{
    TMessartFlags f{};
    f[1].Blockiert = true;
    f[2].Festhaltung = true;
    f[3].Blockiert = true;
    f[3].Festhaltung = true;
    return f;
}

QString show(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("Null");
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 17);
    return v.toString();
}

// Exact comparison: doubles bit for bit, Null only with Null.
void expectValues(const Values &expected, const Values &actual, const QString &where)
{
    for (const auto &[name, want] : expected) {
        const auto it = actual.find(name);
        ASSERT_NE(it, actual.end()) << where.toStdString() << ": no field " << name.toStdString();
        const QVariant &got = it->second;
        const bool wantNull = !want.isValid();
        const bool gotNull = !got.isValid() || got.isNull();
        bool same = wantNull == gotNull;
        if (same && !wantNull) {
            if (want.typeId() == QMetaType::QString)
                same = got.toString() == want.toString();
            else
                same = got.toDouble() == want.toDouble();
        }
        EXPECT_TRUE(same) << where.toStdString() << ": " << name.toStdString() << " is "
                          << show(got).toStdString() << ", expected " << show(want).toStdString();
    }
}

// All outputs of a force run of type 0 with residual evaluation, for brevity in the table.
Values residualRun(double a, double b, double e, double f, const QVariant &restwert)
{
    return {{fld::Marke_A, a},
            {fld::Marke_B, b},
            {fld::Marke_C, 0.0},
            {fld::Marke_D, 0.0},
            {fld::Marke_E, e},
            {fld::Marke_F, f},
            {fld::Stellzeit, diffOf(b, a)},
            {fld::Minwert, 0.0},
            {fld::Mittelwert, Null},
            {fld::Restwert, restwert},
            {fld::Stellweg, 160.0}};
}

// Outputs of a force run of a type with Blockiert.
Values slidingRun(double a, double b, double c, double d, const QVariant &mittelwert)
{
    return {{fld::Marke_A, a},
            {fld::Marke_B, b},
            {fld::Marke_C, c},
            {fld::Marke_D, d},
            {fld::Marke_E, 0.0},
            {fld::Marke_F, 0.0},
            {fld::Stellzeit, diffOf(b, a)},
            {fld::Minwert, 0.0},
            {fld::Mittelwert, mittelwert},
            {fld::Restwert, Null},
            {fld::Stellweg, 160.0}};
}

// Residual case: 1.0 up to 99, rise from 100 by 0.25 to 10 at 136, flat to 399, fall from 400 by
// 0.25 to 2 at 432, flat 2 after with 2.04 at 632.
Curve residualCurve()
{
    return Curve(800, 1.0f).ramp(100, 36, 1, 0.25).fill(137, 400, 10).ramp(400, 32, 10, -0.25)
        .fill(433, 800, 2).set(632, 2.04f);
}
// residualCurve, P 10, type 0:
// A: for 80 <= i < 100, 5*(c[i+20]-c[i]) = 1.25*(i-80); i = 84 gives exactly 5 with c[104] =
//    2.0 > 1 (no hit: strict), i = 85 gives 6.25 -> Marke_A = 1.05.
// B: lo = Round(105 + 20) = 125. Highest i with c[i-20]-c[i] > 0.05: i = 451 (c[431] = 2.25,
//    c[451] = 2); the bump at 632 gives only 5*0.04 = 0.2 -> Marke_B = 4.31.
// Restwert: j = Trunc(4.31 x 100) = 430 (4.31 is stored slightly below), end = 800. ref c[430] =
//    2.5; 431 (2.25) and 432 (2.0) break; from 432 the 200th sample is 632 -> Restwert = 2.04,
//    E = 4.32, F = 6.32.
const Values kResidualExpected = residualRun(1.05, 4.31, 4.32, 6.32, double(2.04f));

// Blockiert curve: rise 94..134 by 0.25 to 10, flat 10 until the fall at t, which falls by 0.25 to
// 0 at t + 40. A: 5*(c[i+20]-c[i]) > 10 and c[i+20] > 7.5 first at i + 20 = 94 + 31 = 125
// (c = 7.75, c[105] = 2.75, gradient 25) -> Marke_A = 1.25. B: highest i with c[i-20] > 2.5 and
// 5*(c[i-20]-c[i]) > 5 is i - 20 = t + 29 (c = 2.75, c[i] = 0) -> Marke_B = (t + 29) / 100.
Curve slidingCurve(int t)
{
    return Curve(800).ramp(94, 40, 0, 0.25).fill(135, t, 10).ramp(t, 40, 10, -0.25);
}

struct RunCase {
    const char *name;
    std::function<Curve()> curve;
    Values input; // Sensor, Messart, Maxwert and any preset
    int rutschZeit;
    Values expected;
    int stellwegSetting = 160;
};

void PrintTo(const RunCase &c, std::ostream *os)
{
    *os << c.name;
}

std::vector<RunCase> runCases()
{
    const Values force0{{fld::Sensor, QStringLiteral("A")}, {fld::Messart, QStringLiteral("0")},
                        {fld::Maxwert, 10.0}};
    const Values force1{{fld::Sensor, QStringLiteral("A")}, {fld::Messart, QStringLiteral("1")},
                        {fld::Maxwert, 10.0}};
    auto with = [](Values v, const Values &more) {
        for (const auto &[k, x] : more)
            v[k] = x;
        return v;
    };
    std::vector<RunCase> cases;

    cases.push_back({"residual_force", residualCurve, force0, 1,
                     with(kResidualExpected, {{fld::Messart, QStringLiteral("0")}})});
    // A letter outside "A" to "J" and a letter without a Sensor row are evaluated as force.
    cases.push_back({"letter_outside_A_to_J", residualCurve,
                     with(force0, {{fld::Sensor, QStringLiteral("K")}}), 1, kResidualExpected});
    cases.push_back({"letter_without_unit_row", residualCurve,
                     with(force0, {{fld::Sensor, QStringLiteral("E")}}), 1, kResidualExpected});
    // Null Messart is evaluated as type 0 and stored as "0".
    cases.push_back({"null_messart_is_type_0", residualCurve, with(force0, {{fld::Messart, Null}}), 1,
                     with(kResidualExpected, {{fld::Messart, QStringLiteral("0")}})});
    // A given travel is kept.
    cases.push_back({"travel_kept", residualCurve, with(force0, {{fld::Stellweg, 120.0}}), 1,
                     with(kResidualExpected, {{fld::Stellweg, 120.0}})});

    // No rise: flat 1.0 to 299, falls by 0.25 to 0 at 304, 0.03 at 504. No window rises -> A =
    // 0.01. B: highest i with c[i-20]-c[i] > 0.05 is 323 (c[303] = 0.25) -> 3.03. Restwert: j =
    // Trunc(303.0 - tiny) = 302, ref 0.5; 303 and 304 break; from 304 the 200th sample is 504.
    cases.push_back({"no_rise_keeps_A_0_01",
                     [] { return Curve(600).fill(0, 300, 1).ramp(300, 4, 1, -0.25).set(504, 0.03f); },
                     force0, 1, residualRun(0.01, 3.03, 3.04, 5.04, double(0.03f))});

    // Step rise 123..133 by 1 to 10: 5*c[i+20] = 5*(i-103) > 5 and c > 1 first at i = 105 -> A =
    // 1.25. Drop to 0 at 176: B at i - 20 = 175 -> 1.75 = A + 0.5 exactly, so B is replaced by
    // Duration - 0.1 = 5.9; then j = Trunc(590.0 + tiny) = 590 >= 600 - 200: failure marks.
    cases.push_back({"end_0_5_s_after_A_replaced",
                     [] { return Curve(600).ramp(123, 10, 0, 1).fill(134, 176, 10); }, force0, 1,
                     residualRun(1.25, durationMinusTenth(6.0), -1.0, 0.0, Null)});
    // Drop at 177: B = 1.76 > 1.75 is kept. Restwert: j = 176 (c = 10), 177 breaks, from 177 the
    // 200th sample is 377 (0.03).
    cases.push_back({"end_0_51_s_after_A_kept",
                     [] { return Curve(600).ramp(123, 10, 0, 1).fill(134, 177, 10).set(377, 0.03f); },
                     force0, 1, residualRun(1.25, 1.76, 1.77, 3.77, double(0.03f))});

    // Blockiert, fall at 421: B = 4.50, Stellzeit 3.25 >= RutschZeit 1 + 1: long window C = 2.25,
    // D = 3.25, mean of c[225..324] = (20 + 99 * 10) / 100 = 10.1 (the 1000 at 325 is outside).
    cases.push_back({"blockiert_long_window",
                     [] { return slidingCurve(421).set(225, 20).set(325, 1000); }, force1, 1,
                     slidingRun(1.25, 4.5, 2.25, 3.25, double(1010.0L / 100))});
    // Fall at 246: B = 2.75, Stellzeit 1.5 < 2: short window C = 1.75, D = 2.25, mean of
    // c[175..224] = (20 + 49 * 10) / 50 = 10.2.
    cases.push_back({"blockiert_short_window",
                     [] { return slidingCurve(246).set(175, 20).set(225, 1000); }, force1, 1,
                     slidingRun(1.25, 2.75, 1.75, 2.25, double(510.0L / 50))});
    // RutschZeit 2, fall at 396: B = 4.25, Stellzeit exactly 3.0 takes the long window C = 2.25,
    // D = 4.25: c[225] = 20, c[226..395] = 10 (170), c[396..424] = 10 - 0.25k (k = 0..28, sum
    // 188.5); mean 1908.5 / 200.
    cases.push_back({"blockiert_equal_takes_long_window",
                     [] { return slidingCurve(396).set(225, 20); }, force1, 2,
                     slidingRun(1.25, 4.25, 2.25, 4.25, double(1908.5L / 200))});
    // Window clipped at Dauer 2.0: rise 79..119, flat 10 with 5 at 160. ScanCount 100: A hit at
    // i = 90 (c[110] = 7.75) -> 1.10. B: the dip gives a hit at i = 160 -> 1.40 <= 1.1 + 0.5, so
    // B = Duration - 0.1. Stellzeit < 2: C = 1.1 + 0.5, D = 2.1 clipped to 2.0; window
    // c[160..199] = (5 + 39 * 10) / 40 = 9.875.
    cases.push_back({"blockiert_window_clipped_at_dauer",
                     [] { return Curve(200).ramp(79, 40, 0, 0.25).fill(120, 200, 10).set(160, 5); },
                     force1, 1,
                     slidingRun(1.1, durationMinusTenth(2.0), sumOf(1.1, 0.5), 2.0, 9.875)});
    // Dauer 0.4: ScanCount < 0 -> A 0.01; B = Duration - 0.1; both window ends clip to Duration:
    // c = d = 40, an empty window: Mittelwert becomes Null instead of a division by zero.
    cases.push_back({"blockiert_empty_window",
                     [] { return Curve(40, 1.0f); }, with(force1, {{fld::Mittelwert, 5.0}}), 1,
                     slidingRun(0.01, durationMinusTenth(0.4), double(0.4f), double(0.4f), Null)});
    // Empty curve with Blockiert: C = D = 0 (clipped to Duration 0), c = 0 -> Mittelwert kept.
    cases.push_back({"blockiert_empty_curve_keeps_mittelwert",
                     [] { return Curve(0); }, with(force1, {{fld::Mittelwert, 4.0}}), 1,
                     slidingRun(0.01, -0.1, 0.0, 0.0, 4.0)});

    // Blockiert with a negative peak over a blob of 100 zeros and Dauer 3.0: every window of
    // zeros passes (gradient 0 > -1 and 0 > -0.75 for A, 0 > -0.5 and 0 > -0.25 for B). A hits
    // at i = 0 -> 0.20; B hits at once at i = SampleCount - 1 = 299, inside the zero tail beyond
    // the blob -> 2.79 (not one sample later). Stellzeit 2.59 >= 2: window 1.2 .. 2.2 of zeros.
    cases.push_back({"blockiert_negative_peak_zero_tail",
                     [] { return Curve(100); },
                     with(force1, {{fld::Maxwert, -1.0}, {fld::Dauer, 3.0}}), 1,
                     slidingRun(0.2, 2.79, sumOf(0.2, 1.0), sumOf(0.2, 2.0), 0.0)});

    // Festhaltung: no search; Stellzeit = Duration; travel untouched (so an unusable default
    // travel does not matter); Mittelwert and Restwert Null.
    cases.push_back({"festhaltung",
                     [] { return Curve(1234, 1.0f); },
                     {{fld::Sensor, QStringLiteral("A")}, {fld::Messart, QStringLiteral("2")},
                      {fld::Maxwert, 10.0}, {fld::Mittelwert, 3.0}, {fld::Restwert, 4.0}},
                     1,
                     {{fld::Marke_A, 0.0}, {fld::Marke_B, durationMinusTenth(12.34)},
                      {fld::Marke_C, 0.0}, {fld::Marke_D, 0.0}, {fld::Marke_E, 0.0},
                      {fld::Marke_F, 0.0}, {fld::Stellzeit, double(12.34f)}, {fld::Minwert, 0.0},
                      {fld::Mittelwert, Null}, {fld::Restwert, Null}, {fld::Stellweg, Null},
                      {fld::Messart, QStringLiteral("2")}},
                     30});

    // Pressure: no markers; Messart, Stellweg, Stellzeit, Mittelwert, Restwert Null; Minwert 0.
    cases.push_back({"pressure",
                     [] { return slidingCurve(300); },
                     {{fld::Sensor, QStringLiteral("C")}, {fld::Messart, QStringLiteral("3")},
                      {fld::Maxwert, 10.0}, {fld::Stellweg, 120.0}, {fld::Stellzeit, 1.0},
                      {fld::Mittelwert, 2.0}, {fld::Restwert, 3.0}},
                     1,
                     {{fld::Marke_A, 0.0}, {fld::Marke_B, durationMinusTenth(8.0)},
                      {fld::Marke_C, 0.0}, {fld::Marke_D, 0.0}, {fld::Marke_E, 0.0},
                      {fld::Marke_F, 0.0}, {fld::Stellzeit, Null}, {fld::Minwert, 0.0},
                      {fld::Mittelwert, Null}, {fld::Restwert, Null}, {fld::Stellweg, Null},
                      {fld::Messart, Null}}});

    // Travel, P 100: -0.1 at 10, rise 95..135 by 2.5 to 100, flat to 299, fall by 2.5 to 0 at 340,
    // then a slow descent -0.002 per sample in the last second 500..599.
    // A: 5*(c[i+20]-c[i]) > 50 and c[i+20] > 10 first at i + 20 = 100 (12.5; at 99 both are
    // exactly at the limit) -> 1.00. B: 5*(c[i-20]-c[i]) > 0.25 last at i - 20 = 339 (2.5) ->
    // 3.39; the descent gives only 0.2. Minwert over the first 500 samples: -0.1 (not -0.2).
    // Messart is not read for a travel run: "X" is kept without an error.
    cases.push_back({"travel",
                     [] {
                         Curve c(600);
                         c.set(10, -0.1f).ramp(95, 40, 0, 2.5).fill(136, 300, 100).ramp(300, 40, 100, -2.5);
                         for (int k = 0; k < 100; ++k)
                             c.set(500 + k, float(-0.002 * (k + 1)));
                         return c;
                     },
                     {{fld::Sensor, QStringLiteral("B")}, {fld::Messart, QStringLiteral("X")},
                      {fld::Maxwert, 100.0}, {fld::Stellweg, 150.0}, {fld::Restwert, 1.0}},
                     1,
                     {{fld::Marke_A, 1.0}, {fld::Marke_B, 3.39}, {fld::Marke_C, 0.0},
                      {fld::Marke_D, 0.0}, {fld::Marke_E, 0.0}, {fld::Marke_F, 0.0},
                      {fld::Stellzeit, diffOf(3.39, 1.0)}, {fld::Minwert, double(-0.1f)},
                      {fld::Mittelwert, Null}, {fld::Restwert, Null}, {fld::Stellweg, Null},
                      {fld::Messart, QStringLiteral("X")}}});
    // Travel run of 1 s: ScanCount 0 -> Minwert = peak (as a single), Marke_A 0.01, no fall ->
    // Marke_B = Duration - 0.1.
    cases.push_back({"short_travel_run",
                     [] { return Curve(100, 5.0f); },
                     {{fld::Sensor, QStringLiteral("B")}, {fld::Messart, QStringLiteral("0")},
                      {fld::Maxwert, 80.3}},
                     1,
                     {{fld::Marke_A, 0.01}, {fld::Marke_B, durationMinusTenth(1.0)},
                      {fld::Stellzeit, diffOf(durationMinusTenth(1.0), 0.01)},
                      {fld::Minwert, double(80.3f)}, {fld::Stellweg, Null}}});

    // Blob of 300 values of 5.0 but Dauer 6.0: the missing values read 0. ScanCount 500 reaches
    // into them -> Minwert 0. No rise -> A 0.01. B: windows wholly beyond the blob read 0; the
    // first hit is i = 319 (c[299] = 5, c[319] = 0) -> 2.99.
    cases.push_back({"travel_blob_shorter_than_dauer",
                     [] { return Curve(300, 5.0f); },
                     {{fld::Sensor, QStringLiteral("B")}, {fld::Maxwert, 80.0}, {fld::Dauer, 6.0}},
                     1,
                     {{fld::Marke_A, 0.01}, {fld::Marke_B, 2.99},
                      {fld::Stellzeit, diffOf(2.99, 0.01)}, {fld::Minwert, 0.0}}});

    // Empty curve (Dauer 0): B = -0.1; residual: end 0, j = Trunc(-10.0...) = -10 >= -200: -1/0.
    cases.push_back({"empty_curve", [] { return Curve(0); }, force0, 1,
                     residualRun(0.01, -0.1, -1.0, 0.0, Null)});
    return cases;
}

class EvaluateRunCases : public ::testing::TestWithParam<RunCase> {
protected:
    static void SetUpTestSuite() { s_db = new EvalDatabase; }
    static void TearDownTestSuite()
    {
        delete s_db;
        s_db = nullptr;
    }
    static EvalDatabase *s_db;
};
EvalDatabase *EvaluateRunCases::s_db = nullptr;

TEST_P(EvaluateRunCases, StoredRecordHoldsDerivedValues)
{
    const RunCase &c = GetParam();
    auto ds = s_db->appendRecord(c.curve(), c.input);
    const QString name = ds->field(fld::Bezeichner).asString();
    RunEvaluator evaluator;
    evaluator.EvaluateRun(*ds, testFlags(), c.rutschZeit, s_db->context(c.stellwegSetting));
    // The values as written (a NaN would read back as Null from the file) and as stored.
    Values written;
    for (const auto &[field, value] : c.expected)
        written[field] = ds->field(field).value();
    expectValues(c.expected, written, QStringLiteral("%1 (written)").arg(QLatin1String(c.name)));
    ds->post();
    expectValues(c.expected, s_db->storedRecord(name), QString::fromLatin1(c.name));
}

INSTANTIATE_TEST_SUITE_P(Table, EvaluateRunCases, ::testing::ValuesIn(runCases()),
                         [](const auto &info) { return std::string(info.param.name); });

class RunEvaluatorTest : public ::testing::Test {
protected:
    EvalDatabase db;
    RunEvaluator evaluator;
};

// 1 234 values give Dauer 12.34; Trunc(Dauer x 100) in extended precision is 1233, so the curve
// asks for 1 234 values, while Trunc(Duration x 100) of the single is 1234.
TEST_F(RunEvaluatorTest, DauerOf1234ValuesGives1233And1234)
{
    auto ds = db.appendRecord(Curve(1234, 1.0f),
                              {{fld::Sensor, QStringLiteral("A")}, {fld::Messart, QStringLiteral("0")},
                               {fld::Maxwert, 10.0}});
    EXPECT_EQ(ds->field(fld::Dauer).asFloat(), 12.34);
    EXPECT_EQ(std::trunc(static_cast<long double>(12.34) * 100.0L), 1233.0L);
    evaluator.EvaluateRun(*ds, testFlags(), 1, db.context());
    EXPECT_EQ(evaluator.state().CurveLength, 1234);
    EXPECT_EQ(evaluator.state().SampleCount, 1234);
    EXPECT_EQ(evaluator.state().ScanCount, 1214);
}

// A travel run is searched with the conditions of a type without Blockiert, also right after a
// force run of a type with Blockiert (whose conditions would give A = 1.26 and B = 3.29 here).
TEST_F(RunEvaluatorTest, TravelRunDoesNotDependOnPreviousRecord)
{
    const auto travel = [] {
        return Curve(600).ramp(95, 40, 0, 2.5).fill(136, 300, 100).ramp(300, 40, 100, -2.5);
    };
    const Values travelInput{{fld::Sensor, QStringLiteral("B")}, {fld::Maxwert, 100.0}};

    auto fresh = db.appendRecord(travel(), travelInput);
    evaluator.EvaluateRun(*fresh, testFlags(), 1, db.context());
    const Values alone = outputFields(*fresh);
    fresh->cancel();

    RunEvaluator second;
    auto force = db.appendRecord(slidingCurve(421), {{fld::Sensor, QStringLiteral("A")},
                                                      {fld::Messart, QStringLiteral("1")},
                                                      {fld::Maxwert, 10.0}});
    second.EvaluateRun(*force, testFlags(), 1, db.context());
    force->post();
    EXPECT_EQ(second.state().MessartIndex, 1);

    auto after = db.appendRecord(travel(), travelInput);
    second.EvaluateRun(*after, testFlags(), 1, db.context());
    expectValues(alone, outputFields(*after), QStringLiteral("after Blockiert"));
    EXPECT_EQ(after->field(fld::Marke_A).asFloat(), 1.0);
    EXPECT_EQ(after->field(fld::Marke_B).asFloat(), 3.39);
    // The travel branch leaves the type of the last force run in place.
    EXPECT_EQ(second.state().MessartIndex, 1);
}

// A Messart that is no single digit refuses the record before anything is written; the message
// names the record and the value.
TEST_F(RunEvaluatorTest, BadMessartRefusesRecordUntouched)
{
    for (const QString &bad : {QStringLiteral("X"), QStringLiteral("12"), QString(),
                               QStringLiteral(" 1"), QStringLiteral("-")}) {
        auto ds = db.appendRecord(residualCurve(),
                                  {{fld::Sensor, QStringLiteral("A")}, {fld::Messart, bad},
                                   {fld::Maxwert, 10.0}, {fld::Marke_A, 9.5}, {fld::Marke_C, 8.5},
                                   {fld::Mittelwert, 7.5}, {fld::Restwert, 6.5}});
        const Values before = outputFields(*ds);
        try {
            evaluator.EvaluateRun(*ds, testFlags(), 1, db.context());
            ADD_FAILURE() << "no error for Messart '" << bad.toStdString() << "'";
        } catch (const EvaluationError &e) {
            const QString text = e.message();
            EXPECT_TRUE(text.contains(QStringLiteral("\"%1\"").arg(bad))) << text.toStdString();
            EXPECT_TRUE(text.contains(ds->field(fld::Bezeichner).asString())) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("05.03.2024 10:15:00"))) << text.toStdString();
        }
        expectValues(before, outputFields(*ds), QStringLiteral("Messart '%1'").arg(bad));
        ds->cancel();
    }
}

// The default travel goes through the record's range 40 to 260; a refused one ends the
// evaluation before anything is written.
TEST_F(RunEvaluatorTest, DefaultTravelWithinRecordRange)
{
    const Values input{{fld::Sensor, QStringLiteral("A")}, {fld::Messart, QStringLiteral("0")},
                       {fld::Maxwert, 10.0}};
    for (int travel : {30, 39, 261, 270}) {
        auto ds = db.appendRecord(residualCurve(), input);
        const Values before = outputFields(*ds);
        EXPECT_THROW(evaluator.EvaluateRun(*ds, testFlags(), 1, db.context(travel)), EvaluationError)
            << travel;
        expectValues(before, outputFields(*ds), QStringLiteral("travel %1").arg(travel));
        ds->cancel();
    }
    for (int travel : {40, 260}) {
        auto ds = db.appendRecord(residualCurve(), input);
        const QString name = ds->field(fld::Bezeichner).asString();
        evaluator.EvaluateRun(*ds, testFlags(), 1, db.context(travel));
        ds->post();
        EXPECT_EQ(db.storedRecord(name)[fld::Stellweg].toDouble(), double(travel));
    }
}

TEST_F(RunEvaluatorTest, RecordNotBeingEditedIsRefused)
{
    auto ds = db.appendRecord(residualCurve(), {{fld::Sensor, QStringLiteral("A")},
                                                {fld::Maxwert, 10.0}});
    ds->post();
    EXPECT_THROW(evaluator.EvaluateRun(*ds, testFlags(), 1, db.context()), EvaluationError);
    EXPECT_THROW(evaluator.ReevaluateMarkers(*ds, testFlags(), 1), EvaluationError);
}

// Dauer values an imported record may carry: the curve reads 0 beyond the blob, nothing is
// allocated beyond the blob, and the searches skip the all-zero tail instead of walking it.
TEST_F(RunEvaluatorTest, HugeDauerReadsZerosBeyondBlob)
{
    // 100 samples of 1.0, Dauer 1e9, P 10, type 0. No rise -> A 0.01. B: every window beyond
    // the blob reads 0 (no hit) until i = 119: 5*(c[99]-c[119]) = 5 -> B = 0.99. Restwert: j =
    // Trunc(99.0 - tiny) = 98, 100 breaks (0), from 100 the 200th sample is 300 -> E 1.0, F 3.0,
    // Restwert 0.
    auto ds = db.appendRecord(Curve(100, 1.0f),
                              {{fld::Sensor, QStringLiteral("A")}, {fld::Messart, QStringLiteral("0")},
                               {fld::Maxwert, 10.0}, {fld::Dauer, 1e9}},
                              false);
    evaluator.EvaluateRun(*ds, testFlags(), 1, db.context());
    const Values expected{{fld::Marke_A, 0.01}, {fld::Marke_B, 0.99}, {fld::Marke_E, 1.0},
                          {fld::Marke_F, 3.0}, {fld::Restwert, 0.0},
                          {fld::Stellzeit, diffOf(0.99, 0.01)}};
    expectValues(expected, outputFields(*ds), QStringLiteral("Dauer 1e9"));
    EXPECT_EQ(evaluator.state().SampleCount, std::numeric_limits<qint32>::max());
    ds->post();
}

TEST_F(RunEvaluatorTest, NegativeAndNonFiniteDauer)
{
    const Values input{{fld::Sensor, QStringLiteral("A")}, {fld::Messart, QStringLiteral("0")},
                       {fld::Maxwert, 10.0}};
    // Dauer -5: no value is read. B = -5.1 (as a double, slightly above), Restwert: j = -509,
    // end = -500: failure marks.
    {
        Values in = input;
        in[fld::Dauer] = -5.0;
        auto ds = db.appendRecord(Curve(100, 1.0f), in, false);
        evaluator.EvaluateRun(*ds, testFlags(), 1, db.context());
        EXPECT_EQ(evaluator.state().CurveLength, 0);
        expectValues({{fld::Marke_A, 0.01}, {fld::Marke_B, durationMinusTenth(-5.0)},
                      {fld::Marke_E, -1.0}, {fld::Marke_F, 0.0}, {fld::Restwert, Null}},
                     outputFields(*ds), QStringLiteral("Dauer -5"));
        ds->post();
    }
    // +inf reads like the huge Dauer above (B 0.99, stretch from 100: E 1.0); -inf and NaN read
    // no value and leave no 2 s after marker B: failure marks.
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double dauer;
        double markeE;
    } nonFinite[] = {{inf, 1.0}, {-inf, -1.0}, {std::numeric_limits<double>::quiet_NaN(), -1.0}};
    for (const auto &c : nonFinite) {
        Values in = input;
        in[fld::Dauer] = c.dauer;
        auto ds = db.appendRecord(Curve(100, 1.0f), in, false);
        evaluator.EvaluateRun(*ds, testFlags(), 1, db.context());
        EXPECT_LE(evaluator.state().CurveLength, qint64(std::numeric_limits<qint32>::max()) + 1);
        EXPECT_EQ(ds->field(fld::Marke_E).asFloat(), c.markeE) << c.dauer;
        ds->cancel();
    }
}

// Re-evaluation after moved markers, on a posted record put into edit state.
class ReevaluateTest : public ::testing::Test {
protected:
    // Stores a record, then edits it and writes the moved markers.
    std::unique_ptr<DataSet> storedForEdit(const Curve &curve, const Values &values, double a, double b)
    {
        auto ds = db.appendRecord(curve, values);
        ds->post();
        ds->edit();
        ds->field(fld::Marke_A).setFloat(a);
        ds->field(fld::Marke_B).setFloat(b);
        return ds;
    }
    Values reevaluate(DataSet &ds, int rutschZeit = 1)
    {
        const QString name = ds.field(fld::Bezeichner).asString();
        evaluator.ReevaluateMarkers(ds, testFlags(), rutschZeit);
        ds.post();
        return db.storedRecord(name);
    }

    EvalDatabase db;
    RunEvaluator evaluator;
};

// Dauer 12.34: end = Trunc(1233.99...) = 1233. Marke_B 10.33 gives j = 1033 = end - 200: failure
// marks, Restwert kept. Marke_B 10.32 gives j = 1032: the flat curve counts its reference and
// the 200th sample is 1231 (3.05) -> E 10.32, F 12.32. Were end taken in double precision (1234),
// 10.33 would search too.
TEST_F(ReevaluateTest, ResidualBoundary200And201)
{
    const Curve curve = Curve(1234, 3.0f).set(1231, 3.05f);
    const Values input{{fld::Sensor, QStringLiteral("A")}, {fld::Messart, QStringLiteral("0")},
                       {fld::Restwert, 7.0}};
    auto tooShort = storedForEdit(curve, input, 5.0, 10.33);
    expectValues({{fld::Marke_E, -1.0}, {fld::Marke_F, 0.0}, {fld::Restwert, 7.0},
                  {fld::Stellzeit, diffOf(10.33, 5.0)}, {fld::Marke_C, 0.0}, {fld::Marke_D, 0.0},
                  {fld::Mittelwert, Null}},
                 reevaluate(*tooShort), QStringLiteral("200"));
    auto enough = storedForEdit(curve, input, 5.0, 10.32);
    expectValues({{fld::Marke_E, 10.32}, {fld::Marke_F, 12.32}, {fld::Restwert, double(3.05f)}},
                 reevaluate(*enough), QStringLiteral("201"));
}

// Reference 1.0 from marker B at 2.0 (j = 200). A sample of 1.09 stays within 0.1: the stretch
// 200..399 is found (Restwert c[399] = 1.03, E 2.0, F 4.0). A sample of 1.1 is, as a single,
// 1.10000002 - 0.1 above: it breaks at 250, 251 breaks back, and from 251 the 200th sample is 451
// (1.02) -> E 2.51, F 4.51. With reference 0.01 (single) a sample of 0.11 (single) differs by
// 0.0999999996, which rounds to the single 0.1 = 0.10000000149: it breaks as well, and so does the
// step back.
TEST_F(ReevaluateTest, StepOfOneTenthBreaksTheStretch)
{
    const Values input{{fld::Sensor, QStringLiteral("A")}, {fld::Messart, QStringLiteral("0")}};
    auto within = storedForEdit(Curve(800, 1.0f).set(250, 1.09f).set(399, 1.03f).set(451, 1.02f),
                                input, 1.0, 2.0);
    expectValues({{fld::Marke_E, 2.0}, {fld::Marke_F, 4.0}, {fld::Restwert, double(1.03f)}},
                 reevaluate(*within), QStringLiteral("1.09"));
    auto breaks = storedForEdit(Curve(800, 1.0f).set(250, 1.1f).set(399, 1.03f).set(451, 1.02f),
                                input, 1.0, 2.0);
    expectValues({{fld::Marke_E, 2.51}, {fld::Marke_F, 4.51}, {fld::Restwert, double(1.02f)}},
                 reevaluate(*breaks), QStringLiteral("1.1"));
    auto rounded = storedForEdit(Curve(800, 0.01f).set(250, 0.11f).set(399, 0.03f).set(451, 0.02f),
                                 input, 1.0, 2.0);
    expectValues({{fld::Marke_E, 2.51}, {fld::Marke_F, 4.51}, {fld::Restwert, double(0.02f)}},
                 reevaluate(*rounded), QStringLiteral("0.11 - 0.01"));
}

// Alternating 0/1 after marker B (1.0): every sample breaks; E is the last reference (399),
// F -1.0, Restwert kept.
TEST_F(ReevaluateTest, NoStableStretch)
{
    Curve c(400);
    for (int k = 100; k < 400; ++k)
        c.set(k, float(k % 2));
    auto ds = storedForEdit(c, {{fld::Sensor, QStringLiteral("A")}, {fld::Messart, QStringLiteral("0")},
                                {fld::Restwert, 7.0}},
                            0.5, 1.0);
    expectValues({{fld::Marke_E, 3.99}, {fld::Marke_F, -1.0}, {fld::Restwert, 7.0}}, reevaluate(*ds),
                 QStringLiteral("alternating"));
}

// Blockiert, c[k] = k / 4. A 1.0, B 4.0: Stellzeit 3.0 -> long window 2.0..3.0, mean of
// c[200..299] = 249.5 / 4. Moving A to 2.5: Stellzeit 1.5 < 2 -> short window 3.0..3.5, mean of
// c[300..349] = 324.5 / 4.
TEST_F(ReevaluateTest, MovingASwitchesToShortWindow)
{
    Curve c(800);
    c.ramp(0, 799, 0, 0.25);
    const Values input{{fld::Sensor, QStringLiteral("A")}, {fld::Messart, QStringLiteral("1")},
                       {fld::Restwert, 7.0}, {fld::Marke_E, 1.0}};
    auto longWindow = storedForEdit(c, input, 1.0, 4.0);
    expectValues({{fld::Stellzeit, 3.0}, {fld::Marke_C, 2.0}, {fld::Marke_D, 3.0},
                  {fld::Mittelwert, 62.375}, {fld::Marke_E, 0.0}, {fld::Marke_F, 0.0},
                  {fld::Restwert, Null}},
                 reevaluate(*longWindow), QStringLiteral("long"));
    auto shortWindow = storedForEdit(c, input, 2.5, 4.0);
    expectValues({{fld::Stellzeit, 1.5}, {fld::Marke_C, 3.0}, {fld::Marke_D, 3.5},
                  {fld::Mittelwert, 81.125}},
                 reevaluate(*shortWindow), QStringLiteral("short"));
}

// Festhaltung: Stellzeit B - A (not the duration), no window, E = F = 0, Restwert Null.
TEST_F(ReevaluateTest, Festhaltung)
{
    auto ds = storedForEdit(Curve(800, 1.0f),
                            {{fld::Sensor, QStringLiteral("A")}, {fld::Messart, QStringLiteral("2")},
                             {fld::Restwert, 7.0}, {fld::Mittelwert, 6.0}},
                            1.0, 3.5);
    expectValues({{fld::Stellzeit, 2.5}, {fld::Marke_C, 0.0}, {fld::Marke_D, 0.0},
                  {fld::Marke_E, 0.0}, {fld::Marke_F, 0.0}, {fld::Mittelwert, Null},
                  {fld::Restwert, Null}},
                 reevaluate(*ds), QStringLiteral("Festhaltung"));
}

// Sensor "H": only Stellzeit follows the markers.
TEST_F(ReevaluateTest, SensorHOnlyChangesStellzeit)
{
    const Values kept{{fld::Marke_C, 1.5}, {fld::Marke_D, 2.5}, {fld::Marke_E, 3.5},
                      {fld::Marke_F, 5.5}, {fld::Mittelwert, 4.0}, {fld::Restwert, 3.0}};
    Values input = kept;
    input[fld::Sensor] = QStringLiteral("H");
    input[fld::Messart] = QStringLiteral("1");
    auto ds = storedForEdit(Curve(800, 1.0f), input, 1.0, 4.25);
    Values expected = kept;
    expected[fld::Stellzeit] = 3.25;
    expectValues(expected, reevaluate(*ds), QStringLiteral("H"));
}

// Messart is read first for every record (also sensor "H"); no digit, Null included, refuses the
// record with the caller's markers and nothing else written.
TEST_F(ReevaluateTest, BadMessartRefusedBeforeWriting)
{
    for (const QVariant &bad : {QVariant(QStringLiteral("X")), Null, QVariant(QStringLiteral("10"))}) {
        for (const QString &sensor : {QStringLiteral("A"), QStringLiteral("H")}) {
            auto ds = storedForEdit(Curve(800, 1.0f),
                                    {{fld::Sensor, sensor}, {fld::Messart, bad},
                                     {fld::Stellzeit, 9.0}, {fld::Marke_C, 1.5}},
                                    1.0, 4.0);
            const Values before = outputFields(*ds);
            EXPECT_THROW(evaluator.ReevaluateMarkers(*ds, testFlags(), 1), EvaluationError);
            expectValues(before, outputFields(*ds), QStringLiteral("Messart %1").arg(show(bad)));
            EXPECT_EQ(ds->field(fld::Marke_A).asFloat(), 1.0);
            ds->cancel();
        }
    }
}

// ReevaluateMarkers keeps the evaluation's own working values.
TEST_F(ReevaluateTest, KeepsWorkingStateOfLastEvaluation)
{
    auto first = db.appendRecord(residualCurve(), {{fld::Sensor, QStringLiteral("A")},
                                                   {fld::Messart, QStringLiteral("3")},
                                                   {fld::Maxwert, 10.0}});
    evaluator.EvaluateRun(*first, testFlags(), 1, db.context());
    first->post();
    const auto before = evaluator.state();
    auto ds = storedForEdit(Curve(300, 1.0f), {{fld::Sensor, QStringLiteral("C")},
                                               {fld::Messart, QStringLiteral("1")}},
                            0.5, 2.0);
    reevaluate(*ds);
    EXPECT_EQ(evaluator.state().MessartIndex, before.MessartIndex);
    EXPECT_EQ(evaluator.state().SensorUnitIndex, before.SensorUnitIndex);
    EXPECT_EQ(evaluator.state().SampleCount, before.SampleCount);
    EXPECT_EQ(evaluator.state().Duration, before.Duration);
    EXPECT_EQ(evaluator.state().PeakValue, before.PeakValue);
}

} // namespace
