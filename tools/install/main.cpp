// Installs a data folder: creates the initial measurement database (if none exists) and the
// machine settings file that names the folder.
#include "tools/install/initial_database.h"

#include "platform/core/file_layer.h"
#include "platform/core/shared_folder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <memory>
#include <optional>

#include <unistd.h>

namespace {

// The administrator gives the data folder away; a user installs for himself.
bool runByAdministrator()
{
    return ::geteuid() == 0;
}

} // namespace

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
    const QString data = QDir::cleanPath(QDir(parser.value(dataOpt)).absolutePath());
    const QString configPath = parser.isSet(configOpt) ? parser.value(configOpt) : install::defaultMachineConfigPath();
    try {
        // Everything that can be refused is judged before anything is made: the group, the
        // machine settings file and the data folder.
        std::optional<uint> group;
        if (parser.isSet(groupOpt)) {
            group = platform::groupNumber(parser.value(groupOpt));
            if (!group)
                throw std::runtime_error(QStringLiteral("there is no group %1").arg(parser.value(groupOpt)).toStdString());
        }
        install::MachineConfig config(configPath);
        // The data folder is opened once, without following a link at its name, and from then
        // on reached only through that descriptor: the database, its check and the group change
        // stay in this folder whatever another user renames or links meanwhile. The
        // administrator gives the folder away, so it must also lie where no one else can swap
        // it: every folder on the way the administrator's, none writable by others unless
        // sticky, and a link on the way only one of the administrator's in such a folder.
        // Missing folders are made only once those above passed.
        const auto check = runByAdministrator() ? platform::FolderHandle::Check::WholePath
                                            : platform::FolderHandle::Check::LinksOnly;
        std::unique_ptr<platform::FolderHandle> folder;
        try {
            folder = std::make_unique<platform::FolderHandle>(data, check, platform::FolderHandle::Create::Missing);
        } catch (const platform::FileError &e) {
            throw std::runtime_error(
                QStringLiteral("Cannot use the data folder %1: %2").arg(data, e.detailFor(data)).toStdString());
        }
        const bool created = install::createMeasurementDatabase(*folder, parser.isSet(replaceOpt));
        if (group)
            platform::shareFolderWithGroup(*folder, *group, {install::kDatabaseFileName});
        config.write(folder->location());
        std::printf("%s %s\nmachine settings: %s\n", created ? "created" : "kept",
                    qPrintable(folder->locationOf(install::kDatabaseFileName)), qPrintable(configPath));
        if (group)
            std::printf("shared with group %s\n", qPrintable(parser.value(groupOpt)));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "pelmora_install: %s\n", e.what());
        return 1;
    }
    return 0;
}
