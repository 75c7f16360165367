/*
 * Builds and drives the filter pipeline of one storage entry over a stream positioned at the
 * entry's start. The open functions set the mode and the open flag before the pipeline opens, so
 * Close and the destructor still close the pipeline if opening raised. Extraction copies the
 * pipeline's output into a file or a caller's stream.
 */
#include "storage/tssFile.h"

#include "base/OsApi.h"
#include "storage/tssZIP.h"

namespace ux {

TPipedFile::TPipedFile(TtsFileStg* storage, const std::string& password, bool ownsStream, std::uint8_t flags,
                       TStream* stream)
    : stream_(stream), ownsStream_(ownsStream), storage_(storage) {
    stream_->Seek(0, soFromBeginning);
    pipeline_ = std::make_unique<TPipeline>(*stream_, flags);
    if (flags & pfBlowfish) pipeline_->AddPasswordFilter(&NewPswFilter<TBlowFishFilter>, password);
    if (flags & pfXOR) pipeline_->AddFilter(&NewFilter<TXORScramblerFilter>);
    if (flags & pfZip) pipeline_->AddFilter(&NewFilter<TZipFilter>);
}

TPipedFile::~TPipedFile() {
    if (isOpen_) {
        try {
            Close();
        } catch (...) {
        }
    }
    // The pipeline is destroyed before the stream it was built over, since it holds a reference to
    // that stream.
    pipeline_.reset();
    if (ownsStream_) delete stream_;
}

void TPipedFile::OpenForRead() {
    mode_ = pmRead;
    isOpen_ = true;
    pipeline_->Open(pmRead);
}

void TPipedFile::OpenForWrite() {
    mode_ = pmWrite;
    isOpen_ = true;
    pipeline_->Open(pmWrite);
}

void TPipedFile::Close() {
    if (!isOpen_) return;
    isOpen_ = false;
    pipeline_->Close();
}

void TPipedFile::ExtractTo(const std::string& fileName) {
    // An existing target gets plain attributes first so that opening it with fmCreate can
    // overwrite it.
    if (os::FileExists(fileName)) os::SetPlainAttributes(fileName);
    TFileStream out(fileName, os::fmCreate);
    pipeline_->CopyTo(out);
}

}  // namespace ux
