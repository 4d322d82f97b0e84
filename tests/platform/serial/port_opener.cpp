// A serial port opened by another user, for the tests (run under another uid): opens DEVICE
// with the lock folders FOLDER... (none: the system's), says "opened" or "refused <why>" on a
// line of its own, holds the port until its input closes, then closes it and says "closed".
#include "platform/serial/serial_port.h"

#include <QCoreApplication>

#include <cstdio>

#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    platform::SerialPort port;
    port.setDeviceName(QString::fromLocal8Bit(argv[1]));
    QStringList folders;
    for (int i = 2; i < argc; ++i)
        folders << QString::fromLocal8Bit(argv[i]);
    port.setLockFolders(folders);
    try {
        port.open();
    } catch (const platform::SerialOpenError &e) {
        std::printf("refused %s\n", e.what());
        std::fflush(stdout);
        return 0;
    }
    std::printf("opened\n");
    std::fflush(stdout);
    char byte;
    while (::read(0, &byte, 1) > 0) {
    }
    port.close();
    std::printf("closed\n");
    std::fflush(stdout);
    return 0;
}
