// pelmora_logger_sim: plays the force logger on a pseudo-terminal. Prints "DEVICE <path>" on
// standard output once the device can be opened; see README.md for options and control lines.
#include "tools/logger_sim/logger_simulator.h"
#include "tools/logger_sim/sim_config.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &b, 1);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pelmora_logger_sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simulated force logger on a pseudo-terminal."));
    parser.addHelpOption();
    const QCommandLineOption runsOpt("runs", "Stored runs and settings from a JSON file.", "file");
    const QCommandLineOption generateOpt("generate", "Generate N stored runs.", "N");
    const QCommandLineOption demoOpt("demo", "Stored demonstration runs (force, travel, pressure).");
    const QCommandLineOption eofOpt("quit-on-eof", "Quit when standard input ends.");
    const QCommandLineOption serialOpt("serial", "Serial number (0 to 65535).", "number");
    const QCommandLineOption versionOpt("version-text", "Firmware version, 7 characters.", "text");
    const QCommandLineOption fastOpt("no-pacing", "Send at full speed instead of 57600 baud.");
    const QCommandLineOption deviceFileOpt("device-file", "Write the device path into this file.", "file");
    const QCommandLineOption linkOpt("link", "Create a symbolic link to the device at this path.", "path");
    const QCommandLineOption dropOpt("drop-after-blocks", "Pull the cable after N transfer blocks.", "N");
    const QCommandLineOption dropBytesOpt("drop-after-bytes", "Bytes of the next block sent before the cable goes (0).", "bytes");
    const QCommandLineOption shortOpt("short-block", "Send transfer block K short.", "K");
    const QCommandLineOption shortLenOpt("short-length", "Length of the short block (300).", "bytes");
    const QCommandLineOption versionLenOpt("version-length", "Length of the version reply (8).", "bytes");
    const QCommandLineOption infoLenOpt("info-length", "Length of the information reply (560).", "bytes");
    const QCommandLineOption garbageOpt("garbage-after", "Command letters whose reply is followed by garbage.", "letters");
    const QCommandLineOption garbageLenOpt("garbage-bytes", "Garbage bytes after such a reply (16).", "N");
    parser.addOptions({runsOpt, generateOpt, demoOpt, eofOpt, serialOpt, versionOpt, fastOpt, deviceFileOpt, linkOpt,
                       dropOpt, dropBytesOpt, shortOpt, shortLenOpt, versionLenOpt, infoLenOpt, garbageOpt,
                       garbageLenOpt});
    parser.process(app);

    logger_sim::SimConfig config;
    try {
        if (parser.isSet(runsOpt))
            config = logger_sim::loadConfig(parser.value(runsOpt));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "pelmora_logger_sim: %s\n", e.what());
        return 2;
    }
    if (parser.isSet(generateOpt)) {
        const auto generated = logger_sim::generateRuns(
            parser.value(generateOpt).toInt(), QDateTime(QDate(2025, 3, 9), QTime(8, 0, 0)));
        config.runs.insert(config.runs.end(), generated.begin(), generated.end());
    }
    if (parser.isSet(demoOpt)) {
        const auto demo = logger_sim::demoRuns(QDateTime(QDate::currentDate().addDays(-1), QTime(9, 30, 0)));
        config.runs.insert(config.runs.end(), demo.begin(), demo.end());
    }
    if (parser.isSet(serialOpt))
        config.serial = static_cast<std::uint16_t>(parser.value(serialOpt).toUInt());
    if (parser.isSet(versionOpt))
        config.version = parser.value(versionOpt).toLatin1();
    if (parser.isSet(fastOpt))
        config.pacing = false;
    auto &mb = config.misbehave;
    if (parser.isSet(dropOpt))
        mb.dropAfterBlocks = parser.value(dropOpt).toInt();
    if (parser.isSet(dropBytesOpt))
        mb.dropAfterBytes = parser.value(dropBytesOpt).toInt();
    if (parser.isSet(shortOpt))
        mb.shortBlock = parser.value(shortOpt).toInt();
    if (parser.isSet(shortLenOpt))
        mb.shortBlockLength = parser.value(shortLenOpt).toInt();
    if (parser.isSet(versionLenOpt))
        mb.versionLength = parser.value(versionLenOpt).toInt();
    if (parser.isSet(infoLenOpt))
        mb.infoLength = parser.value(infoLenOpt).toInt();
    if (parser.isSet(garbageOpt)) {
        mb.garbageAfter = parser.value(garbageOpt).toLatin1();
        mb.garbageBytes = parser.isSet(garbageLenOpt) ? parser.value(garbageLenOpt).toInt() : 16;
    }

    std::unique_ptr<logger_sim::LoggerSimulator> simulator;
    try {
        simulator = std::make_unique<logger_sim::LoggerSimulator>(config);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "pelmora_logger_sim: %s\n", e.what());
        return 2;
    }
    simulator->start();
    const QString device = simulator->deviceName();

    QString link;
    if (parser.isSet(linkOpt)) {
        link = parser.value(linkOpt);
        QFile::remove(link);
        if (!QFile::link(device, link)) {
            std::fprintf(stderr, "pelmora_logger_sim: cannot create link %s\n", qPrintable(link));
            return 2;
        }
    }
    if (parser.isSet(deviceFileOpt)) {
        QFile file(parser.value(deviceFileOpt));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(device.toLocal8Bit() + '\n') < 0) {
            std::fprintf(stderr, "pelmora_logger_sim: cannot write %s\n", qPrintable(file.fileName()));
            return 2;
        }
    }

    // Quit cleanly on SIGINT and SIGTERM, so that the link goes away.
    if (::pipe(signalPipe) == 0) {
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }
    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    // Control lines on standard input.
    const bool quitOnEof = parser.isSet(eofOpt);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[512];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false); // no more control lines
            if (quitOnEof)
                QCoreApplication::quit();
            return;
        }
        pending.append(buffer, static_cast<qsizetype>(n));
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (line == "busy")
                simulator->sendBusy();
            else if (line == "free")
                simulator->sendFree();
            else if (line.startsWith("garbage"))
                simulator->sendGarbage(line.mid(7).trimmed().isEmpty() ? 16 : line.mid(7).trimmed().toInt());
            else if (line == "drop")
                simulator->dropLink();
            else if (line == "quit")
                QCoreApplication::quit();
            else if (!line.isEmpty())
                std::fprintf(stderr, "pelmora_logger_sim: unknown control line \"%s\"\n", line.constData());
        }
    });

    QObject::connect(simulator.get(), &logger_sim::LoggerSimulator::commandReceived, [](char letter) {
        std::fprintf(stderr, "pelmora_logger_sim: command %c\n", letter);
    });
    QObject::connect(simulator.get(), &logger_sim::LoggerSimulator::linkDropped, [] {
        std::fprintf(stderr, "pelmora_logger_sim: link dropped\n");
    });
    QObject::connect(simulator.get(), &logger_sim::LoggerSimulator::transferEnded,
                     [](int blocks, int skipped) {
                         std::fprintf(stderr, "pelmora_logger_sim: transfer ended, %d blocks sent, %d runs skipped\n",
                                      blocks, skipped);
                     });

    std::printf("DEVICE %s\n", qPrintable(device));
    std::fflush(stdout);
    const int rc = app.exec();
    if (!link.isEmpty())
        QFile::remove(link);
    return rc;
}
