// A header's inline function opening by name: the call is compiled into its user's object.
#pragma once

#include <fcntl.h>

inline int openInline(const char *name)
{
    return ::open(name, O_RDONLY | O_CLOEXEC);
}
