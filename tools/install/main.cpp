// Installs a data folder: creates the initial measurement database (if none exists) and the
// machine settings file that names the folder.
#include "tools/install/initial_database.h"

#include "platform/core/file_layer.h"
#include "platform/core/shared_folder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Creates Pelmora's initial measurement database."));
    parser.addHelpOption();
    QCommandLineOption dataOpt(QStringLiteral("data"), QStringLiteral("Data folder."), QStringLiteral("folder"));
    QCommandLineOption configOpt(QStringLiteral("machine-config"),
                                 QStringLiteral("Machine settings file to write (default: $PELMORA_MACHINE_CONFIG "
                                                "or /etc/xdg/Zelvo/Pelmora.conf)."),
                                 QStringLiteral("file"));
    QCommandLineOption replaceOpt(QStringLiteral("replace"), QStringLiteral("Replace an existing database."));
    QCommandLineOption groupOpt(QStringLiteral("group"),
                                QStringLiteral("Share the data folder with the members of this group: the folder "
                                               "becomes the group's, setgid and closed to everyone else (2770), "
                                               "the database the group's and group-writable (0660)."),
                                QStringLiteral("group"));
    parser.addOptions({dataOpt, configOpt, replaceOpt, groupOpt});
    parser.process(app);
    if (!parser.isSet(dataOpt) || parser.value(dataOpt).trimmed().isEmpty()) {
        std::fprintf(stderr, "pelmora_install: --data needs a folder\n");
        return 2;
    }
    const QString problem = install::dataFolderProblem(parser.value(dataOpt));
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "pelmora_install: %s\n", qPrintable(problem));
        return 2;
    }
    const QString data = QDir(parser.value(dataOpt)).absolutePath();
    const QString config = parser.isSet(configOpt) ? parser.value(configOpt) : install::defaultMachineConfigPath();
    try {
        const bool created = install::createMeasurementDatabase(data, parser.isSet(replaceOpt));
        if (parser.isSet(groupOpt))
            platform::shareFolderWithGroup(platform::FolderHandle(data, platform::FolderHandle::Check::NameOnly),
                                           parser.value(groupOpt), {install::kDatabaseFileName});
        install::writeMachineConfig(config, data);
        std::printf("%s %s\nmachine settings: %s\n", created ? "created" : "kept",
                    qPrintable(QDir(data).filePath(install::kDatabaseFileName)), qPrintable(config));
        if (parser.isSet(groupOpt))
            std::printf("shared with group %s\n", qPrintable(parser.value(groupOpt)));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "pelmora_install: %s\n", e.what());
        return 1;
    }
    return 0;
}
