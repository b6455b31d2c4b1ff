#include "ziplib/entry_pipeline.h"

#include <algorithm>

namespace kal::ziplib {

namespace {

constexpr size_t kRing = 512 * 1024;
constexpr size_t kStep = 256 * 1024;

}  // namespace

EntryPipeline::EntryPipeline(ByteSource& source, std::vector<Item> items)
    : source_(source), items_(std::move(items)), compressed_(kRing), plain_(kRing) {
    for (const Item& item : items_) encrypted_.push_back(item.keys.has_value());
    reader_ = std::thread([this] { Read(); });
    try {
        inflater_ = std::thread([this] { Inflate(); });
    } catch (...) {
        compressed_.Stop();
        reader_.join();
        throw;
    }
}

EntryPipeline::~EntryPipeline() {
    plain_.Stop();
    compressed_.Stop();
    inflater_.join();
    reader_.join();
}

void EntryPipeline::Read() {
    try {
        for (Item& item : items_) {
            uint64_t position = item.position, left = item.size;
            while (left > 0) {
                unsigned char* at;
                const size_t n = compressed_.Reserve(at, static_cast<size_t>(std::min<uint64_t>(left, kStep)));
                source_.ReadAt(position, at, n);
                if (item.keys) item.keys->Decrypt(at, n);
                compressed_.Commit(n);
                position += n;
                left -= n;
            }
            compressed_.EndItem(nullptr);
        }
        compressed_.Close(nullptr);
    } catch (...) {
        compressed_.Close(std::current_exception());
    }
}

void EntryPipeline::Inflate() {
    try {
        EntryDecoder decoder;
        for (size_t i = 0; i < items_.size(); ++i) {
            try {
                decoder.Decode(*items_[i].entry, encrypted_[i], compressed_, plain_);
                plain_.EndItem(nullptr);
            } catch (const BytePipe::Stopped&) {
                throw;
            } catch (...) {
                plain_.EndItem(std::current_exception());
            }
            compressed_.NextItem();
        }
        plain_.Close(nullptr);
    } catch (...) {
        plain_.Close(std::current_exception());
    }
}

}  // namespace kal::ziplib
