#include "ruxa_import/import_ruxa_logic.h"

#include "evaluation/record.h"
#include "platform/codec/windows1252.h"
#include "platform/core/private_folder.h"
#include "platform/core/safe_file.h"
#include "ruxa_import/csv_file.h"
#include "ruxa_import/input_files.h"
#include "ruxa_import/number_text.h"
#include "ruxa_import/ruxa_database_path.h"

#include <QDir>
#include <QFileInfo>


namespace ruxa {

namespace {

using Control = ImportRuxaView::Control;

// Counter and progress bar are repainted at most this often; the end state is always exact.
constexpr qint64 kPaintIntervalMs = 50;

// The "daAbort" answer to a refused record: ends the run without a further message.
struct PostAbort {};

// Windows-1252 text of a file; plain ASCII (the usual case) needs no code-page conversion.
QString decode8Bit(QByteArrayView bytes)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return platform::fromWindows1252(bytes);
    return QString::fromLatin1(bytes);
}

QString countsText(qint64 records, qint64 total)
{
    return QStringLiteral("%1 : %2").arg(records).arg(total);
}

int clampToInt(qint64 v)
{
    return static_cast<int>(std::min<qint64>(v, std::numeric_limits<int>::max()));
}

QString samePathKey(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

} // namespace

ImportRuxaLogic::ImportRuxaLogic(ImportRuxaView &view, RuxaSourceFactory sourceFactory)
    : m_view(view), m_sourceFactory(std::move(sourceFactory))
{
}

void ImportRuxaLogic::FormCreate()
{
    RuxaDatabasePath = readRuxaDatabasePath();
    RuxaDatabaseFound = isRuxaDatabase(RuxaDatabasePath);
    m_view.setControlEnabled(Control::grpDateienItem0, RuxaDatabaseFound);
    ImportFiles.clear();
    m_mode = CsvMode;
}

void ImportRuxaLogic::grpDateienClick(int item)
{
    if (m_running)
        return;
    if (item == DatabaseMode && !RuxaDatabaseFound)
        return;
    m_mode = item == DatabaseMode ? DatabaseMode : CsvMode;
    ImportFiles.clear();
    m_view.clearList();
    m_view.setRecordsText(kNoCounts);
    if (m_mode == DatabaseMode) {
        ImportFiles.append(RuxaDatabasePath);
        m_view.addListEntry(kListPrefix + fileNameOf(RuxaDatabasePath));
        m_view.setControlEnabled(Control::boxDateien, false);
        m_view.setControlEnabled(Control::btnSammeln, false);
        m_view.setControlEnabled(Control::btnLoeschen, false);
        m_view.setControlEnabled(Control::btnUebernahme, true);
    } else {
        m_view.setControlEnabled(Control::boxDateien, true);
        m_view.setControlEnabled(Control::btnSammeln, true);
        m_view.setControlEnabled(Control::btnLoeschen, !m_view.selectedEntries().isEmpty());
        m_view.setControlEnabled(Control::btnUebernahme, false);
    }
}

void ImportRuxaLogic::setListControls()
{
    const bool listed = m_view.listCount() > 0;
    m_view.setControlEnabled(Control::btnUebernahme, listed);
    m_view.setControlEnabled(Control::grpDateien, !listed);
    m_view.setControlEnabled(Control::grpDateienItem0, RuxaDatabaseFound);
    m_view.setControlEnabled(Control::btnLoeschen, !m_view.selectedEntries().isEmpty());
}

void ImportRuxaLogic::btnSammelnClick()
{
    if (m_running || m_mode != CsvMode)
        return;
    m_view.setRecordsText(kNoCounts);
    const QStringList chosen = m_view.askCsvFiles();
    if (chosen.isEmpty())
        return;
    // What stands at a chosen name is only looked at, never opened: a link, pipe, device or
    // folder there (the dialog shows links to files, and any name can be typed) is not listed,
    // so that a run does not stop at it halfway.
    QStringList refused;
    for (const QString &path : chosen) {
        const platform::PathKind kind = platform::pathKind(path);
        // A name that cannot even be looked at (no right to its folder) is listed: the run
        // says why it cannot be read.
        if (kind == platform::PathKind::Link || kind == platform::PathKind::Folder
            || (kind == platform::PathKind::Other && QFileInfo::exists(path))) {
            const auto problem = kind == platform::PathKind::Link ? platform::FileProblem::Link
                                                                   : platform::FileProblem::NotRegularFile;
            refused << QStringLiteral("%1: Die Datei kann nicht gelesen werden (%2).")
                           .arg(path, readProblemText(problem, kCsvFileMaxSize));
            continue;
        }
        ImportFiles.append(path);
        m_view.addListEntry(kListPrefix + fileNameOf(path));
    }
    setListControls();
    if (!refused.isEmpty())
        m_view.showMessage(refused.join(QLatin1Char('\n')));
}

void ImportRuxaLogic::btnLoeschenClick()
{
    if (m_running || m_mode != CsvMode)
        return;
    m_view.setControlEnabled(Control::btnLoeschen, false);
    QList<int> selected = m_view.selectedEntries();
    std::sort(selected.begin(), selected.end(), std::greater<int>());
    for (int index : selected) {
        m_view.removeListEntry(index);
        if (index >= 0 && index < ImportFiles.size())
            ImportFiles.removeAt(index);
    }
    setListControls();
}

void ImportRuxaLogic::boxDateienClick()
{
    if (m_running || m_mode != CsvMode)
        return;
    m_view.setControlEnabled(Control::btnLoeschen, !m_view.selectedEntries().isEmpty());
}

bool ImportRuxaLogic::FormCloseQuery() const
{
    return m_mode == DatabaseMode ? m_view.isControlEnabled(Control::btnUebernahme)
                                  : m_view.isControlEnabled(Control::btnSammeln);
}

void ImportRuxaLogic::FormClose()
{
    ImportFiles.clear();
}

void ImportRuxaLogic::restoreControls()
{
    m_view.setBusy(false);
    if (m_mode == DatabaseMode) {
        m_view.setControlEnabled(Control::btnUebernahme, true);
        m_view.setControlEnabled(Control::grpDateien, true);
    } else {
        const bool listed = m_view.listCount() > 0;
        m_view.setControlEnabled(Control::btnUebernahme, listed);
        m_view.setControlEnabled(Control::grpDateien, !listed);
        m_view.setControlEnabled(Control::boxDateien, true);
        m_view.setControlEnabled(Control::btnSammeln, true);
        m_view.setControlEnabled(Control::btnLoeschen, !m_view.selectedEntries().isEmpty());
    }
    m_view.setControlEnabled(Control::grpDateienItem0, RuxaDatabaseFound);
    m_view.setControlEnabled(Control::btnSchliessen, true);
    m_view.setControlEnabled(Control::chkTipps, true);
}

void ImportRuxaLogic::btnUebernahmeClick()
{
    if (m_running)
        return;
    m_running = true;
    m_view.setControlEnabled(Control::chkTipps, false);
    m_view.clearSelection();
    m_view.setRecordsText(kNoCounts);
    for (Control c : {Control::boxDateien, Control::grpDateien, Control::btnSammeln,
                      Control::btnLoeschen, Control::btnUebernahme, Control::btnSchliessen})
        m_view.setControlEnabled(c, false);

    m_countsShown = true;
    QString error;
    try {
        const QString target = m_view.askTargetFile();
        if (!target.isEmpty()) {
            m_view.setBusy(true);
            runInto(target);
        }
    } catch (const PostAbort &) {
        // The message was shown when the record was refused.
    } catch (const RunError &e) {
        error = e.message();
    } catch (const std::exception &e) {
        error = QString::fromLocal8Bit(e.what());
    } catch (...) {
        error = QStringLiteral("Unbekannter Fehler");
    }
    // An error may end the run between two held-back repaints: show the counter as it ended.
    if (!m_countsShown) {
        m_view.setRecordsText(m_counts);
        m_countsShown = true;
    }
    m_view.setProgress(0);
    restoreControls();
    m_running = false;
    if (!error.isEmpty())
        m_view.showMessage(error);
}

QString ImportRuxaLogic::refusalOf(const QString &target) const
{
    const QString key = samePathKey(target);
    if (QFileInfo(target).fileName().compare(QLatin1String("Pelmora.abs"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("%1: Die Messdatenbank Pelmora.abs kann nicht als Importdatei "
                              "überschrieben werden.").arg(target);
    if (!RuxaDatabasePath.isEmpty() && samePathKey(RuxaDatabasePath) == key)
        return QStringLiteral("%1: Die ruxa-Datenbank kann nicht als Importdatei überschrieben "
                              "werden.").arg(target);
    if (m_mode == CsvMode)
        for (const QString &file : ImportFiles)
            if (samePathKey(file) == key)
                return QStringLiteral("%1: Eine CSV-Datei der Import-Liste kann nicht als "
                                      "Importdatei überschrieben werden.").arg(target);
    return QString();
}

void ImportRuxaLogic::runInto(const QString &target)
{
    const QString refusal = refusalOf(target);
    if (!refusal.isEmpty())
        throw RunError(refusal);

    // The new file and the engine's journal are built in a folder of our own beside the chosen
    // one, where no one else can put a link; the earlier file stays until the new one is
    // renamed over it.
    const QFileInfo targetInfo(target);
    std::unique_ptr<platform::PrivateFolder> folder;
    try {
        folder = std::make_unique<platform::PrivateFolder>(targetInfo.absolutePath(), targetInfo.fileName());
    } catch (const platform::FileError &e) {
        throw RunError(QStringLiteral("%1: Die Datei kann nicht angelegt werden (%2).").arg(target, e.reason()));
    }
    const QString tempPath = folder->filePath(targetInfo.fileName());

    platform::db::Database PelmoraBase(QStringLiteral("PelmoraBase"));
    PelmoraBase.setPassword(platform::db::kFixedPassword);
    PelmoraBase.setEncryptionMethod(platform::db::method::Current);
    PelmoraBase.setFileName(tempPath);
    try {
        PelmoraBase.createDatabase();
        if (!PelmoraBase.tableExists(evaluation::kLoggerTable))
            CreateLoggerTable(PelmoraBase);
        if (onTableReady)
            onTableReady(PelmoraBase);
    } catch (const std::exception &e) {
        PelmoraBase.close();
        throw RunError(QStringLiteral("%1: Die Datei kann nicht angelegt werden (%2).")
                           .arg(target, folder->shown(QString::fromLocal8Bit(e.what()))));
    }

    // One transaction for the whole run, committed at its end, also when an error ends it: the
    // records stored before the error stay.
    auto finish = [&]() {
        if (PelmoraBase.transactionDepth() > 0)
            PelmoraBase.commit();
        PelmoraBase.close();
        try {
            folder->moveOut(targetInfo.fileName(), targetInfo.absoluteFilePath());
        } catch (const platform::FileError &e) {
            // The private folder stays, so that the stored records are not lost.
            folder->keep();
            throw RunError(QStringLiteral("%1: Die Datei kann nicht ersetzt werden (%2). Die "
                                          "übernommenen Datensätze stehen in %3.")
                               .arg(target, e.reason(), folder->locationOf(targetInfo.fileName())));
        }
    };

    ImportTable ImportTable(PelmoraBase);
    try {
        ImportTable.open();
        PelmoraBase.begin();
        if (m_mode == DatabaseMode)
            ImportFromDatabase(ImportTable);
        else
            ImportFromCsvFiles(ImportTable);
    } catch (...) {
        const bool stored = ImportTable.recordCount() > 0;
        ImportTable.close();
        try {
            if (stored) {
                finish();
            } else {
                // Nothing to keep: an earlier file of that name stays as it was.
                if (PelmoraBase.transactionDepth() > 0)
                    PelmoraBase.rollback();
                PelmoraBase.close();
            }
        } catch (...) {
            // The error that ended the run is the one to report.
        }
        throw;
    }
    ImportTable.close();
    finish();
}

void ImportRuxaLogic::ImportTablePostError()
{
    m_view.showMessage(kPostErrorText);
    throw PostAbort{};
}

void ImportRuxaLogic::paint(qint64 records, qint64 total, qint64 position, bool force)
{
    m_counts = countsText(records, total);
    m_countsShown = false;
    if (!force && m_paintClock.isValid() && m_paintClock.elapsed() < kPaintIntervalMs)
        return;
    m_view.setRecordsText(m_counts);
    m_countsShown = true;
    m_view.setProgress(clampToInt(position));
    m_view.processEvents();
    m_paintClock.start();
}

void ImportRuxaLogic::ImportFromDatabase(ImportTable &table)
{
    const QString path = RuxaDatabasePath;
    std::unique_ptr<RuxaLogSource> log;
    try {
        if (!m_sourceFactory)
            throw RunError(QStringLiteral("Das Lesen der ruxa-Datenbank ist nicht verfügbar."));
        log = m_sourceFactory(path);
        if (!log)
            throw RunError(QStringLiteral("Das Lesen der ruxa-Datenbank ist nicht verfügbar."));
    } catch (const PostAbort &) {
        throw;
    } catch (const RuxaSourceError &e) {
        throw RunError(QStringLiteral("%1: %2").arg(path, e.reason()));
    } catch (const std::exception &e) {
        throw RunError(QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(e.what())));
    }
    const qint64 total = log->rowCount();
    m_view.setProgressMaximum(clampToInt(total));
    m_view.setProgress(0);
    m_paintClock.invalidate();

    RuxaLogRow row;
    ImportRecord record;
    qint64 position = 0;
    bool haveRow = false;
    for (;;) {
        try {
            if (!log->next(row))
                break;
        } catch (const std::exception &e) {
            // The message names the file once, here, and the last row read.
            const auto *source = dynamic_cast<const RuxaSourceError *>(&e);
            const QString reason = source ? source->reason() : QString::fromLocal8Bit(e.what());
            throw RunError(haveRow ? QStringLiteral("%1, nach log_id %2: %3").arg(path).arg(row.log_id).arg(reason)
                                   : QStringLiteral("%1: %2").arg(path, reason));
        }
        haveRow = true;
        record.Bezeichner = MakeBezeichner(row.log_switch_id);
        if (!record.Bezeichner.isEmpty()
            && !table.locate(row.log_serial, record.Bezeichner, row.log_time)) {
            record.DatumZeit = row.log_time;
            record.Sensor = row.log_switch_sens;
            record.Messart = row.log_switch_lra;
            record.Temperatur = row.log_temp;
            record.LoggerID = row.log_serial;
            record.Kommentar = row.log_comment;
            setSamples(record, row.log_values);
            MarkierungTyp marks;
            marks.MarkierungA = static_cast<float>(row.log_offset);
            marks.MarkierungB = static_cast<float>(row.log_end);
            marks.MarkierungC = static_cast<float>(row.log_slipfrom);
            marks.MarkierungD = static_cast<float>(row.log_slipto);
            marks.MarkierungMax = static_cast<float>(row.log_maxvalue);
            marks.MarkierungMittel = row.log_slipforce;
            applyMarks(record, marks);
            record.Stellweg = row.log_dist;
            try {
                table.append(record);
            } catch (const platform::db::DbError &) {
                ImportTablePostError();
            }
        }
        ++position;
        paint(table.recordCount(), total, position, false);
    }
    paint(table.recordCount(), total, position, true);
    log.reset();
    m_view.setProgress(0);
    const qint64 skipped = total - table.recordCount();
    if (skipped > 0)
        m_view.showMessage(QString::number(skipped) + kSkippedText);
}

void ImportRuxaLogic::ImportFromCsvFiles(ImportTable &table)
{
    QList<CsvLine> lines;
    QList<QByteArrayView> fields;
    QList<QByteArray> scratch;
    ImportRecord record;
    qint64 total = 0;
    const QByteArrayView header(kCsvHeader);
    m_paintClock.invalidate();

    for (qsizetype i = ImportFiles.size() - 1; i >= 0; --i) {
        const QString path = ImportFiles.at(i);
        QByteArray bytes;
        try {
            bytes = platform::readWholeFile(path, kCsvFileMaxSize);
        } catch (const platform::FileError &e) {
            throw RunError(QStringLiteral("%1: Die Datei kann nicht gelesen werden (%2).")
                               .arg(path, readProblemText(e, kCsvFileMaxSize)));
        }
        splitLines(bytes, lines);
        // A file without the exact header line (or without any line) is not a Ruxa file: it
        // stays listed.
        if (lines.isEmpty() || lines.first() != header)
            continue;

        const qint64 lineCount = lines.size() - 1;
        total += lineCount;
        m_view.setProgressMaximum(clampToInt(lineCount));
        for (qsizetype j = 1; j < lines.size(); ++j) {
            SplitCsvLine(lines.at(j), fields, scratch);
            if (fields.size() == kCsvFieldCount) {
                record.Bezeichner = MakeBezeichner(decode8Bit(fields.at(3)));
                if (!record.Bezeichner.isEmpty()) {
                    qint16 loggerId = 0;
                    try {
                        record.DatumZeit = ParseCsvDateTime(decode8Bit(fields.at(6)));
                        // LoggerID is a 16-bit signed field: a serial outside its range is
                        // an error, not a wrapped number.
                        loggerId = static_cast<qint16>(readStrictInteger(fields.at(1), -32768, 32767));
                    } catch (const ConversionError &e) {
                        throw RunError(QStringLiteral("%1, Zeile %2: %3").arg(path).arg(j + 1).arg(e.message()));
                    }
                    if (!table.locate(loggerId, record.Bezeichner, record.DatumZeit)) {
                        auto number4 = [&](int f) { return static_cast<float>(readNumber(fields.at(f))); };
                        record.Sensor = decode8Bit(fields.at(4));
                        record.Messart = decode8Bit(fields.at(5));
                        record.Temperatur = number4(7);
                        record.LoggerID = loggerId;
                        record.Kommentar = decode8Bit(fields.at(11).first(std::min<qsizetype>(fields.at(11).size(), kKommentarSize)));
                        setSamples(record, fields.at(9));
                        MarkierungTyp marks;
                        marks.MarkierungMax = number4(10);
                        marks.MarkierungA = number4(12);
                        marks.MarkierungB = number4(13);
                        marks.MarkierungMittel = static_cast<double>(number4(16));
                        marks.MarkierungC = number4(17);
                        marks.MarkierungD = number4(18);
                        applyMarks(record, marks);
                        record.Stellweg = number4(14);
                        try {
                            table.append(record);
                        } catch (const platform::db::DbError &) {
                            ImportTablePostError();
                        }
                    }
                }
            }
            paint(table.recordCount(), total, j, false);
        }
        paint(table.recordCount(), total, lineCount, true);
        m_view.removeListEntry(static_cast<int>(i));
        ImportFiles.removeAt(i);
        m_view.setProgress(0);
    }
    paint(table.recordCount(), total, 0, true);
    if (table.recordCount() < total)
        m_view.showMessage(QString::number(total - table.recordCount()) + kSkippedText);
    if (m_view.listCount() > 0)
        m_view.showMessage(kNoCsvFilesText);
}

} // namespace ruxa
