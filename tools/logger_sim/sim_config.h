#pragma once
// What the simulated logger holds and how it misbehaves, and the logger-side encoding of its
// runs into header and data blocks.
#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace logger_sim {

class SimConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One stored run. Readings are raw (0 to 1023 span the measuring range).
struct SimRun {
    QString designation;                // up to 9 characters
    QDateTime dateTime;
    // Raw date words 5 to 10 (day, month, year − 2000, hour, minute, second) sent instead of
    // the BCD of dateTime, to send broken dates.
    std::optional<std::array<std::uint16_t, 6>> dateWords;
    QString sensor = QStringLiteral("A");
    QString type = QStringLiteral("1");
    int rangeStart = 0;
    int rangeEnd = 40;
    std::optional<int> peak;            // raw; the largest sample when not given
    int threshold = 0;                  // raw
    int temperature = 20;               // °C, -128 to 127
    std::vector<std::uint16_t> preRun;  // oldest first, at most 200
    std::optional<int> preRunPos;       // ring position; chosen from the readings when not given
    std::optional<int> preRunCount;     // sent count; the number of readings when not given
    std::vector<std::uint16_t> samples; // the run's own readings
    bool withoutDataBlocks = false;     // header only; its end block is the next number
    std::optional<int> endBlockNo;      // sent instead of the true end block number
};

struct Misbehaviour {
    int dropAfterBlocks = -1;   // pull the cable after this many blocks of a transfer
    int dropAfterBytes = 0;     // bytes of the next block that still go out before that
    int stallAfterBlocks = -1;  // stop sending blocks after this many, link kept
    int shortBlock = -1;        // index of the transfer block sent short
    int shortBlockLength = 300;
    int versionLength = 8;      // length of the version reply
    int infoLength = 560;       // length of the information reply
    QByteArray garbageAfter;    // command letters whose reply is followed by garbage
    int garbageBytes = 0;
};

struct SimConfig {
    std::uint16_t serial = 4711;
    QByteArray version = QByteArrayLiteral("2.10.07"); // seven characters are shown
    bool pacing = true;         // 57600 baud timing of the logger's bytes
    std::vector<SimRun> runs;
    Misbehaviour misbehave;
};

// Reads a configuration file (see README.md). Throws SimConfigError.
SimConfig loadConfig(const QString &path);
SimConfig parseConfig(const QByteArray &json);
// Deterministic runs for tests and demonstrations: force curves of a few seconds, full and
// partial pre-runs alternating.
std::vector<SimRun> generateRuns(int count, const QDateTime &first);
// A handful of runs to show the program: force runs of each kind of type, a travel run and a
// pressure run.
std::vector<SimRun> demoRuns(const QDateTime &first);

// One block of a transfer.
struct SimBlock {
    int run = 0;
    bool header = false;
    QByteArray bytes; // 512 bytes
};

// Encodes the runs as the logger sends them: a header per run, then its data blocks; the header
// of run k is block number h and names as its end block the number of the next run's header.
std::vector<SimBlock> encodeRuns(const std::vector<SimRun> &runs);
QByteArray encodeHeader(const SimRun &run, std::uint16_t endBlockNo);
std::vector<QByteArray> encodeDataBlocks(const SimRun &run);

} // namespace logger_sim
