#pragma once
// Failures of the serial layer.
#include <stdexcept>
#include <string>

namespace platform {

// Any failure reported by the serial layer.
class SerialError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The named port is missing, busy or cannot be set up: there is no logger to talk to there.
class SerialOpenError : public SerialError {
public:
    using SerialError::SerialError;
};

} // namespace platform
