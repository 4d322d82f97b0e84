// openat relative to a folder descriptor, still by name at the end.
#include <fcntl.h>

int openAtName(int folder, const char *name)
{
    return openat(folder, name, O_RDONLY | O_CLOEXEC);
}
