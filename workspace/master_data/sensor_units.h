#pragma once
// The sensor-unit lookup: for a sensor letter whether its curve is a force (kN), a travel (mm)
// or a pressure (bar). Built from column Einheit of table Sensor, whose rows belong to the
// letters "A", "B", ... in table order; answered from memory for every list cell, chart redraw
// and evaluated record. The options window owns one and rebuilds it when it closes.
#include <QString>
#include <QStringList>

#include <vector>

namespace platform::db {
class Database;
}

namespace workspace {

class SensorUnits {
public:
    // The unit texts in the order of their codes 0, 1, 2; the options window's pick list.
    static const QStringList &unitPickList();

    // Rebuilds the lookup from "SELECT Einheit FROM Sensor" on db. Entries kept from the last
    // load stay where a unit text is none of the pick list's (compared case-sensitively); new
    // entries start as 0. The query is closed again, also when it fails.
    void LoadSensorUnits(platform::db::Database &db);

    // 0 (kN), 1 (mm), 2 (bar), or -1 for a code outside "A" to "J" (compared byte-wise, so
    // "a", "K", "" and "JA" are outside) and for a letter without a row in Sensor.
    int SensorUnit(const QString &code) const;

    const std::vector<qint32> &entries() const { return m_units; }

private:
    std::vector<qint32> m_units; // FSensorUnits: entry i for letter "A" + i
};

} // namespace workspace
