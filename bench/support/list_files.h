#pragma once
// Measurement databases of a given number of runs for the list benchmarks, made once and kept
// under $PELMORA_BENCH_DIR (default: the temporary folder), named by their size, because
// writing a million runs with their curves takes a while.
#include <QString>

namespace pelmora_bench {

// One run every two minutes from 1998 on, 2000 switches, 40 loggers, ten sensors and types,
// a 1200-sample curve each; the list and date indexes are made by the first opening.
QString listFile(int count);

} // namespace pelmora_bench
