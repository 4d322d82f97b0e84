#pragma once
// Measurement databases of a given number of runs for the list benchmarks, made once and kept
// under $PELMORA_BENCH_DIR (default: the temporary folder), named by their size, because
// writing a million runs with their curves takes a while.
#include "platform/db/database.h"
#include "workspace/list/record_list.h"
#include "workspace/master_data/sensor_units.h"
#include "workspace/settings/ini_option.h"

#include <QString>

#include <memory>

namespace pelmora_bench {

// One run every two minutes from 1998 on, 2000 switches, 40 loggers, ten sensors and types,
// a 1200-sample curve each; the list and date indexes are made by the first opening.
QString listFile(int count);

// Adds `count` such runs with curves of `curveSamples` samples to table Logger, in one
// transaction.
void addRuns(platform::db::Database &db, int count, int curveSamples);

// One open measurement database with the program's list over it.
struct ListFixture {
    platform::db::Database db;
    workspace::SensorUnits units;
    workspace::IniOptionTyp ini;
    bool updatesEnabled = false;
    bool deleting = false;
    std::unique_ptr<workspace::RecordList> list;

    // The list of `count` runs, not yet counted nor opened, German texts, no date limit.
    explicit ListFixture(int count);
    // Sets the filter ">0" under "Spitzenwert" (every row passes, every post is filtered).
    void filterPeak();
};

// The run in the middle of the list edited and posted.
void editOne(platform::db::DataSet &q, int i);
// A run appended and posted; the cursor stays on it.
void appendOne(platform::db::DataSet &q, int i);
// A run as a transfer appends it (designation "T<i>", a curve of `duration` seconds) posted; the
// cursor stays on it.
void appendTransferredRun(platform::db::DataSet &q, int i, const QByteArray &curve, double duration);
// editOne, appendOne, and the appended run deleted again; `i` makes the texts and the date
// differ from call to call.
void editAppendDelete(platform::db::DataSet &q, int i);

} // namespace pelmora_bench
