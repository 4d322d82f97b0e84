#pragma once
// The Access file written by an independent Jet 4 library (tests/fixtures/access) and the rows
// that library reads back from it, one JSON object per row in table order.
#include "platform/codec/windows1252.h"
#include "platform/core/datetime.h"
#include "ruxa_import/ruxa_log_row.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include <vector>

namespace ruxa_test {

inline QString accessFixture(const char *name)
{
    return QStringLiteral(PELMORA_SOURCE_DIR "/tests/fixtures/access/") + QLatin1String(name);
}

// The moved-rows file: 90 rows inserted, 13 deleted, 7 updated to longer texts.
inline QString movedRowsMdb()
{
    return accessFixture("ruxa_moved_v2003.mdb");
}

// A row as our reader must give it: Null as 0 or empty, texts as Windows-1252 can store
// them; the date-time as the writer's library shows it, to the second.
inline std::vector<ruxa::RuxaLogRow> movedRowsExpected()
{
    const QByteArray json = readBytes(accessFixture("ruxa_moved_v2003.jsonl"));
    EXPECT_FALSE(json.isEmpty()) << "fixture missing: " << qPrintable(accessFixture("ruxa_moved_v2003.jsonl"));
    std::vector<ruxa::RuxaLogRow> rows;
    for (const QByteArray &line : json.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        QJsonParseError error;
        const QJsonObject o = QJsonDocument::fromJson(line, &error).object();
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.constData();
        auto text = [&](const char *key) {
            return platform::fromWindows1252(platform::toWindows1252(o.value(QLatin1String(key)).toString()));
        };
        auto number = [&](const char *key) { return o.value(QLatin1String(key)).toDouble(0.0); };
        auto integer = [&](const char *key) { return o.value(QLatin1String(key)).toInt(0); };
        ruxa::RuxaLogRow r;
        r.log_id = integer("log_id");
        r.log_serial = qint16(integer("log_serial"));
        r.log_count = qint16(integer("log_count"));
        r.log_switch_id = text("log_switch_id");
        r.log_switch_sens = text("log_switch_sens");
        r.log_switch_lra = text("log_switch_lra");
        const QString time = o.value(QLatin1String("log_time")).toString();
        r.log_time = time.isEmpty() ? 0.0
                                    : platform::toDateTimeValue(QDateTime::fromString(time, Qt::ISODate));
        r.log_temp = number("log_temp");
        r.log_rate = qint16(integer("log_rate"));
        r.log_values = platform::toWindows1252(o.value(QLatin1String("log_values")).toString());
        r.log_maxvalue = number("log_maxvalue");
        r.log_comment = text("log_comment");
        r.log_offset = number("log_offset");
        r.log_end = number("log_end");
        r.log_dist = number("log_dist");
        r.log_area = number("log_area");
        r.log_slipforce = number("log_slipforce");
        r.log_slipfrom = number("log_slipfrom");
        r.log_slipto = number("log_slipto");
        r.log_avg = number("log_avg");
        rows.push_back(r);
    }
    return rows;
}

// Half a second as a date-time difference: the library shows times to the second.
constexpr double kHalfSecond = 0.5 / 86400.0;

} // namespace ruxa_test
