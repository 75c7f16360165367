/*
 * Implements the flat handle functions over TtsFileStg objects. Each opened storage goes into a
 * process-wide list guarded by one lock. The handle handed out is the object's address, and every
 * call first looks it up in that list, so a handle not in it yields stgBadHandle and is never
 * dereferenced. StgClose removes the entry under the lock, then closes and deletes the storage
 * outside it.
 */
#include "storage/tsStgImp.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "base/Lock.h"
#include "base/OsApi.h"

namespace ux {

namespace {

// The storages StgOpen handed out. A handle is looked up here by address
// only; nothing behind an unknown pointer is ever read.
TLock& LiveLock() {
    static TLock m;
    return m;
}
std::vector<TtsFileStg*>& Live() {
    static std::vector<TtsFileStg*> s;
    return s;
}

TtsFileStg* LiveStorage(StgHandle handle) {
    std::lock_guard<TLock> lock(LiveLock());
    auto it = std::find(Live().begin(), Live().end(), static_cast<TtsFileStg*>(handle));
    return it == Live().end() ? nullptr : *it;
}

}  // namespace

namespace {

// The storage is registered before the out handle is set, so the handle is already in the list
// when the caller receives it.
std::int16_t Hand(std::unique_ptr<TtsFileStg> stg, StgHandle* handle) {
    if (!handle) return stgOk;  // nobody could close it: the storage closes here
    {
        std::lock_guard<TLock> lock(LiveLock());
        Live().push_back(stg.get());
    }
    *handle = stg.release();
    return stgOk;
}

}  // namespace

std::int16_t StgOpen(const char* path, const char* password, StgHandle* handle) {
    // The out handle is cleared first, so every failing return leaves it null.
    if (handle) *handle = nullptr;
    // A null or missing path gives stgNotFound without creating a storage.
    if (!path || !os::FileExists(path)) return stgNotFound;
    auto stg = std::make_unique<TtsFileStg>();
    // A null password is treated as the empty string.
    std::int16_t r = stg->Open(path, password ? password : "");
    if (r != stgOk) return r;
    return Hand(std::move(stg), handle);
}

std::int16_t StgOpenStream(std::unique_ptr<TStream> stream, const char* password, StgHandle* handle) {
    if (handle) *handle = nullptr;
    if (!stream) return stgNotFound;
    auto stg = std::make_unique<TtsFileStg>();
    // The stream's ownership passes to the storage; on a failed open it is destroyed along with
    // the storage.
    std::int16_t r = stg->OpenReadOnly(std::move(stream), password ? password : "");
    if (r != stgOk) return r;
    return Hand(std::move(stg), handle);
}

std::int16_t StgClose(StgHandle handle) {
    TtsFileStg* stg = nullptr;
    {
        std::lock_guard<TLock> lock(LiveLock());
        auto it = std::find(Live().begin(), Live().end(), static_cast<TtsFileStg*>(handle));
        if (it == Live().end()) return stgBadHandle;
        stg = *it;
        // Erasing under the lock means a second StgClose with the same handle gets stgBadHandle.
        Live().erase(it);
    }
    // Ownership is taken back, so the storage is deleted after Close even if Close raises.
    std::unique_ptr<TtsFileStg> owned(stg);
    owned->Close();
    return stgOk;
}

std::int16_t StgFindFirst(StgHandle handle, const StgFindFilter* filter, StgEntryInfo* info) {
    TtsFileStg* stg = LiveStorage(handle);
    // A null info is reported as a bad handle too.
    if (!stg || !info) return stgBadHandle;
    return stg->FindFirst(filter, info);
}

std::int16_t StgFindClose(StgHandle handle, StgEntryInfo* info) {
    TtsFileStg* stg = LiveStorage(handle);
    if (!stg) return stgBadHandle;
    stg->FindClose(info);
    return stgOk;
}

std::int16_t StgExtract(StgHandle handle, std::int32_t id, const char* destPath) {
    TtsFileStg* stg = LiveStorage(handle);
    if (!stg) return stgBadHandle;
    // A null destination is an extraction failure, not a bad handle.
    if (!destPath) return stgExtractFailed;
    return stg->ExtractEntry(id, destPath);
}

StgFindFilter MakeStgFindFilter(const char* name, std::uint16_t attributeMask) {
    StgFindFilter f;
    // Zeroing first leaves the unused part of Name and every other field zero.
    std::memset(&f, 0, sizeof f);
    // Example: a 70-character name keeps its first 64 characters with NameLength 64; a null name
    // gives length 0, which Matches treats as no name condition.
    std::size_t n = name ? std::min<std::size_t>(std::strlen(name), 64) : 0;
    f.NameLength = static_cast<std::uint8_t>(n);
    if (n) std::memcpy(f.Name, name, n);
    f.AttributeMask = attributeMask;
    return f;
}

}  // namespace ux
