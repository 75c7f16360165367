// win32-only
#include "install/uxSetupUndo.h"

#include <windows.h>

#include "install/uxFileReplace.h"
#include "install/uxRunJournal.h"
#include "install/vqUtils.h"

namespace ux {

namespace {

std::string KeyPath(const std::string& key) { return !key.empty() && key[0] == '\\' ? key.substr(1) : key; }

bool KeyExists(HKEY root, const std::string& key) {
    HKEY h;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
}

// Whole section text of an INI file as the profile functions give it.
std::string ReadSection(const std::string& file, const std::string& section) {
    std::vector<char> buf(8192);
    for (;;) {
        DWORD n = GetPrivateProfileSectionA(section.c_str(), buf.data(), static_cast<DWORD>(buf.size()), file.c_str());
        if (n + 2 < buf.size()) return std::string(buf.data(), n + (n ? 1 : 0));
        buf.resize(buf.size() * 2);
    }
}

}  // namespace

TSetupUndo::TStep TSetupUndo::MakeStep(TKind kind, const std::string& path, const std::string& name,
                                       const std::string& extra) {
    TStep s;
    s.Kind = kind;
    s.Path = path;
    s.Name = name;
    s.Extra = extra;
    return s;
}

void TSetupUndo::FileCreated(const std::string& path) { steps_.push_back(MakeStep(TKind::File, path, "", "")); }

void TSetupUndo::FileReplaced(const std::string& target, const std::string& backup) {
    steps_.push_back(MakeStep(TKind::Replaced, target, "", backup));
}

void TSetupUndo::FolderCreated(const std::string& path) { steps_.push_back(MakeStep(TKind::Folder, path, "", "")); }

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
        TStep s = MakeStep(TKind::Key, p, "", "");
        s.Root = root;
        steps_.push_back(s);
    }
    if (!missing.empty()) return;  // the value goes with its key
    TStep s = MakeStep(TKind::Value, path, valueName, "");
    s.Root = root;
    HKEY h;
    if (RegOpenKeyExA(r, path.c_str(), 0, KEY_READ, &h) == ERROR_SUCCESS) {
        DWORD type = 0, size = 0;
        if (RegQueryValueExA(h, valueName.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
            s.Data.resize(size);
            if (RegQueryValueExA(h, valueName.c_str(), nullptr, &type, s.Data.empty() ? nullptr : s.Data.data(),
                                 &size) == ERROR_SUCCESS) {
                s.Existed = true;
                s.Type = type;
                s.Data.resize(size);
            }
        }
        RegCloseKey(h);
    }
    steps_.push_back(s);
}

void TSetupUndo::BeforeIniWrite(const std::string& file, const std::string& section, const std::string& key) {
    TStep s = MakeStep(key.empty() ? TKind::IniSection : TKind::Ini, file, section, key);
    if (key.empty()) {
        s.Extra = ReadSection(file, section);
        s.Existed = !s.Extra.empty();
    } else {
        // A marker no real value holds tells a missing entry from an empty one.
        const char* kAbsent = "\x01uxAbsent\x01";
        std::vector<char> buf(4096);
        DWORD n;
        for (;;) {
            n = GetPrivateProfileStringA(section.c_str(), key.c_str(), kAbsent, buf.data(),
                                         static_cast<DWORD>(buf.size()), file.c_str());
            if (n + 1 < buf.size()) break;
            buf.resize(buf.size() * 2);
        }
        std::string old(buf.data(), n);
        s.Existed = old != kAbsent;
        s.Data.assign(old.begin(), old.end());
    }
    steps_.push_back(s);
}

void TSetupUndo::ServerRegistered(const std::string& path) { steps_.push_back(MakeStep(TKind::Server, path, "", "")); }

void TSetupUndo::BeforeLinkWrite(const std::string& path) {
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        steps_.push_back(MakeStep(TKind::Link, path, "", ""));
        return;
    }
    // An existing link of that name is kept aside, as a replaced file is.
    try {
        std::string backup = CreateRunFile(ExtractFilePath(path), true, nullptr,
                                           TRunJournal::Noter(Journal, TJournalEntry::Backup, path),
                                           TRunJournal::Noter(Journal, TJournalEntry::Withdrawn));
        if (CopyFileA(path.c_str(), backup.c_str(), FALSE)) {
            steps_.push_back(MakeStep(TKind::Replaced, path, "", backup));
            return;
        }
        DeleteFileA(backup.c_str());
    } catch (const std::exception&) {
    }
}

bool TSetupUndo::Undo(const TStep& s) {
    switch (s.Kind) {
        case TKind::File:
        case TKind::Link: {
            DWORD a = GetFileAttributesA(s.Path.c_str());
            if (a == INVALID_FILE_ATTRIBUTES) return true;
            if (a & FILE_ATTRIBUTE_READONLY) SetFileAttributesA(s.Path.c_str(), FILE_ATTRIBUTE_NORMAL);
            return DeleteFileA(s.Path.c_str()) != 0;
        }
        case TKind::Replaced: return PutBack(s.Extra, s.Path);
        case TKind::Folder:
            // Only when empty: what others put there stays.
            RemoveDirectoryA(RemoveTrailingBackslash(s.Path).c_str());
            return true;
        case TKind::Key:
            return RegDeleteKeyA(static_cast<HKEY>(s.Root), s.Path.c_str()) == ERROR_SUCCESS ||
                   !KeyExists(static_cast<HKEY>(s.Root), s.Path);
        case TKind::Value: {
            HKEY h;
            if (RegOpenKeyExA(static_cast<HKEY>(s.Root), s.Path.c_str(), 0, KEY_SET_VALUE, &h) != ERROR_SUCCESS)
                return false;
            LONG r = s.Existed ? RegSetValueExA(h, s.Name.c_str(), 0, s.Type, s.Data.empty() ? nullptr : s.Data.data(),
                                                static_cast<DWORD>(s.Data.size()))
                               : RegDeleteValueA(h, s.Name.c_str());
            RegCloseKey(h);
            return r == ERROR_SUCCESS || (!s.Existed && r == ERROR_FILE_NOT_FOUND);
        }
        case TKind::Ini: {
            std::string old(s.Data.begin(), s.Data.end());
            BOOL ok = WritePrivateProfileStringA(s.Name.c_str(), s.Extra.c_str(), s.Existed ? old.c_str() : nullptr,
                                                 s.Path.c_str());
            WritePrivateProfileStringA(nullptr, nullptr, nullptr, s.Path.c_str());
            return ok != 0;
        }
        case TKind::IniSection: {
            BOOL ok = s.Existed ? WritePrivateProfileSectionA(s.Name.c_str(), s.Extra.c_str(), s.Path.c_str())
                                : WritePrivateProfileStringA(s.Name.c_str(), nullptr, nullptr, s.Path.c_str());
            WritePrivateProfileStringA(nullptr, nullptr, nullptr, s.Path.c_str());
            return ok != 0;
        }
        case TKind::Server: {
            bool ok = false;
            if (HMODULE lib = LoadLibraryA(s.Path.c_str())) {
                typedef HRESULT(WINAPI * TServerProc)();
                auto proc = reinterpret_cast<TServerProc>(
                    reinterpret_cast<void*>(GetProcAddress(lib, "DllUnregisterServer")));
                ok = proc && proc() == S_OK;
                FreeLibrary(lib);
            }
            return ok;
        }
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

void TSetupUndo::Commit() {
    for (const TStep& s : steps_)
        if (s.Kind == TKind::Replaced) DeleteRunFile(s.Extra);
    steps_.clear();
}

}  // namespace ux
