// The installation's initial database and machine settings file.
#include "evaluation/record.h"
#include "platform/db/data_set.h"
#include "tools/install/initial_database.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace platform::db;

TEST(InstallTest, InitialDatabaseHasTablesIndexAndMasterRows)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    ASSERT_TRUE(install::createMeasurementDatabase(data));
    EXPECT_FALSE(install::createMeasurementDatabase(data)); // kept, never overwritten silently

    Database db;
    db.setFileName(data + QStringLiteral("/Pelmora.abs"));
    db.open();
    EXPECT_EQ(db.encryptionMethod(), method::Current);
    EXPECT_EQ(db.tableNames(), (QStringList{QStringLiteral("Logger"), QStringLiteral("Sensor"),
                                            QStringLiteral("Messart")}));
    const auto logger = db.fieldDefs(QStringLiteral("Logger"));
    ASSERT_EQ(logger.size(), 28);
    for (int i = 0; i < 28; ++i)
        EXPECT_EQ(logger[i].name, evaluation::loggerFieldDefs()[i].name);
    const auto idx = db.findIndex(QStringLiteral("Logger"), QStringLiteral("IdxMessung"));
    ASSERT_TRUE(idx.has_value());
    EXPECT_TRUE(idx->unique);
    EXPECT_EQ(idx->fields, evaluation::keyFields());

    DataSet sensor(db);
    sensor.setTableName(QStringLiteral("Sensor"));
    sensor.open();
    ASSERT_EQ(sensor.recordCount(), 10);
    QSet<QString> units;
    for (int i = 0; !sensor.eof(); sensor.next(), ++i) {
        EXPECT_EQ(sensor.field(QStringLiteral("Sensor")).asString(), QString(QChar('A' + i)));
        for (const char *lang : {"German", "English", "Romania"})
            EXPECT_FALSE(sensor.field(QString::fromLatin1(lang)).asString().isEmpty());
        units << sensor.field(QStringLiteral("Einheit")).asString();
    }
    EXPECT_EQ(units, (QSet<QString>{QStringLiteral("kN"), QStringLiteral("mm"), QStringLiteral("bar")}));
    ASSERT_TRUE(sensor.locate({QStringLiteral("Sensor")}, {QStringLiteral("H")}));
    EXPECT_EQ(sensor.field(QStringLiteral("Einheit")).asString(), QStringLiteral("mm"));

    DataSet messart(db);
    messart.setTableName(QStringLiteral("Messart"));
    messart.open();
    ASSERT_EQ(messart.recordCount(), 10);
    bool anyBlockiert = false, anyFesthaltung = false;
    for (int i = 0; !messart.eof(); messart.next(), ++i) {
        EXPECT_EQ(messart.field(QStringLiteral("Messart")).asString(), QString::number(i));
        anyBlockiert |= messart.field(QStringLiteral("Blockiert")).asBoolean();
        anyFesthaltung |= messart.field(QStringLiteral("Festhaltung")).asBoolean();
    }
    EXPECT_TRUE(anyBlockiert);
    EXPECT_TRUE(anyFesthaltung);
}

TEST(InstallTest, MachineConfigNamesTheDataFolder)
{
    QTemporaryDir dir;
    const QString conf = dir.filePath(QStringLiteral("etc/Pelmora.conf"));
    install::writeMachineConfig(conf, dir.filePath(QStringLiteral("data")));
    QFile f(conf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Software\\Zelvo\\Pelmora]\r\nData=")));
    EXPECT_TRUE(text.contains(dir.filePath(QStringLiteral("data"))));
}
