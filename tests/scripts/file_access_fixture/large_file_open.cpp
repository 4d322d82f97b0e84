// Built with _FORTIFY_SOURCE and 64-bit file offsets, as packagers often build: the objects
// then call __open64_2 and __openat64_2, which the check reports as the open and openat written.
#include <fcntl.h>

int openWithFlags(int folder, const char *name, int flags)
{
    return open(name, flags) + openat(folder, name, flags);
}
