#pragma once
// Small helpers the file layer's sources share around system calls.
#include <QString>

#include <cerrno>
#include <cstring>

namespace platform::detail {

// The system's text for an errno value.
inline QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Calls a system function again while a signal interrupts it.
template <typename F>
int retrying(F call)
{
    int result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

} // namespace platform::detail
