#pragma once
// What a setup run has changed so far, in order, so that a run that stops
// before it is complete can be taken back: files it created go, files it
// replaced come back from their backups, folders it created go when empty,
// and the registry keys and values, INI entries, COM registrations and
// links of its INF file are undone. A run that completes keeps everything
// and only its backups go.
#include <cstdint>
#include <string>
#include <vector>

#include "base/StringList.h"
#include "install/uxMachineJournal.h"

namespace ux {

#ifdef _WIN32
class TRunJournal;

class TSetupUndo {
public:
    // Told of each backup and temporary file, so a killed run is cleaned
    // up by the next one; not owned, may be null.
    TRunJournal* Journal = nullptr;
    // Told of each step before its change is made, when the run writes a
    // machine journal; not owned, may be null.
    TMachineJournal* Machine = nullptr;

    // These three are known only once their change is made: the machine
    // journal learns of it beforehand, from the calls below.
    void FileCreated(const std::string& path);
    void FileReplaced(const std::string& target, const std::string& backup);
    void FolderCreated(const std::string& path);
    // Before the folders of a path are made: each one missing.
    void BeforeFolders(const std::string& folder);
    // Before a file is made by a create or a move, when it is absent.
    void BeforeCreate(const std::string& path);
    // Before a file steps aside under the backup name, and when that name
    // turns out to be taken (the file there is someone else's).
    void BeforeReplace(const std::string& target, const std::string& backup);
    void Withdrawn(const std::string& path);
    // A new content file's name, before the file is made: to both journals.
    void BeforeTemporary(const std::string& path);
    // Before a COM server registers itself.
    void BeforeServer(const std::string& path);
    // Before a registry line writes: the keys it will create (outermost
    // first) and the value as it was.
    void BeforeRegistryWrite(void* root, const std::string& key, const std::string& valueName);
    // Before an INI entry changes: the entry as it was (a whole section for
    // an empty key).
    void BeforeIniWrite(const std::string& file, const std::string& section, const std::string& key);
    // Before the product's line of the shared uninstall index changes.
    void BeforeIndexWrite(const std::string& index, const std::string& product);
    void ServerRegistered(const std::string& path);
    // A file written whole (a shell link, a record): created, or replacing
    // the file that was there, which is kept aside to be put back.
    void BeforeFileWrite(const std::string& path);

    // Takes everything back, last change first. What cannot be taken back
    // (a file held by a program) is left; returns how many steps failed.
    int Rollback();
    // Keeps the run's changes; the backups are deleted. A backup that
    // cannot go at once (a running program's old file, which the system
    // lets move aside but not be deleted) is scheduled to go at the next
    // start and added to `atRestart`; one that cannot even be scheduled
    // goes to `left` as "PATH (the system's reason)". Either may be null.
    void Commit(TStringList* atRestart = nullptr, TStringList* left = nullptr);
    bool Empty() const { return steps_.empty(); }

    // Takes a killed run back from its journal's steps, as Rollback does;
    // a name withdrawn is never touched. Returns how many steps failed.
    static int TakeBack(const std::vector<TUndoStep>& steps);

private:
    using TKind = TUndoKind;
    using TStep = TUndoStep;
    // A step of a path alone (Name and Extra empty), without two empty
    // texts made at each of its callers.
    static TStep MakeStep(TKind kind, const std::string& path);
    static TStep MakeStep(TKind kind, const std::string& path, const std::string& name, const std::string& extra);
    static bool Undo(const TStep& step);
    // A step made before its change: journaled, then kept.
    void Add(const TStep& step);
    void Note(const TStep& step) {
        if (Machine) Machine->Append(step);
    }
    std::vector<TStep> steps_;
    // Folders known to be there (folded to lower case), for BeforeFolders.
    TNameSet knownFolders_;
};
#endif

}  // namespace ux
