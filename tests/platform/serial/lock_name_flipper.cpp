// Another user's racer at a serial port's lock name, for the tests: turns the name PATH into a
// regular file and into a named pipe, one after the other, as fast as it can (each by a rename,
// so the name is never empty), until its input closes. Says "ready" after the first turn and
// "flips N" at the end. The regular file holds text that names no process, or with "live" as
// second argument the racer's own process number: a lock of a live process.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 2 && !(argc == 3 && std::string(argv[2]) == "live"))
        return 2;
    const std::string path = argv[1];
    char live[32];
    std::snprintf(live, sizeof live, "%10ld\n", long(::getpid()));
    const std::string content = argc == 3 ? std::string(live) : std::string("no process\n");
    const std::string file = path + ".file", pipe = path + ".pipe";
    long flips = 0;
    for (;;) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644);
        if (fd >= 0) {
            static_cast<void>(::write(fd, content.data(), content.size()));
            ::close(fd);
        }
        if (::rename(file.c_str(), path.c_str()) == 0)
            ++flips;
        ::mkfifo(pipe.c_str(), 0666);
        if (::rename(pipe.c_str(), path.c_str()) == 0)
            ++flips;
        if (flips == 2) {
            std::printf("ready\n");
            std::fflush(stdout);
        }
        pollfd in{0, POLLIN, 0};
        if (::poll(&in, 1, 0) > 0) {
            char byte;
            if (::read(0, &byte, 1) <= 0)
                break;
        }
    }
    ::unlink(path.c_str());
    ::unlink(file.c_str());
    ::unlink(pipe.c_str());
    std::printf("flips %ld\n", flips);
    std::fflush(stdout);
    return 0;
}
