// unlink through a name held in a variable.
#include <unistd.h>

int unlinkByName(const char *name)
{
    return unlink(name);
}
