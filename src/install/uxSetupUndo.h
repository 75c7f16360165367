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

namespace ux {

#ifdef _WIN32
class TRunJournal;

class TSetupUndo {
public:
    // Told of each backup and temporary file, so a killed run is cleaned
    // up by the next one; not owned, may be null.
    TRunJournal* Journal = nullptr;

    void FileCreated(const std::string& path);
    void FileReplaced(const std::string& target, const std::string& backup);
    void FolderCreated(const std::string& path);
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

private:
    enum class TKind { File, Replaced, Folder, Key, Value, Ini, IniSection, Index, Server, Link };
    struct TStep {
        TKind Kind = TKind::File;
        std::string Path, Name, Extra;  // meaning by kind
        void* Root = nullptr;
        bool Existed = false;
        std::uint32_t Type = 0;
        std::vector<std::uint8_t> Data;
    };
    // A step of a path alone (Name and Extra empty), without two empty
    // texts made at each of its callers.
    static TStep MakeStep(TKind kind, const std::string& path);
    static TStep MakeStep(TKind kind, const std::string& path, const std::string& name, const std::string& extra);
    bool Undo(const TStep& step);
    std::vector<TStep> steps_;
};
#endif

}  // namespace ux
