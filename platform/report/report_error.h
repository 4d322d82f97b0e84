#pragma once
// Failures of the report layer. Each carries what went wrong, the project file or printer it
// concerns and the missing name, so that the program can word one message in its language.
#include <QString>

#include <stdexcept>

namespace platform::report {

class ReportError : public std::runtime_error {
public:
    enum class Kind {
        FileMissing,      // the project file cannot be read
        FileBroken,       // a line of the project file is malformed (detail: line and reason)
        NameMissing,      // a report, page or component is not in the project
        PictureMissing,   // a bitmap's picture file cannot be read
        NoPrinter,        // output to a printer, but no printer is installed
        PrinterFailed,    // the printer or output file refused the job
    };

    ReportError(Kind kind, const QString &file, const QString &name = {}, const QString &detail = {})
        : std::runtime_error(describe(kind, file, name, detail).toStdString())
        , m_kind(kind)
        , m_file(file)
        , m_name(name)
        , m_detail(detail)
    {
    }

    Kind kind() const { return m_kind; }
    // The project file, picture file or printer concerned.
    const QString &file() const { return m_file; }
    // The missing report, page or component.
    const QString &name() const { return m_name; }
    const QString &detail() const { return m_detail; }

private:
    static QString describe(Kind kind, const QString &file, const QString &name, const QString &detail)
    {
        switch (kind) {
        case Kind::FileMissing:
            return QStringLiteral("Report file not found: %1").arg(file);
        case Kind::FileBroken:
            return QStringLiteral("Report file %1 is broken: %2").arg(file, detail);
        case Kind::NameMissing:
            return QStringLiteral("%1 not found in report file %2").arg(name, file);
        case Kind::PictureMissing:
            return QStringLiteral("Picture file cannot be read: %1").arg(file);
        case Kind::NoPrinter:
            return QStringLiteral("No printer installed");
        case Kind::PrinterFailed:
            return QStringLiteral("Printing on %1 failed %2").arg(file, detail);
        }
        return {};
    }

    Kind m_kind;
    QString m_file;
    QString m_name;
    QString m_detail;
};

} // namespace platform::report
