#include "logger/port_list.h"

#include "platform/registry/registry.h"

#include <QSerialPortInfo>

#include <algorithm>

namespace logger {

QString portDisplayName(const QString &portName)
{
    static const QString devices = QStringLiteral("/dev/");
    if (portName.startsWith(devices) && portName.size() > devices.size())
        return portName.mid(devices.size());
    const qsizetype cut = std::max(portName.lastIndexOf(QLatin1Char('/')), portName.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0 && cut + 1 < portName.size())
        return portName.mid(cut + 1);
    return portName;
}

QList<ListedSerialPort> systemSerialPorts()
{
    QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
    std::sort(infos.begin(), infos.end(), [](const QSerialPortInfo &a, const QSerialPortInfo &b) {
        return a.systemLocation() < b.systemLocation();
    });
    QList<ListedSerialPort> ports;
    int bluetooth = 0;
    for (const QSerialPortInfo &info : infos) {
        const bool rfcomm = info.portName().startsWith(QLatin1String("rfcomm"));
        const QString name = rfcomm ? QStringLiteral("\\Device\\BthModem%1").arg(bluetooth++)
                                    : QStringLiteral("\\Device\\") + info.portName();
        ports.append({name, info.systemLocation()});
    }
    return ports;
}

std::optional<QList<ListedSerialPort>> listedSerialPorts()
{
    using platform::RegistryHive;
    if (platform::registryKeyExists(RegistryHive::LocalMachine, kSerialCommKey)) {
        QList<ListedSerialPort> ports;
        for (const auto &[name, value] :
             platform::registryValues(RegistryHive::LocalMachine, kSerialCommKey))
            ports.append({name, value});
        return ports;
    }
    return systemSerialPorts();
}

} // namespace logger
