// pelmora_mdb_writer DESCRIPTION.json OUTPUT.mdb: writes a Jet 4 database from a description
// (see description.h); "-" reads the description from standard input.
#include "tools/mdb_writer/description.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <exception>

// Converts a JSON description into a Jet 4 database file. A path of "-" reads the description from
// standard input. Exit code 2 means wrong usage, 1 means a read or write failure, 0 means success.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // arguments()[0] is the program itself, so exactly three entries means one description source
    // plus one output path.
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: pelmora_mdb_writer DESCRIPTION.json|- OUTPUT.mdb\n");
        return 2;
    }
    try {
        QFile input;
        const bool fromStdin = arguments[1] == QLatin1String("-");
        // The comma expression sets the file name before opening, so a single QFile serves both
        // the stdin and the named-file case.
        const bool opened = fromStdin ? input.open(stdin, QIODevice::ReadOnly)
                                      : (input.setFileName(arguments[1]),
                                         input.open(QIODevice::ReadOnly));
        if (!opened) {
            std::fprintf(stderr, "cannot read %s: %s\n", qPrintable(arguments[1]),
                         qPrintable(input.errorString()));
            return 1;
        }
        // Parse and write errors arrive as std::exception and are reported with the output path.
        mdbwriter::writeFromDescription(input.readAll(), arguments[2]);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(arguments[2]), error.what());
        return 1;
    }
    return 0;
}
