#pragma once
// Text, message and log helpers shared by the whole engine: the run's event
// log, message escapes, the two standard message boxes, size and duration
// texts, window centring, message pumping and INI section rewriting.
// The pure text functions are portable; the window and message-box
// functions exist on Windows only.
#include <cstdint>
#include <string>

#include "base/FunctionRef.h"
#include "base/StringList.h"

namespace ux {

// ---- event log (process-wide) ----
// Appends an entry ("Error" heading for level > 0, "Hidden Message"
// otherwise) and raises the highest level; a level above 0 then throws
// ESilentAbort. Entries of one call stay together (guarded by a lock).
// The message is logged as given: callers turn the "\n" escapes of their
// texts into line breaks before they insert paths or names, so that a
// folder such as "C:\T\new folder" is never broken.
void LogEvent(int level, const char* codeText, const std::string& message);
// The same entry, kept as given too, but it raises nothing: for a program
// that goes on after a failure it logs.
void LogPlainEvent(int level, const char* codeText, const std::string& text);
std::string EventLogText();
int EventLogLevel();
void ResetEventLog();  // for tests

// ---- message texts ----
std::string ConvertLineBreaks(const std::string& text);  // "\n" -> CR LF
std::string DecodeMessageEscapes(const std::string& text, bool singleBackslash);
std::string ReplaceAll(const std::string& text, const std::string& pattern, const std::string& replacement);

// ---- progress texts ----
std::string FormatDuration(std::int32_t seconds, const std::string& hour = "hour", const std::string& minute = "min",
                           const std::string& second = "sec");
// Separators: the system's on Windows; ',' and '.' elsewhere.
std::string FormatSize(std::int32_t bytes);
std::string FormatSizeWith(std::int32_t bytes, char thousandSep, char decimalSep);  // '\0': no grouping
std::string FormatSizeWith(std::int32_t bytes, const std::string& thousandSep, const std::string& decimalSep);

// ---- numbered folder names ----
// The author's numbered-folder text with its one number filled in: the first
// "%d" becomes n, with the forms a Format of one integer honours: an
// argument index 0 ("%0:d"), "-" (left-aligned), a width (padded with
// blanks) and a precision (at least that many digits, zeros in front);
// width and precision above 255 count as 255. "%%" stands for "%"; anything
// else, a second "%d" included, is copied as it is.
std::string FormatFolderNumber(const std::string& format, int n);
// Most numbers tried for a numbered folder before giving up.
inline constexpr int kMaxFolderNumber = 9999;
// The first name FormatFolderNumber gives for n = 1, 2, ... for which
// `exists` is false. False when there is none: the text gives the same name
// for every number (it holds no "%d"), or every number up to
// kMaxFolderNumber is taken.
bool FindNumberedFolder(const std::string& format, FunctionRef<bool(const std::string&)> exists,
                        std::string& name);

// ---- window centring (pure part) ----
struct TRect32 {
    std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};
// Top-left corner that centres `window` over `reference`, kept inside an
// area of the given size measured from the screen origin.
void CenteredPosition(const TRect32& reference, const TRect32& window, std::int32_t areaWidth, std::int32_t areaHeight,
                      std::int32_t& x, std::int32_t& y);

// ---- INI text ----
// Replaces (or appends) one section of a text INI file; lines end in CR LF.
// Raises EFCreateError when the file cannot be written.
void ReplaceIniSection(const std::string& path, const std::string& section, const TStringList& lines);
void RemoveEmptyLines(TStringList& list);

#ifdef _WIN32
// owner: HWND or nullptr.
bool ConfirmBox(void* owner, const std::string& text);
void ErrorBox(void* owner, const std::string& text);
void CenterWindow(void* reference, void* window);
void CenterWindowOnScreen(void* reference, void* window);
// Handles one pending message of the calling thread; 0 when none was waiting.
int PumpMessages();
// Waits in 50 ms steps; callback(waitResult) after each step.
void WaitWithCallback(std::uint32_t milliseconds, FunctionRef<void(std::uint32_t)> callback);
// Flushes the system's cached copy of a profile file.
void FlushIniFile(const std::string& path);
#endif

}  // namespace ux
