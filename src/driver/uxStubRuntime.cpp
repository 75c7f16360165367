// win32-only
// Linked into the stub executable only: small replacements for parts of
// the C++ runtime that would otherwise add far more to the stub than they
// are worth. (zlib's compressor and CRC tables: uxStubZlib.c.)
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <typeinfo>

namespace {

// The runtime's logic and range errors as the stub raises them: a
// std::exception with the runtime's text, caught wherever std::exception
// is, and like the runtime's own classes no engine error (ux::Exception),
// so handlers of engine errors let it pass. Only the runtime's copies of
// these classes, with their string machinery, stay out.
class RuntimeError : public std::exception {
public:
    explicit RuntimeError(const char* text) noexcept : text_(text) {}
    const char* what() const noexcept override { return text_; }

private:
    const char* text_;  // the runtime passes fixed texts
};

}  // namespace

// The std::string members are compiled with the stub instead of linked from
// the runtime's prebuilt copy: that copy comes as one block of 33 KB, while
// the link-time optimiser keeps only the members the stub calls. Same
// template, same code.
template class std::basic_string<char>;

namespace __gnu_cxx {
// The default prints the demangled type of an uncaught exception to a
// console the GUI stub does not have; the demangler alone is 46 KB.
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

namespace std {
void __throw_bad_exception() { throw bad_exception(); }
void __throw_bad_alloc() { throw bad_alloc(); }
void __throw_bad_array_new_length() { throw bad_array_new_length(); }
void __throw_bad_cast() { throw bad_cast(); }
void __throw_bad_typeid() { throw bad_typeid(); }
void __throw_logic_error(const char* s) { throw RuntimeError(s); }
void __throw_domain_error(const char* s) { throw RuntimeError(s); }
void __throw_invalid_argument(const char* s) { throw RuntimeError(s); }
void __throw_length_error(const char* s) { throw RuntimeError(s); }
void __throw_out_of_range(const char* s) { throw RuntimeError(s); }
void __throw_out_of_range_fmt(const char* s, ...) { throw RuntimeError(s); }
void __throw_runtime_error(const char* s) { throw RuntimeError(s); }
void __throw_range_error(const char* s) { throw RuntimeError(s); }
void __throw_overflow_error(const char* s) { throw RuntimeError(s); }
void __throw_underflow_error(const char* s) { throw RuntimeError(s); }
// A lock or thread call that failed.
void __throw_system_error(int) { throw RuntimeError("System error"); }
}  // namespace std
