#pragma once
// Failures of the logger link.
#include <stdexcept>

namespace logger {

class LoggerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A transferred block holds a value that cannot be decoded (a date or time word above 255, a
// date or time that does not exist). Ends the handling of that block.
class BlockDecodeError : public LoggerError {
public:
    using LoggerError::LoggerError;
};

} // namespace logger
