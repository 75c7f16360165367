// win32-only
#include "base/WideText.h"

#include "base/FileNames.h"

namespace ux {

namespace {

constexpr unsigned kLatin1CodePage = 1252;

// Characters of `bytes` in the code page; 0 when it is not valid there.
int WideLength(unsigned codePage, DWORD flags, const char* bytes, int length) {
    // An empty text is answered without the call, because MultiByteToWideChar fails on a length of
    // 0. With MB_ERR_INVALID_CHARS, an invalid sequence also gives 0.
    return length == 0 ? 0 : MultiByteToWideChar(codePage, flags, bytes, length, nullptr, 0);
}

// The calling thread's buffers for long texts, taken in turn. Plain
// pointers: a thread-local object with a destructor would bring the
// run-time's per-thread clean-up machinery into every program.
struct TLongTexts {
    wchar_t* text[TWide::kLongTexts];
    int chars[TWide::kLongTexts];
    int next;
};
// As a thread_local object it is zero-initialized, so each thread starts with null buffers, zero
// sizes and next at 0.
thread_local TLongTexts longTexts;

wchar_t* LongText(int chars) {
    TLongTexts& t = longTexts;
    const int i = t.next;
    // The slots are used in turn: with 8 slots, a thread's ninth long text reuses the first slot's
    // buffer and overwrites the text of the TWide that took it.
    t.next = (i + 1) % TWide::kLongTexts;
    // A slot only grows: a buffer of 300 characters serves a later request for 200 unchanged.
    if (t.chars[i] < chars) {
        delete[] t.text[i];
        // The slot is emptied before new runs, so if the allocation throws, the slot holds no
        // freed pointer for a later delete[].
        t.text[i] = nullptr;
        t.chars[i] = 0;
        t.text[i] = new wchar_t[static_cast<std::size_t>(chars)];
        t.chars[i] = chars;
    }
    return t.text[i];
}

}  // namespace

void ReleaseThreadTexts() {
    TLongTexts& t = longTexts;
    // Frees every slot and zeroes its size, so a later LongText on this thread allocates afresh.
    // next keeps its value, which is always below kLongTexts.
    for (int i = 0; i < TWide::kLongTexts; ++i) {
        delete[] t.text[i];
        t.text[i] = nullptr;
        t.chars[i] = 0;
    }
}

void TWideBuffer::Resize(std::size_t chars) {
    delete[] data_;
    // Cleared before new runs for the same reason as in LongText: if the allocation throws, the
    // destructor finds null rather than freed memory.
    data_ = nullptr;
    size_ = 0;
    // The () value-initializes the array, so the buffer starts zero-filled.
    data_ = new wchar_t[chars]();
    size_ = chars;
}

TWideBuffer::TWideBuffer(const TWide& text) {
    // One character more than the text, left zero by Resize, so the copy ends with its terminator.
    Resize(static_cast<std::size_t>(text.size()) + 1);
    std::char_traits<wchar_t>::copy(data_, text.c_str(), static_cast<std::size_t>(text.size()));
}

std::string WideCallResult(TWideCall call, void* context) {
    TWideBuffer buffer(MAX_PATH + 1);
    for (int tries = 0; tries < 4; ++tries) {
        DWORD n = call(context, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::string();
        // These calls return the characters written, without the terminator, when they fit, and
        // otherwise the size they need, with it. With a 261-character buffer, a 300-character path
        // gives 301, the buffer becomes 302, and the next try returns 300.
        if (n < buffer.size()) return Utf8(buffer.data(), static_cast<int>(n));
        buffer.Resize(static_cast<std::size_t>(n) + 1);
    }
    // After four tries, a result that keeps growing gives an empty text.
    return std::string();
}

TWide::TWide(const std::string& utf8) { Assign(utf8.data(), static_cast<int>(utf8.size())); }

TWide::TWide(const char* utf8) {
    if (utf8) Assign(utf8, static_cast<int>(std::char_traits<char>::length(utf8)));
}

void TWide::Assign(const char* utf8, int length) {
    unsigned codePage = CP_UTF8;
    // The strict check comes first; only text that is not valid UTF-8 falls back to code page
    // 1252.
    int n = WideLength(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, length);
    if (n == 0 && length > 0) {
        // No UTF-8: a byte text from outside (an old record); each byte
        // keeps a character of its own.
        codePage = kLatin1CodePage;
        n = WideLength(codePage, 0, utf8, length);
    }
    wchar_t* out = small_;
    // small_ holds 136 units, so texts of up to 135 units stay in the object; 136 or more take a
    // thread buffer of n+1.
    if (n + 1 > static_cast<int>(sizeof small_ / sizeof small_[0])) out = LongText(n + 1);
    // The sizing call has already checked the bytes, so no flag is needed here. For an empty text
    // nothing is converted, and out holds only the terminator.
    if (n > 0) MultiByteToWideChar(codePage, 0, utf8, length, out, n);
    out[n] = L'\0';
    text_ = out;
    size_ = n;
}

TWidePath::TWidePath(const std::string& path) : TWide(LongPathForm(path)) {}

std::string Utf8(const wchar_t* text, int count) {
    if (!text) return std::string();
    if (count < 0) count = static_cast<int>(std::char_traits<wchar_t>::length(text));
    if (count == 0) return std::string();
    // The first call sizes the result and the second fills it. A failed sizing call gives an empty
    // string instead of a negative size.
    int n = WideCharToMultiByte(CP_UTF8, 0, text, count, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, count, &out[0], n, nullptr, nullptr);
    return out;
}

DWORD FileAttributesAt(const std::string& path) { return GetFileAttributesW(TWidePath(path)); }

bool DeleteFileAt(const std::string& path) { return DeleteFileW(TWidePath(path)) != 0; }

bool MoveFileAt(const std::string& from, const std::string& to, DWORD flags) {
    // Both TWidePath temporaries stay alive until MoveFileExW returns; two long paths take two of
    // the thread's rotating slots.
    return MoveFileExW(TWidePath(from), TWidePath(to), flags) != 0;
}

HANDLE CreateFileAt(const std::string& path, DWORD access, DWORD share, DWORD disposition, DWORD flagsAndAttributes) {
    return CreateFileW(TWidePath(path), access, share, nullptr, disposition, flagsAndAttributes, nullptr);
}

int ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT flags) {
    return MessageBoxW(owner, TWide(text), TWide(caption), flags);
}

std::string FullPathName(const std::string& path) {
    const TWide wide(path);
    // The lambda captures wide by reference and runs only inside WideResult, while wide is alive.
    std::string full = WideResult([&wide](wchar_t* b, DWORD n) { return GetFullPathNameW(wide, n, b, nullptr); });
    // Falls back to the given path when the call fails.
    return full.empty() ? path : full;
}

std::string ShortPathOf(const std::string& path) {
    const TWide wide(path);
    return WideResult([&wide](wchar_t* b, DWORD n) { return GetShortPathNameW(wide, b, n); });
}

std::string WindowsDirectory() {
    return WideResult([](wchar_t* b, DWORD n) { return GetWindowsDirectoryW(b, n); });
}

std::string SystemDirectory() {
    return WideResult([](wchar_t* b, DWORD n) { return GetSystemDirectoryW(b, n); });
}

std::string TempPath() {
    return WideResult([](wchar_t* b, DWORD n) { return GetTempPathW(n, b); });
}

std::string ModuleFileName(HMODULE module) {
    TWideBuffer buffer(MAX_PATH + 1);
    for (int tries = 0; tries < 6; ++tries) {
        DWORD n = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::string();
        // A full buffer may hold a cut path: try a larger one.
        if (n < buffer.size() - 1) return Utf8(buffer.data(), static_cast<int>(n));
        // The buffer doubles on each try: 261, 522, 1044 and so on, up to 8352 on the sixth try.
        buffer.Resize(buffer.size() * 2);
    }
    return std::string();
}

std::string FromCodePage(const std::string& bytes, unsigned codePage) {
    if (bytes.empty()) return std::string();
    // CP_ACP is resolved first, so a system whose ANSI code page is UTF-8 takes the shortcut
    // below.
    if (codePage == CP_ACP) codePage = GetACP();
    if (codePage == CP_UTF8) return bytes;
    const int length = static_cast<int>(bytes.size());
    int n = WideLength(codePage, 0, bytes.data(), length);
    // Bytes the code page cannot convert are returned as they are.
    if (n <= 0) return bytes;
    TWideBuffer wide(static_cast<std::size_t>(n));
    MultiByteToWideChar(codePage, 0, bytes.data(), length, wide.data(), n);
    return Utf8(wide.data(), n);
}

bool ToCodePage(const std::string& utf8, unsigned codePage, std::string& out) {
    // A system whose ANSI code page is UTF-8 (a setting of newer Windows)
    // holds every character.
    if (codePage == CP_ACP) codePage = GetACP();
    if (codePage == CP_UTF8) {
        out = utf8;
        return true;
    }
    if (utf8.empty()) {
        out.clear();
        return true;
    }
    TWide wide(utf8);
    // UTF-7 and UTF-8 take no flags; every other code page is asked not to
    // guess and to say when it had to use its default character.
    BOOL usedDefault = FALSE;
    int n = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.c_str(), wide.size(), nullptr, 0, nullptr,
                                &usedDefault);
    // This is the sizing call: a failed call, or a character with no exact form, refuses before
    // anything is written.
    if (n <= 0 || usedDefault) return false;
    std::string bytes(static_cast<std::size_t>(n), '\0');
    // Reset before the filling call, so that only this call's answer is tested.
    usedDefault = FALSE;
    WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.c_str(), wide.size(), &bytes[0], n, nullptr, &usedDefault);
    if (usedDefault) return false;
    // out changes only here, so every false return leaves it as it was.
    out.assign(bytes);
    return true;
}

unsigned SystemCodePage() { return GetACP(); }

}  // namespace ux
