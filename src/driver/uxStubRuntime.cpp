// win32-only
// Linked into the stub executable only: small replacements for parts of
// the C++ runtime that would otherwise add far more to the stub than they
// are worth. Errors keep their meaning (a std::exception with a text); only
// the runtime's own copies of the error classes and its name demangler
// stay out.
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <typeinfo>

#include "base/Exceptions.h"

// The std::string members, compiled with the stub instead of linked from
// the runtime's prebuilt copy: that copy is one block of 33 KB, while the
// link-time optimiser keeps only the members the stub calls. Same template,
// same code.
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
void __throw_logic_error(const char* s) { throw ux::Exception(s); }
void __throw_domain_error(const char* s) { throw ux::Exception(s); }
void __throw_invalid_argument(const char* s) { throw ux::Exception(s); }
void __throw_length_error(const char* s) { throw ux::Exception(s); }
void __throw_out_of_range(const char* s) { throw ux::Exception(s); }
void __throw_out_of_range_fmt(const char* s, ...) { throw ux::Exception(s); }
void __throw_runtime_error(const char* s) { throw ux::Exception(s); }
void __throw_range_error(const char* s) { throw ux::Exception(s); }
void __throw_overflow_error(const char* s) { throw ux::Exception(s); }
void __throw_underflow_error(const char* s) { throw ux::Exception(s); }
// A lock or thread call that failed.
void __throw_system_error(int) { throw ux::Exception("System error"); }
}  // namespace std

// The stub only ever inflates; the compressor (some 33 KB) is left out.
// A call to it reports a stream error, which the zlib wrapper raises as
// ECompressionError.
extern "C" {
struct z_stream_s;
int deflateInit_(z_stream_s*, int, const char*, int) { return -2; }
int deflateInit2_(z_stream_s*, int, int, int, int, int, const char*, int) { return -2; }
int deflate(z_stream_s*, int) { return -2; }
int deflateEnd(z_stream_s*) { return -2; }
}
