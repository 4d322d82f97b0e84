// A stand-in for the program during a deletion or a bulk edit, for the kill test: opens the
// measurement database in a data folder the way the program does, lists it sorted by date,
// marks every second row and runs the real command on the marked rows. It reports on stdout
// "ready N" before the command (N marked rows), "progress K" after the K-th record and "done"
// after the command; with a stop count K it waits after "progress K" (or after "done" for -1)
// for its end by the test's kill, so that the kill lands at a known point.
//
//   pelmora_kill_driver delete|edit DATA_FOLDER [STOP]
#include "workspace/app/app_state.h"
#include "workspace/bulk_edit/bulk_edit.h"
#include "workspace/deletion/list_commands.h"
#include "workspace/list/record_list.h"

#include <QCoreApplication>
#include <QLocale>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace {

int stopAt = 0; // 0: never wait

void say(const char *text, int number = -1)
{
    if (number >= 0)
        std::printf("%s %d\n", text, number);
    else
        std::printf("%s\n", text);
    std::fflush(stdout);
}

// Waits for the test's kill: stdin stays open and silent while the test runs.
void hold()
{
    while (std::getchar() != EOF) {
    }
    std::exit(3); // the test went away without killing
}

void progressed(int records)
{
    say("progress", records);
    if (records == stopAt)
        hold();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    if (argc < 3)
        return 2;
    const bool deleting = std::strcmp(argv[1], "delete") == 0;
    stopAt = argc > 3 ? std::atoi(argv[3]) : 0;
    try {
        workspace::AppState app;
        app.settings.DataPath = QString::fromLocal8Bit(argv[2]) + QLatin1Char('/');
        app.settings.IniOption.Stellweg = 160;
        app.settings.IniOption.RutschZeit = 1;
        if (app.openDatabase() != workspace::StartupState::Normal)
            return 4;
        workspace::RecordList list(app.database.LoggerBase(), app.settings.IniOption, app.UpdatesEnabled,
                                   app.DeletingRecords);
        list.setLocale(QLocale(QLocale::German, QLocale::Germany));
        list.setSensorUnits(&app.sensorUnits);
        list.UpdateCounts();
        list.InitSorting();
        for (int p = 0; p < list.QueryLogger.recordCount(); p += 2)
            list.setMarked(p, true);
        say("ready", int(list.markedPositions().size()));
        if (deleting) {
            workspace::ListCommandHost host(app, list);
            host.runInWindow = [](int, const workspace::DeleteWork &work) {
                work([](int position) { progressed(position + 1); });
            };
            workspace::btnDeleteClick(host);
        } else {
            workspace::BulkEditChoice choice;
            choice.Kommentar = QStringLiteral("neu");
            int calls = 0;
            // The first call sets the bar before any record; each further one follows a record.
            workspace::applyBulkEdit(app, list, choice, [&calls](int, int) {
                if (calls++ > 0)
                    progressed(calls - 1);
            });
        }
        say("done");
        if (stopAt == -1)
            hold();
        app.database.LoggerBase().close();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
