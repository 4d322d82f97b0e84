#pragma once
// An installed measurement database with records, the list query over it (with a date limit,
// newest first) and the printing logic bound to it, with the window's parts replaced by
// recorders: the question answers `answer`, marks are kept by designation, messages collected.
#include "tests/platform/report/pdf_text.h"
#include "tests/workspace/chart/chart_fixture.h"
#include "workspace/print/report_printing.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSet>

namespace printtest {

namespace fld = evaluation::fld;
using platform::db::DataSet;

inline QString builtProgramFolder()
{
    return QStringLiteral(PELMORA_BINARY_DIR "/apps/pelmora/");
}

inline double minuteValue(int minute)
{
    return platform::toDateTimeValue(QDate(2024, 3, 5), QTime(10, minute, 0));
}

class PrintFixture : public ::testing::Test {
protected:
    PrintFixture() : printing(db.app, list)
    {
        db.app.settings.ProgramPath = builtProgramFolder();
        db.app.settings.IniOption.Firma = QStringLiteral("Gleisbau Nord");
        db.app.settings.IniOption.Abteilung = QStringLiteral("Weichenmessung");
        db.app.settings.IniOption.ListePrinterName = QStringLiteral("Standarddrucker");
        db.app.settings.IniOption.ChartPrinterName = QStringLiteral("Standarddrucker");
        printing.setLocale(QLocale(QLocale::German, QLocale::Germany));
        printing.RvSystem().setPdfOutput(pdf());
        PrintHooks &h = printing.hooks;
        h.ask = [this](const QString &q) {
            questions << q;
            // The print data set exists while the question is asked.
            rowsAtQuestion = printing.printDataSet() ? printing.printDataSet()->rowCount() : -1;
            updatesAtQuestion = db.app.UpdatesEnabled;
            return answer;
        };
        h.freezeList = [this](bool frozen) { frozenLog << frozen; };
        h.focusList = [this] { ++focusCount; };
        h.isMarked = [this](qint64, const QString &bez, double) { return marked.contains(bez); };
        h.reportError = [this](const QString &m) { messages << m; };
        h.writeChartPicture = [](const QString &path, QImage &drawn) {
            drawn = QImage(630, 495, QImage::Format_RGB32);
            drawn.fill(Qt::white);
            return drawn.save(path, "BMP");
        };
    }

    // With PELMORA_TEST_PDF_DIR set, the PDF of each test is kept there for looking at.
    ~PrintFixture() override
    {
        const QString keep = qEnvironmentVariable("PELMORA_TEST_PDF_DIR");
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        if (!keep.isEmpty() && info && QFile::exists(pdf()))
            QFile::copy(pdf(), keep + QLatin1Char('/') + QString::fromLatin1(info->test_suite_name())
                                   + QLatin1Char('_') + QString::fromLatin1(info->name()) + QStringLiteral(".pdf"));
    }

    using PrintHooks = workspace::print::PrintHooks;

    QString pdf() const { return db.dir.filePath(QStringLiteral("out.pdf")); }
    QString picture() const { return db.app.settings.DataPath + QStringLiteral("Pelmora.bmp"); }

    // A record without evaluation; `extra` overrides fields (invalid QVariant = Null).
    void add(const QString &name, int minute, const QString &sensor, const QVariant &messart,
             std::map<QString, QVariant> extra = {})
    {
        db.addRun(name, minute, sensor, messart, charttest::throwCurve(300, 50, 150), extra, false);
    }

    // The list: every record from the date limit on, newest first.
    void openList(double limit = 0.0)
    {
        list.close();
        list.setSql(QStringLiteral("SELECT * FROM Logger WHERE DatumZeit >= :DatumZeit ORDER BY DatumZeit DESC"));
        list.setParam(QStringLiteral("DatumZeit"), limit);
        list.open();
    }

    // Value-table lines of the open QueryPrint: {LineColor, EigenName, EigenWert}.
    QList<QStringList> valueTable()
    {
        QList<QStringList> lines;
        const int n = printing.RvDiaCustomOpen();
        const auto cols = printing.RvDiaCustomGetCols();
        EXPECT_EQ(cols.size(), 3);
        for (int i = 0; i < n; ++i)
            lines << printing.RvDiaCustomGetRow();
        return lines;
    }

    QList<QStringList> legend()
    {
        QList<QStringList> rows;
        const int n = printing.RvListCustomOpen();
        EXPECT_EQ(n, 4);
        const auto cols = printing.RvListCustomGetCols();
        EXPECT_EQ(cols.size(), 6);
        for (int i = 0; i < n; ++i)
            rows << printing.RvListCustomGetRow();
        return rows;
    }

    charttest::ChartDatabase db;
    DataSet list{workspace::kMeasurementDatabaseName};
    workspace::print::ReportPrinting printing;
    QSet<QString> marked;
    bool answer = true;
    QStringList questions;
    QStringList messages;
    QList<bool> frozenLog;
    int focusCount = 0;
    int rowsAtQuestion = -2;
    bool updatesAtQuestion = true;
};

} // namespace printtest

// Readable QString values in failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
