#include "ziplib/entry_pipeline.h"

#include <algorithm>

namespace kal::ziplib {

namespace {

// The two readers' rings together hold what one reader's ring held; each is refilled half of it
// at a time.
constexpr size_t kPlainRing = 512 * 1024;
constexpr size_t kCompressedRing = kPlainRing / 2;
constexpr size_t kStep = kCompressedRing / 2;

}  // namespace

EntryPipeline::EntryPipeline(ByteSource& source, std::vector<Item> items)
    : source_(source), items_(std::move(items)), plain_(kPlainRing) {
    for (const Item& item : items_) encrypted_.push_back(item.keys.has_value());
    for (size_t r = 0; r < kReaders; ++r) compressed_[r] = std::make_unique<BytePipe>(kCompressedRing);
    try {
        for (size_t r = 0; r < kReaders; ++r) readers_[r] = std::thread([this, r] { Read(r); });
        inflater_ = std::thread([this] { Inflate(); });
    } catch (...) {
        Stop();
        throw;
    }
}

EntryPipeline::~EntryPipeline() { Stop(); }

void EntryPipeline::Stop() {
    plain_.Stop();
    for (const auto& pipe : compressed_) pipe->Stop();
    if (inflater_.joinable()) inflater_.join();
    for (std::thread& reader : readers_)
        if (reader.joinable()) reader.join();
}

size_t EntryPipeline::Next(const unsigned char*& data) {
    const size_t n = plain_.Next(data);
    if (n > 0)
        crc_.Add(data, n);
    else
        crc_.Check(*items_[current_].entry, encrypted_[current_]);
    return n;
}

void EntryPipeline::NextFile() {
    plain_.NextItem();
    ++current_;
    crc_ = CrcCheck();
}

void EntryPipeline::Read(size_t reader) {
    BytePipe& out = *compressed_[reader];
    try {
        for (size_t i = reader; i < items_.size(); i += kReaders) {
            Item& item = items_[i];
            uint64_t position = item.position, left = item.size;
            while (left > 0) {
                unsigned char* at;
                const size_t n = out.Reserve(at, static_cast<size_t>(std::min<uint64_t>(left, kStep)));
                {
                    std::lock_guard<std::mutex> lock(sourceMutex_);
                    source_.ReadAt(position, at, n);
                }
                if (item.keys) item.keys->Decrypt(at, n);
                out.Commit(n);
                position += n;
                left -= n;
            }
            out.EndItem(nullptr);
        }
        out.Close(nullptr);
    } catch (...) {
        out.Close(std::current_exception());
    }
}

void EntryPipeline::Inflate() {
    try {
        EntryDecoder decoder;
        for (size_t i = 0; i < items_.size(); ++i) {
            BytePipe& in = *compressed_[i % kReaders];
            try {
                decoder.Decode(*items_[i].entry, encrypted_[i], in, plain_);
                plain_.EndItem(nullptr);
            } catch (const BytePipe::Stopped&) {
                throw;
            } catch (...) {
                plain_.EndItem(std::current_exception());
            }
            in.NextItem();
        }
        plain_.Close(nullptr);
    } catch (...) {
        plain_.Close(std::current_exception());
    }
}

}  // namespace kal::ziplib
