// The master-data lookups on real tables Sensor and Messart of an encrypted database file.
#include "platform/db/data_set.h"
#include "platform/db/database.h"
#include "workspace/master_data/messart_flags_loader.h"
#include "workspace/master_data/sensor_units.h"
#include "tools/install/initial_database.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <optional>

using platform::db::DataSet;
using platform::db::Database;
using workspace::SensorUnits;

namespace {

class MasterDataTest : public ::testing::Test {
protected:
    MasterDataTest()
    {
        db.setFileName(dir.filePath(QStringLiteral("Pelmora.abs")));
        db.createDatabase();
        db.createTable(install::sensorTableDef());
        db.createTable(install::messartTableDef());
    }

    // Appends sensor rows "A", "B", ... with the given units, continuing the letters.
    void addSensors(const QStringList &units)
    {
        for (const QString &unit : units) {
            const QString letter(QChar(u'A' + m_sensorRows++));
            db.exec(QStringLiteral("INSERT INTO Sensor (Sensor, German, Einheit) VALUES (?, ?, ?)"),
                    {letter, QStringLiteral("Sensor ") + letter, unit});
        }
    }
    void setUnit(const QString &letter, const QString &unit)
    {
        db.exec(QStringLiteral("UPDATE Sensor SET Einheit = ? WHERE Sensor = ?"), {unit, letter});
    }
    // Appends a Messart row; nullopt leaves the flag empty.
    void addMessart(std::optional<bool> blockiert, std::optional<bool> festhaltung)
    {
        auto v = [](std::optional<bool> b) { return b ? QVariant(int(*b)) : QVariant(); };
        db.exec(QStringLiteral("INSERT INTO Messart (Messart, German, Blockiert, Festhaltung) "
                               "VALUES (?, ?, ?, ?)"),
                {QString::number(m_messartRows), QStringLiteral("Typ %1").arg(m_messartRows),
                 v(blockiert), v(festhaltung)});
        ++m_messartRows;
    }

    QTemporaryDir dir;
    Database db;
    SensorUnits units;

private:
    int m_sensorRows = 0;
    int m_messartRows = 0;
};

TEST_F(MasterDataTest, SensorUnitsByLetterPosition)
{
    addSensors({QStringLiteral("kN"), QStringLiteral("mm"), QStringLiteral("bar"), QStringLiteral("kN")});
    EXPECT_EQ(units.SensorUnit(QStringLiteral("A")), -1); // before the first load
    units.LoadSensorUnits(db);
    const struct {
        const char *code;
        int unit;
    } cases[] = {{"A", 0}, {"B", 1}, {"C", 2}, {"D", 0}, {"E", -1}, {"F", -1}, {"J", -1},
                 {"K", -1}, {"a", -1}, {"", -1}, {"@", -1}, {"JA", -1},
                 // Longer codes starting with "A" to "I" pass the byte-wise range and read their
                 // first letter.
                 {"AB", 0}, {"C ", 2}, {"Ä", -1}};
    for (const auto &c : cases)
        EXPECT_EQ(units.SensorUnit(QString::fromUtf8(c.code)), c.unit) << c.code;
}

TEST_F(MasterDataTest, TenSensorRowsReachJ)
{
    addSensors({QStringLiteral("kN"), QStringLiteral("kN"), QStringLiteral("kN"), QStringLiteral("kN"),
                QStringLiteral("kN"), QStringLiteral("kN"), QStringLiteral("kN"), QStringLiteral("mm"),
                QStringLiteral("kN"), QStringLiteral("bar")});
    units.LoadSensorUnits(db);
    EXPECT_EQ(units.SensorUnit(QStringLiteral("J")), 2);
    EXPECT_EQ(units.SensorUnit(QStringLiteral("H")), 1);
    EXPECT_EQ(units.SensorUnit(QStringLiteral("JA")), -1);
    EXPECT_EQ(units.SensorUnit(QStringLiteral("K")), -1);
}

// Unit texts compare exactly; an unknown one keeps the entry's earlier value (0 at first).
TEST_F(MasterDataTest, UnknownUnitTextKeepsEarlierEntry)
{
    addSensors({QStringLiteral("kN"), QStringLiteral("Bar"), QStringLiteral("bar")});
    units.LoadSensorUnits(db);
    EXPECT_EQ(units.SensorUnit(QStringLiteral("B")), 0); // "Bar" on the first load
    EXPECT_EQ(units.SensorUnit(QStringLiteral("C")), 2);

    setUnit(QStringLiteral("A"), QStringLiteral("bar")); // changed in the options grid
    setUnit(QStringLiteral("C"), QStringLiteral("Bar"));
    setUnit(QStringLiteral("B"), QStringLiteral("mm"));
    units.LoadSensorUnits(db);
    EXPECT_EQ(units.SensorUnit(QStringLiteral("A")), 2);
    EXPECT_EQ(units.SensorUnit(QStringLiteral("B")), 1);
    EXPECT_EQ(units.SensorUnit(QStringLiteral("C")), 2); // kept
    setUnit(QStringLiteral("C"), QStringLiteral("KN"));
    units.LoadSensorUnits(db);
    EXPECT_EQ(units.SensorUnit(QStringLiteral("C")), 2); // still kept
}

// The lookup shrinks and grows with the table; entries below the old length keep their values,
// new ones start at 0.
TEST_F(MasterDataTest, LookupFollowsRowCount)
{
    addSensors({QStringLiteral("mm"), QStringLiteral("bar")});
    units.LoadSensorUnits(db);
    addSensors({QStringLiteral("xx")});
    setUnit(QStringLiteral("A"), QStringLiteral("?"));
    units.LoadSensorUnits(db);
    EXPECT_EQ(units.entries(), (std::vector<qint32>{1, 2, 0}));
    db.exec(QStringLiteral("DELETE FROM Sensor WHERE Sensor = 'C'"));
    units.LoadSensorUnits(db);
    EXPECT_EQ(units.SensorUnit(QStringLiteral("C")), -1);
}

TEST_F(MasterDataTest, MissingSensorTableFailsAndKeepsLookup)
{
    addSensors({QStringLiteral("mm")});
    units.LoadSensorUnits(db);
    db.exec(QStringLiteral("DROP TABLE Sensor"));
    EXPECT_THROW(units.LoadSensorUnits(db), platform::db::DbError);
    EXPECT_EQ(units.SensorUnit(QStringLiteral("A")), 1);
}

TEST_F(MasterDataTest, MessartFlagsByRowPosition)
{
    addMessart(false, false);
    addMessart(true, false);
    addMessart(false, std::nullopt); // empty Festhaltung reads as false
    addMessart(true, true);
    DataSet table(db);
    const evaluation::TMessartFlags flags = workspace::LoadMessartFlags(table);
    EXPECT_FALSE(table.isOpen());
    EXPECT_EQ(flags[0], (evaluation::TMessartFlag{false, false}));
    EXPECT_EQ(flags[1], (evaluation::TMessartFlag{true, false}));
    EXPECT_EQ(flags[2], (evaluation::TMessartFlag{false, false}));
    // Four rows: entries 4 to 9 repeat the last row.
    for (int i = 3; i < 10; ++i)
        EXPECT_EQ(flags[size_t(i)], (evaluation::TMessartFlag{true, true})) << i;
}

TEST_F(MasterDataTest, MessartFlagsOfEmptyTableAreFalse)
{
    DataSet table(db);
    const evaluation::TMessartFlags flags = workspace::LoadMessartFlags(table);
    for (const auto &f : flags)
        EXPECT_EQ(f, evaluation::TMessartFlag{});
    EXPECT_FALSE(table.isOpen());
}

TEST_F(MasterDataTest, MessartFlagsMoreThanTenRowsReadFirstTen)
{
    for (int i = 0; i < 12; ++i)
        addMessart(i == 9, i == 10);
    DataSet table(db);
    const evaluation::TMessartFlags flags = workspace::LoadMessartFlags(table);
    EXPECT_TRUE(flags[9].Blockiert);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(flags[size_t(i)], evaluation::TMessartFlag{}) << i;
}

// A table without Blockiert fails with the data-set layer's error; the component is closed again.
TEST_F(MasterDataTest, MessartFlagsMissingColumnLeavesTableClosed)
{
    db.exec(QStringLiteral("DROP TABLE Messart; CREATE TABLE Messart (Messart CHAR(2), Festhaltung BOOLEAN);"
                           "INSERT INTO Messart (Messart, Festhaltung) VALUES ('0', 1)"));
    DataSet table(db);
    EXPECT_THROW(workspace::LoadMessartFlags(table), platform::db::DbError);
    EXPECT_FALSE(table.isOpen());

    db.exec(QStringLiteral("DROP TABLE Messart"));
    EXPECT_THROW(workspace::LoadMessartFlags(table), platform::db::DbError);
    EXPECT_FALSE(table.isOpen());
}

} // namespace
