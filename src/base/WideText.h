#pragma once
// Where the programs' text meets the system's. Inside, every text is UTF-8
// in a std::string; every Windows call that takes or returns text uses its
// wide (W) form, through the few helpers here. A code page is met only at
// the edges that have one by contract (a classic package's texts, the
// client library's calls, a classic log), and a conversion into one never
// guesses: a character the code page cannot hold makes it fail.
#include <windows.h>

#include <cstddef>
#include <string>

namespace ux {

// The UTF-16 form of a UTF-8 text, for the length of one call. Short texts
// stay in the object; longer ones (long paths) take one of a few buffers of
// the calling thread, reused in turn, so that the object needs no clean-up:
// hundreds of calls take one, and a destructor at each would cost the
// programs their unwinding code. At most kLongTexts long texts of one
// thread are alive at a time. Built from a null pointer it stays null, for
// the calls that take null for "none". Bytes that are no UTF-8 are taken one
// by one as code page 1252 would, so that nothing is dropped without a trace.
class TWide {
public:
    static constexpr int kLongTexts = 8;
    explicit TWide(const std::string& utf8);
    explicit TWide(const char* utf8);
    TWide(const TWide&) = delete;
    TWide& operator=(const TWide&) = delete;
    const wchar_t* c_str() const { return text_; }
    operator const wchar_t*() const { return text_; }
    // Characters (UTF-16 units) before the terminator.
    int size() const { return size_; }

private:
    void Assign(const char* utf8, int length);
    wchar_t small_[136];
    const wchar_t* text_ = nullptr;
    int size_ = 0;
};

// The UTF-16 form of a path for the system's file calls: a long absolute
// one in its "\\?\" form (LongPathForm), so that no limit of 260
// characters applies.
class TWidePath : public TWide {
public:
    explicit TWidePath(const std::string& path);
};

// Gives back the calling thread's buffers for long texts (TWide), for a
// thread that ends before the program does; the thread may take new ones.
void ReleaseThreadTexts();

// A zero-filled UTF-16 buffer for the calls that fill one. One small class
// instead of std::vector<wchar_t>, whose many members the programs would
// otherwise carry for a handful of buffers.
class TWideBuffer {
public:
    explicit TWideBuffer(std::size_t chars = 0) { Resize(chars); }
    // A copy of the text with its terminator that the call may write to
    // (CreateProcessW's command line).
    explicit TWideBuffer(const TWide& text);
    ~TWideBuffer() { delete[] data_; }
    TWideBuffer(const TWideBuffer&) = delete;
    TWideBuffer& operator=(const TWideBuffer&) = delete;
    // A new zero-filled buffer of that many characters: the old content is
    // not kept.
    void Resize(std::size_t chars);
    wchar_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    wchar_t& operator[](std::size_t i) const { return data_[i]; }

private:
    wchar_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// A UTF-16 text as UTF-8 (null: empty); count < 0 means up to the
// terminator. An unpaired surrogate becomes U+FFFD.
std::string Utf8(const wchar_t* text, int count = -1);

// For the calls that fill a buffer and return its length, or the size they
// need when it is too small (GetTempPathW, GetFullPathNameW,
// GetCurrentDirectoryW, GetEnvironmentVariableW ...): the result as UTF-8,
// the buffer grown as needed. call(buffer, size) returns a DWORD; 0 means
// failure and gives "".
using TWideCall = DWORD (*)(void* context, wchar_t* buffer, DWORD size);
std::string WideCallResult(TWideCall call, void* context);
template <class Call>
std::string WideResult(Call call) {
    return WideCallResult([](void* c, wchar_t* b, DWORD n) -> DWORD { return (*static_cast<Call*>(c))(b, n); }, &call);
}

// The file calls of one path (two for a move) that dozens of places make:
// the conversion once, here, instead of a TWidePath at each call (a long
// path in its "\\?\" form).
// GetFileAttributesW.
DWORD FileAttributesAt(const std::string& path);
// DeleteFileW.
bool DeleteFileAt(const std::string& path);
// MoveFileExW.
bool MoveFileAt(const std::string& from, const std::string& to, DWORD flags);
// CreateFileW without security attributes or a template file.
HANDLE CreateFileAt(const std::string& path, DWORD access, DWORD share, DWORD disposition, DWORD flagsAndAttributes);

// MessageBoxW with UTF-8 texts.
int ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT flags);

// The full form of a path (relative ones against the current folder); the
// path as given when the system cannot make one.
std::string FullPathName(const std::string& path);
// GetShortPathNameW ("" on failure, as for a path that does not exist).
std::string ShortPathOf(const std::string& path);
// GetWindowsDirectoryW, GetSystemDirectoryW and GetTempPathW ("" on
// failure). One body each for the many places that ask.
std::string WindowsDirectory();
std::string SystemDirectory();
std::string TempPath();

// GetModuleFileNameW, whatever the path's length ("" on failure).
std::string ModuleFileName(HMODULE module);

// Text in a code page (CP_ACP for the system's, 65001 for UTF-8) as UTF-8.
std::string FromCodePage(const std::string& bytes, unsigned codePage);
// UTF-8 in a code page. False, with `out` untouched, when the code page
// cannot hold a character of it: no best fit ("Łódź" never becomes
// "Lodz"), no default character.
bool ToCodePage(const std::string& utf8, unsigned codePage, std::string& out);

// The system's ANSI code page.
unsigned SystemCodePage();

}  // namespace ux
