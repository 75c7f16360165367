#pragma once
// Folder macros, path and folder functions, temporary names, replacement
// of files in use at the next start, and starting programs. Pure functions
// are portable; those that touch the system are Windows only.
#include <cstdint>
#include <string>
#include <vector>

#include "base/FunctionRef.h"
#include "base/StringList.h"

namespace ux {

// ---- portable ----
std::string ReplaceText(const std::string& text, const std::string& pattern, const std::string& replacement, int count);
std::string JoinPath(const std::string& folder, const std::string& name);
std::string RemoveTrailingBackslash(const std::string& path);
std::string ExtractFilePath(const std::string& path);  // folder part with its trailing backslash
std::string ExtractFileName(const std::string& path);
std::string ExtractFileExt(const std::string& path);  // ".exe", or empty

// The values behind the folder macros; the Win32 build reads the registry
// and the system, tests hand in their own. A lookup that fails raises
// Exception with the "Cannot access system registry infromation" text.
// Plain functions: the source is made once and kept, and every callable
// kind it held cost the stub its own code.
struct TMacroSource {
    using TValue = std::string (*)();
    TValue ProgramFilesDir = nullptr, CommonFilesDir = nullptr, WindowsDir = nullptr, SystemDir = nullptr,
           TempDir = nullptr, ThisDir = nullptr, AppDataAll = nullptr, AppDataCU = nullptr;
    // The chosen target folder, without a trailing backslash. Left unset
    // until the folder is known: "<TargetDir>" then stays as it is.
    TValue TargetDir = nullptr;
    std::string (*ShellFolder)(const std::string&) = nullptr;
};
std::string ExpandMacrosWith(const std::string& text, const TMacroSource& source);
// True when the text holds the target-folder macro, whose value is known
// only once the folder is chosen.
bool HasTargetDirMacro(const std::string& text);

// A folder the person chose, ending in the product's own folder name
// unless it ends with it already: "C:\Tools" + "Fieldstone" gives
// "C:\Tools\Fieldstone". An empty name changes nothing.
std::string AppendFolderName(const std::string& folder, const std::string& name);

// Why a typed folder cannot be the target: it must be absolute (a drive
// letter and a backslash, or a network share), not a drive root and not
// the Windows folder itself. Comparison ignores case and a trailing
// backslash.
enum class TFolderFault { None, NotAbsolute, RootOrWindows };
TFolderFault CheckTargetFolderText(const std::string& folder, const std::string& windowsDir);

// Message of a failed registry look-up (line breaks already converted).
std::string RegistryAccessMessage(const std::string& location);

// Command line of BuildCommandLine without the folder decision: a program
// path with a blank is quoted unless it starts with a quote; one blank
// follows it.
std::string QuoteProgram(const std::string& program);  // quoted + blank, or + blank; "" for ""
std::string CommandLineOf(const std::string& program, const std::string& parameters);
// The reverse, for starting a command line through the shell: the program
// (its quotes removed) and the rest after the blanks that follow it.
void SplitCommandLine(const std::string& commandLine, std::string& program, std::string& parameters);

// WININIT.INI editing: inserts "target=source" ("NUL=source" without
// targets) directly below the "[rename]" header (added first if missing),
// so the entries stand in reverse order.
void AddWininitRenames(TStringList& lines, const TStringList& shortSources, const TStringList* shortTargets);

#ifdef _WIN32
std::string ExpandMacros(const std::string& text);
TMacroSource SystemMacroSource();
// Sets the value of "<TargetDir>" for every later ExpandMacros (a trailing
// backslash is dropped); an empty folder leaves the macro unexpanded.
void SetTargetDirMacro(const std::string& folder);
// False when a folder cannot be made at that path (a file is in the way,
// the drive is missing or read-only, a name is invalid). Creates nothing
// that stays.
bool FolderCanBeCreated(const std::string& folder);

bool FolderExists(const std::string& path);
bool ForceFolders(const std::string& path, TStringList* created = nullptr);
bool ForceFolder(const std::string& path);
std::string GetShortPath(const std::string& path);
// The one form in which paths are checked, compared, recorded and counted:
// full (FullPathName), with the existing part in its long spelling (an 8.3
// name such as PROGRA~1 made long). "C:\windows." and "C:\WINDOWS" name
// one folder and come out alike but for case; compare them without it.
std::string CanonicalPath(const std::string& path);
// A package's folder in that form when it is an absolute one (a drive or a
// share); anything else (a macro not yet known, a relative folder) as it
// stands. The files a folder holds are recorded and counted by its name:
// C:\PROGRA~1\x and C:\Program Files\x must be one.
std::string CanonicalFolder(const std::string& folder);
std::string GetTempFolder();
// Throws ESilentAbort for a folder of one or two characters.
std::string MakeTempFileName(const std::string& folder, const std::string& extension = ".tmp");
void RemoveFolder(const std::string& path);
// True when the process runs with administrator rights (elevated).
bool IsProcessElevated();
// Creates a new folder with an unpredictable name in parent (the temporary
// folder when empty) and returns its path with a trailing backslash. The
// creation fails for any name that exists already, and a new name is tried.
// adminsOnly: only Administrators and SYSTEM may access it. Raises EOSError.
std::string CreatePrivateFolder(const std::string& parent, bool adminsOnly);
// Times are local date-times (days since 30 Dec 1899); 0 = unchanged.
bool SetFileTimes(const std::string& file, double creation, double lastAccess, double lastWrite);
// Sets only the last-write time, from a DOS date (high word) and time (low word).
bool SetFileDate(const std::string& file, std::uint32_t dosDateTime);
void WriteTextFile(const std::string& text, const std::string& fileName);
// Full path of the setup file: the running program's, or the one a packed
// setup's engine was started for (SetupSourcePath).
std::string ProgramPath();
// The setup file a packed setup's engine runs for; null in every other
// program (nothing sets it there, and the link drops the test).
extern const char* SetupSourcePath;
// Writes the event log, when it holds anything, to `requested` (a /LOG=
// file) or else to "C:\" + the running program's name with ".log" in
// place of its extension (setup.exe writes C:\setup.log wherever it lies). When that place
// cannot be written the log goes to the temporary folder under the same
// name, with an entry that says where it was meant to go. The text is in
// codePage (a package's, CP_ACP for the system's) when that holds every
// character of it, else, and for CP_UTF8 (65001), UTF-8 after a
// byte-order mark.
void SaveEventLogFile(const std::string& requested, unsigned codePage);
// The bytes SaveEventLogFile writes for a log text.
std::string EventLogBytes(const std::string& text, unsigned codePage);
bool IsWindowsNT();
void PrepareFileReplacement(std::string& path, TStringList* sources, TStringList* targets);
// isNT: which branch to take; the default asks IsWindowsNT (tests hand it in).
// Returns the indexes of the entries that could not be scheduled (on NT it
// takes administrator rights); the caller decides what becomes of them.
std::vector<int> ScheduleReplaceAtReboot(const TStringList& sources, const TStringList* targets);
std::vector<int> ScheduleReplaceAtReboot(const TStringList& sources, const TStringList* targets, bool isNT);
void BuildCommandLine(const std::string& program, const std::string& parameters, const std::string& folder,
                      std::string& workingFolder, std::string& commandLine);
struct TProcessInfo {
    void* Process = nullptr;
    void* Thread = nullptr;
    std::uint32_t ProcessId = 0, ThreadId = 0;
};
bool StartProgram(const std::string& program, const std::string& parameters, const std::string& folder,
                  TProcessInfo* info, std::uint32_t creationFlags, int showCommand);
bool StartProgram(const std::string& program, const std::string& parameters, const std::string& folder);
// Returns the exit code, or -1 when the program could not be started.
std::int32_t RunAndWait(const std::string& program, const std::string& parameters, int showCommand, bool highPriority,
                        FunctionRef<bool()> cancel);
#endif

}  // namespace ux
