// The compaction window on the offscreen platform: it compacts a real file and closes itself.
#include "platform/db/database.h"
#include "tools/install/initial_database.h"
#include "workspace/windows/compact_window.h"

#include <gtest/gtest.h>

#include <QProgressBar>
#include <QTemporaryDir>

using namespace workspace;

TEST(CompactWindowTest, CompactsAndClosesItself)
{
    QTemporaryDir dir;
    ASSERT_TRUE(install::createMeasurementDatabase(dir.path()));
    const QString path = dir.filePath(QStringLiteral("Pelmora.abs"));
    TfrmCompact w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Datenbank wird aufgeräumt..."));
    QList<int> seen;
    QObject::connect(w.barProzess(), &QProgressBar::valueChanged, [&](int v) { seen << v; });
    w.run(path); // returns only when the window closed
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Accepted);
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.last(), 100);

    platform::db::Database db;
    db.setFileName(path);
    db.open();
    EXPECT_EQ(db.encryptionMethod(), platform::db::method::Current);
}

TEST(CompactWindowTest, FailedCompactionClosesTheWindowAndReportsTheError)
{
    QTemporaryDir dir;
    TfrmCompact w;
    w.setLanguage(2);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Database is being cleaned up..."));
    EXPECT_THROW(w.run(dir.filePath(QStringLiteral("missing.abs"))), platform::db::OpenError);
    EXPECT_FALSE(w.isVisible());
}
