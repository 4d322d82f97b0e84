// The data-set layer against real SQLCipher files in a temporary folder.
#include "evaluation/record.h"
#include "platform/db/data_set.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstring>

#include <unistd.h>

using namespace platform::db;
namespace fld = evaluation::fld;

namespace {

// Runs the database and data-set layer end to end on encrypted files in a temporary folder, which
// each test gets afresh through this fixture. Tests build a Logger database with makeLoggerDb,
// then drive DataSet objects through append, edit, post, cancel and remove, and check the results
// both through the data set and with direct SQL via scalar or exec. Free helpers outside the
// fixture write files with raw sqlite3 calls, change SQLCipher's process-wide defaults, or plant
// symbolic links with a chosen owner, so that opening can be checked against files this layer did
// not write. A data set stays in Insert state from append until post or cancel, and a post that
// throws leaves it there, which several tests rely on.
class DbTest : public ::testing::Test {
protected:
    // Removed with its contents when the fixture is destroyed, so every test starts in an empty
    // folder.
    QTemporaryDir dir;
    // With no argument this gives test.abs, the name reused for reopening and for the folder
    // listing in the companion test.
    QString path(const QString &name = QStringLiteral("test.abs")) const { return dir.filePath(name); }

    // A measurement database with table Logger and the evaluation program's rules.
    std::unique_ptr<Database> makeLoggerDb(const QString &name = QStringLiteral("test.abs"))
    {
        auto db = std::make_unique<Database>();
        db->setFileName(path(name));
        // createDatabase replaces any existing file of that name, as
        // CreatedFileIsEncryptedAndReplacesAnOldOne shows.
        db->createDatabase();
        db->createTable(evaluation::loggerTableDef());
        // Rules are applied once the table exists; the field rules test depends on them for
        // cutting texts and refusing out-of-range values.
        evaluation::applyRecordRules(*db);
        return db;
    }

    // Starts a new record with its key; the caller sets more fields and posts.
    static void beginRun(DataSet &ds, int loggerId, const QString &name, double when)
    {
        // append puts the data set in Insert state and fires BeforeInsert; the three fields set
        // below form the unique key the constraint test checks.
        ds.append();
        ds.field(fld::LoggerID).setInteger(loggerId);
        ds.field(fld::Bezeichner).setString(name);
        ds.field(fld::DatumZeit).setDateTime(when);
    }
    static void appendRun(DataSet &ds, int loggerId, const QString &name, double when)
    {
        beginRun(ds, loggerId, name, when);
        // post writes the row at once; on a key clash it throws ConstraintError and the data set
        // stays in Insert.
        ds.post();
    }
};

// Writes a file with a foreign cipher configuration, the way another program would.
void writeForeignFile(const QString &file, const char *pragmas, const char *key)
{
    // Raw sqlite3 calls, bypassing Database, so the file carries exactly the cipher settings given
    // here.
    sqlite3 *db = nullptr;
    // An ASSERT failure here returns from this helper only; the calling test goes on.
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    if (key)
        sqlite3_key(db, key, int(std::strlen(key)));
    if (pragmas)
        sqlite3_exec(db, pragmas, nullptr, nullptr, nullptr);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE Logger (Bezeichner VARCHAR(12));", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

// Seven cases cover the outcomes of open: three methods that open, two wrong passwords, a file of
// arbitrary bytes and a file that does not exist.
TEST_F(DbTest, OpenTellsMissingFileRefusedPasswordAndOtherMethodApart)
{
    {
        Database created;
        created.setFileName(path(QStringLiteral("ours.abs")));
        created.createDatabase();
        // A file made by createDatabase reports the current method without being reopened.
        EXPECT_EQ(created.encryptionMethod(), method::Current);
    }
    writeForeignFile(path(QStringLiteral("plain.abs")), nullptr, nullptr);
    // Cipher settings of an older configuration, expected to be detected as method::Legacy.
    writeForeignFile(path(QStringLiteral("legacy.abs")),
                     "PRAGMA cipher_page_size = 1024; PRAGMA kdf_iter = 4000; PRAGMA cipher_use_hmac = OFF;",
                     "wqomRKZ");
    {
        QFile junk(path(QStringLiteral("junk.abs")));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        // 8192 bytes of 'x' are neither a plain SQLite header nor anything a key decrypts, so open
        // refuses this file the same way as a wrong password.
        junk.write(QByteArray(8192, 'x'));
    }

    struct Case {
        const char *file;
        const char *password;
        int method;     // expected method, or -1 for refused
        // Set only for a file that is never created; open must throw FileNotFoundError instead of
        // a password error.
        bool missing;
    } cases[] = {
        {"ours.abs", "wqomRKZ", method::Current, false},
        {"plain.abs", "wqomRKZ", method::Plain, false},
        {"legacy.abs", "wqomRKZ", method::Legacy, false},
        {"ours.abs", "wrong", -1, false},
        {"legacy.abs", "wrong", -1, false},
        {"junk.abs", "wqomRKZ", -1, false},
        {"absent.abs", "wqomRKZ", -1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        Database db;
        db.setFileName(path(QString::fromLatin1(c.file)));
        // The password is set even for the plain file, which opens regardless of it.
        db.setPassword(QString::fromLatin1(c.password));
        if (c.missing) {
            EXPECT_THROW(db.open(), FileNotFoundError);
        } else if (c.method < 0) {
            // Both a wrong password and a non-database file raise PasswordRefusedError, and the
            // failed open must leave the Database closed.
            EXPECT_THROW(db.open(), PasswordRefusedError);
            EXPECT_FALSE(db.isOpen());
        } else {
            db.open();
            EXPECT_EQ(db.encryptionMethod(), c.method);
        }
    }
}

// The process-wide defaults that SQLCipher gives new connections; a later library version
// changes them, here a pragma does.
void setLibraryDefaults(int pageSize, int kdfIter, bool hmac)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    const QByteArray sql = QStringLiteral("PRAGMA cipher_default_page_size = %1; PRAGMA cipher_default_kdf_iter = %2;"
                                          "PRAGMA cipher_default_use_hmac = %3;")
                               .arg(pageSize)
                               .arg(kdfIter)
                               .arg(hmac ? QStringLiteral("ON") : QStringLiteral("OFF"))
                               .toUtf8();
    EXPECT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// Files written by another program with each known configuration, every parameter given
// explicitly, report their method; the system's own files open as method 4 whatever defaults
// the library starts new connections with.
TEST_F(DbTest, EncryptionMethodStaysPinned)
{
    // Each entry gives page size, key derivation iterations and HMAC explicitly, so the file's
    // format does not depend on the library defaults when it is written.
    struct Foreign {
        const char *file;
        const char *pragmas;
        int method;
    } foreign[] = {
        {"m1.abs", "PRAGMA cipher_page_size = 1024; PRAGMA kdf_iter = 4000; PRAGMA cipher_use_hmac = OFF;",
         method::Legacy},
        {"m2.abs", "PRAGMA cipher_page_size = 1024; PRAGMA kdf_iter = 4000; PRAGMA cipher_use_hmac = ON;",
         method::Legacy2},
        {"m3.abs", "PRAGMA cipher_page_size = 1024; PRAGMA kdf_iter = 64000; PRAGMA cipher_use_hmac = ON;",
         method::Legacy3},
        {"m4.abs", "PRAGMA cipher_page_size = 4096; PRAGMA kdf_iter = 64000; PRAGMA cipher_use_hmac = ON;",
         method::Current},
    };
    for (const Foreign &f : foreign)
        writeForeignFile(path(QString::fromLatin1(f.file)), f.pragmas, "wqomRKZ");
    // A file without a key, expected as method::Plain.
    writeForeignFile(path(QStringLiteral("m0.abs")), nullptr, nullptr);
    {
        Database ours;
        ours.setFileName(path(QStringLiteral("ours.abs")));
        ours.createDatabase();
    }
    // Opens without setPassword, so every file here is read with the Database's own default
    // password.
    auto methodOf = [this](const QString &file) {
        Database db;
        db.setFileName(path(file));
        db.open();
        return db.encryptionMethod();
    };

    // Library defaults as shipped, then as a later version might have them.
    struct Defaults {
        const char *name;
        int pageSize, kdfIter;
        bool hmac;
    } defaults[] = {{"shipped", 1024, 64000, true}, {"changed", 2048, 4000, false}};
    for (const Defaults &d : defaults) {
        SCOPED_TRACE(d.name);
        // Set before any file of this round is opened, so every methodOf call below runs under
        // these defaults.
        setLibraryDefaults(d.pageSize, d.kdfIter, d.hmac);
        for (const Foreign &f : foreign)
            EXPECT_EQ(methodOf(QString::fromLatin1(f.file)), f.method) << f.file;
        EXPECT_EQ(methodOf(QStringLiteral("m0.abs")), method::Plain);
        EXPECT_EQ(methodOf(QStringLiteral("ours.abs")), method::Current);
        // A file created under these defaults is the same method 4 file.
        const QString fresh = QStringLiteral("fresh-%1.abs").arg(QLatin1String(d.name));
        {
            Database created;
            created.setFileName(path(fresh));
            // Created under this round's defaults; coming out as the current method shows that
            // creation sets its own cipher parameters.
            created.createDatabase();
            created.createTable(evaluation::loggerTableDef());
        }
        EXPECT_EQ(methodOf(fresh), method::Current);
        // Back to the shipped defaults: the fresh file must open as the same method under both.
        setLibraryDefaults(1024, 64000, true);
        EXPECT_EQ(methodOf(fresh), method::Current);
        Database wrong;
        wrong.setFileName(path(fresh));
        wrong.setPassword(QStringLiteral("falsch"));
        // A wrong password is still refused on the fresh file, under either set of defaults.
        EXPECT_THROW(wrong.open(), PasswordRefusedError);
    }
}

TEST_F(DbTest, CreatedFileIsEncryptedAndReplacesAnOldOne)
{
    auto db = makeLoggerDb();
    db->close();
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // An encrypted file does not begin with SQLite's plain header text.
    EXPECT_FALSE(f.read(16).startsWith("SQLite format 3"));
    f.close();

    Database again;
    again.setFileName(path());
    again.createDatabase(); // replaces the file: no table Logger any more
    // The table made by makeLoggerDb is gone from the replaced file.
    EXPECT_FALSE(again.tableExists(QStringLiteral("Logger")));
}

// A file of the program's own is refused when a journal, log or index beside it is a link or no
// regular file; a file from someone else is read from a private copy, so that nothing beside it
// is touched, and the copy goes with the close.
TEST_F(DbTest, CompanionsBesideAFileAreRefusedOrLeftAloneByACopy)
{
    auto made = makeLoggerDb();
    made->close();
    const QString companion = path() + QStringLiteral("-wal");
    // The wal companion is a link to a name that does not exist; the end of the test checks that
    // the target was never created.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("elsewhere")), companion));

    Database own;
    own.setFileName(path());
    try {
        own.open();
        ADD_FAILURE() << "opened";
    } catch (const UnsafeCompanionError &e) {
        // The error carries the companion's full path, which must be the link's own path.
        EXPECT_EQ(e.companion(), companion);
    }
    EXPECT_FALSE(own.isOpen());

    QTemporaryDir temporary;
    // TMPDIR is saved and pointed at a fresh folder so the private copy lands where it can be
    // counted; it is restored afterwards because the environment is process-wide.
    const bool hadTemp = qEnvironmentVariableIsSet("TMPDIR");
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    Database foreign;
    foreign.setFileName(path());
    foreign.setReadOnly(true);
    // Read-only together with opensCopy makes open work on a copy, not on the file beside the
    // link.
    foreign.setOpensCopy(true);
    foreign.open();
    EXPECT_TRUE(foreign.tableExists(QStringLiteral("Logger")));
    // While open, exactly one directory sits in the redirected folder; Hidden also counts a
    // dot-named one.
    EXPECT_EQ(QDir(temporary.path()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
    foreign.close();
    if (hadTemp)
        qputenv("TMPDIR", oldTemp);
    else
        qunsetenv("TMPDIR");
    // After close the redirected folder is empty, so the copy went with the close.
    EXPECT_TRUE(QDir(temporary.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty());
    // Nothing was written through the planted wal link: its target still does not exist.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("elsewhere"))));
    // The original folder holds only the file and the link, in name order; no journal or shm file
    // appeared beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("test.abs"), QStringLiteral("test.abs-wal")}));
}

TEST_F(DbTest, FieldDefinitionsAndMissingFieldsAreRecognisable)
{
    auto db = makeLoggerDb();
    const QList<FieldDef> defs = db->fieldDefs(QStringLiteral("Logger"));
    // 28 columns; the index checks below rely on this order, with Bezeichner first.
    ASSERT_EQ(defs.size(), 28);
    EXPECT_EQ(defs[0].name, fld::Bezeichner);
    EXPECT_EQ(defs[0].type, FieldType::String);
    // Size 12, the limit that cuts designations in the field rules test.
    EXPECT_EQ(defs[0].size, 12);
    EXPECT_EQ(defs[5].type, FieldType::FixedString);
    EXPECT_EQ(defs[9].type, FieldType::SmallInt);
    EXPECT_EQ(defs[12].type, FieldType::Blob);
    EXPECT_EQ(defs[25].type, FieldType::Boolean);
    EXPECT_EQ(defs[1].type, FieldType::DateTime);

    DataSet q(*db);
    q.setSql(QStringLiteral("SELECT * FROM Logger"));
    EXPECT_EQ(q.fieldCount(), 28); // without opening
    // Unknown names throw NotFoundError, both for a field of a data set and for the definitions of
    // a table.
    EXPECT_THROW(q.field(QStringLiteral("Marke_X")), NotFoundError);
    EXPECT_THROW(db->fieldDefs(QStringLiteral("Nope")), NotFoundError);
    EXPECT_TRUE(db->findIndex(QStringLiteral("Logger"), QStringLiteral("idxmessung")).has_value());
}

TEST_F(DbTest, MissingColumnsAreAddedWithDefaultsToAnOldFile)
{
    Database db;
    db.setFileName(path());
    db.createDatabase();
    // A file of an older program version: no Marke_E, Marke_F and Minwert.
    TableDef old = evaluation::loggerTableDef();
    old.fields.removeIf([](const FieldDef &f) {
        return f.name == fld::Marke_E || f.name == fld::Marke_F || f.name == fld::Minwert;
    });
    db.createTable(old);
    // The row is written by plain SQL before the new columns exist, so its values for them can
    // only come from their defaults.
    db.exec(QStringLiteral("INSERT INTO Logger (LoggerID, Bezeichner, DatumZeit) VALUES (1, 'W1', 40000.5)"));

    // Each definition is a Float with default 0.0; that default is what fills the existing row.
    FieldDef e{fld::Marke_E, FieldType::Float, 0, false, 0.0};
    FieldDef f{fld::Marke_F, FieldType::Float, 0, false, 0.0};
    FieldDef m{fld::Minwert, FieldType::Float, 0, false, 0.0};
    // The result lists only the columns actually added, in the order they were passed.
    EXPECT_EQ(db.addMissingFields(QStringLiteral("Logger"), {e, f, m}),
              (QStringList{fld::Marke_E, fld::Marke_F, fld::Minwert}));
    // A second run adds nothing: each column only if it does not exist.
    EXPECT_TRUE(db.addMissingFields(QStringLiteral("Logger"), {e, f, m}).isEmpty());

    DataSet t(db);
    t.setTableName(QStringLiteral("Logger"));
    t.open();
    ASSERT_EQ(t.recordCount(), 1);
    // The row that existed before the change reads the default 0.0, not Null.
    EXPECT_FALSE(t.field(fld::Minwert).isNull());
    EXPECT_EQ(t.field(fld::Marke_E).asFloat(), 0.0);
    // New records get the default too.
    appendRun(t, 1, QStringLiteral("W2"), 40001.0);
    // After post the current record is the new one, which got Marke_F's default.
    EXPECT_FALSE(t.field(fld::Marke_F).isNull());
    // Restwert was not among the added columns and has no value, so it stays Null.
    EXPECT_TRUE(t.field(fld::Restwert).isNull());
}

TEST_F(DbTest, UniqueKeyRefusesASecondRecordAndLeavesNoPartialRow)
{
    auto db = makeLoggerDb();
    DataSet q(*db);
    q.setSql(QStringLiteral("SELECT * FROM Logger"));
    q.open();
    appendRun(q, 7, QStringLiteral("W 12"), 45000.25);

    // Same LoggerID, designation and time as the first record, plus a 12000-byte blob, so the post
    // fails on the key after a large value was set.
    beginRun(q, 7, QStringLiteral("W 12"), 45000.25);
    q.field(fld::Messwerte).setBytes(QByteArray(12000, 'a'));
    EXPECT_THROW(q.post(), ConstraintError);
    EXPECT_EQ(q.state(), DataSet::State::Insert); // the caller decides: cancel or change
    q.cancel();
    // Both the data set and the file hold only the first record: the failed insert left no partial
    // row.
    EXPECT_EQ(q.recordCount(), 1);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM Logger")).toInt(), 1);

    // The key compares the designation case-sensitively.
    appendRun(q, 7, QStringLiteral("w 12"), 45000.25);
    EXPECT_EQ(q.recordCount(), 2);
}

TEST_F(DbTest, BlobRoundTripAndStreams)
{
    auto db = makeLoggerDb();
    QByteArray curve;
    // 3000 floats of 4 bytes each make a 12000-byte curve; value i is i * 0.25.
    for (int i = 0; i < 3000; ++i) {
        const float v = float(i) * 0.25f;
        curve.append(reinterpret_cast<const char *>(&v), 4);
    }
    {
        DataSet q(*db);
        q.setSql(QStringLiteral("SELECT * FROM Logger"));
        q.open();
        beginRun(q, 1, QStringLiteral("A"), 1.0);
        {
            // The stream writes the field in two parts, 5000 bytes then the remaining 7000; the
            // block ends before post, so the stream is finished first.
            BlobWriteStream out(q.field(fld::Messwerte));
            out.write(curve.left(5000));
            out.write(curve.mid(5000));
        }
        q.post();
        // The posted record reads its blob back from the file.
        EXPECT_EQ(q.field(fld::Messwerte).asBytes(), curve);
    }
    // Close and reopen so the blob below comes from the file, not from the first data set's
    // memory.
    db->close();
    db->open();
    DataSet q(*db);
    q.setSql(QStringLiteral("SELECT * FROM Logger WHERE LoggerID = :id"));
    // The parameter is named without the colon that the SQL uses.
    q.setParam(QStringLiteral("id"), 1);
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    BlobReadStream in(q.field(fld::Messwerte));
    EXPECT_EQ(in.size(), 12000);
    float v = 0;
    // Offset 11996 starts the last float, index 2999, whose value is 749.75.
    in.seek(4 * 2999);
    EXPECT_EQ(in.read(reinterpret_cast<char *>(&v), 4), 4);
    EXPECT_EQ(v, 2999 * 0.25f);
    EXPECT_EQ(in.read(reinterpret_cast<char *>(&v), 4), 0); // past the end
    // Reading through a stream leaves the field itself non-Null.
    EXPECT_FALSE(q.field(fld::Messwerte).isNull());
}

TEST_F(DbTest, NullAndZeroStayDistinctThroughTheFile)
{
    auto db = makeLoggerDb();
    {
        DataSet q(*db);
        q.setSql(QStringLiteral("SELECT * FROM Logger"));
        q.open();
        beginRun(q, 1, QStringLiteral("N"), 2.0);
        // 0.0 is a set value, not Null, and must come back as one.
        q.field(fld::Mittelwert).setFloat(0.0);
        q.field(fld::Restwert).setFloat(5.0);
        // clear after a set makes the field Null again, so Null is stored, not 5.0.
        q.field(fld::Restwert).clear();
        q.post();
    }
    DataSet t(*db);
    t.setTableName(QStringLiteral("Logger"));
    t.open();
    EXPECT_FALSE(t.field(fld::Mittelwert).isNull());
    EXPECT_EQ(t.field(fld::Mittelwert).asFloat(), 0.0);
    EXPECT_TRUE(t.field(fld::Restwert).isNull());
    EXPECT_EQ(t.field(fld::Restwert).asFloat(), 0.0); // Null reads as 0
    // The raw value of a Null field is an invalid QVariant, which tells it apart from a stored 0.
    EXPECT_FALSE(t.field(fld::Restwert).value().isValid());
    EXPECT_TRUE(t.field(fld::Kommentar).isNull());
    EXPECT_EQ(t.field(fld::Kommentar).asString(), QString()); // Null reads as ""
    // Never set in this record, so Null.
    EXPECT_TRUE(t.field(fld::Pruefer).isNull());
}

TEST_F(DbTest, FieldRulesCutTextsAndRefuseTravelOutsideRange)
{
    auto db = makeLoggerDb();
    DataSet q(*db);
    q.setSql(QStringLiteral("SELECT * FROM Logger"));
    q.open();
    // The 16-character designation exceeds Bezeichner's 12; its first 12, Weiche 12345, are
    // stored.
    beginRun(q, 1, QStringLiteral("Weiche 123456789"), 3.0);
    // Bytes handed to a text field are its UTF-8, a leading byte-order mark a character too.
    q.field(fld::Kommentar).setBytes(QByteArray("\xEF\xBB\xBF") + QByteArray(60, 'k'));
    // The trailing blank is dropped when storing and when locating.
    q.field(fld::Messart).setString(QStringLiteral("3 "));
    q.field(fld::Stellweg).setFloat(160);
    // Sizes count characters: a pair of surrogates is one, and a cut never splits it; a
    // leading U+FEFF is a character that is stored and read back.
    const QString grin = QString::fromUcs4(U"\U0001F600");
    // A plus one surrogate pair is two characters and is stored whole.
    q.field(fld::Sensor).setString(QStringLiteral("A") + grin);
    // U+FEFF plus 20 pairs is 21 characters; the stored value keeps U+FEFF and 19 pairs, 20
    // characters, and splits no pair.
    q.field(fld::Pruefer).setString(QChar(0xFEFF) + grin.repeated(20));

    struct Travel {
        double value;
        bool accepted;
    } travels[] = {{30, false}, {39.999, false}, {40, true}, {260, true}, {260.5, false}, {270, false}};
    for (const Travel &t : travels) {
        SCOPED_TRACE(t.value);
        // Reset to 160 before each case, so a refused value can be checked against a known
        // previous one.
        q.field(fld::Stellweg).setFloat(160);
        if (t.accepted) {
            q.field(fld::Stellweg).setFloat(t.value);
            EXPECT_EQ(q.field(fld::Stellweg).asFloat(), t.value);
        } else {
            EXPECT_THROW(q.field(fld::Stellweg).setFloat(t.value), FieldValueError);
            EXPECT_EQ(q.field(fld::Stellweg).asFloat(), 160.0); // record unchanged
        }
    }
    // LoggerID has a range too, and 40000 lies outside it.
    EXPECT_THROW(q.field(fld::LoggerID).setInteger(40000), FieldValueError);
    q.post();

    DataSet t(*db);
    t.setTableName(QStringLiteral("Logger"));
    t.open();
    EXPECT_EQ(t.field(fld::Bezeichner).asString(), QStringLiteral("Weiche 12345"));
    // BOM plus 60 'k' was cut to 50 characters: U+FEFF and 49 'k'.
    EXPECT_EQ(t.field(fld::Kommentar).asString(), QChar(0xFEFF) + QString(49, QLatin1Char('k')));
    EXPECT_EQ(t.field(fld::Messart).asString(), QStringLiteral("3")); // stored unpadded
    EXPECT_EQ(t.field(fld::Messart).asInteger(), 3);
    EXPECT_EQ(t.field(fld::Stellweg).asFloat(), 160.0);
    EXPECT_EQ(t.field(fld::Sensor).asString(), QStringLiteral("A") + grin);
    EXPECT_EQ(t.field(fld::Pruefer).asString(), QChar(0xFEFF) + grin.repeated(19));
    // The SQL read gives the same text, so the cut happens before writing, not only on reading the
    // field.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT Pruefer FROM Logger")).toString(), QChar(0xFEFF) + grin.repeated(19));
    // A record is found by the texts it was given, as they are stored.
    EXPECT_TRUE(t.locate({fld::LoggerID, fld::Bezeichner, fld::DatumZeit}, {1, QStringLiteral("Weiche 123456789"), 3.0}));
    EXPECT_TRUE(t.locate({fld::Messart, fld::Pruefer}, {QStringLiteral("3 "), QChar(0xFEFF) + grin.repeated(20)}));
    // Weiche 1234 has 11 characters and matches nothing; locate compares whole values, not
    // prefixes.
    EXPECT_FALSE(t.locate({fld::Bezeichner}, {QStringLiteral("Weiche 1234")}));
    // A text another tool stored longer than its field is found as it stands.
    db->exec(QStringLiteral("INSERT INTO Logger (LoggerID, Bezeichner, DatumZeit) VALUES (2, 'ABCDEFGHIJKLM', 4.0)"));
    t.refresh();
    // The 13-character search value matches the stored 13, so locate also compares the text as
    // given, not only its cut form.
    EXPECT_TRUE(t.locate({fld::Bezeichner}, {QStringLiteral("ABCDEFGHIJKLM")}));
    // A successful locate makes the match the current record.
    EXPECT_EQ(t.field(fld::LoggerID).asInteger(), 2);
}

TEST_F(DbTest, WritesOutsideEditStateAreRefused)
{
    auto db = makeLoggerDb();
    DataSet q(*db);
    q.setSql(QStringLiteral("SELECT * FROM Logger"));
    q.open();
    appendRun(q, 1, QStringLiteral("X"), 4.0);
    // After post the data set is out of edit state, so a write throws FieldValueError.
    EXPECT_THROW(q.field(fld::Maxwert).setFloat(1.0), FieldValueError);
    q.edit();
    q.field(fld::Messart).setString(QStringLiteral("x"));
    EXPECT_THROW(q.field(fld::Messart).asInteger(), FieldValueError); // a text that is no number
    // cancel discards the change, so the record keeps the Messart it was posted with.
    q.cancel();
}

TEST_F(DbTest, RecordFilterChangesCountAndNavigation)
{
    auto db = makeLoggerDb();
    DataSet q(*db);
    q.setSql(QStringLiteral("SELECT * FROM Logger ORDER BY DatumZeit"));
    q.open();
    for (int i = 0; i < 10; ++i)
        appendRun(q, 1, QStringLiteral("W%1").arg(i), 100.0 + i);

    int minDay = 105;
    // The callback reads minDay by reference, so a later change to it alters the test, but only
    // refilter applies it.
    q.setFilterCallback([&](DataSet &ds) { return ds.field(fld::DatumZeit).asFloat() >= minDay; });
    EXPECT_EQ(q.recordCount(), 10); // callback set, filter off
    q.setFiltered(true);
    // Days 105 to 109 pass: five records.
    EXPECT_EQ(q.recordCount(), 5);
    q.first();
    // In DatumZeit order the first visible row is W5, day 105.
    EXPECT_EQ(q.field(fld::Bezeichner).asString(), QStringLiteral("W5"));
    int seen = 0;
    for (q.first(); !q.eof(); q.next())
        ++seen;
    EXPECT_EQ(seen, 5);

    // The filter state changed outside: refilter applies it.
    minDay = 108;
    // minDay 108 leaves W8 and W9.
    q.refilter();
    EXPECT_EQ(q.recordCount(), 2);

    // An edited record that no longer passes leaves the visible rows.
    q.first();
    q.edit();
    // W8 moves to day 50, below 108, and drops out on post, leaving W9.
    q.field(fld::DatumZeit).setDateTime(50.0);
    q.post();
    EXPECT_EQ(q.recordCount(), 1);

    q.setFiltered(false);
    // Without the filter all ten show again, W8 now on day 50.
    EXPECT_EQ(q.recordCount(), 10);
    EXPECT_TRUE(q.locate({fld::LoggerID, fld::Bezeichner, fld::DatumZeit}, {1, QStringLiteral("W8"), 50.0}));
    // Designations compare case-sensitively here as in the key.
    EXPECT_FALSE(q.locate({fld::Bezeichner}, {QStringLiteral("w8")}));
}

TEST_F(DbTest, LiveResultsWriteThroughAtOnce)
{
    auto db = makeLoggerDb();
    DataSet q(*db);
    q.setSql(QStringLiteral("SELECT * FROM Logger WHERE DatumZeit >= :DatumZeit ORDER BY DatumZeit DESC"));
    // Named with the colon here, without it elsewhere; both spellings name the same parameter.
    q.setParam(QStringLiteral(":DatumZeit"), 200.0);
    q.open();
    appendRun(q, 1, QStringLiteral("Old"), 150.0); // below the limit, still appended
    appendRun(q, 1, QStringLiteral("New"), 250.0);

    // A second data set on the same file sees both posts without any commit step.
    DataSet other(*db);
    other.setTableName(QStringLiteral("Logger"));
    other.open();
    // other is opened after both posts and reads them from the file.
    EXPECT_EQ(other.recordCount(), 2);

    q.locate({fld::Bezeichner}, {QStringLiteral("New")});
    q.edit();
    q.field(fld::Kommentar).setString(QStringLiteral("geprüft"));
    q.post();
    // refresh rereads, so the edit posted through q becomes visible in other.
    other.refresh();
    ASSERT_TRUE(other.locate({fld::Bezeichner}, {QStringLiteral("New")}));
    EXPECT_EQ(other.field(fld::Kommentar).asString(), QStringLiteral("geprüft"));

    // Deletes other's current record, New, in the file at once.
    other.remove();
    EXPECT_EQ(other.recordCount(), 1);
    q.refresh();
    EXPECT_EQ(q.recordCount(), 0); // reopened with the parameter: "Old" is below it

    DataSet footer(*db);
    footer.setSql(QStringLiteral("SELECT MIN(DatumZeit) AS AnfDateTime, MAX(DatumZeit) AS EndDateTime,\n"
                                 "COUNT(*) AS Records FROM Logger WHERE DatumZeit >= :DatumZeit"));
    footer.setParam(QStringLiteral("DatumZeit"), 0.0);
    footer.open();
    // A result built from aggregates cannot be edited, which isReadOnly reports.
    EXPECT_TRUE(footer.isReadOnly());
    EXPECT_EQ(footer.field(QStringLiteral("Records")).asInteger(), 1);
    // Only Old at 150 remains, so the count is 1 and the minimum 150.
    EXPECT_EQ(footer.field(QStringLiteral("AnfDateTime")).asFloat(), 150.0);
}

TEST_F(DbTest, EventsFireAroundEditsAndPosts)
{
    auto db = makeLoggerDb();
    DataSet q(*db);
    q.setSql(QStringLiteral("SELECT * FROM Logger"));
    QStringList log;
    // Handlers are set before open; the log records the order in which they fire.
    q.setHandler(DataSet::Event::BeforePost, [&](DataSet &) { log << QStringLiteral("beforePost"); });
    q.setHandler(DataSet::Event::AfterPost, [&](DataSet &) { log << QStringLiteral("afterPost"); });
    q.setHandler(DataSet::Event::BeforeInsert, [&](DataSet &) { log << QStringLiteral("beforeInsert"); });
    q.setHandler(DataSet::Event::AfterDelete, [&](DataSet &) { log << QStringLiteral("afterDelete"); });
    q.open();
    appendRun(q, 1, QStringLiteral("E"), 1.0);
    q.remove();
    // append fires beforeInsert, post fires beforePost then afterPost, and remove fires
    // afterDelete; no other events have handlers.
    EXPECT_EQ(log, (QStringList{QStringLiteral("beforeInsert"), QStringLiteral("beforePost"),
                                QStringLiteral("afterPost"), QStringLiteral("afterDelete")}));
}

TEST_F(DbTest, BatchRolledBackLeavesNothingHalfWritten)
{
    auto db = makeLoggerDb();
    DataSet q(*db);
    q.setSql(QStringLiteral("SELECT * FROM Logger"));
    q.open();
    appendRun(q, 1, QStringLiteral("Kept"), 1.0);
    try {
        // Only the duplicate post throws; tx is then destroyed during unwinding without commit,
        // and the counts below show the batch undone.
        Transaction tx(*db);
        appendRun(q, 1, QStringLiteral("B1"), 2.0);
        appendRun(q, 1, QStringLiteral("B2"), 3.0);
        appendRun(q, 1, QStringLiteral("Kept"), 1.0); // duplicate key ends the batch
        tx.commit();
        FAIL() << "duplicate not refused";
    } catch (const ConstraintError &) {
    }
    // The failed post left q in Insert state; cancel ends it.
    q.cancel();
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM Logger")).toInt(), 1);
    EXPECT_EQ(q.recordCount(), 1); // the data set follows the rollback
    // No transaction stays open after the rollback.
    EXPECT_EQ(db->transactionDepth(), 0);
}

TEST_F(DbTest, CompactionReportsProgressAndKeepsRecords)
{
    auto db = makeLoggerDb();
    DataSet q(*db);
    q.setSql(QStringLiteral("SELECT * FROM Logger"));
    q.open();
    {
        // One transaction around 400 posts with 12000-byte blobs.
        Transaction tx(*db);
        for (int i = 0; i < 400; ++i) {
            beginRun(q, 1, QStringLiteral("W%1").arg(i), i);
            q.field(fld::Messwerte).setBytes(QByteArray(12000, char(i)));
            q.post();
        }
        tx.commit();
    }
    // Deleting even rowids removes 200 of the 400 rows, leaving free space for compaction to
    // reclaim.
    db->exec(QStringLiteral("DELETE FROM Logger WHERE rowid % 2 = 0"));
    q.close();
    db->close();
    // Size taken with the file closed, to compare with the size after compaction.
    const qint64 before = QFileInfo(path()).size();

    QStringList events;
    QList<int> percents;
    CompactionEvents ev;
    ev.before = [&] { events << QStringLiteral("before"); };
    ev.progress = [&](int p) { percents << p; };
    ev.after = [&] { events << QStringLiteral("after"); };
    // A static call on a path and password; the file has no open connection in this test at this
    // point.
    Database::compact(path(), kFixedPassword, ev);
    EXPECT_EQ(events, (QStringList{QStringLiteral("before"), QStringLiteral("after")}));
    ASSERT_FALSE(percents.isEmpty());
    EXPECT_EQ(percents.last(), 100);
    // Progress ends at 100 and never goes down.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_LT(QFileInfo(path()).size(), before);

    // The same Database object reopens the compacted file, which keeps the current method and all
    // 200 rows.
    db->open();
    EXPECT_EQ(db->encryptionMethod(), method::Current);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM Logger")).toInt(), 200);

    // A file that cannot be opened still ends with the after event (a progress window closes).
    events.clear();
    EXPECT_THROW(Database::compact(path(QStringLiteral("absent.abs")), kFixedPassword, ev), OpenError);
}

TEST_F(DbTest, DataSetsFindTheirDatabaseByName)
{
    // The Database is registered under a name; the DataSet below finds it by that name spelled in
    // lowercase.
    Database named(QStringLiteral("PelmoraBase"));
    named.setFileName(path());
    named.createDatabase();
    named.createTable(evaluation::loggerTableDef());
    DataSet t(QStringLiteral("pelmorabase"));
    t.setTableName(QStringLiteral("Logger"));
    // The index decides the record order, not insertion.
    t.setIndexName(QStringLiteral("IdxMessung"));
    t.open();
    EXPECT_EQ(t.database(), &named);
    appendRun(t, 2, QStringLiteral("B"), 1.0);
    appendRun(t, 1, QStringLiteral("Z"), 1.0);
    t.refresh();
    t.first();
    // LoggerID 1 comes first in index order though it was appended second.
    EXPECT_EQ(t.field(fld::LoggerID).asInteger(), 1); // index order
    named.close();
    EXPECT_FALSE(t.isOpen()); // closing the database closes its data sets
}

// Puts a link `name` in `folder` to `target`, owned by `uid` (another user's link needs root).
bool placeLink(const QString &folder, const QString &name, const QString &target, uid_t uid)
{
    const QByteArray at = QFile::encodeName(QDir(folder).filePath(name));
    // lchown changes the link's own owner, not its target's; gid -1 leaves the group as it is. The
    // result is false if either call fails.
    return ::symlink(QFile::encodeName(target).constData(), at.constData()) == 0
           && ::lchown(at.constData(), uid, gid_t(-1)) == 0;
}

// The database is reached through its folder, held from the open on: another user's link on the
// way is never followed, the user's own is, and a link another user puts on the way while the
// file is open sends neither the data nor the journal elsewhere.
TEST_F(DbTest, TheWayToTheFileFollowsOnlyLinksOfTheUserOrTheAdministrator)
{
    // Giving a link to another user needs root, so the test is skipped otherwise.
    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another user needs root";
    // A user id other than root's, used as the owner of the foreign link.
    constexpr uid_t kOther = 65534;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("real")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("elsewhere")));
    // The real file lives in real, the folder that the links below point to.
    makeLoggerDb(QStringLiteral("real/test.abs"))->close();

    struct Case {
        const char *name;
        uid_t owner;
        bool opens;
    };
    // own is owned by root, the running user, and must open; others belongs to kOther and must be
    // refused.
    for (const Case &c : {Case{"own", 0, true}, Case{"others", kOther, false}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(placeLink(dir.path(), QString::fromLatin1(c.name), QStringLiteral("real"), c.owner));
        Database db;
        db.setFileName(dir.filePath(QString::fromLatin1(c.name) + QStringLiteral("/test.abs")));
        if (c.opens) {
            EXPECT_NO_THROW(db.open());
        } else {
            try {
                db.open();
                ADD_FAILURE() << "opened through another user's link";
            } catch (const OpenError &e) {
                // The message must mention another user, telling this refusal apart from other
                // open errors.
                EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("another user"))) << e.what();
            }
        }
        EXPECT_EQ(db.isOpen(), c.opens);
    }

    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("way")));
    makeLoggerDb(QStringLiteral("way/test.abs"))->close();
    Database db;
    db.setFileName(path(QStringLiteral("way/test.abs")));
    // Opened through way while way is still the real folder.
    db.open();
    // After the open, the folder is renamed and another user's link takes its name, pointing at
    // elsewhere.
    ASSERT_TRUE(QDir(dir.path()).rename(QStringLiteral("way"), QStringLiteral("moved")));
    ASSERT_TRUE(placeLink(dir.path(), QStringLiteral("way"), QStringLiteral("elsewhere"), kOther));
    // Rules and writes come after the swap, so anything resolved by path now would land in
    // elsewhere.
    evaluation::applyRecordRules(db);
    DataSet ds(db);
    ds.setSql(QStringLiteral("SELECT * FROM Logger"));
    ds.open();
    appendRun(ds, 1, QStringLiteral("A"), 45000.0);
    ds.close();
    db.close();
    // elsewhere stays empty: neither data nor journal went through the new link.
    EXPECT_TRUE(QDir(path(QStringLiteral("elsewhere"))).isEmpty());
    Database moved;
    moved.setFileName(path(QStringLiteral("moved/test.abs")));
    moved.open();
    // The record reached the renamed folder, the one the open has held since it began.
    EXPECT_EQ(moved.scalar(QStringLiteral("SELECT COUNT(*) FROM Logger")).toInt(), 1);
}

} // namespace
