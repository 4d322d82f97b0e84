#include "platform/registry/registry.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using platform::RegistryHive;

// Points the three hive files into a temporary folder and restores the environment after.
class RegistryTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const char *variable : kVariables) {
            saved.append(qgetenv(variable));
            wasSet.append(qEnvironmentVariableIsSet(variable));
        }
        qputenv(platform::kMachineConfigVariable, dir.filePath("machine.conf").toUtf8());
        qputenv(platform::kOdbcIniVariable, dir.filePath("odbc.ini").toUtf8());
        qputenv(platform::kUserConfigVariable, dir.filePath("user.conf").toUtf8());
    }
    void TearDown() override
    {
        for (size_t i = 0; i < std::size(kVariables); ++i) {
            if (wasSet[qsizetype(i)])
                qputenv(kVariables[i], saved[qsizetype(i)]);
            else
                qunsetenv(kVariables[i]);
        }
    }
    void write(const QString &name, const QByteArray &bytes)
    {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    static constexpr const char *kVariables[] = {platform::kMachineConfigVariable,
                                                 platform::kOdbcIniVariable,
                                                 platform::kUserConfigVariable};
    QTemporaryDir dir;
    QList<QByteArray> saved;
    QList<bool> wasSet;
};

const QByteArray kMachineFile = QStringLiteral(
    u"; installed by the setup tool\n"
    "[Software\\Zelvo\\Pelmora]\n"
    "Data = /srv/Prüfdaten/Pelmora\n"
    "Leer=\n"
    "[HARDWARE\\DEVICEMAP\\SERIALCOMM]\n"
    "\\Device\\Serial0=/dev/ttyS0\n"
    "\\Device\\BthModem0=/dev/rfcomm0\n"
    "\\Device\\USBSER000=/dev/ttyACM0\n").toUtf8();

TEST_F(RegistryTest, MachineValues)
{
    write("machine.conf", kMachineFile);
    struct Case {
        const char *key;
        const char *value;
        QString expected;
    };
    const Case cases[] = {
        {"Software\\Zelvo\\Pelmora", "Data", QStringLiteral(u"/srv/Prüfdaten/Pelmora")},
        {"SOFTWARE\\zelvo\\PELMORA", "data", QStringLiteral(u"/srv/Prüfdaten/Pelmora")},
        {"\\Software\\Zelvo\\Pelmora\\", "Data", QStringLiteral(u"/srv/Prüfdaten/Pelmora")},
        {"Software\\Zelvo\\Pelmora", "Leer", QString()},
        {"Software\\Zelvo\\Pelmora", "Fehlt", QString()},
        {"Software\\Zelvo", "Data", QString()},
        {"Software\\Zelvo\\Pelmora\\Sub", "Data", QString()},
        {"HARDWARE\\DEVICEMAP\\SERIALCOMM", "\\Device\\BthModem0", QStringLiteral("/dev/rfcomm0")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(platform::readRegistryString(RegistryHive::LocalMachine, c.key, c.value), c.expected)
            << c.key << " / " << c.value;
    }
    EXPECT_EQ(platform::readMachineRegistryString("Software\\Zelvo\\Pelmora", "Data"),
              QStringLiteral(u"/srv/Prüfdaten/Pelmora"));
    // The machine keys are not the user's.
    EXPECT_EQ(platform::readRegistryString(RegistryHive::CurrentUser, "Software\\Zelvo\\Pelmora", "Data"),
              QString());
}

TEST_F(RegistryTest, MissingFileGivesEmptyAnswers)
{
    EXPECT_EQ(platform::readMachineRegistryString("Software\\Zelvo\\Pelmora", "Data"), QString());
    EXPECT_FALSE(platform::registryKeyExists(RegistryHive::LocalMachine, "Software\\Zelvo\\Pelmora"));
    EXPECT_TRUE(platform::registryValues(RegistryHive::LocalMachine, "HARDWARE\\DEVICEMAP\\SERIALCOMM").isEmpty());
    EXPECT_EQ(platform::readRegistryString(RegistryHive::CurrentUser, "SOFTWARE\\ODBC\\ODBC.INI\\RUXA", "DBQ"),
              QString());
}

TEST_F(RegistryTest, EnvironmentChoosesTheMachineFile)
{
    write("machine.conf", "[Software\\Zelvo\\Pelmora]\nData=/first\n");
    write("other.conf", "[Software\\Zelvo\\Pelmora]\nData=/second\n");
    EXPECT_EQ(platform::machineRegistryFilePath(), dir.filePath("machine.conf"));
    EXPECT_EQ(platform::readMachineRegistryString("Software\\Zelvo\\Pelmora", "Data"), "/first");
    qputenv(platform::kMachineConfigVariable, dir.filePath("other.conf").toUtf8());
    EXPECT_EQ(platform::readMachineRegistryString("Software\\Zelvo\\Pelmora", "Data"), "/second");
    qunsetenv(platform::kMachineConfigVariable);
    EXPECT_EQ(platform::machineRegistryFilePath(), "/etc/xdg/Zelvo/Pelmora.conf");
}

TEST_F(RegistryTest, EnumeratesValuesInFileOrder)
{
    write("machine.conf", kMachineFile);
    const QList<QPair<QString, QString>> expected = {
        {"\\Device\\Serial0", "/dev/ttyS0"},
        {"\\Device\\BthModem0", "/dev/rfcomm0"},
        {"\\Device\\USBSER000", "/dev/ttyACM0"},
    };
    EXPECT_EQ(platform::registryValues(RegistryHive::LocalMachine, "hardware\\devicemap\\serialcomm"), expected);
    EXPECT_TRUE(platform::registryValues(RegistryHive::LocalMachine, "HARDWARE\\DEVICEMAP").isEmpty());
}

TEST_F(RegistryTest, KeyExistence)
{
    write("machine.conf", kMachineFile);
    write("user.conf", "[Software\\Microsoft\\Office\\14.0\\Excel\\Options]\nx=1\n");
    struct Case {
        RegistryHive hive;
        const char *key;
        bool exists;
    };
    const Case cases[] = {
        {RegistryHive::LocalMachine, "Software\\Zelvo\\Pelmora", true},
        {RegistryHive::LocalMachine, "software\\zelvo", true},          // parent of a key
        {RegistryHive::LocalMachine, "Software\\Zel", false},           // not a whole name
        {RegistryHive::LocalMachine, "Software\\Zelvo\\Pelmora\\Sub", false},
        {RegistryHive::LocalMachine, "", false},
        {RegistryHive::CurrentUser, "\\Software\\Microsoft\\Office\\14.0\\Excel", true},
        {RegistryHive::CurrentUser, "\\Software\\Microsoft\\Office\\15.0\\Excel", false},
        {RegistryHive::LocalMachine, "\\Software\\Microsoft\\Office\\14.0\\Excel", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::registryKeyExists(c.hive, c.key), c.exists) << c.key;
}

TEST_F(RegistryTest, OdbcDataSourcesAreTheUsersOdbcIni)
{
    write("odbc.ini", "[ODBC Data Sources]\n"
                      "RUXA = MDBTools\n"
                      "\n"
                      "[RUXA]\n"
                      "Driver      = MDBTools\n"
                      "DBQ         = /home/pruefer/Ruxa Daten/ruxa.mdb\n");
    EXPECT_EQ(platform::readRegistryString(RegistryHive::CurrentUser, "SOFTWARE\\ODBC\\ODBC.INI\\RUXA", "DBQ"),
              "/home/pruefer/Ruxa Daten/ruxa.mdb");
    EXPECT_EQ(platform::readRegistryString(RegistryHive::CurrentUser, "Software\\ODBC\\odbc.ini\\ruxa", "dbq"),
              "/home/pruefer/Ruxa Daten/ruxa.mdb");
    EXPECT_EQ(platform::readRegistryString(RegistryHive::CurrentUser, "SOFTWARE\\ODBC\\ODBC.INI\\RUXA", "UID"),
              QString());
    EXPECT_EQ(platform::readRegistryString(RegistryHive::CurrentUser, "RUXA", "DBQ"), QString());
    EXPECT_EQ(platform::readRegistryString(RegistryHive::LocalMachine, "SOFTWARE\\ODBC\\ODBC.INI\\RUXA", "DBQ"),
              QString());
    EXPECT_TRUE(platform::registryKeyExists(RegistryHive::CurrentUser, "SOFTWARE\\ODBC\\ODBC.INI"));
    EXPECT_EQ(platform::registryValues(RegistryHive::CurrentUser, "SOFTWARE\\ODBC\\ODBC.INI\\ODBC Data Sources"),
              (QList<QPair<QString, QString>>{{"RUXA", "MDBTools"}}));

    qunsetenv(platform::kOdbcIniVariable);
    EXPECT_TRUE(platform::odbcIniFilePath().endsWith("/.odbc.ini"));
}

} // namespace
