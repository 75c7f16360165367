#pragma once
// Error classes shared by every subsystem. Streams, filters, ciphers and
// platform wrappers throw these; setup steps catch them and return false.
#include <exception>
#include <string>

#include "base/Concat.h"

namespace ux {

// Base of every error the engine raises with a message.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Message() const noexcept { return message_; }

private:
    std::string message_;
};

class EStreamError : public Exception {
    using Exception::Exception;
};
class EReadError : public EStreamError {
    using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
    using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
    using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
    using EStreamError::EStreamError;
};
class EOSError : public Exception {
    using Exception::Exception;
};

// Raises an E (an Exception with a message). One body per kind of error,
// out of line: a throw written out in place gives each of its many sites
// the exception's allocation, construction and clean-up code.
template <class E>
[[noreturn]] __attribute__((noinline)) void Raise(const std::string& message) {
    throw E(message);
}
template <class E>
[[noreturn]] __attribute__((noinline)) void Raise(const char* message) {
    Raise<E>(std::string(message));
}

// The silent-abort error: a fatal condition in a silent run. It deliberately
// does not derive from Exception, so handlers that catch Exception to report
// a failure let it pass; only the entry point swallows it.
class ESilentAbort {};

// Standard texts of the stream errors.
inline constexpr const char* kReadErrorText = "Stream read error";
inline constexpr const char* kWriteErrorText = "Stream write error";

}  // namespace ux
