#pragma once
// The serial ports the logger search walks through: the machine's serial-port list
// (HARDWARE\DEVICEMAP\SERIALCOMM, value name = the name the system lists the port under,
// value = the port to open), else the ports the system enumerates.
#include <QList>
#include <QString>

#include <optional>

namespace logger {

struct ListedSerialPort {
    QString valueName; // a Bluetooth serial port carries "BthModem" in it
    QString portName;  // what the serial port opens
};

inline const QString kSerialCommKey = QStringLiteral("HARDWARE\\DEVICEMAP\\SERIALCOMM");

// The port's name as the search box shows it: the last part of a device path ("/dev/ttyUSB0"
// reads "ttyUSB0"), with its folder when that part is a number ("/dev/pts/3" reads "pts/3");
// names without a folder ("COM3") stay as they are.
QString portDisplayName(const QString &portName);

// The listed ports in a stable order; nothing when no list can be had.
std::optional<QList<ListedSerialPort>> listedSerialPorts();
// The ports the system enumerates, sorted by device path; Bluetooth serial ports (rfcomm) are
// named "\Device\BthModem<n>", the others "\Device\<port name>".
QList<ListedSerialPort> systemSerialPorts();

} // namespace logger
