#pragma once
// A move-only owner of one handle of the platform, released by Deleter on every path; an empty
// handle is the type's zero value (all bytes zero, for a handle made of several fields).
#include <cstring>
#include <type_traits>
#include <utility>

namespace kal::sys {

template <class H, class Deleter>
class UniqueHandle {
    static_assert(std::is_trivially_copyable_v<H>);

public:
    UniqueHandle() = default;
    explicit UniqueHandle(H h) : h_(h) {}
    ~UniqueHandle() { Reset(); }
    UniqueHandle(UniqueHandle&& other) noexcept : h_(std::exchange(other.h_, H{})) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            Reset();
            h_ = std::exchange(other.h_, H{});
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    H Get() const { return h_; }
    // For a function that hands out a new handle through a pointer: the old one is released.
    H* Receive() {
        Reset();
        return &h_;
    }
    explicit operator bool() const { return !IsEmpty(h_); }
    void Reset(H h = H{}) {
        if (!IsEmpty(h_)) Deleter{}(h_);
        h_ = h;
    }

private:
    static bool IsEmpty(const H& h) {
        const H empty{};
        return std::memcmp(&h, &empty, sizeof h) == 0;
    }

    H h_{};
};

}  // namespace kal::sys
