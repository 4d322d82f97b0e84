#pragma once
// Helpers the benchmark programs share: folders for the files they make and the process's
// resident memory (Linux /proc; 0 elsewhere).
#include <QString>

class QTemporaryDir;

namespace pelmora_bench {

// A folder for large fixture files kept between runs: $PELMORA_BENCH_DIR, else the system's
// temporary folder (made when missing).
QString benchDir();

// One temporary folder per program, removed when the program ends.
QTemporaryDir &tempDir();

// Peak resident memory (VmHWM) since the start or the last resetPeak(), in MB.
double peakRssMb();
// Resident memory now (VmRSS), in MB.
double currentRssMb();
// Starts a new peak: what a step adds on top shows as peak minus the returned start.
double resetPeak();

} // namespace pelmora_bench
