#pragma once
// The run journal: a small file in the temporary folder that points at the
// files a setup keeps beside its targets while it runs (new content under
// a temporary name, replaced files under a backup name) and at its private
// folder. A setup that ends deletes those files and the journal. One that
// was killed leaves them; the next setup of any package reads the journal
// and cleans up after it.
//
// Its lines are UTF-8 (an earlier setup's journal, in the system's code
// page, is still read). The journal lies where the same user can write it,
// so it only points: the cleaner acts only on names that carry the run-file
// marker, through a handle whose final path it checked, and never on the
// journal of a run that is still alive (a live run holds its journal open
// without sharing).
#include <string>
#include <vector>

namespace ux {

// ---- portable ----
struct TJournalEntry {
    // Withdrawn: a backup name noted before a move that did not happen.
    // LoaderFolder: a packed setup's run folder, which holds its engine
    // (written by the loader; cleaned as a private folder is).
    enum TKind : char { Temporary = 'T', Backup = 'B', PrivateFolder = 'F', Withdrawn = 'W', LoaderFolder = 'L' };
    TKind Kind = Temporary;
    std::string Path;
    std::string Target;  // a backup's target
};
std::string FormatJournalEntry(const TJournalEntry& entry);
// False for a line that is not an entry (a torn last line, say).
bool ParseJournalEntry(const std::string& line, TJournalEntry& entry);
// The private folder's name the setup makes: "ux" and 16 hexadecimal digits.
bool IsPrivateFolderName(const std::string& name);

#ifdef _WIN32
// The one kind of journal file both journals keep ("uxrun-" and the run's
// process, time and attempt): a new one in folder, written by this run and
// shared for reading only, so that a cleaner that asks for more learns the
// run is alive. Null (INVALID_HANDLE_VALUE) with the cause in `why`.
void* NewJournalFile(const std::string& folder, std::string& path, std::string& why);
// The journal files in folder (no folder, no link among them).
std::vector<std::string> JournalFiles(const std::string& folder);

class TRunJournal {
public:
    TRunJournal() = default;
    ~TRunJournal();
    TRunJournal(const TRunJournal&) = delete;
    TRunJournal& operator=(const TRunJournal&) = delete;

    // Creates this run's journal; a journal that cannot be made leaves the
    // run without one (the cleaner then has nothing to go by). Gives the
    // cause of that, for the log; "" when the journal is open.
    std::string Open();
    bool IsOpen() const;
    void Note(const TJournalEntry& entry);
    // A callable that notes each path it is given as an entry of this kind
    // (for the file functions that name their files as they make them). It
    // notes nothing for an absent journal.
    struct TNoter {
        TRunJournal* journal;
        TJournalEntry::TKind kind;
        const std::string& target;
        void operator()(const std::string& path) const {
            if (journal) journal->Note({kind, path, target});
        }
    };
    TNoter Noter(TJournalEntry::TKind kind, const std::string& target = std::string()) { return {this, kind, target}; }
    static TNoter Noter(TRunJournal* journal, TJournalEntry::TKind kind, const std::string& target = std::string()) {
        return {journal, kind, target};
    }
    // The run is over: the journal goes.
    void Close();

    // Cleans up after every earlier run whose journal lies in the temporary
    // folder and that is no longer alive. Returns the number of files put
    // back or deleted.
    static int CleanStale();

private:
    void* handle_ = nullptr;
    std::string path_;
};
#endif

}  // namespace ux
