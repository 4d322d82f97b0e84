#pragma once
// Reads a PDF back as text with poppler's pdftotext, page by page.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace pdftest {

// The text of every page (pages split at form feeds); empty when the file cannot be read.
inline QStringList pdfPages(const QString &pdf, bool layout = false)
{
    QProcess p;
    QStringList args;
    if (layout)
        args << QStringLiteral("-layout");
    args << pdf << QStringLiteral("-");
    p.start(QStringLiteral("pdftotext"), args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

} // namespace pdftest
