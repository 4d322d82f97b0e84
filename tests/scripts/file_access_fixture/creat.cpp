// creat without "::".
#include <fcntl.h>

int createByName(const char *name)
{
    return creat(name, 0600);
}
