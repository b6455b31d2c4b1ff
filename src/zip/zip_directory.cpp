#include "zip/zip_directory.h"

#include <array>
#include <vector>

#include "zip/zip_errors.h"

namespace kal::zip {

namespace {

constexpr uint32_t kEndSig = 0x06054b50;
constexpr uint32_t kEnd64Sig = 0x06064b50;
constexpr uint32_t kLocator64Sig = 0x07064b50;
constexpr uint32_t kCentralSig = 0x02014b50;
constexpr size_t kEndSize = 22;
constexpr size_t kLocatorSize = 20;
constexpr size_t kEnd64Size = 56;
constexpr size_t kCentralSize = 46;
constexpr size_t kMaxComment = 0xFFFF;

uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const unsigned char* p) { return Le16(p) | (static_cast<uint32_t>(Le16(p + 2)) << 16); }
uint64_t Le64(const unsigned char* p) { return Le32(p) | (static_cast<uint64_t>(Le32(p + 4)) << 32); }

DirectoryInfo Fail(int code, std::string reason) {
    DirectoryInfo info;
    info.code = code;
    info.reason = std::move(reason);
    return info;
}

}  // namespace

DirectoryInfo ReadDirectory(uint64_t fileSize, const std::function<void(uint64_t, void*, size_t)>& readAt,
                            bool withNames) {
    if (fileSize < kEndSize) return Fail(ErrNotZip, "not a zip archive");

    const size_t tailSize = static_cast<size_t>(fileSize < kEndSize + kMaxComment ? fileSize : kEndSize + kMaxComment);
    const uint64_t tailStart = fileSize - tailSize;
    std::vector<unsigned char> tail(tailSize);
    readAt(tailStart, tail.data(), tail.size());

    // The last end record whose comment fits the file; a comment may itself contain the signature.
    size_t end = tailSize;
    for (size_t i = tailSize - kEndSize + 1; i-- > 0;) {
        if (Le32(&tail[i]) == kEndSig && Le16(&tail[i + 20]) <= tailSize - kEndSize - i) {
            end = i;
            break;
        }
    }
    if (end == tailSize) return Fail(ErrNotZip, "not a zip archive");
    const unsigned char* e = &tail[end];
    const uint64_t endPos = tailStart + end;

    uint32_t disk = Le16(e + 4), cdDisk = Le16(e + 6);
    uint64_t diskEntries = Le16(e + 8), entries = Le16(e + 10);
    uint64_t cdSize = Le32(e + 12), cdOffset = Le32(e + 16);
    uint64_t cdEnd = endPos;

    if (endPos >= kLocatorSize) {
        std::array<unsigned char, kLocatorSize> loc{};
        readAt(endPos - kLocatorSize, loc.data(), loc.size());
        if (Le32(loc.data()) == kLocator64Sig) {
            const uint64_t end64Pos = Le64(loc.data() + 8);
            if (end64Pos > endPos - kLocatorSize || endPos - kLocatorSize - end64Pos < kEnd64Size)
                return Fail(ErrDamaged, "the Zip64 end record lies outside the archive");
            std::array<unsigned char, kEnd64Size> e64{};
            readAt(end64Pos, e64.data(), e64.size());
            if (Le32(e64.data()) != kEnd64Sig) return Fail(ErrDamaged, "the Zip64 end record is missing");
            disk = Le32(e64.data() + 16);
            cdDisk = Le32(e64.data() + 20);
            diskEntries = Le64(e64.data() + 24);
            entries = Le64(e64.data() + 32);
            cdSize = Le64(e64.data() + 40);
            cdOffset = Le64(e64.data() + 48);
            cdEnd = end64Pos;
        }
    }
    if (disk != 0 || cdDisk != 0 || diskEntries != entries)
        return Fail(ErrDamaged, "archives spread over several disks are not supported");
    if (cdSize > cdEnd) return Fail(ErrDamaged, "the central directory lies outside the archive");
    // Bytes in front of the archive (a self-extracting stub) shift every stored offset.
    const uint64_t cdStart = cdEnd - cdSize;
    if (cdOffset > cdStart) return Fail(ErrDamaged, "the central directory lies outside the archive");
    // Each entry takes at least 46 bytes, which bounds a forged count.
    if (entries > cdSize / kCentralSize) return Fail(ErrDamaged, "the central directory is shorter than its entry count");

    DirectoryInfo info;
    uint64_t pos = cdStart;
    std::array<unsigned char, kCentralSize> h{};
    std::vector<unsigned char> extra;
    for (uint64_t n = 0; n < entries; ++n) {
        if (cdEnd - pos < kCentralSize) return Fail(ErrDamaged, "the central directory is truncated");
        readAt(pos, h.data(), h.size());
        if (Le32(h.data()) != kCentralSig) return Fail(ErrDamaged, "the central directory is damaged");
        const uint64_t nameLen = Le16(&h[28]), extraLen = Le16(&h[30]), commentLen = Le16(&h[32]);
        const uint64_t varLen = nameLen + extraLen + commentLen;
        if (cdEnd - pos - kCentralSize < varLen) return Fail(ErrDamaged, "the central directory is truncated");
        uint64_t size = Le32(&h[24]);
        if (size == 0xFFFFFFFFu) {
            extra.resize(extraLen);
            if (!extra.empty()) readAt(pos + kCentralSize + nameLen, extra.data(), extra.size());
            bool found = false;
            for (size_t i = 0; extra.size() - i >= 4;) {
                const uint16_t id = Le16(&extra[i]), len = Le16(&extra[i + 2]);
                if (len > extra.size() - i - 4) break;
                if (id == 0x0001 && len >= 8) {
                    size = Le64(&extra[i + 4]);
                    found = true;
                    break;
                }
                i += 4 + static_cast<size_t>(len);
            }
            if (!found) return Fail(ErrDamaged, "an entry lacks its Zip64 size");
        }
        if (withNames) {
            std::string name(static_cast<size_t>(nameLen), '\0');
            if (!name.empty()) readAt(pos + kCentralSize, name.data(), name.size());
            info.names.push_back(std::move(name));
        }
        info.totalSize = size > UINT64_MAX - info.totalSize ? UINT64_MAX : info.totalSize + size;
        ++info.entries;
        pos += kCentralSize + varLen;
    }
    return info;
}

}  // namespace kal::zip
