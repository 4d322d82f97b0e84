#include "workspace/exchange/exchange_transfer.h"

#include "evaluation/record.h"
#include "platform/core/datetime.h"
#include "platform/core/private_folder.h"
#include "platform/db/data_set.h"
#include "workspace/app/app_state.h"
#include "workspace/exchange/exchange_host.h"
#include "workspace/exchange/exchange_texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

namespace workspace {

namespace fld = evaluation::fld;
using platform::db::BatchMoveEvents;
using platform::db::BatchMoveOptions;
using platform::db::Database;

namespace {

// Runs every step even when an earlier one fails; the first failure is kept for the report.
class Steps {
public:
    void run(const std::function<void()> &step)
    {
        try {
            step();
        } catch (const std::exception &e) {
            if (m_error.isEmpty())
                m_error = QString::fromLocal8Bit(e.what());
        } catch (...) {
            if (m_error.isEmpty())
                m_error = QStringLiteral("unknown error");
        }
    }
    QString error() const { return m_error; }

private:
    QString m_error;
};

// A path with its folder resolved, so that links and ".." compare equal; the file itself need
// not exist.
QString canonicalPath(const QString &path)
{
    const QFileInfo info(path);
    const QString file = info.canonicalFilePath();
    if (!file.isEmpty())
        return file;
    const QString dir = QFileInfo(info.absolutePath()).canonicalFilePath();
    return QDir(dir.isEmpty() ? info.absolutePath() : dir).filePath(info.fileName());
}

// Exchange files carry no comparison marks.
QList<std::pair<QString, QVariant>> clearedMarks()
{
    return {{fld::DiaMarke, false}, {fld::DiaNummer, qint64(-1)}};
}

QString keyText(const QVariantList &key, int language)
{
    // Key fields in index order: LoggerID, Bezeichner, DatumZeit.
    const QString logger = key.value(0).toString();
    const QString name = key.value(1).toString();
    const QVariant when = key.value(2);
    QString date;
    if (when.typeId() == QMetaType::Double || when.typeId() == QMetaType::LongLong) {
        // A date the program cannot show is named by its stored number.
        const auto dt = platform::showableDateTime(when.toDouble());
        date = dt ? dt->toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) : QString::number(when.toDouble(), 'g', 17);
    } else if (when.isValid() && !when.isNull()) {
        date = when.toString(); // a text or blob where a date belongs
    }
    return exchangeText(ExchangeText::RecordKey, language).arg(logger, name, date);
}

QString keyList(const QList<QVariantList> &keys, int total, int language)
{
    QStringList lines;
    for (const QVariantList &k : keys)
        lines << keyText(k, language);
    if (total > keys.size())
        lines << QStringLiteral("…");
    return lines.join(QLatin1Char('\n'));
}

void appendMessage(QString &message, const QString &text)
{
    if (text.isEmpty())
        return;
    if (!message.isEmpty())
        message += QStringLiteral("\n\n");
    message += text;
}

// The program's own database is never an exchange file: nothing is opened or written.
ExchangeOutcome liveDatabaseRefused(const QString &path, int language)
{
    ExchangeOutcome out;
    out.message = exchangeText(ExchangeText::LiveDatabaseRefused, language).arg(path);
    out.isError = true;
    return out;
}

} // namespace

ExchangeTransfer::ExchangeTransfer(AppState &app, ExchangeHost *host) : m_app(app), m_host(host)
{
    // Set once: every exchange file uses the fixed password and method 4.
    m_base.setPassword(platform::db::kFixedPassword);
    m_base.setEncryptionMethod(platform::db::method::Current);
}

bool ExchangeTransfer::isLiveDatabase(const QString &path) const
{
    const QString live = m_app.database.LoggerBase().fileName();
    if (live.isEmpty() || path.isEmpty())
        return false;
    return canonicalPath(path) == canonicalPath(live);
}

void ExchangeTransfer::changed()
{
    if (displayChanged)
        displayChanged();
}

void ExchangeTransfer::setEnabled(bool enable)
{
    if (!enable)
        labRecords = kLabRecordsIdle;
    if (enableButtons)
        enableButtons(enable);
    changed();
}

QString ExchangeTransfer::labText(int appended) const
{
    return QStringLiteral("%1 : %2").arg(appended).arg(ImportSourceCount);
}

void ExchangeTransfer::TableBeforeBatchMove(int sourceCount, int startCount)
{
    barTabelle = 0;
    ImportSourceCount = sourceCount;
    ImportStartCount = startCount;
    labRecords = QStringLiteral("0 : %1").arg(ImportSourceCount);
    changed();
}

void ExchangeTransfer::TableBatchMoveProgress(int percentDone, int appended)
{
    barTabelle = percentDone;
    if (labRecordsVisible)
        labRecords = labText(appended);
    changed();
}

void ExchangeTransfer::TableAfterBatchMove(int appended)
{
    barTabelle = 0;
    labRecords = labText(appended);
    changed();
}

QString ExchangeTransfer::openExchangeFile(int language)
{
    // Everything that makes the file unusable shows before the first record moves.
    try {
        m_base.open();
    } catch (const platform::db::PasswordRefusedError &) {
        return exchangeText(ExchangeText::ReasonNotReadable, language);
    } catch (const platform::db::OpenError &e) {
        return exchangeText(ExchangeText::ReasonDamaged, language) + QLatin1Char('\n') + e.message();
    }
    if (m_base.encryptionMethod() != platform::db::method::Current)
        return {}; // told apart by the caller
    try {
        bool usable = m_base.tableExists(evaluation::kLoggerTable)
            && m_base.findIndex(evaluation::kLoggerTable, evaluation::kKeyIndexName).has_value();
        for (const QString &key : evaluation::keyFields())
            usable = usable && m_base.hasField(evaluation::kLoggerTable, key);
        if (!usable)
            return exchangeText(ExchangeText::ReasonNoTable, language);
        // Counting walks every page of the table: a file cut short fails here.
        m_base.scalar(QStringLiteral("SELECT count(*) FROM Logger"));
    } catch (const platform::db::DbError &e) {
        return exchangeText(ExchangeText::ReasonDamaged, language) + QLatin1Char('\n') + e.message();
    }
    return {};
}

ExchangeOutcome ExchangeTransfer::importFile(const QString &path, int language)
{
    if (isLiveDatabase(path))
        return liveDatabaseRefused(path, language);
    ExchangeOutcome out;
    m_app.UpdatesEnabled = false;
    labRecordsVisible = true;
    setEnabled(false);
    Steps start;
    if (m_host) {
        start.run([this] { m_host->repaintMainWindow(); });
        start.run([this] { m_host->closeList(); });
    }

    QString failure = start.error();
    Database &target = m_app.database.LoggerBase();
    if (failure.isEmpty()) {
        try {
            m_base.close();
            // The chosen file may come from someone else: a copy of it is read, so that
            // nothing beside it is created, changed or followed.
            m_base.setReadOnly(true);
            m_base.setOpensCopy(true);
            m_base.setFileName(path);
            const QString reason = openExchangeFile(language);
            if (reason.isEmpty() && m_base.encryptionMethod() != platform::db::method::Current) {
                out.message = exchangeText(ExchangeText::WrongMethod, language).arg(path);
                out.isError = true;
            }
            if (!reason.isEmpty()) {
                out.message = exchangeText(ExchangeText::NotImportable, language).arg(path, reason);
                out.isError = true;
            } else if (out.message.isEmpty()) {
                BatchMoveOptions options;
                options.keyIndex = evaluation::kKeyIndexName;
                options.fixedValues = clearedMarks();
                options.clearOutOfRange = true;
                BatchMoveEvents events;
                events.before = [this, &target] {
                    const auto count = [](Database &db) {
                        return db.scalar(QStringLiteral("SELECT count(*) FROM Logger")).toInt();
                    };
                    TableBeforeBatchMove(count(m_base), count(target));
                };
                events.progress = [this](int percent, int stored, bool &) { TableBatchMoveProgress(percent, stored); };
                events.after = [this](int stored) { TableAfterBatchMove(stored); };
                try {
                    out.result = platform::db::batchAppend(m_base, evaluation::kLoggerTable, target,
                                                           evaluation::kLoggerTable, options, events);
                    out.moved = true;
                } catch (const std::exception &) {
                    out.moveFailed = true;
                    out.isError = true;
                    out.message = exchangeText(ExchangeText::BatchMoveError, language);
                }
                if (out.result.cleared > 0)
                    appendMessage(out.message, exchangeText(ExchangeText::TravelCleared, language)
                                                   .arg(out.result.cleared)
                                                   .arg(keyList(out.result.clearedKeys, out.result.cleared, language)));
                if (out.result.failed > 0)
                    appendMessage(out.message, exchangeText(ExchangeText::RecordsSkipped, language)
                                                   .arg(out.result.failed)
                                                   .arg(keyList(out.result.failedKeys, out.result.failed, language)));
            }
        } catch (const std::exception &e) {
            failure = QString::fromLocal8Bit(e.what());
        }
    }

    // However the import ended: the file is closed, the list counted and reopened, the window
    // usable again.
    Steps finish;
    finish.run([this] {
        m_base.close();
        m_base.setReadOnly(false);
        m_base.setOpensCopy(false);
    });
    if (m_host) {
        finish.run([this] { m_host->UpdateCounts(); });
        finish.run([this] { m_host->boxAnfDatumChange(); });
        finish.run([this] { m_host->InitSorting(); });
    }
    finish.run([this] { setEnabled(true); });
    m_app.UpdatesEnabled = true;
    if (failure.isEmpty())
        failure = finish.error();
    if (!failure.isEmpty()) {
        appendMessage(out.message, exchangeText(ExchangeText::NotImportable, language).arg(path, failure));
        out.isError = true;
    }
    return out;
}

ExchangeOutcome ExchangeTransfer::exportList(const QString &path, int language)
{
    if (isLiveDatabase(path))
        return liveDatabaseRefused(path, language);
    ExchangeOutcome out;
    m_app.UpdatesEnabled = false;
    labRecordsVisible = false;
    setEnabled(false);
    Steps start;
    if (m_host) {
        start.run([this] { m_host->repaintMainWindow(); });
        start.run([this] { m_host->detachListControls(); });
    }
    QString failure = start.error();
    if (failure.isEmpty()) {
        try {
            if (!m_host)
                throw platform::db::DbError(QStringLiteral("No record list"));
            platform::db::DataSet &list = m_host->QueryLogger();
            // The new file and the engine's journal are built in a folder of our own beside the
            // chosen name, which the finished file replaces; the folder goes on every path.
            const QFileInfo info(path);
            const platform::PrivateFolder folder(info.absolutePath(), info.fileName());
            m_base.close();
            m_base.setReadOnly(false);
            m_base.setOpensCopy(false);
            m_base.setFileName(folder.filePath(info.fileName()));
            m_base.setEncryptionMethod(platform::db::method::Current);
            try {
                m_base.createDatabase();

                BatchMoveOptions options;
                options.keyIndex = evaluation::kKeyIndexName;
                options.copyIndexes = {{evaluation::kKeyIndexName, evaluation::keyFields(), true, false}};
                options.fixedValues = clearedMarks();
                BatchMoveEvents events;
                // The list's rows are the source; the new table starts empty.
                events.before = [this, &list] { TableBeforeBatchMove(list.recordCount(), 0); };
                events.progress = [this](int percent, int stored, bool &) { TableBatchMoveProgress(percent, stored); };
                events.after = [this](int stored) { TableAfterBatchMove(stored); };
                out.result = platform::db::batchCopy(list, m_base, evaluation::kLoggerTable, options, events);
                m_base.close();
                folder.moveOut(info.fileName(), path);
            } catch (const std::exception &e) {
                m_base.close(); // before the folder and the file in it go
                // The engine names the file by the path through the folder's descriptor.
                throw std::runtime_error(folder.shown(QString::fromLocal8Bit(e.what())).toLocal8Bit().toStdString());
            } catch (...) {
                m_base.close();
                throw;
            }
            out.moved = true;
        } catch (const std::exception &e) {
            failure = QString::fromLocal8Bit(e.what());
        }
    }

    Steps finish;
    finish.run([this] { m_base.close(); });
    if (m_host) {
        finish.run([this] { m_host->attachListControls(); });
        finish.run([this] {
            platform::db::DataSet &list = m_host->QueryLogger();
            if (list.isOpen())
                list.first();
        });
    }
    finish.run([this] { setEnabled(true); });
    m_app.UpdatesEnabled = true;
    if (failure.isEmpty())
        failure = finish.error();
    if (!failure.isEmpty()) {
        out.message = exchangeText(ExchangeText::ExportFailed, language).arg(path, failure);
        out.isError = true;
    }
    return out;
}

} // namespace workspace
