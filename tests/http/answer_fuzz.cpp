// Feeds arbitrary bytes to the answer reader as a server's answer, in pieces of varying size.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "http/answer.h"
#include "sys/exception.h"

namespace {

class PieceSource : public kal::http::ByteSource {
public:
    PieceSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t Read(void* buffer, size_t size) override {
        if (pos_ >= size_) return 0;
        // The first byte decides the piece sizes, so short reads are explored too.
        size_t n = size_ - pos_;
        if (step_ != 0 && n > step_) n = step_;
        if (n > size) n = size;
        std::memcpy(buffer, data_ + pos_, n);
        pos_ += n;
        return n;
    }
    size_t step_ = 0;

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    PieceSource source(data + 1, size - 1);
    source.step_ = data[0] % 17;
    kal::http::AnswerReader reader(source);
    try {
        size_t budget = kal::http::MaxHeaderBytes;
        kal::http::AnswerHead head;
        do head = kal::http::ReadHead(reader, budget);
        while (kal::http::IsInterim(head.code));
        const kal::http::Framing framing = kal::http::BodyFraming(head);
        uint64_t total = 0;
        kal::http::ReadBody(reader, framing, [&](const char*, size_t n) {
            total += n;
            return total < (1u << 20);
        });
    } catch (const kal::Exception&) {
    }
    return 0;
}
