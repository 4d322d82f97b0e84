/*
 * Turns a JSON configuration into a SimConfig of SimRun records, builds deterministic runs for
 * tests and demonstrations, and encodes runs into the 512-byte blocks the simulated logger sends.
 * Every block is 256 sixteen-bit words, laid out low byte first by wordsToBytes. Parsing starts
 * from default-initialised structs, so a key that is left out keeps its default. Optional fields
 * stay empty so that encodeHeader derives the peak, ring position, count and end block itself. For
 * each run, encodeRuns calls encodeDataBlocks before encodeHeader, because the header's end block
 * number depends on how many data blocks follow it.
 */
#include "tools/logger_sim/sim_config.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace logger_sim {

namespace {

using Words = std::array<std::uint16_t, 256>;

// Packs the last two decimal digits of value into one nibble each: 25 gives 0x25, and 2025 also
// gives 0x25, since only the tens and units survive.
std::uint16_t bcd(int value)
{
    return static_cast<std::uint16_t>(((value / 10) % 10) << 4 | (value % 10));
}

// Word k becomes bytes 2k and 2k+1, low byte first, so 0x0D00 is written as 0x00 followed by 0x0D.
QByteArray wordsToBytes(const Words &words)
{
    QByteArray bytes(512, '\0');
    for (int k = 0; k < 256; ++k) {
        bytes[2 * k] = static_cast<char>(words[k] & 0xFF);
        bytes[2 * k + 1] = static_cast<char>(words[k] >> 8);
    }
    return bytes;
}

// Past the end of text the word is a space, so a short designation is padded with spaces up to its
// fixed number of words.
std::uint16_t charWord(const QString &text, int index)
{
    if (index >= text.size())
        return ' ';
    const QByteArray latin = text.mid(index, 1).toLatin1();
    return static_cast<std::uint8_t>(latin.at(0));
}

std::vector<std::uint16_t> readingsOf(const QJsonValue &value, const char *what)
{
    std::vector<std::uint16_t> result;
    if (value.isUndefined() || value.isNull())
        return result;
    if (!value.isArray())
        throw SimConfigError(std::string("\"") + what + "\" must be an array of raw readings");
    for (const QJsonValue &v : value.toArray()) {
        const double d = v.toDouble(-1);
        if (d < 0 || d > 65535 || std::floor(d) != d)
            throw SimConfigError(std::string("\"") + what + "\" holds a value outside 0 to 65535");
        result.push_back(static_cast<std::uint16_t>(d));
    }
    return result;
}

// Each field falls back to the value it already holds in a fresh SimRun, so only the keys that are
// present override the struct defaults. A run without a designation is named after its one-based
// position, so index 2 gives RUN3.
SimRun runOf(const QJsonObject &o, int index)
{
    SimRun run;
    run.designation = o.value("designation").toString(QStringLiteral("RUN%1").arg(index + 1));
    const QString when = o.value("dateTime").toString();
    // Without a dateTime, runs are spaced ten minutes apart from a fixed moment: index 2 lands at
    // 14:25:07. A given string that is not ISO yields an invalid QDateTime, which the check below
    // rejects.
    run.dateTime = when.isEmpty() ? QDateTime(QDate(2025, 3, 9), QTime(14, 5, 7)).addSecs(600 * index)
                                  : QDateTime::fromString(when, Qt::ISODate);
    if (!run.dateTime.isValid())
        throw SimConfigError("run " + std::to_string(index + 1) + ": \"dateTime\" is no ISO date-time");
    // dateWords must hold exactly six values. Each is range-checked only as a 16-bit reading, so
    // dates that are broken but still 16-bit get through.
    if (o.contains("dateWords")) {
        const std::vector<std::uint16_t> words = readingsOf(o.value("dateWords"), "dateWords");
        if (words.size() != 6)
            throw SimConfigError("\"dateWords\" needs six words: day, month, year, hour, minute, second");
        std::array<std::uint16_t, 6> w{};
        std::copy(words.begin(), words.end(), w.begin());
        run.dateWords = w;
    }
    run.sensor = o.value("sensor").toString(run.sensor);
    run.type = o.value("type").toString(run.type);
    run.withoutDataBlocks = o.value("withoutDataBlocks").toBool(false);
    // endBlockNo, peak, preRunPos and preRunCount are set only when their key exists; otherwise
    // the optional stays empty and the encoder computes the value.
    if (o.contains("endBlockNo"))
        run.endBlockNo = o.value("endBlockNo").toInt();
    run.rangeStart = o.value("rangeStart").toInt(run.rangeStart);
    run.rangeEnd = o.value("rangeEnd").toInt(run.rangeEnd);
    if (o.contains("peak"))
        run.peak = o.value("peak").toInt();
    run.threshold = o.value("threshold").toInt(run.threshold);
    run.temperature = o.value("temperature").toInt(run.temperature);
    run.preRun = readingsOf(o.value("preRun"), "preRun");
    // The pre-run is capped at 200 readings because the header's ring occupies words 55 to 254.
    if (run.preRun.size() > 200)
        throw SimConfigError("a pre-run holds at most 200 readings");
    if (o.contains("preRunPos"))
        run.preRunPos = o.value("preRunPos").toInt();
    if (o.contains("preRunCount"))
        run.preRunCount = o.value("preRunCount").toInt();
    run.samples = readingsOf(o.value("samples"), "samples");
    return run;
}

} // namespace

// A syntax error, or a root that is not an object, is reported with Qt's parse message. Entries of
// runs that are not objects read as empty objects and so become runs with all defaults. A missing
// misbehave object likewise leaves every Misbehaviour default in place.
SimConfig parseConfig(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (doc.isNull() || !doc.isObject())
        throw SimConfigError("configuration is no JSON object: " + error.errorString().toStdString());
    const QJsonObject root = doc.object();
    SimConfig config;
    config.serial = static_cast<std::uint16_t>(root.value("serial").toInt(config.serial));
    if (root.contains("version"))
        config.version = root.value("version").toString().toLatin1();
    config.pacing = root.value("pacing").toBool(config.pacing);
    const QJsonArray runs = root.value("runs").toArray();
    for (int i = 0; i < runs.size(); ++i)
        config.runs.push_back(runOf(runs.at(i).toObject(), i));
    const QJsonObject m = root.value("misbehave").toObject();
    Misbehaviour &mb = config.misbehave;
    mb.dropAfterBlocks = m.value("dropAfterBlocks").toInt(mb.dropAfterBlocks);
    mb.dropAfterBytes = m.value("dropAfterBytes").toInt(mb.dropAfterBytes);
    mb.stallAfterBlocks = m.value("stallAfterBlocks").toInt(mb.stallAfterBlocks);
    mb.shortBlock = m.value("shortBlock").toInt(mb.shortBlock);
    mb.shortBlockLength = m.value("shortBlockLength").toInt(mb.shortBlockLength);
    mb.versionLength = m.value("versionLength").toInt(mb.versionLength);
    mb.infoLength = m.value("infoLength").toInt(mb.infoLength);
    // garbageAfter has no fallback: a missing key sets it to an empty array of command letters.
    mb.garbageAfter = m.value("garbageAfter").toString().toLatin1();
    mb.garbageBytes = m.value("garbageBytes").toInt(mb.garbageBytes);
    return config;
}

// Only opening the file can fail here; everything the file holds is checked by parseConfig.
SimConfig loadConfig(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw SimConfigError("cannot read " + path.toStdString() + ": "
                             + file.errorString().toStdString());
    return parseConfig(file.readAll());
}

// Run i is named W(i+1) and starts ten minutes after the previous run. Its type cycles through 0,
// 1 and 2, and it is three degrees colder than the run before (18, 15, 12 and so on). Run 0 has a
// 250-reading plateau at a top of 500, so it holds 30 + 40 + 250 + 40 + 300 = 660 samples.
std::vector<SimRun> generateRuns(int count, const QDateTime &first)
{
    std::vector<SimRun> runs;
    for (int i = 0; i < count; ++i) {
        SimRun run;
        run.designation = QStringLiteral("W%1").arg(i + 1);
        run.dateTime = first.addSecs(600LL * i);
        run.sensor = QStringLiteral("A");
        run.type = QString::number(i % 3);
        run.rangeEnd = 40;
        run.threshold = 30;
        run.temperature = 18 - 3 * i;
        // Rest level, a rise, a plateau with a slow wave, a fall and a residual level.
        const int plateau = 250 + 40 * (i % 5);
        const int top = 500 + 30 * (i % 7);
        for (int k = 0; k < 30; ++k)
            run.samples.push_back(20);
        // The rise climbs linearly from 20 towards top without reaching it: for top 500, k = 39
        // gives 20 + 480 * 39 / 40 = 488.
        for (int k = 0; k < 40; ++k)
            run.samples.push_back(static_cast<std::uint16_t>(20 + (top - 20) * k / 40));
        // The plateau sits 40 below top and swings by up to 20 either way, so it runs from 440 to
        // 480 for top 500.
        for (int k = 0; k < plateau; ++k)
            run.samples.push_back(static_cast<std::uint16_t>(top - 40 + std::lround(20 * std::sin(k / 15.0))));
        // The fall drops from top towards 60 over 40 readings, after which the residual level of
        // 60 holds.
        for (int k = 0; k < 40; ++k)
            run.samples.push_back(static_cast<std::uint16_t>(top - (top - 60) * k / 40));
        for (int k = 0; k < 300; ++k)
            run.samples.push_back(60);
        // Even runs get a full ring of 200 readings with a computed position: 55 + 37 = 92 for run
        // 0 and 55 + 111 = 166 for run 2. Odd runs get 50 readings and leave preRunPos empty for
        // the encoder to derive.
        const int preRunReadings = i % 2 == 0 ? 200 : 50;
        for (int k = 0; k < preRunReadings; ++k)
            run.preRun.push_back(static_cast<std::uint16_t>(15 + k % 10));
        if (preRunReadings == 200)
            run.preRunPos = 55 + (37 * (i + 1)) % 200;
        runs.push_back(run);
    }
    return runs;
}

// Starts from three generated runs and only overrides their names and types, so the force runs
// keep the generated curves, dates and pre-runs.
std::vector<SimRun> demoRuns(const QDateTime &first)
{
    // Force runs of a plain type (0), a sliding-force type (1, Blockiert) and a holding-force
    // type (2, Festhaltung) with the curves the tests use.
    std::vector<SimRun> runs = generateRuns(3, first);
    const QStringList names = {QStringLiteral("W12 links"), QStringLiteral("W14"),
                               QStringLiteral("W7 rechts")};
    for (size_t i = 0; i < runs.size(); ++i) {
        runs[i].designation = names.at(int(i));
        runs[i].type = QString::number(int(i));
    }

    // A travel run: the tongue moves 0 to 160 mm of a 250 mm range within two seconds.
    SimRun travel;
    travel.designation = QStringLiteral("W12 Weg");
    travel.dateTime = first.addSecs(3600);
    travel.sensor = QStringLiteral("G");
    travel.type = QStringLiteral("3");
    travel.rangeEnd = 250;
    travel.temperature = 12;
    for (int k = 0; k < 100; ++k)
        travel.preRun.push_back(4);
    for (int k = 0; k < 50; ++k)
        travel.samples.push_back(4);
    // A half cosine rises from 4 to 654 over 201 readings: k = 100 gives 4 + 325 = 329. With 50
    // readings before it and 150 after it, the run holds 401 samples.
    for (int k = 0; k <= 200; ++k)
        travel.samples.push_back(static_cast<std::uint16_t>(
            4 + std::lround(650.0 * (1 - std::cos(M_PI * k / 200.0)) / 2)));
    for (int k = 0; k < 150; ++k)
        travel.samples.push_back(654);
    runs.push_back(travel);

    // A pressure run: the hydraulics build up, hold and release.
    SimRun pressure;
    pressure.designation = QStringLiteral("W14 Druck");
    pressure.dateTime = first.addSecs(4200);
    pressure.sensor = QStringLiteral("E");
    pressure.type = QStringLiteral("0");
    pressure.rangeEnd = 160;
    pressure.temperature = 9;
    // The build-up rises by 8 per reading from 30 to 662. The hold stays between 655 and 685
    // around 670, and the release falls from 670 to 38.
    for (int k = 0; k < 80; ++k)
        pressure.samples.push_back(static_cast<std::uint16_t>(30 + 8 * k));
    for (int k = 0; k < 250; ++k)
        pressure.samples.push_back(static_cast<std::uint16_t>(670 + std::lround(15 * std::sin(k / 9.0))));
    for (int k = 0; k < 80; ++k)
        pressure.samples.push_back(static_cast<std::uint16_t>(670 - 8 * k));
    runs.push_back(pressure);
    return runs;
}

// Words set nowhere stay zero. The end block number goes in word 3 and the date in words 5 to 10:
// BCD of dateTime unless dateWords overrides it, so the year 2025 is sent as 0x25. The peak goes
// in word 11 and the temperature's low byte in word 12, so -5 is sent as 0xFB. Nine designation
// characters fill words 13 to 21, the type and sensor characters words 22 and 23, and the range
// and threshold words 24 to 26.
QByteArray encodeHeader(const SimRun &run, std::uint16_t endBlockNo)
{
    Words w{};
    // Words the program does not read carry bytes that would disturb a careless reader: CRs,
    // DC1 and the end mark.
    w[0] = 0x0D0D;
    w[1] = 0x1111;
    w[2] = 0xFFFF;
    w[4] = 0x0D00;
    for (int k = 27; k <= 49; ++k)
        w[k] = 0x0D0D;
    w[255] = 0x0D0D;

    w[3] = endBlockNo;
    if (run.dateWords) {
        std::copy(run.dateWords->begin(), run.dateWords->end(), w.begin() + 5);
    } else {
        const QDate d = run.dateTime.date();
        const QTime t = run.dateTime.time();
        w[5] = bcd(d.day());
        w[6] = bcd(d.month());
        w[7] = bcd(d.year() - 2000);
        w[8] = bcd(t.hour());
        w[9] = bcd(t.minute());
        w[10] = bcd(t.second());
    }
    int peak = 0;
    // An explicit peak wins; otherwise the largest sample is used, and 0 for a run without
    // samples.
    if (run.peak)
        peak = *run.peak;
    else if (!run.samples.empty())
        peak = *std::max_element(run.samples.begin(), run.samples.end());
    w[11] = static_cast<std::uint16_t>(peak);
    w[12] = static_cast<std::uint16_t>(run.temperature & 0xFF);
    for (int k = 0; k < 9; ++k)
        w[13 + k] = charWord(run.designation, k);
    w[22] = charWord(run.type, 0);
    w[23] = charWord(run.sensor, 0);
    w[24] = static_cast<std::uint16_t>(run.rangeStart);
    w[25] = static_cast<std::uint16_t>(run.rangeEnd);
    w[26] = static_cast<std::uint16_t>(run.threshold);

    // Words 55 to 254 form a 200-slot ring, and word 51 names the next slot. A partial pre-run
    // starts at word 55 and by default names the slot after its last reading, so 50 readings give
    // 105. A full ring defaults to 100 and is rotated so that the oldest reading sits at that
    // position. With 92, the first reading goes to word 92, the 163rd to word 254 and the 164th
    // wraps to word 55. The position is clamped only for the rotation; word 51 carries the given
    // value.
    const int readings = static_cast<int>(std::min<size_t>(run.preRun.size(), 200));
    int pos = 55 + readings;
    if (readings == 200)
        pos = run.preRunPos.value_or(100);
    else if (run.preRunPos)
        pos = *run.preRunPos;
    // The ring holds the oldest reading at the position of the next one to be taken.
    const int start = readings == 200 ? std::clamp(pos, 55, 255) - 55 : 0;
    for (int i = 0; i < readings; ++i)
        w[55 + (start + i) % 200] = run.preRun[static_cast<size_t>(i)];
    w[50] = static_cast<std::uint16_t>(run.preRunCount.value_or(readings));
    w[51] = static_cast<std::uint16_t>(pos);
    return wordsToBytes(w);
}

// Fills 256 samples per block and pads the last block with 0xFFFF words. The do-while means a run
// without samples still yields one block of padding. 660 samples give three blocks, the last
// holding 148 samples and 108 padding words.
std::vector<QByteArray> encodeDataBlocks(const SimRun &run)
{
    std::vector<QByteArray> blocks;
    size_t next = 0;
    do {
        Words w;
        w.fill(0xFFFF);
        for (int k = 0; k < 256 && next < run.samples.size(); ++k)
            w[k] = run.samples[next++];
        blocks.push_back(wordsToBytes(w));
    } while (next < run.samples.size());
    return blocks;
}

// number is the block number the next header will get. The first header is block 0, its data
// blocks follow it, and end is the number right after them, which becomes the next header's
// number. A run with three data blocks therefore names 4 as its end block. A run without data
// blocks names the number right after its own header. An explicit endBlockNo is sent instead, but
// later block numbers still follow the blocks actually produced.
std::vector<SimBlock> encodeRuns(const std::vector<SimRun> &runs)
{
    std::vector<SimBlock> blocks;
    int number = 0;
    for (int r = 0; r < static_cast<int>(runs.size()); ++r) {
        const std::vector<QByteArray> data =
            runs[r].withoutDataBlocks ? std::vector<QByteArray>{} : encodeDataBlocks(runs[r]);
        const int end = number + 1 + static_cast<int>(data.size());
        blocks.push_back({r, true, encodeHeader(runs[r], static_cast<std::uint16_t>(
                                                              runs[r].endBlockNo.value_or(end)))});
        for (const QByteArray &b : data)
            blocks.push_back({r, false, b});
        number = end;
    }
    return blocks;
}

} // namespace logger_sim
