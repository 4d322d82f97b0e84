// The bulk edit: the window's enabling rules as a table, the lists offered, and the apply on
// a real database with the record list.
#include "commands_fixture.h"

#include "workspace/bulk_edit/bulk_edit.h"

using namespace workspace;
using namespace commandstest;

namespace {

// ---- enabling rules -------------------------------------------------------------------------

enum Action { SensorPick, MessartPick, StellwegPick, KommentarType, ChkKommentar };
struct Step {
    Action action;
    QString value; // entry text, typed text, or "1"/"0" for the check box
};
struct RuleCase {
    const char *what;
    std::vector<Step> steps;
    int messartIndex, stellwegIndex;
    bool messartEnabled, stellwegEnabled, kommentarEnabled, chkEnabled, chk, apply;
};

class BulkEditRuleTest : public CommandsTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(BulkEditRuleTest, ControlsFollowTheChoices)
{
    const RuleCase &c = GetParam();
    BulkEditForm form(app);
    form.FormShow(app.database.LoggerBase(), 1);
    for (const Step &s : c.steps) {
        switch (s.action) {
        case SensorPick: form.cmbSensorChange(int(form.c.sensorItems.indexOf(s.value))); break;
        case MessartPick: form.cmbMessartChange(int(form.c.messartItems.indexOf(s.value))); break;
        case StellwegPick: form.cmbStellwegChange(int(bulkEditTravelItems().indexOf(s.value))); break;
        case KommentarType: form.edtKommentarChange(s.value); break;
        case ChkKommentar: form.chkKommentarClick(s.value == QLatin1String("1")); break;
        }
    }
    EXPECT_EQ(form.c.messartIndex, c.messartIndex) << c.what;
    EXPECT_EQ(form.c.stellwegIndex, c.stellwegIndex) << c.what;
    EXPECT_EQ(form.c.messartEnabled, c.messartEnabled) << c.what;
    EXPECT_EQ(form.c.stellwegEnabled, c.stellwegEnabled) << c.what;
    EXPECT_EQ(form.c.kommentarEnabled, c.kommentarEnabled) << c.what;
    EXPECT_EQ(form.c.chkKommentarEnabled, c.chkEnabled) << c.what;
    EXPECT_EQ(form.c.chkKommentar, c.chk) << c.what;
    EXPECT_EQ(form.c.applyEnabled, c.apply) << c.what;
}

const QString e;
INSTANTIATE_TEST_SUITE_P(
    Rules, BulkEditRuleTest,
    ::testing::Values(
        RuleCase{"shown", {}, -1, 0, true, true, true, true, false, false},
        RuleCase{"force sensor", {{SensorPick, "A"}}, -1, 0, true, true, true, true, false, true},
        RuleCase{"travel sensor", {{StellwegPick, "200"}, {SensorPick, "G"}}, -1, 0, true, false, true, true, false, true},
        RuleCase{"pressure sensor", {{MessartPick, "3"}, {StellwegPick, "200"}, {SensorPick, "E"}}, 0, 0, false, false,
                 true, true, false, true},
        RuleCase{"empty sensor again enables but leaves them empty",
                 {{SensorPick, "E"}, {SensorPick, e}}, 0, 0, true, true, true, true, false, false},
        RuleCase{"empty type disables the travel", {{MessartPick, "3"}, {MessartPick, e}}, 0, 0, true, false, true, true,
                 false, false},
        RuleCase{"holding type disables the travel", {{StellwegPick, "60"}, {MessartPick, "2"}}, 3, 0, true, false, true,
                 true, false, true},
        RuleCase{"type without holding enables the travel", {{MessartPick, "2"}, {MessartPick, "4"}}, 5, 0, true, true,
                 true, true, false, true},
        RuleCase{"sensor H: a travel chosen before stays selected",
                 {{StellwegPick, "240"}, {SensorPick, "H"}, {StellwegPick, "240"}, {MessartPick, "0"}}, 1, 12, true, false,
                 true, true, false, true},
        RuleCase{"travel only", {{StellwegPick, "150"}}, -1, 7, true, true, true, true, false, true},
        RuleCase{"typing a comment unticks and disables the box",
                 {{ChkKommentar, "1"}, {ChkKommentar, "0"}, {KommentarType, "neu"}}, -1, 0, true, true, true, false, false,
                 true},
        RuleCase{"emptying the comment enables the box", {{KommentarType, "x"}, {KommentarType, e}}, -1, 0, true, true,
                 true, true, false, false},
        RuleCase{"ticking empties and disables the comment", {{KommentarType, "x"}, {KommentarType, e}, {ChkKommentar, "1"}},
                 -1, 0, true, true, false, true, true, true}));

TEST_F(CommandsTest, SensorHWithATravelKeepsItInTheChoice)
{
    BulkEditForm form(app);
    form.FormShow(app.database.LoggerBase(), 1);
    form.cmbStellwegChange(int(bulkEditTravelItems().indexOf(QStringLiteral("240"))));
    form.cmbSensorChange(int(form.c.sensorItems.indexOf(QStringLiteral("H"))));
    // H is a travel sensor: its unit rule empties the travel; pick it again before the type.
    form.cmbStellwegChange(int(bulkEditTravelItems().indexOf(QStringLiteral("240"))));
    form.cmbMessartChange(int(form.c.messartItems.indexOf(QStringLiteral("0"))));
    EXPECT_FALSE(form.c.stellwegEnabled);
    EXPECT_EQ(form.choice().Stellweg, QStringLiteral("240"));
    EXPECT_EQ(form.choice().Sensor, QStringLiteral("H"));
}

// ---- lists ----------------------------------------------------------------------------------

TEST_F(CommandsTest, ListsOfferCodesWithATextInTheLanguage)
{
    auto &base = app.database.LoggerBase();
    BulkEditForm form(app);
    form.FormShow(base, 2);
    EXPECT_EQ(form.c.sensorItems.join(QLatin1Char(',')), QStringLiteral(",A,B,C,D,E,F,G,H,I,J"));
    EXPECT_EQ(form.c.messartItems.join(QLatin1Char(',')), QStringLiteral(",0,1,2,3,4,5,6,7,8,9"));
    // A master row without text in the language is left out; the others keep their codes.
    base.exec(QStringLiteral("UPDATE Messart SET Romania='' WHERE Messart='2'"));
    base.exec(QStringLiteral("UPDATE Sensor SET Romania=NULL WHERE Sensor='C'"));
    base.exec(QStringLiteral("CREATE TABLE Sensor2 AS SELECT Sensor, German, Romania, Einheit FROM Sensor; "
                             "DROP TABLE Sensor; ALTER TABLE Sensor2 RENAME TO Sensor"));
    form.FormShow(base, 3);
    EXPECT_EQ(form.c.sensorItems.join(QLatin1Char(',')), QStringLiteral(",A,B,D,E,F,G,H,I,J"));
    EXPECT_EQ(form.c.messartItems.join(QLatin1Char(',')), QStringLiteral(",0,1,3,4,5,6,7,8,9"));
    // Entry 3 is now type 3 (no holding): its own flags count, not those of the third row
    // (type 2, a holding type).
    form.cmbMessartChange(3);
    EXPECT_EQ(form.choice().Messart, QStringLiteral("3"));
    EXPECT_TRUE(form.c.stellwegEnabled);
    // No text column for the language: only the empty entry.
    form.FormShow(base, 2);
    EXPECT_EQ(form.c.sensorItems, QStringList{QString()});
    EXPECT_EQ(form.c.messartItems.size(), 11);
}

TEST_F(CommandsTest, AnEleventhTypeRowAndANonDigitCodeReadNoFlags)
{
    auto &base = app.database.LoggerBase();
    base.exec(QStringLiteral("INSERT INTO Messart (Messart, German, English, Romania, Blockiert, Festhaltung) "
                             "VALUES ('X', 'Extra', 'Extra', 'Extra', 0, 1)"));
    BulkEditForm form(app);
    form.FormShow(base, 1);
    ASSERT_EQ(form.c.messartItems.size(), 12);
    form.cmbMessartChange(11);
    EXPECT_EQ(form.choice().Messart, QStringLiteral("X"));
    EXPECT_TRUE(form.c.stellwegEnabled); // no flags read past the table
}

// ---- applying -------------------------------------------------------------------------------

class BulkApplyTest : public CommandsTest {
protected:
    void SetUp() override
    {
        CommandsTest::SetUp();
        startWithSixRuns();
    }

    int apply(const BulkEditChoice &choice)
    {
        positions.clear();
        return applyBulkEdit(app, *list, choice, [this](int p, int max) {
            positions.push_back(p);
            maximum = max;
        });
    }

    std::vector<int> positions;
    int maximum = -99;
};

TEST_F(BulkApplyTest, CommentOnlyEvaluatesLikeADirectEvaluation)
{
    mark({"W2", "W3", "W5"});
    BulkEditChoice ch;
    ch.Kommentar = QStringLiteral("geprüft");
    EXPECT_EQ(apply(ch), 3);
    EXPECT_EQ(maximum, 2);
    EXPECT_EQ(positions, (std::vector<int>{0, 0, 1, 2}));
    // The same record evaluated directly in a data set of its own.
    const QStringList fields{fld::Stellweg, fld::Mittelwert, fld::Restwert, fld::Stellzeit, fld::Marke_A,
                             fld::Marke_B,  fld::Marke_C,    fld::Marke_D,  fld::Marke_E,   fld::Marke_F,
                             fld::Messart,  fld::Sensor};
    db.addRun(QStringLiteral("REF"), 0, QStringLiteral("A"), QStringLiteral("1"), throwCurve(600, 150, 400),
              {{fld::Kommentar, QStringLiteral("geprüft")}});
    for (const QString &f : fields)
        EXPECT_EQ(stored(QStringLiteral("W3"), f), stored(QStringLiteral("REF"), f)) << f.toStdString();
    for (const char *name : {"W2", "W3", "W5"})
        EXPECT_EQ(stored(QString::fromLatin1(name), fld::Kommentar).toString(), QStringLiteral("geprüft"));
    for (const char *name : {"W1", "W4", "W6"})
        EXPECT_EQ(stored(QString::fromLatin1(name), fld::Kommentar).toString(), QStringLiteral("alt"));
    EXPECT_TRUE(app.UpdatesEnabled);
    EXPECT_EQ(list->CountMarked, 3); // the marks stay with their records
    // The list shows the new values.
    EXPECT_EQ(list->cellText(int(listed().indexOf(QStringLiteral("W3"))), colKommentar), QStringLiteral("geprüft"));
}

struct SensorCase {
    const char *what;
    QString sensor;
    QStringList nullFields, setFields;
};

class BulkSensorTest : public BulkApplyTest, public ::testing::WithParamInterface<SensorCase> {};

TEST_P(BulkSensorTest, TheEvaluationFollowsTheNewSensor)
{
    const SensorCase &c = GetParam();
    mark({"W4"});
    BulkEditChoice ch;
    ch.Sensor = c.sensor;
    EXPECT_EQ(apply(ch), 1);
    EXPECT_EQ(maximum, 0); // one record: a bar of 0 … 0
    EXPECT_EQ(stored(QStringLiteral("W4"), fld::Sensor).toString(), c.sensor);
    for (const QString &f : c.nullFields)
        EXPECT_FALSE(stored(QStringLiteral("W4"), f).isValid()) << c.what << " " << f.toStdString();
    for (const QString &f : c.setFields)
        EXPECT_TRUE(stored(QStringLiteral("W4"), f).isValid()) << c.what << " " << f.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Sensors, BulkSensorTest,
    ::testing::Values(SensorCase{"travel", QStringLiteral("G"), {fld::Stellweg, fld::Mittelwert, fld::Restwert},
                                 {fld::Messart, fld::Stellzeit}},
                      SensorCase{"pressure", QStringLiteral("E"),
                                 {fld::Stellweg, fld::Mittelwert, fld::Restwert, fld::Messart, fld::Stellzeit}, {}},
                      SensorCase{"another force sensor", QStringLiteral("B"), {},
                                 {fld::Stellweg, fld::Messart, fld::Stellzeit}}));

struct CommentCase {
    const char *what;
    QString typed;
    bool deleteKommentar;
    QString expected;
};

class BulkCommentTest : public BulkApplyTest, public ::testing::WithParamInterface<CommentCase> {};

TEST_P(BulkCommentTest, StoresTheTrimmedComment)
{
    const CommentCase &c = GetParam();
    BulkEditForm form(app);
    form.FormShow(app.database.LoggerBase(), 1);
    form.edtKommentarChange(c.typed);
    if (c.deleteKommentar)
        form.chkKommentarClick(true);
    mark({"W1", "W6"});
    EXPECT_EQ(apply(form.choice()), 2);
    EXPECT_EQ(stored(QStringLiteral("W1"), fld::Kommentar).toString(), c.expected) << c.what;
    EXPECT_EQ(stored(QStringLiteral("W6"), fld::Kommentar).toString(), c.expected) << c.what;
    EXPECT_EQ(stored(QStringLiteral("W2"), fld::Kommentar).toString(), QStringLiteral("alt")) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Comments, BulkCommentTest,
    ::testing::Values(CommentCase{"blanks change nothing", QStringLiteral("    "), false, QStringLiteral("alt")},
                      CommentCase{"trimmed", QStringLiteral("  Weiche neu  "), false, QStringLiteral("Weiche neu")},
                      CommentCase{"51 characters keep 50", QString(51, QLatin1Char('x')), false, QString(50, QLatin1Char('x'))},
                      CommentCase{"deleted", QString(), true, QString()}));

TEST_F(BulkApplyTest, AListEmptiedUnderASensorFilterClearsTheFilter)
{
    filterColumn(colSensor, QStringLiteral("A"));
    mnuMarkierenClick(*host);
    BulkEditChoice ch;
    ch.Sensor = QStringLiteral("B");
    EXPECT_EQ(apply(ch), 6);
    EXPECT_FALSE(list->filterControls().btnFilter);
    EXPECT_EQ(listed().size(), 6);
    EXPECT_EQ(stored(QStringLiteral("W3"), fld::Sensor).toString(), QStringLiteral("B"));
}

TEST_F(BulkApplyTest, ARecordLeavingAFilteredListGoesFromItAtTheEnd)
{
    filterColumn(colSensor, QStringLiteral("A"));
    mark({"W2", "W5"});
    BulkEditChoice ch;
    ch.Sensor = QStringLiteral("C");
    EXPECT_EQ(apply(ch), 2);
    EXPECT_TRUE(list->filterControls().btnFilter);
    EXPECT_EQ(listed(), (QStringList{"W6", "W4", "W3", "W1"}));
}

TEST_F(BulkApplyTest, ARefusedRecordEndsTheApplyAndKeepsWhatWentBefore)
{
    app.database.LoggerBase().exec(QStringLiteral(
        "CREATE TRIGGER keep_w4 BEFORE UPDATE ON Logger WHEN old.Bezeichner = 'W4' "
        "BEGIN SELECT RAISE(ABORT, 'W4 is protected'); END"));
    mark({"W5", "W4", "W3"}); // listed W6, W5, W4, W3 …: W5 first
    BulkEditChoice ch;
    ch.Kommentar = QStringLiteral("neu");
    try {
        apply(ch);
        ADD_FAILURE() << "no error";
    } catch (const BulkEditError &e) {
        const QString text = QString::fromUtf8(e.what());
        EXPECT_TRUE(text.contains(QStringLiteral("W4"))) << e.what();
        EXPECT_TRUE(text.contains(QStringLiteral("W4 is protected"))) << e.what();
        EXPECT_TRUE(text.contains(QStringLiteral("1 Datensätze"))) << e.what();
        EXPECT_TRUE(text.contains(QStringLiteral("2024"))) << e.what();
    }
    EXPECT_EQ(stored(QStringLiteral("W5"), fld::Kommentar).toString(), QStringLiteral("neu"));
    EXPECT_EQ(stored(QStringLiteral("W4"), fld::Kommentar).toString(), QStringLiteral("alt"));
    EXPECT_EQ(stored(QStringLiteral("W3"), fld::Kommentar).toString(), QStringLiteral("alt"));
    EXPECT_TRUE(app.UpdatesEnabled);
    EXPECT_EQ(q().state(), DataSet::State::Browse);
    EXPECT_EQ(list->cellText(int(listed().indexOf(QStringLiteral("W5"))), colKommentar), QStringLiteral("neu"));
    EXPECT_EQ(list->cellText(int(listed().indexOf(QStringLiteral("W4"))), colKommentar), QStringLiteral("alt"));
    EXPECT_EQ(app.database.LoggerBase().transactionDepth(), 0);
}

TEST_F(BulkApplyTest, ATypeThatIsNoDigitIsRefusedWithTheRecordNamed)
{
    mark({"W2", "W1"});
    BulkEditChoice ch;
    ch.Messart = QStringLiteral("X");
    EXPECT_THROW(apply(ch), BulkEditError);
    EXPECT_EQ(stored(QStringLiteral("W2"), fld::Messart).toString(), QStringLiteral("0"));
    EXPECT_EQ(stored(QStringLiteral("W1"), fld::Messart).toString(), QStringLiteral("1"));
    EXPECT_TRUE(app.UpdatesEnabled);
}

} // namespace
