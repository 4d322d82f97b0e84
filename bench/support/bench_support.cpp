/*
 * Reads the process's memory figures from /proc/self/status and hands out the folders the
 * benchmarks write into. Where that file is missing, no line matches and the readers return 0.
 */
#include "bench/support/bench_support.h"

#include <QDir>
#include <QTemporaryDir>

#include <fstream>
#include <string>

namespace pelmora_bench {

namespace {

// The value of a "Key:  1234 kB" line of /proc/self/status, in MB.
double statusMb(const char *key)
{
    // The colon in the prefix keeps "VmHWM" from matching a longer key. std::stod skips the
    // leading spaces and stops at " kB", so "  2048 kB" gives 2048 / 1024 = 2.0.
    const std::string prefix = std::string(key) + ':';
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stod(line.substr(prefix.size())) / 1024.0;
    return 0;
}

} // namespace

QString benchDir()
{
    const QString d = qEnvironmentVariable("PELMORA_BENCH_DIR", QDir::tempPath());
    QDir().mkpath(d);
    return d;
}

QTemporaryDir &tempDir()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/pelmora-bench-XXXXXX"));
    return dir;
}

double peakRssMb()
{
    return statusMb("VmHWM");
}

double currentRssMb()
{
    return statusMb("VmRSS");
}

double resetPeak()
{
    // On Linux, writing 5 to clear_refs sets VmHWM back to the current resident size.
    std::ofstream("/proc/self/clear_refs") << "5";
    return currentRssMb();
}

} // namespace pelmora_bench
