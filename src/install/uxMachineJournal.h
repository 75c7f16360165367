#pragma once
// The machine journal: the undo steps of a setup that runs with
// administrator rights, each one appended to a file before the change it
// describes is made. A run that ends (kept or taken back) deletes its
// journal; one that was killed leaves it, and the next setup or
// uninstaller takes that run back whole from it, with the same undo as a
// failed run's.
//
// The journal steers deletions and registry writes anywhere on the
// machine, so it lies where only administrators and the system can write
// (a folder under the common application data folder, with a protected
// ACL checked on its handle), and only a run with administrator rights
// writes or reads it. A journal a user could have written never steers a
// run.
//
// A line per step: its kind, then tab-separated fields in which a tab,
// line break, NUL or backslash is written as a backslash sequence; the
// registry data in hexadecimal. A line without its line end (the run died
// while writing it) describes a change that was never made and is skipped.
#include <cstdint>
#include <string>
#include <vector>

namespace ux {

// ---- portable ----
enum class TUndoKind : char {
    File = 'F',
    Replaced = 'R',
    Folder = 'D',
    Key = 'K',
    Value = 'V',
    Ini = 'I',
    IniSection = 'S',
    Index = 'X',
    Server = 'C',
    Link = 'L',
    // A backup or temporary name noted before a move or create that did not
    // happen: the file of that name is someone else's. Only in journals.
    Withdrawn = 'W',
};

struct TUndoStep {
    TUndoKind Kind = TUndoKind::File;
    std::string Path, Name, Extra;  // meaning by kind
    std::uint32_t Root = 0;         // a predefined registry root, as its number
    bool Existed = false;
    std::uint32_t Type = 0;
    std::vector<std::uint8_t> Data;
};

std::string FormatUndoStep(const TUndoStep& step);
// False for a line that is not a step; a registry step must name one of the
// predefined roots.
bool ParseUndoStep(const std::string& line, TUndoStep& step);
// Every whole line's step, in order; a last line without its end is torn and
// skipped, as is any line that is not a step.
std::vector<TUndoStep> ParseUndoSteps(const std::string& text);

#ifdef _WIN32
class TMachineJournal {
public:
    TMachineJournal() = default;
    ~TMachineJournal();
    TMachineJournal(const TMachineJournal&) = delete;
    TMachineJournal& operator=(const TMachineJournal&) = delete;

    // Creates this run's journal when the run has administrator rights.
    // Gives why a run with those rights goes on without one, for the log;
    // "" otherwise (also for a run without the rights, which has none).
    std::string Open();
    bool IsOpen() const { return handle_ != nullptr; }
    // One line, written at once (no buffer in the process: a kill after the
    // call leaves it in the file). A step of HKEY_CURRENT_USER is written
    // under that user's key in HKEY_USERS, so that whoever replays it
    // reaches the same user's keys.
    void Append(const TUndoStep& step);
    // The run is over: the journal goes, marked for deletion while this
    // run still holds it so that no other run ever replays a finished one.
    void Close();

    // Takes back every run whose journal is left and that is no longer
    // alive (a live run holds its journal without sharing), last step
    // first, then deletes the journal; each run taken back is logged.
    // Nothing without administrator rights or in an untrusted folder.
    // Returns the number of runs taken back.
    static int TakeBackDeadRuns();

private:
    void* handle_ = nullptr;
    void* folder_ = nullptr;  // the folder, held so that it cannot be swapped
    std::string userSid_;
};
#endif

}  // namespace ux
