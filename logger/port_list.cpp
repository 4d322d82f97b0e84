#include "logger/port_list.h"

#include "platform/registry/registry.h"

#include <QRegularExpression>
#include <QSerialPortInfo>

#include <algorithm>

namespace logger {

QString portDisplayName(const QString &portName)
{
    // The last part of the path, and the folder before it when that part is a bare number
    // ("/dev/pts/3" reads "pts/3").
    QStringList parts = portName.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return portName;
    QString shown = parts.takeLast();
    bool number = false;
    shown.toInt(&number);
    if (number && !parts.isEmpty() && parts.constLast() != QLatin1String("dev"))
        shown = parts.constLast() + QLatin1Char('/') + shown;
    return shown;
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
