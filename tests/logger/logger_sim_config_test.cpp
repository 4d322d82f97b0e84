// The simulator's run files: the example file decodes to the runs it describes, and broken
// files are refused with a message instead of a half-read configuration.
#include "logger/run_blocks.h"
#include "platform/core/datetime.h"
#include "tools/logger_sim/sim_config.h"

#include <gtest/gtest.h>

using namespace logger;

namespace {

TEST(SimulatorRunFile, ExampleFileDecodesToItsRuns)
{
    const logger_sim::SimConfig config =
        logger_sim::loadConfig(QStringLiteral(PELMORA_SOURCE_DIR "/tools/logger_sim/example_runs.json"));
    EXPECT_EQ(config.serial, 12345);
    ASSERT_EQ(config.runs.size(), 2u);
    const auto blocks = logger_sim::encodeRuns(config.runs);
    ASSERT_EQ(blocks.size(), 4u); // each run: a header and one data block

    const RunHeader first = decodeHeader(ReadHeaderWords(blocks[0].bytes));
    EXPECT_EQ(first.designation, QStringLiteral("W12"));
    EXPECT_EQ(first.dateTime, platform::toDateTimeValue(QDateTime(QDate(2025, 3, 9), QTime(14, 5, 7))));
    EXPECT_EQ(first.peakValue, 20.019550342130987);
    EXPECT_EQ(first.temperature, -10);
    EXPECT_EQ(first.PreRunCount, 5);
    EXPECT_EQ(first.PreRunPos, 60);
    EXPECT_EQ(first.EndBlockNo, 2);

    const RunHeader second = decodeHeader(ReadHeaderWords(blocks[2].bytes));
    EXPECT_EQ(second.SensorChar, QStringLiteral("B"));
    EXPECT_EQ(second.RangeEnd, 250);
    EXPECT_EQ(second.peakValue, 250.0); // the largest sample, 1023
    EXPECT_EQ(second.EndBlockNo, 4);
}

TEST(SimulatorRunFile, BrokenFilesAreRefused)
{
    const char *broken[] = {
        "{bad",
        "[1, 2]",
        R"({"runs": [{"dateTime": "yesterday"}]})",
        R"({"runs": [{"samples": [1, -2]}]})",
        R"({"runs": [{"samples": "many"}]})",
        R"({"runs": [{"dateWords": [1, 2, 3]}]})",
    };
    for (const char *json : broken)
        EXPECT_THROW(logger_sim::parseConfig(json), logger_sim::SimConfigError) << json;
    EXPECT_THROW(logger_sim::loadConfig(QStringLiteral("/nonexistent/runs.json")), logger_sim::SimConfigError);
}

TEST(SimulatorRunFile, BrokenDateWordsReachTheHeader)
{
    const auto config = logger_sim::parseConfig(R"({"runs": [{"dateWords": [48, 2, 37, 8, 0, 0]}]})");
    const auto blocks = logger_sim::encodeRuns(config.runs);
    EXPECT_THROW(decodeHeader(ReadHeaderWords(blocks[0].bytes)), BlockDecodeError); // 30 February
}

} // namespace
