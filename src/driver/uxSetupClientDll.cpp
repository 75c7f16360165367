// win32-only
#include "driver/uxSetupClientDll.h"

#include <cstring>

#include "base/Exceptions.h"
#include "base/WideText.h"

// ---- the guard ----
//
// The client library is the package author's code, run in the setup's
// process: a fault in it must end the setup the way any failure does, with
// its clean-up and its log, not the process. The compiler has no __try, so
// the frame is built by hand: a registration record (previous record,
// handler, where to store the exception code) pushed on the stack and
// linked at fs:[0] for the length of one call. The handler takes only
// exceptions that no frame inside the library took; it unwinds the
// library's own frames with RtlUnwind and resumes in the guard with the
// stack as it was before the call. Only that call is covered: a
// process-wide handler would also see exceptions that the library raises
// and handles itself.
#if defined(__i386__)
extern "C" int uxGuardedCall(void (*fn)(void*), void* arg, unsigned long* code);
// clang-format off
asm(R"(
	.text
	.p2align 4
	.globl	_uxGuardedCall
	.def	_uxGuardedCall;	.scl	2;	.type	32;	.endef
_uxGuardedCall:
	pushl	%ebp
	movl	%esp, %ebp
	pushl	%ebx
	pushl	%esi
	pushl	%edi
	pushl	16(%ebp)              # record + 8: where the code goes
	pushl	$_uxGuardHandler      # record + 4: handler
	pushl	%fs:0                 # record + 0: previous record
	movl	%esp, %fs:0
	pushl	12(%ebp)
	call	*8(%ebp)
	leal	-24(%ebp), %esp       # the record, whatever the call did to esp
	xorl	%eax, %eax
L_uxGuardLeave:
	popl	%ecx
	movl	%ecx, %fs:0
	addl	$8, %esp
	popl	%edi
	popl	%esi
	popl	%ebx
	popl	%ebp
	ret

	.p2align 4
	.def	_uxGuardHandler;	.scl	3;	.type	32;	.endef
_uxGuardHandler:
	movl	4(%esp), %eax         # the exception record
	testl	$6, 4(%eax)           # unwinding: nothing to do here
	jz	1f
	movl	$1, %eax              # ExceptionContinueSearch
	ret
1:
	movl	8(%esp), %ecx         # our registration record
	movl	8(%ecx), %edx
	movl	(%eax), %eax          # ExceptionCode
	movl	%eax, (%edx)
	movl	8(%esp), %ecx
	movl	4(%esp), %eax
	pushl	%ecx                  # kept across RtlUnwind, which may change ebx, esi, edi
	pushl	$0
	pushl	%eax
	pushl	$0
	pushl	%ecx
	call	*__imp__RtlUnwind@16
	popl	%eax
	movl	%eax, %esp
	leal	24(%eax), %ebp
	movl	$1, %eax
	jmp	L_uxGuardLeave
)");
// clang-format on
#endif

namespace ux {

bool ClientLibraryCrashed = false;

bool CallGuarded(void (*fn)(void*), void* arg, unsigned long& code) {
    code = 0;
#if defined(__i386__)
    return uxGuardedCall(fn, arg, &code) == 0;
#else
    fn(arg);
    return true;
#endif
}

std::string EClientCrash::Text() const {
    if (!Reason.empty()) return Reason;
    std::string hex(8, '0');
    for (int i = 7, v = 0; i >= 0; --i, ++v) hex[static_cast<std::size_t>(i)] = "0123456789ABCDEF"[(Code >> (4 * v)) & 15];
    return "the client library failed in " + Hook + " (exception 0x" + hex + ")";
}

namespace {
const char* const kHookNames[kClientHookCount] = {
    "BeforeExecute",        "AfterExecute",          "BeforeTerminate",      "BeforeGetPassword",
    "AfterGetPassword",     "BeforeAcceptLicense",   "AfterAcceptLicense",   "BeforeGetTargetFolder",
    "AfterGetTargetFolder", "BeforeExtractFiles",    "AfterExtractFiles",    "BeforeExecuteCommand",
    "AfterExecuteCommand",  "BeforeDeleteTempFiles", "AfterDeleteTempFiles", "GetExtractedFileName",
};

// A hook may fill the whole buffer; what is read back always ends inside it.
std::string Terminated(char* buffer) {
    buffer[kClientBufferSize - 1] = '\0';
    return std::string(buffer);
}
}  // namespace

const char* ClientHookName(TClientHook hook) { return kHookNames[static_cast<int>(hook)]; }

TClientDll::TClientDll() = default;

TClientDll::~TClientDll() { Unload(); }

namespace {

struct TLoadCall {
    const char* path;
    HMODULE module;
};
void LoadThunk(void* p) {
    auto* c = static_cast<TLoadCall*>(p);
    c->module = LoadLibraryW(TWide(c->path));
}
void FreeThunk(void* p) { FreeLibrary(static_cast<HMODULE>(p)); }

struct THookCall {
    TClientDll::TEntry entry;
    char* buffer;
    unsigned char answer;
};
void HookThunk(void* p) {
    auto* c = static_cast<THookCall*>(p);
    c->answer = c->entry(c->buffer);
}

}  // namespace

std::string (*TClientDll::ShortPathForm)(const std::string& path) = ShortPathOf;

namespace {
// The library's contract is ANSI text in the system code page. A path that
// the code page cannot hold is given in its short form where the volume has
// one (its folders' short names, the rest converted); it is never guessed.
bool ToClientPath(const std::string& path, std::string& ansi) {
    if (ToCodePage(path, CP_ACP, ansi)) return true;
    // The longest part of the path that exists has a short form; what
    // follows it (a file not written yet) must convert as it is.
    for (std::size_t end = path.size(); end != std::string::npos && end > 0; end = path.rfind('\\', end - 1)) {
        const std::string head = path.substr(0, end), tail = path.substr(end);
        const std::string shortForm = TClientDll::ShortPathForm(head);
        std::string shortAnsi, tailAnsi;
        if (!shortForm.empty() && ToCodePage(shortForm, CP_ACP, shortAnsi) && ToCodePage(tail, CP_ACP, tailAnsi)) {
            ansi = shortAnsi + tailAnsi;
            return ansi.size() < static_cast<std::size_t>(kClientBufferSize);
        }
    }
    return false;
}
}  // namespace

void TClientDll::RecordRefusal(const char* name, const std::string& path) {
    crashed_ = true;
    crashHook_ = name;
    crashCode_ = 0;
    crashReason_ = "the client library cannot be given the path \"" + path +
                   "\": the system's code page cannot hold it and it has no short form (" + name + ")";
    ClientLibraryCrashed = true;
}

void TClientDll::RecordCrash(const char* name, unsigned long code) {
    crashed_ = true;
    crashHook_ = name;
    crashCode_ = code;
    ClientLibraryCrashed = true;
}

bool TClientDll::Guarded(TEntry entry, char* buffer, unsigned char& answer, const char* name) {
    THookCall call{entry, buffer, 0};
    unsigned long code = 0;
    if (!CallGuarded(&HookThunk, &call, code)) {
        RecordCrash(name, code);
        return false;
    }
    answer = call.answer;
    return true;
}

bool TClientDll::Load(const std::string& path) {
    Unload();
    // By its full path: the library itself comes from there, its imports
    // from the system folder. Its start-up code runs here, guarded too.
    TLoadCall call{path.c_str(), nullptr};
    unsigned long code = 0;
    if (!CallGuarded(&LoadThunk, &call, code)) {
        RecordCrash("DllMain", code);
        return false;
    }
    Module = call.module;
    Loaded = Module != nullptr;
    if (Loaded)
        for (int i = 0; i < kClientHookCount; ++i)
            entries_[i] = reinterpret_cast<TEntry>(reinterpret_cast<void*>(GetProcAddress(Module, kHookNames[i])));
    return Loaded;
}

void TClientDll::Unload() {
    unsigned long code = 0;
    if (Loaded && !CallGuarded(&FreeThunk, Module, code)) RecordCrash("DllMain", code);
    Module = nullptr;
    Loaded = false;
    for (TEntry& e : entries_) e = nullptr;
}

bool TClientDll::CallHook(TClientHook hook) {
    // A library that crashed once is in a state nobody knows: not called again.
    TEntry entry = Loaded && !crashed_ ? entries_[static_cast<int>(hook)] : nullptr;
    if (!entry) return true;
    if (!unconvertible_.empty()) {
        RecordRefusal(ClientHookName(hook), unconvertible_);
        throw CrashError();
    }
    unsigned char answer = 0;
    bool returned = Guarded(entry, Buffer, answer, ClientHookName(hook));
    Buffer[kClientBufferSize - 1] = '\0';
    if (!returned) throw CrashError();
    if (answer == 0) throw EClientStop();
    return true;
}

bool TClientDll::GetExtractedFileName(std::string& path) {
    if (crashed_) return false;
    TEntry entry = Loaded ? entries_[static_cast<int>(TClientHook::GetExtractedFileName)] : nullptr;
    // A path the buffer cannot hold is never handed over cut short: the
    // hook would answer for another file.
    if (!entry) return true;
    std::string ansi;
    if (!ToClientPath(path, ansi)) {
        // Stopped before the call: the run ends as after a crash and is
        // taken back, and says which path it was.
        RecordRefusal("GetExtractedFileName", path);
        return false;
    }
    if (ansi.size() >= static_cast<std::size_t>(kClientBufferSize)) return true;
    char buffer[kClientBufferSize] = {};
    std::memcpy(buffer, ansi.c_str(), ansi.size() + 1);
    unsigned char answer = 0;
    if (!Guarded(entry, buffer, answer, "GetExtractedFileName") || answer == 0) return false;
    // An answer unchanged keeps the path as it was (not its short form).
    const std::string back = Terminated(buffer);
    if (back != ansi) path = FromCodePage(back, CP_ACP);
    return true;
}

// What the library left in the buffer is text in the system code page.
std::string TClientDll::BufferText() const {
    return FromCodePage(std::string(Buffer, strnlen(Buffer, kClientBufferSize)), CP_ACP);
}

void TClientDll::SetBufferText(const std::string& text) {
    std::string ansi;
    unconvertible_.clear();
    if (!ToClientPath(text, ansi)) {
        unconvertible_ = text;
        ansi.clear();
    }
    std::size_t n = ansi.size() < kClientBufferSize - 1 ? ansi.size() : kClientBufferSize - 1;
    std::memcpy(Buffer, ansi.data(), n);
    Buffer[n] = '\0';
}

}  // namespace ux
