// The C library's rename, without any namespace.
#include <cstdio>

int renameByName(const char *from, const char *to)
{
    return rename(from, to);
}
