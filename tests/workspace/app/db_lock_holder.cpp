// Test helper: another program that holds a lock on a measurement database. Opens the file
// given as first argument with the system's password, starts a read transaction ("shared") or
// an exclusive one ("exclusive"), prints "locked" and keeps the lock until its input ends.
#include "platform/db/database.h"

#include <cstdio>
#include <cstring>
#include <exception>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: db_lock_holder <file> shared|exclusive\n");
        return 2;
    }
    try {
        platform::db::Database db;
        db.setFileName(QString::fromLocal8Bit(argv[1]));
        db.open();
        if (std::strcmp(argv[2], "exclusive") == 0) {
            db.exec(QStringLiteral("BEGIN EXCLUSIVE"));
        } else {
            db.exec(QStringLiteral("BEGIN"));
            db.scalar(QStringLiteral("SELECT count(*) FROM Logger"));
        }
        std::printf("locked\n");
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
        db.exec(QStringLiteral("ROLLBACK"));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "db_lock_holder: %s\n", e.what());
        return 1;
    }
    return 0;
}
