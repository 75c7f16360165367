// win32-only
#include "install/uxSetupUndo.h"

#include <windows.h>

#include "base/OsApi.h"
#include "base/WideText.h"
#include "install/UninstallIndex.h"
#include "install/utsINFFiles.h"
#include "install/uxFileReplace.h"
#include "install/uxRunJournal.h"
#include "install/vqUtils.h"

namespace ux {

namespace {

// A predefined root from its number (sign-extended, as the system's own
// constants are).
HKEY RootKey(std::uint32_t root) {
    return reinterpret_cast<HKEY>(static_cast<std::intptr_t>(static_cast<std::int32_t>(root)));
}

std::uint32_t RootNumber(void* root) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(root)); }

std::string KeyPath(const std::string& key) { return !key.empty() && key[0] == '\\' ? key.substr(1) : key; }

bool KeyExists(HKEY root, const std::string& key) {
    HKEY h;
    if (RegOpenKeyExW(root, TWide(key), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
}

// Whole section text of an INI file as the profile functions give it: its
// lines, each ended by a NUL.
std::string ReadSection(const std::string& file, const std::string& section) {
    TWideBuffer buf(8192);
    const TWide wideFile(file), wideSection(section);
    for (;;) {
        DWORD n = GetPrivateProfileSectionW(wideSection, buf.data(), static_cast<DWORD>(buf.size()), wideFile);
        if (n + 2 < buf.size()) return Utf8(buf.data(), static_cast<int>(n + (n ? 1 : 0)));
        buf.Resize(buf.size() * 2);
    }
}

}  // namespace

TSetupUndo::TStep TSetupUndo::MakeStep(TKind kind, const std::string& path) {
    TStep s;
    s.Kind = kind;
    s.Path = path;
    return s;
}

TSetupUndo::TStep TSetupUndo::MakeStep(TKind kind, const std::string& path, const std::string& name,
                                       const std::string& extra) {
    TStep s = MakeStep(kind, path);
    s.Name = name;
    s.Extra = extra;
    return s;
}

void TSetupUndo::Add(const TStep& step) {
    Note(step);
    steps_.push_back(step);
}

void TSetupUndo::FileCreated(const std::string& path) { steps_.push_back(MakeStep(TKind::File, path)); }

void TSetupUndo::FileReplaced(const std::string& target, const std::string& backup) {
    steps_.push_back(MakeStep(TKind::Replaced, target, "", backup));
}

void TSetupUndo::FolderCreated(const std::string& path) { steps_.push_back(MakeStep(TKind::Folder, path)); }

void TSetupUndo::BeforeFolders(const std::string& folder) {
    if (!Machine || !Machine->IsOpen()) return;
    // Outermost first, as they are made: undone deepest first.
    // A folder already seen there (or noted before it was made) is not
    // looked at again: the files of one folder come one after another.
    std::vector<std::string> missing;
    for (std::string p = RemoveTrailingBackslash(folder);
         p.size() > 3 && !knownFolders_.count(LowerCase(p)) && FileAttributesAt(p) == INVALID_FILE_ATTRIBUTES;
         p = RemoveTrailingBackslash(ExtractFilePath(p)))
        missing.insert(missing.begin(), p);
    for (const std::string& p : missing) Note(MakeStep(TKind::Folder, p));
    knownFolders_.insert(LowerCase(RemoveTrailingBackslash(folder)));
}

void TSetupUndo::BeforeCreate(const std::string& path) {
    if (Machine && Machine->IsOpen() && FileAttributesAt(path) == INVALID_FILE_ATTRIBUTES)
        Note(MakeStep(TKind::File, path));
}

void TSetupUndo::BeforeReplace(const std::string& target, const std::string& backup) {
    Note(MakeStep(TKind::Replaced, target, "", backup));
}

void TSetupUndo::Withdrawn(const std::string& path) {
    if (Journal) Journal->Note({TJournalEntry::Withdrawn, path, ""});
    Note(MakeStep(TKind::Withdrawn, path));
}

void TSetupUndo::BeforeTemporary(const std::string& path) {
    if (Journal) Journal->Note({TJournalEntry::Temporary, path, ""});
    // No look at the disk: the file is made with CREATE_NEW, and every
    // maker of one tells Withdrawn of a name that was someone else's.
    if (Machine && Machine->IsOpen()) Note(MakeStep(TKind::File, path));
}

void TSetupUndo::BeforeServer(const std::string& path) { Note(MakeStep(TKind::Server, path)); }

void TSetupUndo::BeforeRegistryWrite(void* root, const std::string& key, const std::string& valueName) {
    HKEY r = static_cast<HKEY>(root);
    const std::string path = KeyPath(key);
    // The keys this write creates, outermost first: undone deepest first.
    std::vector<std::string> missing;
    for (std::string p = path; !p.empty() && !KeyExists(r, p);) {
        missing.insert(missing.begin(), p);
        std::size_t slash = p.find_last_of('\\');
        p = slash == std::string::npos ? std::string() : p.substr(0, slash);
    }
    for (const std::string& p : missing) {
        TStep s = MakeStep(TKind::Key, p);
        s.Root = RootNumber(root);
        Add(s);
    }
    if (!missing.empty()) return;  // the value goes with its key
    TStep s = MakeStep(TKind::Value, path);
    s.Name = valueName;
    s.Root = RootNumber(root);
    // The value's bytes as stored (a string in UTF-16), put back unchanged.
    HKEY h;
    if (RegOpenKeyExW(r, TWide(path), 0, KEY_READ, &h) == ERROR_SUCCESS) {
        const TWide wideName(valueName);
        DWORD type = 0, size = 0;
        if (RegQueryValueExW(h, wideName, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
            s.Data.resize(size);
            if (RegQueryValueExW(h, wideName, nullptr, &type, s.Data.empty() ? nullptr : s.Data.data(), &size) ==
                ERROR_SUCCESS) {
                s.Existed = true;
                s.Type = type;
                s.Data.resize(size);
            }
        }
        RegCloseKey(h);
    }
    Add(s);
}

void TSetupUndo::BeforeIniWrite(const std::string& file, const std::string& section, const std::string& key) {
    TStep s = MakeStep(key.empty() ? TKind::IniSection : TKind::Ini, file, section, key);
    if (key.empty()) {
        s.Extra = ReadSection(file, section);
        s.Existed = !s.Extra.empty();
    } else {
        // A marker no real value holds tells a missing entry from an empty one.
        const std::string absent = "\x01uxAbsent\x01";
        const std::string old = ReadIniString(file, section, key, absent);
        s.Existed = old != absent;
        s.Data.assign(old.begin(), old.end());
    }
    Add(s);
}

void TSetupUndo::BeforeIndexWrite(const std::string& index, const std::string& product) {
    TStep s = MakeStep(TKind::Index, index, product, "");
    s.Existed = ReadIndexLine(index, product, s.Extra);
    Add(s);
}

void TSetupUndo::ServerRegistered(const std::string& path) { steps_.push_back(MakeStep(TKind::Server, path)); }

void TSetupUndo::BeforeFileWrite(const std::string& path) {
    if (FileAttributesAt(path) == INVALID_FILE_ATTRIBUTES) {
        Add(MakeStep(TKind::Link, path));
        return;
    }
    // An existing link of that name is kept aside, as a replaced file is.
    try {
        std::string backup = CreateRunFile(ExtractFilePath(path), true, nullptr,
                                           TRunJournal::Noter(Journal, TJournalEntry::Backup, path),
                                           TRunJournal::Noter(Journal, TJournalEntry::Withdrawn));
        const TWide wideBackup(backup);
        if (CopyFileW(TWidePath(path), wideBackup, FALSE)) {
            Add(MakeStep(TKind::Replaced, path, "", backup));
            return;
        }
        DeleteFileW(wideBackup);
    } catch (const std::exception&) {
    }
}

bool TSetupUndo::Undo(const TStep& s) {
    switch (s.Kind) {
        case TKind::File:
        case TKind::Link: {
            const TWide path(s.Path);
            DWORD a = GetFileAttributesW(path);
            if (a == INVALID_FILE_ATTRIBUTES) return true;
            if (a & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
            return DeleteFileW(path) != 0;
        }
        case TKind::Replaced: return PutBack(s.Extra, s.Path);
        case TKind::Folder:
            // Only when empty: what others put there stays.
            RemoveDirectoryW(TWidePath(RemoveTrailingBackslash(s.Path)));
            return true;
        case TKind::Key:
            return RegDeleteKeyW(RootKey(s.Root), TWide(s.Path)) == ERROR_SUCCESS || !KeyExists(RootKey(s.Root), s.Path);
        case TKind::Value: {
            HKEY h;
            if (RegOpenKeyExW(RootKey(s.Root), TWide(s.Path), 0, KEY_SET_VALUE, &h) != ERROR_SUCCESS)
                return false;
            const TWide name(s.Name);
            LONG r = s.Existed ? RegSetValueExW(h, name, 0, s.Type, s.Data.empty() ? nullptr : s.Data.data(),
                                                static_cast<DWORD>(s.Data.size()))
                               : RegDeleteValueW(h, name);
            RegCloseKey(h);
            return r == ERROR_SUCCESS || (!s.Existed && r == ERROR_FILE_NOT_FOUND);
        }
        case TKind::Ini: {
            // The entry as the profile functions gave it: written back, it
            // comes out as it was, in the file's own encoding.
            const std::string old(s.Data.begin(), s.Data.end());
            const TWide file(s.Path), value(s.Existed ? old.c_str() : nullptr);
            BOOL ok = WritePrivateProfileStringW(TWide(s.Name), TWide(s.Extra), value, file);
            WritePrivateProfileStringW(nullptr, nullptr, nullptr, file);
            return ok != 0;
        }
        case TKind::IniSection: {
            // Its lines with their NULs, and the second NUL that ends them.
            const TWide file(s.Path), section(s.Name), lines(s.Extra);
            BOOL ok = s.Existed ? WritePrivateProfileSectionW(section, lines, file)
                                : WritePrivateProfileStringW(section, nullptr, nullptr, file);
            WritePrivateProfileStringW(nullptr, nullptr, nullptr, file);
            return ok != 0;
        }
        case TKind::Index:
            // The line alone, not the file: other products' lines written
            // meanwhile stay.
            try {
                WriteIndexLine(s.Path, s.Name, s.Existed ? &s.Extra : nullptr);
                return true;
            } catch (const std::exception&) {
                return false;
            }
        case TKind::Server: {
            bool ok = false;
            if (HMODULE lib = LoadLibraryW(TWide(s.Path))) {
                typedef HRESULT(WINAPI * TServerProc)();
                auto proc = reinterpret_cast<TServerProc>(
                    reinterpret_cast<void*>(GetProcAddress(lib, "DllUnregisterServer")));
                ok = proc && proc() == S_OK;
                FreeLibrary(lib);
            }
            return ok;
        }
        case TKind::Withdrawn: return true;
    }
    return false;
}

int TSetupUndo::Rollback() {
    int failed = 0;
    // Folders last, deepest first: a folder empties only once every file
    // and link in it is gone, whenever it was created.
    for (bool folders : {false, true}) {
        for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) {
            if ((it->Kind == TKind::Folder) != folders) continue;
            try {
                if (!Undo(*it)) ++failed;
            } catch (...) {
                ++failed;
            }
        }
    }
    steps_.clear();
    return failed;
}

int TSetupUndo::TakeBack(const std::vector<TUndoStep>& steps) {
    // A name withdrawn after it was noted was never the run's file.
    std::vector<std::string> withdrawn;
    for (const TStep& s : steps)
        if (s.Kind == TKind::Withdrawn) withdrawn.push_back(s.Path);
    TSetupUndo undo;
    for (const TStep& s : steps) {
        if (s.Kind == TKind::Withdrawn) continue;
        bool skip = false;
        for (const std::string& w : withdrawn)
            skip = skip || ((s.Kind == TKind::File || s.Kind == TKind::Replaced) &&
                            SameFilePath(w, s.Kind == TKind::File ? s.Path : s.Extra));
        if (!skip) undo.steps_.push_back(s);
    }
    return undo.Rollback();
}

void TSetupUndo::Commit(TStringList* atRestart, TStringList* left) {
    // The journal goes first: a run killed while its backups go must not
    // be taken back with some of them missing.
    if (Machine) Machine->Close();
    for (const TStep& s : steps_) {
        if (s.Kind != TKind::Replaced) continue;
        unsigned long error = 0;
        const TRunFileFate fate = DeleteRunFile(s.Extra, &error);
        if (fate == TRunFileFate::AtRestart && atRestart) atRestart->Add(s.Extra);
        if (fate == TRunFileFate::Left && left) left->Add(s.Extra + " (" + os::ErrorText(error) + ")");
    }
    steps_.clear();
}

}  // namespace ux
