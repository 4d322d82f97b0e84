// Stands for a source of the file layer when the test names it as one: its raw calls are the
// layer's own and not reported.
#include <cstdio>
#include <fcntl.h>

int layerOpen(const char *name, const char *to)
{
    const int fd = open(name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    return rename(name, to) == 0 ? fd : -1;
}
