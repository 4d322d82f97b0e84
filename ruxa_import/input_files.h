#pragma once
// The import tool's inputs, the Ruxa database and the CSV files, lie where the user chose, often
// in a folder other users can write. They are read only through the file layer: never through a
// link, never from a pipe or device, never a file with a second name, and never beyond a size
// that the largest real file of its kind stays far below.
#include "platform/core/file_layer.h"

#include <QString>

namespace ruxa {

// A Ruxa CSV file holds one line per run, a few KB each (100 samples a second as text), for the
// runs a logger held.
inline constexpr qint64 kCsvFileMaxSize = qint64(256) << 20;
// A Jet 4 database cannot grow beyond 2 GB.
inline constexpr qint64 kRuxaDatabaseMaxSize = qint64(2) << 30;

// Why a file was refused, in the tool's German, for "Die Datei kann nicht gelesen werden (…)".
// `maxSize` is the limit the read applied; `systemReason` the system's text of an unreadable one.
inline QString readProblemText(platform::FileProblem problem, qint64 maxSize, const QString &systemReason = {})
{
    switch (problem) {
    case platform::FileProblem::Missing:
        return QStringLiteral("sie ist nicht vorhanden");
    case platform::FileProblem::Link:
        return QStringLiteral("der Name ist ein Verweis (Link) auf eine andere Datei");
    case platform::FileProblem::NotRegularFile:
        return QStringLiteral("keine gewöhnliche Datei, sondern ein Ordner, eine Pipe oder ein Gerät");
    case platform::FileProblem::SeveralNames:
        return QStringLiteral("die Datei hat mehr als einen Namen (harter Link)");
    case platform::FileProblem::TooLarge:
        return QStringLiteral("die Datei ist größer als %1 MB").arg(maxSize >> 20);
    case platform::FileProblem::Failed:
        break;
    }
    return systemReason.isEmpty() ? QStringLiteral("kein Lesezugriff") : QStringLiteral("Lesefehler: %1").arg(systemReason);
}

inline QString readProblemText(const platform::FileError &error, qint64 maxSize)
{
    if (error.problem() == platform::FileProblem::Link && !error.refusedLink().isEmpty())
        return QStringLiteral("ein Verweis (Link) auf dem Weg dorthin wird nicht verfolgt: %1").arg(error.refusedLink());
    return readProblemText(error.problem(), maxSize, error.reason());
}

} // namespace ruxa
