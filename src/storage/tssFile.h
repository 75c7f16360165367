#pragma once
// One storage entry opened for reading or writing: its window stream and
// the pipeline built from the storage's pipeline flags.
#include <cstdint>
#include <memory>
#include <string>

#include "storage/tssPipe.h"

namespace ux {

class TtsFileStg;

class TPipedFile {
public:
    // Seeks the stream to 0 and builds the pipeline: the source filter, then
    // Blowfish (pfBlowfish, keyed with the password), the XOR scrambler
    // (pfXOR) and zlib (pfZip), each wrapping the previous one.
    TPipedFile(TtsFileStg* storage, const std::string& password, bool ownsStream, std::uint8_t flags, TStream* stream);
    ~TPipedFile();
    TPipedFile(const TPipedFile&) = delete;
    TPipedFile& operator=(const TPipedFile&) = delete;

    void OpenForRead();
    void OpenForWrite();
    void Close();
    bool IsOpen() const { return isOpen_; }
    std::int32_t DataOffset() const { return pipeline_->DataOffset(); }
    TPipeline& Pipeline() { return *pipeline_; }
    TtsFileStg* Storage() const { return storage_; }

    // Creates (or truncates) the file, after giving an existing one plain
    // attributes, and writes the entry's whole content into it.
    void ExtractTo(const std::string& fileName);
    void ExtractTo(TStream& target) { pipeline_->CopyTo(target); }

private:
    TStream* stream_;
    bool ownsStream_;
    std::unique_ptr<TPipeline> pipeline_;
    std::uint8_t mode_ = 0;
    bool isOpen_ = false;
    TtsFileStg* storage_;
};

}  // namespace ux
