#include "workspace/master_data/sensor_units.h"

#include "platform/db/data_set.h"

namespace workspace {

const QStringList &SensorUnits::unitPickList()
{
    static const QStringList list{QStringLiteral("kN"), QStringLiteral("mm"), QStringLiteral("bar")};
    return list;
}

void SensorUnits::LoadSensorUnits(platform::db::Database &db)
{
    platform::db::DataSet query(db);
    query.setSql(QStringLiteral("SELECT Einheit FROM Sensor"));
    query.open();
    try {
        // Built aside and swapped in, so a failed read leaves the lookup as it was.
        std::vector<qint32> units = m_units;
        units.resize(static_cast<size_t>(query.recordCount()), 0);
        const platform::db::Field unit = query.field(QStringLiteral("Einheit"));
        const QStringList &pickList = unitPickList();
        size_t i = 0;
        for (query.first(); !query.eof() && i < units.size(); query.next(), ++i) {
            const int j = static_cast<int>(pickList.indexOf(unit.asString())); // exact, case-sensitive
            if (j >= 0)
                units[i] = j;
        }
        m_units = std::move(units);
    } catch (...) {
        query.close();
        throw;
    }
    query.close();
}

int SensorUnits::SensorUnit(const QString &code) const
{
    // Byte-wise: below "A" is the empty text and every first character before 'A'; above "J"
    // every first character after 'J' and every longer code starting with 'J'.
    if (code.isEmpty())
        return -1;
    const char16_t first = code.at(0).unicode();
    if (first < u'A' || first > u'J' || (first == u'J' && code.size() > 1))
        return -1;
    const size_t k = static_cast<size_t>(first - u'A');
    return k < m_units.size() ? m_units[k] : -1;
}

} // namespace workspace
