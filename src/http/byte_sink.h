#pragma once
#include <cstddef>

namespace kal::http {

// Where a body goes, block by block as it arrives.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void Write(const void* data, size_t size) = 0;
};

}  // namespace kal::http
