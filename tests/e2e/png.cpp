/*
 * Turns rows of RGB bytes into a PNG image in memory and writes it to disk. EncodePng checks the
 * size, compresses the rows with zlib and has PutChunk wrap the parts, with PutU32 writing the
 * numbers. WritePng encodes before it opens the file, so a refused image leaves an existing file
 * untouched.
 */
#include "png.h"

#include <cstdio>
#include <cstdint>

#include <windows.h>
#include <zlib.h>

#include "sys/exception.h"

namespace kal::e2e {
namespace {

// PNG stores numbers with the highest byte first: 535 becomes 00 00 02 17.
void PutU32(std::vector<unsigned char>& out, uint32_t v) {
    out.push_back(static_cast<unsigned char>(v >> 24));
    out.push_back(static_cast<unsigned char>(v >> 16));
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v));
}

void PutChunk(std::vector<unsigned char>& out, const char type[4], const std::vector<unsigned char>& data) {
    PutU32(out, static_cast<uint32_t>(data.size()));
    // The checksum covers the type and the data but not the length, so the start is noted after
    // the length is written. An empty chunk such as IEND still gets a checksum, over its four type
    // bytes.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
    PutU32(out, static_cast<uint32_t>(crc));
}

}  // namespace

std::vector<unsigned char> EncodePng(int width, int height, const std::vector<unsigned char>& rgb) {
    // The signs are checked first, as a negative size would turn into a huge size_t. The cast
    // makes the product size_t too, beyond the range of int.
    if (width <= 0 || height <= 0 || rgb.size() != static_cast<size_t>(width) * height * 3)
        throw Exception("PNG: image size does not match its pixels");
    const size_t row = static_cast<size_t>(width) * 3;
    std::vector<unsigned char> raw;
    // Each row gets one extra byte for its filter: a 2 by 2 image grows from 12 to 14 bytes.
    raw.reserve((row + 1) * height);
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // filter type None
        raw.insert(raw.end(), rgb.begin() + y * row, rgb.begin() + (y + 1) * row);
    }
    // compressBound gives the worst case, so the buffer is large enough. compress2 then sets
    // packedSize to the real length, and the resize cuts off the rest.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_SPEED) != Z_OK)
        throw Exception("PNG: compression failed");
    packed.resize(packedSize);

    std::vector<unsigned char> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<unsigned char> header;
    PutU32(header, static_cast<uint32_t>(width));
    PutU32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, truecolour, deflate, no filter set, no interlace
    PutChunk(out, "IHDR", header);
    PutChunk(out, "IDAT", packed);
    PutChunk(out, "IEND", {});
    return out;
}

void WritePng(const std::wstring& path, int width, int height, const std::vector<unsigned char>& rgb) {
    const std::vector<unsigned char> bytes = EncodePng(width, height, rgb);
    // The UTF-8 name serves only the error messages. Three bytes per UTF-16 unit always suffice,
    // and the resize keeps those used.
    std::string name(path.size() * 3, '\0');
    name.resize(WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), name.data(),
                                    static_cast<int>(name.size()), nullptr, nullptr));
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (!file) throw Exception("Cannot write " + name);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that the file is closed even after a short write. It also reports
    // errors in data still buffered.
    if (std::fclose(file) != 0 || !written) throw Exception("Cannot write " + name);
}

}  // namespace kal::e2e
