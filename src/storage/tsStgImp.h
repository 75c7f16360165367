#pragma once
// The flat storage interface: plain functions with 16-bit result codes over
// an opaque handle. A handle is accepted only while it names a storage that
// StgOpen returned and StgClose has not closed; anything else gives 4.
#include <cstdint>
#include <memory>

#include "storage/tssMain.h"

namespace ux {

using StgHandle = void*;

// 0 and the handle; 2 when the file does not exist; else the code of
// TtsFileStg::Open (the handle is then null). A file that exists but cannot
// be opened for reading and writing raises EFOpenError.
std::int16_t StgOpen(const char* path, const char* password, StgHandle* handle);
// The same over a stream the storage takes over, read-only (never
// compacted or written): a file already opened, checked and held, so that
// what is read is what was checked. 7 for a damaged header, 5 for a wrong
// password.
std::int16_t StgOpenStream(std::unique_ptr<TStream> stream, const char* password, StgHandle* handle);
std::int16_t StgClose(StgHandle handle);
// Filter may be null (the first entry matches). 4 also for a null info.
std::int16_t StgFindFirst(StgHandle handle, const StgFindFilter* filter, StgEntryInfo* info);
std::int16_t StgFindClose(StgHandle handle, StgEntryInfo* info);
std::int16_t StgExtract(StgHandle handle, std::int32_t id, const char* destPath);

// Fills a find filter from a name (cut to 64 characters) and a mask.
StgFindFilter MakeStgFindFilter(const char* name, std::uint16_t attributeMask);

}  // namespace ux
