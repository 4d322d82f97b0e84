// The exchange file the import tool writes, on a real SQLCipher file: method 4, table Logger of
// 27 fields with the primary key index, refused duplicates, Null fields, and the way the
// evaluation program takes its records over.
#include "ruxa_import/exchange_file.h"

#include "evaluation/record.h"
#include "platform/db/data_set.h"
#include "tools/install/initial_database.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

using namespace ruxa;
using platform::db::Database;
using platform::db::FieldType;

ImportRecord sampleRecord(qint16 id, const QString &bez, double time)
{
    ImportRecord r;
    r.Bezeichner = bez;
    r.DatumZeit = time;
    r.LoggerID = id;
    r.Sensor = QStringLiteral("A");
    r.Messart = QStringLiteral("1");
    r.Temperatur = 21.3;
    r.Kommentar = QStringLiteral("x");
    setSamples(r, "1 2 3");
    r.Stellweg = 160;
    return r;
}

class ExchangeFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("Pelmora-ImExp.abs"));
        db.setFileName(path);
        db.setEncryptionMethod(platform::db::method::Current);
        db.createDatabase();
        CreateLoggerTable(db);
    }
    QTemporaryDir dir;
    QString path;
    Database db;
};

TEST_F(ExchangeFileTest, TwentySevenFieldsInTheToolsOrderWithPrimaryKey)
{
    const struct {
        const char *name;
        FieldType type;
        int size;
        bool required;
    } expected[] = {
        {"Bezeichner", FieldType::String, 12, true},   {"DatumZeit", FieldType::DateTime, 0, true},
        {"Maxwert", FieldType::Float, 0, false},       {"Mittelwert", FieldType::Float, 0, false},
        {"Restwert", FieldType::Float, 0, false},      {"Messart", FieldType::FixedString, 2, false},
        {"Sensor", FieldType::FixedString, 2, false},  {"Stellweg", FieldType::Float, 0, false},
        {"Stellzeit", FieldType::Float, 0, false},     {"Dauer", FieldType::Float, 0, false},
        {"LoggerID", FieldType::SmallInt, 0, true},    {"Temperatur", FieldType::Float, 0, false},
        {"Kommentar", FieldType::String, 50, false},   {"Messwerte", FieldType::Blob, 0, false},
        {"Pruefer", FieldType::String, 20, false},     {"MBA", FieldType::Float, 0, false},
        {"MBE", FieldType::Float, 0, false},           {"Schwelle", FieldType::Float, 0, false},
        {"Vorlauf", FieldType::Float, 0, false},       {"Marke_A", FieldType::Float, 0, false},
        {"Marke_B", FieldType::Float, 0, false},       {"Marke_C", FieldType::Float, 0, false},
        {"Marke_D", FieldType::Float, 0, false},       {"Marke_E", FieldType::Float, 0, false},
        {"Marke_F", FieldType::Float, 0, false},       {"DiaMarke", FieldType::Boolean, 0, false},
        {"DiaNummer", FieldType::SmallInt, 0, false},
    };
    db.close();
    Database reopened;
    reopened.setFileName(path);
    reopened.open();
    EXPECT_EQ(reopened.encryptionMethod(), platform::db::method::Current);
    EXPECT_EQ(reopened.tableNames(), QStringList{QStringLiteral("Logger")});
    const auto defs = reopened.fieldDefs(QStringLiteral("Logger"));
    ASSERT_EQ(defs.size(), 27);
    for (int i = 0; i < 27; ++i) {
        EXPECT_EQ(defs[i].name, QLatin1String(expected[i].name)) << i;
        EXPECT_EQ(defs[i].type, expected[i].type) << expected[i].name;
        EXPECT_EQ(defs[i].size, expected[i].size) << expected[i].name;
        EXPECT_EQ(defs[i].required, expected[i].required) << expected[i].name;
    }
    EXPECT_FALSE(reopened.hasField(QStringLiteral("Logger"), QStringLiteral("Minwert")));
    const auto index = reopened.findIndex(QStringLiteral("Logger"), QStringLiteral("idxMessung"));
    ASSERT_TRUE(index.has_value());
    EXPECT_EQ(index->name, QStringLiteral("idxMessung"));
    EXPECT_TRUE(index->unique);
    EXPECT_EQ(index->fields, (QStringList{QStringLiteral("LoggerID"), QStringLiteral("Bezeichner"), QStringLiteral("DatumZeit")}));
    // The evaluation program looks the index up by name without regard to case.
    EXPECT_TRUE(reopened.findIndex(QStringLiteral("Logger"), evaluation::kKeyIndexName).has_value());
}

TEST_F(ExchangeFileTest, SecondRecordWithTheSameKeyIsRefused)
{
    ImportTable table(db);
    table.open();
    table.append(sampleRecord(5, QStringLiteral("W1"), 40000.5));
    EXPECT_THROW(table.append(sampleRecord(5, QStringLiteral("W1"), 40000.5)), platform::db::ConstraintError);
    // Any one part of the key differing makes another record.
    table.append(sampleRecord(6, QStringLiteral("W1"), 40000.5));
    table.append(sampleRecord(5, QStringLiteral("w1"), 40000.5));
    table.append(sampleRecord(5, QStringLiteral("W1"), 40000.5 + 1e-9));
    EXPECT_EQ(table.recordCount(), 4);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM Logger")).toInt(), 4);

    EXPECT_TRUE(table.locate(5, QStringLiteral("W1"), 40000.5));
    EXPECT_FALSE(table.locate(5, QStringLiteral("W1"), 40000.5 + 2e-9));
    EXPECT_FALSE(table.locate(7, QStringLiteral("W1"), 40000.5));
    EXPECT_TRUE(table.locate(5, QStringLiteral("w1"), 40000.5));
    EXPECT_FALSE(table.locate(5, QStringLiteral("W1 "), 40000.5));
}

TEST_F(ExchangeFileTest, RequiredFieldsAndUnwrittenFieldsAreNull)
{
    ImportTable table(db);
    table.open();
    ImportRecord noName = sampleRecord(1, QString(), 1.0);
    noName.Bezeichner = QString(); // an empty text is not Null: the key still holds it
    table.append(sampleRecord(1, QStringLiteral("W1"), 1.0));
    // Long texts are cut to the field sizes; fixed texts are stored without padding.
    ImportRecord longTexts = sampleRecord(1, QStringLiteral("W2"), 1.0);
    longTexts.Kommentar = QString(60, QLatin1Char('k'));
    longTexts.Sensor = QStringLiteral("ABC");
    table.append(longTexts);
    // Sizes count characters: a character outside the BMP takes one place and is never halved.
    const QString grin = QString::fromUcs4(U"\U0001F600");
    ImportRecord wide = sampleRecord(1, QStringLiteral("W3"), 1.0);
    wide.Sensor = QStringLiteral("A") + grin;
    wide.Kommentar = grin.repeated(51);
    table.append(wide);

    for (const char *field : {"Restwert", "Pruefer", "MBA", "MBE", "Schwelle", "Vorlauf"})
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM Logger WHERE %1 IS NULL").arg(QLatin1String(field))).toInt(), 3)
            << field;
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM Logger WHERE Marke_E = 0 AND Marke_F = 0 "
                                       "AND DiaMarke = 0 AND DiaNummer = -1")).toInt(), 3);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Sensor FROM Logger WHERE Bezeichner = 'W3'")).toString(),
              QStringLiteral("A") + grin);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Kommentar FROM Logger WHERE Bezeichner = 'W3'")).toString(),
              grin.repeated(50));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Kommentar FROM Logger WHERE Bezeichner = 'W2'")).toString(),
              QString(50, QLatin1Char('k')));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Sensor FROM Logger WHERE Bezeichner = 'W2'")).toString(), QStringLiteral("AB"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Messart FROM Logger WHERE Bezeichner = 'W1'")).toString(), QStringLiteral("1"));
    // A missing required value is refused by the file itself.
    EXPECT_THROW(db.exec(QStringLiteral("INSERT INTO Logger (Bezeichner, DatumZeit) VALUES ('X', 1)")),
                 platform::db::ConstraintError);
}

// The evaluation program appends every record of an exchange file whose key it does not hold,
// copying the fields by name; fields the file lacks (Minwert) take the database's default.
TEST_F(ExchangeFileTest, RecordsArriveInAnInstalledMeasurementDatabase)
{
    ImportTable table(db);
    table.open();
    table.append(sampleRecord(5, QStringLiteral("W1"), 40000.25));
    ImportRecord noTravel = sampleRecord(5, QStringLiteral("W2"), 40000.5);
    noTravel.Stellweg = 0; // "log_dist" 0 is copied unchanged by the tool
    table.append(noTravel);
    table.close();
    db.close();

    QTemporaryDir data;
    ASSERT_TRUE(install::createMeasurementDatabase(data.path()));
    Database target;
    target.setFileName(data.filePath(install::kDatabaseFileName));
    target.open();
    evaluation::applyRecordRules(target);
    target.exec(QStringLiteral("INSERT INTO Logger (Bezeichner, DatumZeit, LoggerID) VALUES ('W1', 40000.25, 5)"));

    Database source;
    source.setFileName(path);
    source.open();
    ASSERT_EQ(source.encryptionMethod(), platform::db::method::Current);
    ASSERT_TRUE(source.findIndex(QStringLiteral("Logger"), evaluation::kKeyIndexName).has_value());
    platform::db::DataSet from(source);
    from.setTableName(QStringLiteral("Logger"));
    from.open();
    platform::db::DataSet to(target);
    to.setTableName(QStringLiteral("Logger"));
    to.open();
    int added = 0;
    for (from.first(); !from.eof(); from.next()) {
        const QStringList key = evaluation::keyFields();
        QVariantList values;
        for (const QString &k : key)
            values << from.field(k).value();
        if (to.locate(key, values))
            continue;
        to.append();
        for (int i = 0; i < from.fieldCount(); ++i) {
            const platform::db::Field src = from.fieldAt(i);
            platform::db::Field dst = to.findField(src.name());
            if (!dst.isValid())
                continue;
            try {
                dst.setValue(src.value());
            } catch (const platform::db::FieldValueError &) {
                dst.clear(); // a travel outside the accepted range stays undetermined
            }
        }
        to.post();
        ++added;
    }
    EXPECT_EQ(added, 1);
    EXPECT_EQ(target.scalar(QStringLiteral("SELECT count(*) FROM Logger")).toInt(), 2);
    EXPECT_TRUE(target.scalar(QStringLiteral("SELECT Stellweg FROM Logger WHERE Bezeichner = 'W2'")).isNull());
    EXPECT_EQ(target.scalar(QStringLiteral("SELECT Minwert FROM Logger WHERE Bezeichner = 'W2'")).toDouble(), 0.0);
    EXPECT_EQ(target.scalar(QStringLiteral("SELECT length(Messwerte) FROM Logger WHERE Bezeichner = 'W2'")).toInt(), 12);
}

} // namespace
