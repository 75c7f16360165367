#pragma once
// Putting a new file in the place of an old one with no moment in which
// neither is there. The new content is written beside its target under a
// short name of the setup's own; the old file then steps aside under
// another such name (its backup), and only then does the new file take the
// name. The backup stays until the run is over, so that a run that stops
// can put the old file back.
#include <cstdint>
#include <string>

#include "base/FunctionRef.h"
#include "base/StringList.h"

namespace ux {

// ---- portable ----
// The names the setup gives its own files beside a target: "~ux", five
// hexadecimal digits and ".tmp" (new content) or ".bak" (a replaced file).
// They are 8.3-sized, so a target near the path limit still has room for
// them, and the marker tells a later run which files it may clean up.
std::string RunFileName(std::uint32_t number, bool backup);
bool IsRunFileName(const std::string& fileName);
bool IsBackupFileName(const std::string& fileName);

#ifdef _WIN32
// True for a path that must not be taken for a file of the setup's own (a
// name that the package installs into the same folder).
using TNameTaken = FunctionRef<bool(const std::string& path)>;

// Told of every file of the setup's own before its creation, and of a
// backup before the old file moves there, so that a journal can point at it.
using TRunFileNote = FunctionRef<void(const std::string& path)>;

// Creates a new empty file (CREATE_NEW) with a run file name in folder.
// Each name is noted before the file is created and withdrawn when the
// creation failed, so that a run killed at any moment has every file it
// made in its journal. Raises EFCreateError with the system's reason when
// the folder takes none.
std::string CreateRunFile(const std::string& folder, bool backup, const TNameTaken& taken,
                          const TRunFileNote& note = nullptr, const TRunFileNote& noteWithdrawn = nullptr);

// CreateRunFile with the new file left open for writing, its name in
// `path`: one open less for each file of the run. The handle is the
// caller's to close.
void* CreateOpenRunFile(const std::string& folder, bool backup, const TNameTaken& taken, std::string& path,
                        const TRunFileNote& note = nullptr, const TRunFileNote& noteWithdrawn = nullptr);

enum class TPlaceResult { Created, Replaced, InUse };
// Moves the whole new content at part to target. An existing target first
// becomes a backup file beside it (its path in backup). Each backup name is
// noted before the old file moves there, and withdrawn when the move
// failed (the name was someone else's). When the old file cannot step
// aside because a program holds it, the result is InUse and nothing has
// changed. Raises EFCreateError when the new file cannot take the name;
// the old file is then back under its name.
TPlaceResult PlaceNewFile(const std::string& part, const std::string& target, std::string& backup,
                          const TNameTaken& taken, const TRunFileNote& noteBackup,
                          const TRunFileNote& noteWithdrawn = nullptr);
// Puts a backup back under its target's name, over whatever stands there.
bool PutBack(const std::string& backup, const std::string& target);
// Deletes a file of the setup's own, read-only or not; one that a program
// still holds (a running program's old file) is scheduled to go at the
// next start. Says which happened; `error` (may be null) gets the cause
// when even the schedule failed (it takes administrator rights).
enum class TRunFileFate { Gone, AtRestart, Left };
TRunFileFate DeleteRunFile(const std::string& path, unsigned long* error = nullptr);

// Makes `bytes` the whole content of target, for a record that must never
// be seen half written: they go into a new file of the setup's own beside
// it, reach the disk, and that file is renamed over the target in one
// step. A crash or a full disk leaves the old file or the new one. Raises
// EFCreateError (the folder takes no file, the target cannot be replaced)
// or EWriteError with the system's reason; nothing of the attempt stays.
// `note` is told the new content's name before its file is made, and
// `noteWithdrawn` of a name that turned out to be someone else's.
void ReplaceFileWith(const std::string& target, const std::string& bytes, const TRunFileNote& note = nullptr,
                     const TRunFileNote& noteWithdrawn = nullptr);
// The whole content of a file of at most 64 MB; false when it cannot be
// read (missing, held, larger).
bool ReadWholeFile(const std::string& path, std::string& bytes);

// True when two paths are one spelling apart but for letter case.
bool SameFilePath(const std::string& a, const std::string& b);
// The path an open handle really names, in its plain form ("\\?\" and
// "\\?\UNC\" taken off), whatever its length; "" when the system cannot
// tell (Wine answers past 260 characters through the object's name).
std::string FinalPathOf(void* handle);
// The first of the folders below `root` on the way to `path`, or `path`
// itself, that is a link (a reparse point, or a place whose real path is
// not its name: Wine shows a symbolic link so); "" when there is none.
// The setup writes through none: a link inside the product's folder could
// send a file, or the backup of one, anywhere.
// `checked` (may be null) holds the folders found to be no link already in
// this run, folded to lower case: each is opened once, not once per file.
std::string LinkOnTheWay(const std::string& root, const std::string& path, TNameSet* checked = nullptr);
#endif

}  // namespace ux
