#pragma once
// Batch move of records between two databases, in one transaction on the target.
//
// Copy: a new target table is made from the source's field and index definitions and receives
// every row of a data set (the rows its record filter lets through), in the data set's order.
// Append: the source table is streamed in the order of its key index; each record whose key is
// absent from the target's unique index is inserted with every field of the same name by one
// single-row INSERT, which the engine backs out by itself when it refuses the record (a
// constraint): that record is cancelled and skipped, the records before it stay.
// Before a record is stored, every copied value is checked against the target field's type,
// with the engine's type of the value already read: numbers and dates take an integer or a
// finite real (dates one the program can show), integer fields an integer in their range or a
// whole real, texts a text or a blob either of well-formed UTF-8, blobs a blob; Null passes. A
// record with any other value (its key included) is skipped and counted as failed.
// Copy reads the curves of the data set's rows one at a time; append streams only the keys and
// reads the rest of a record, its curve included, only when the record is stored.
#include "platform/db/database.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <utility>

namespace platform::db {

class DataSet;

// The three events of a batch move: before the first record (the target is ready), before each
// source record i of n with PercentDone, and at the end, also when the move failed.
struct BatchMoveEvents {
    std::function<void()> before;
    // `appended` counts the records stored so far; clearing `proceed` ends the move early.
    std::function<void(int percentDone, int appended, bool &proceed)> progress;
    // `appended` counts the records stored when the move ended.
    std::function<void(int appended)> after;
};

struct BatchMoveOptions {
    // Key index of the source (Append: read order) and of the target (Append: look-up; Copy:
    // created on the new table). Found without regard to letter case.
    QString keyIndex = QStringLiteral("IdxMessung");
    // Copy: the index definitions the new table gets; empty = the source table's indexes.
    QList<IndexDef> copyIndexes;
    // Values every stored record gets in place of the source's (e.g. cleared marks).
    QList<std::pair<QString, QVariant>> fixedValues;
    // A value outside a field range registered on the target database is stored as Null
    // (true) or makes the record fail (false).
    bool clearOutOfRange = false;
    // How many keys of skipped or adjusted records the result keeps as examples.
    int exampleKeys = 5;
};

struct BatchMoveResult {
    int sourceCount = 0;     // records the source holds (Copy: rows of the data set)
    int appended = 0;        // records stored in the target
    int present = 0;         // Append: records skipped because the key was there
    int failed = 0;          // records cancelled because they could not be stored
    int cleared = 0;         // records stored with an out-of-range value set to Null
    bool stopped = false;    // the progress event ended the move early
    // First few keys (values of the key index's fields) of failed records and of records with
    // a cleared value, and why each failed example was refused.
    QList<QVariantList> failedKeys;
    QList<QVariantList> clearedKeys;
    QStringList failReasons;
};

// PercentDone for record i (1-based) of n: i / n * 100, taken exactly to the nearest integer
// with halves going to the even neighbour.
int percentDone(qint64 i, qint64 n);

// Copy mode. The target table `targetTable` must not exist in `target`. The data set must be
// open; it is walked from its first to its last row (its cursor ends past the last row). An
// error keeps nothing (the "after" event gets 0) and is raised again.
BatchMoveResult batchCopy(DataSet &source, Database &target, const QString &targetTable,
                          const BatchMoveOptions &options = {}, const BatchMoveEvents &events = {});

// Append mode from table `sourceTable` of `source` into `targetTable` of `target`. An error that
// ends the move (not a single record's failure) keeps the records stored before it and is
// raised again after the "after" event. A commit that cannot write (another program reads the
// target for longer than the engine waits) keeps nothing: the "after" event gets 0 and that
// error is raised.
BatchMoveResult batchAppend(Database &source, const QString &sourceTable, Database &target,
                            const QString &targetTable, const BatchMoveOptions &options = {},
                            const BatchMoveEvents &events = {});

} // namespace platform::db
