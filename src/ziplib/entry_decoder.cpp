#include "ziplib/entry_decoder.h"

#include <zlib.h>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "zipreader/entry_name.h"
#include "zipreader/zip_error.h"

namespace kal::ziplib {

using zipreader::ZipError;
using zipreader::QuotedName;
using zipreader::kFlagDataDescriptor;
using zipreader::kMethodDeflated;
using zipreader::kMethodStored;

namespace {

constexpr size_t kChunk = 256 * 1024;
constexpr uint64_t kPipelineFrom = 1024 * 1024;

// The entry's compressed bytes, decrypted, chunk by chunk.
class Feed {
public:
    virtual ~Feed() = default;
    // The next chunk, valid until the next call; 0 at the end.
    virtual size_t Next(const unsigned char*& data) = 0;
};

class InlineFeed : public Feed {
public:
    InlineFeed(ByteSource& source, uint64_t position, uint64_t size, std::optional<ZipDecrypter>& keys)
        : source_(source), position_(position), remaining_(size), keys_(keys),
          buffer_(static_cast<size_t>(std::min<uint64_t>(size, kChunk))) {}

    size_t Next(const unsigned char*& data) override {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(remaining_, buffer_.size()));
        if (n == 0) return 0;
        source_.ReadAt(position_, buffer_.data(), n);
        if (keys_) keys_->Decrypt(buffer_.data(), n);
        position_ += n;
        remaining_ -= n;
        data = buffer_.data();
        return n;
    }

private:
    ByteSource& source_;
    uint64_t position_;
    uint64_t remaining_;
    std::optional<ZipDecrypter>& keys_;
    std::vector<unsigned char> buffer_;
};

// Reads and decrypts ahead on its own thread, so that decryption overlaps inflate and writing.
class ThreadedFeed : public Feed {
public:
    ThreadedFeed(ByteSource& source, uint64_t position, uint64_t size, std::optional<ZipDecrypter>& keys)
        : source_(source), position_(position), remaining_(size), keys_(keys) {
        for (auto& s : slots_) s.data.resize(kChunk);
        worker_ = std::thread([this] { Produce(); });
    }

    ~ThreadedFeed() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        worker_.join();
    }

    size_t Next(const unsigned char*& data) override {
        std::unique_lock<std::mutex> lock(mutex_);
        if (holding_) {
            ++consumed_;
            holding_ = false;
            changed_.notify_all();
        }
        changed_.wait(lock, [this] { return produced_ > consumed_ || finished_; });
        if (produced_ > consumed_) {
            holding_ = true;
            const Slot& s = slots_[consumed_ % kSlots];
            data = s.data.data();
            return s.size;
        }
        if (error_) std::rethrow_exception(error_);
        return 0;
    }

private:
    static constexpr size_t kSlots = 4;
    struct Slot {
        std::vector<unsigned char> data;
        size_t size = 0;
    };

    void Produce() {
        try {
            while (remaining_ > 0) {
                uint64_t index;
                {
                    std::unique_lock<std::mutex> lock(mutex_);
                    changed_.wait(lock, [this] { return produced_ - consumed_ < kSlots || stop_; });
                    if (stop_) return;
                    index = produced_;
                }
                Slot& s = slots_[index % kSlots];
                const size_t n = static_cast<size_t>(std::min<uint64_t>(remaining_, kChunk));
                source_.ReadAt(position_, s.data.data(), n);
                if (keys_) keys_->Decrypt(s.data.data(), n);
                position_ += n;
                remaining_ -= n;
                s.size = n;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    ++produced_;
                }
                changed_.notify_all();
            }
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            error_ = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
        }
        changed_.notify_all();
    }

    ByteSource& source_;
    uint64_t position_;
    uint64_t remaining_;
    std::optional<ZipDecrypter>& keys_;
    Slot slots_[kSlots];
    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t produced_ = 0;
    uint64_t consumed_ = 0;
    bool holding_ = false;
    bool finished_ = false;
    bool stop_ = false;
    std::exception_ptr error_;
    std::thread worker_;
};

class Inflater {
public:
    Inflater() {
        if (inflateInit2(&z_, -MAX_WBITS) != Z_OK) throw ZipError(DZ_ERR_MEMORY, "Out of memory");
    }
    ~Inflater() { inflateEnd(&z_); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    z_stream* operator->() { return &z_; }
    z_stream* get() { return &z_; }

private:
    z_stream z_{};
};

std::string Quoted(const Entry& e) { return QuotedName(e.Name()); }

}  // namespace

std::optional<ZipDecrypter> TryPassword(ByteSource& source, const Entry& e, uint64_t dataOffset,
                                        const std::string& password) {
    if (e.compressedSize < 12) throw ZipError(DZ_ERR_CORRUPT, "The encryption header of entry " + Quoted(e) + " is truncated");
    unsigned char header[12];
    source.ReadAt(dataOffset, header, sizeof header);
    ZipDecrypter keys(password);
    // With a data descriptor the CRC was not known when the header was made; the time stands in.
    const uint8_t expected = (e.flags & kFlagDataDescriptor) ? static_cast<uint8_t>(e.dosTime >> 8)
                                                             : static_cast<uint8_t>(e.crc >> 24);
    if (!keys.CheckHeader(header, expected)) return std::nullopt;
    return keys;
}

void DecodeEntry(ByteSource& source, const Entry& e, uint64_t dataOffset, std::optional<ZipDecrypter> keys,
                 EntryOutput& out, bool pipelined) {
    const bool encrypted = keys.has_value();
    const uint64_t header = encrypted ? 12 : 0;
    const uint64_t size = e.compressedSize - header;
    std::unique_ptr<Feed> feed;
    if (pipelined && size >= kPipelineFrom)
        feed = std::make_unique<ThreadedFeed>(source, dataOffset + header, size, keys);
    else
        feed = std::make_unique<InlineFeed>(source, dataOffset + header, size, keys);

    // Bad data behind a header that happened to pass the password check means a wrong password.
    auto bad = [&](int code, const std::string& why) {
        if (encrypted) throw ZipError(DZ_ERR_PASSWORD, "Wrong password for entry " + Quoted(e) + " (its data does not decrypt)");
        throw ZipError(code, why);
    };
    uint64_t written = 0;
    uLong crc = crc32(0, nullptr, 0);
    auto emit = [&](const unsigned char* p, size_t n) {
        if (n > e.size - written)
            bad(DZ_ERR_SIZE, "Entry " + Quoted(e) + " is larger than its declared size of " + std::to_string(e.size) + " bytes");
        crc = crc32(crc, p, static_cast<uInt>(n));
        written += n;
        out.Write(p, n);
    };

    const unsigned char* data = nullptr;
    if (e.method == kMethodStored) {
        while (size_t n = feed->Next(data)) emit(data, n);
    } else {
        Inflater z;
        std::vector<unsigned char> buffer(static_cast<size_t>(std::min<uint64_t>(kChunk, std::max<uint64_t>(e.size, 1024))));
        bool ended = false;
        while (!ended) {
            if (z->avail_in == 0) {
                const size_t n = feed->Next(data);
                if (n == 0) bad(DZ_ERR_CORRUPT, "The compressed data of entry " + Quoted(e) + " is truncated");
                z->next_in = const_cast<Bytef*>(data);
                z->avail_in = static_cast<uInt>(n);
            }
            z->next_out = buffer.data();
            z->avail_out = static_cast<uInt>(buffer.size());
            const int r = inflate(z.get(), Z_NO_FLUSH);
            const size_t produced = buffer.size() - z->avail_out;
            if (produced > 0) emit(buffer.data(), produced);
            if (r == Z_STREAM_END) {
                ended = true;
            } else if (r == Z_MEM_ERROR) {
                throw ZipError(DZ_ERR_MEMORY, "Out of memory while inflating entry " + Quoted(e));
            } else if (r != Z_OK && r != Z_BUF_ERROR) {
                bad(DZ_ERR_CORRUPT, "The compressed data of entry " + Quoted(e) + " is damaged");
            }
        }
    }
    if (written != e.size)
        bad(DZ_ERR_CORRUPT, "Entry " + Quoted(e) + " holds " + std::to_string(written) + " bytes instead of its declared " +
                                std::to_string(e.size));
    if (static_cast<uint32_t>(crc) != e.crc) bad(DZ_ERR_CRC, "CRC mismatch in entry " + Quoted(e));
}

}  // namespace kal::ziplib
