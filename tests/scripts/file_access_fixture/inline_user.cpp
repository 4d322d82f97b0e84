// Uses the header's inline open.
#include "inline_open.hpp"

int useInlineOpen(const char *name)
{
    return openInline(name);
}
