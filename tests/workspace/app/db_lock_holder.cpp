// Test helper: another program that holds a lock on a measurement database. Opens the file
// given as first argument with the system's password, starts a read transaction ("shared") or
// an exclusive one ("exclusive"), prints "locked" and keeps the lock until its input ends.
// "shared-until-writer" ends its read transaction as soon as a writer waits for it (the writer's
// pending lock is seen on the file), prints "released" and then waits for its input to end.
#include "platform/db/database.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>

namespace {

// The engine's pending-lock byte: a writer that waits for readers to leave holds it.
constexpr off_t kPendingByte = 0x40000000;

bool writerWaits(int fd)
{
    struct flock probe {};
    probe.l_type = F_RDLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = kPendingByte;
    probe.l_len = 1;
    return fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

} // namespace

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
        if (std::strcmp(argv[2], "shared-until-writer") == 0) {
            // Kept open to the end: closing a descriptor of the file would drop this process's
            // locks on it.
            const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                std::perror("db_lock_holder");
                return 1;
            }
            while (!writerWaits(fd))
                usleep(1000); // polls the other program's lock; the time is not what is waited for
            db.exec(QStringLiteral("ROLLBACK"));
            std::printf("released\n");
            std::fflush(stdout);
            while (std::getchar() != EOF) {
            }
            return 0;
        }
        while (std::getchar() != EOF) {
        }
        db.exec(QStringLiteral("ROLLBACK"));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "db_lock_holder: %s\n", e.what());
        return 1;
    }
    return 0;
}
