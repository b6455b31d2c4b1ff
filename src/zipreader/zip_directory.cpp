#include "zipreader/zip_directory.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "sys/text.h"
#include "zipreader/entry_name.h"
#include "zipreader/zip_error.h"

namespace kal::zipreader {

namespace {

constexpr uint32_t kSigLocal = 0x04034b50;
constexpr uint32_t kSigCentral = 0x02014b50;
constexpr uint32_t kSigEnd = 0x06054b50;
constexpr uint32_t kSigEnd64 = 0x06064b50;
constexpr uint32_t kSigLocator64 = 0x07064b50;
constexpr size_t kEndSize = 22;
constexpr size_t kLocatorSize = 20;
constexpr size_t kEnd64Size = 56;
constexpr size_t kEnd64Version2Size = 84;  // with the fields of an encrypted or compressed directory
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;

// Put together byte by byte, so that neither the machine's byte order nor the alignment of p
// matters.
uint16_t Get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t Get64(const unsigned char* p) { return Get32(p) | (static_cast<uint64_t>(Get32(p + 4)) << 32); }

[[noreturn]] void Corrupt(const std::string& why) { throw ZipError(DZ_ERR_CORRUPT, why); }

std::string Quoted(const Entry& e) { return QuotedName(e.Name()); }

// Sequential reads over the central directory without holding all of it.
class DirectoryReader {
public:
    DirectoryReader(ByteSource& source, uint64_t position, uint64_t size)
        : source_(source), position_(position), remaining_(size) {}

    // Makes the next size bytes available; false when the directory holds fewer.
    const unsigned char* Take(size_t size) {
        // The pointer returned holds only until the next Take, which may move the buffer's
        // contents or reallocate it.
        if (size > remaining_) return nullptr;
        if (size > end_ - start_) {
            std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
            end_ -= start_;
            start_ = 0;
            // Needed for long records: a name, extra field and comment of 65535 bytes each make
            // 196605, more than the 64 KiB the buffer starts with.
            if (buffer_.size() < size) buffer_.resize(size);
            // Fills the buffer but never reads past the directory. remaining_ still counts the
            // bytes already buffered, so with 100 remaining and 30 of them here at most 70 are
            // read.
            const size_t want = static_cast<size_t>(
                std::min<uint64_t>(buffer_.size() - end_, remaining_ - (end_ - start_)));
            source_.ReadAt(position_, buffer_.data() + end_, want);
            position_ += want;
            end_ += want;
        }
        const unsigned char* p = buffer_.data() + start_;
        start_ += size;
        remaining_ -= size;
        return p;
    }
    uint64_t Remaining() const { return remaining_; }

private:
    ByteSource& source_;
    uint64_t position_;
    uint64_t remaining_;  // bytes of the directory not yet taken
    std::vector<unsigned char> buffer_ = std::vector<unsigned char>(64 * 1024);
    size_t start_ = 0;
    size_t end_ = 0;
};

constexpr uint16_t kUnicodePathField = 0x7075;

// Info-ZIP's Unicode path field stands for the name only while its CRC is that of the name it
// goes with: a tool that renamed the entry without knowing the field left it behind.
std::string UnicodePath(const std::string& rawName, const unsigned char* field, size_t size) {
    if (size < 5 || field[0] != 1) return {};
    const uint32_t actual = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(rawName.data()), static_cast<uInt>(rawName.size())));
    if (Get32(field + 1) != actual) return {};
    return std::string(reinterpret_cast<const char*>(field + 5), size - 5);
}

// The Unicode path among the extra fields, as above.
std::string UnicodePathIn(const std::string& rawName, const unsigned char* p, size_t size) {
    while (size >= 4) {
        const uint16_t id = Get16(p), len = Get16(p + 2);
        if (len > size - 4) break;
        if (id == kUnicodePathField) return UnicodePath(rawName, p + 4, len);
        p += 4 + len;
        size -= 4 + len;
    }
    return {};
}

void ParseExtra(Entry& e, const unsigned char* p, size_t size, bool wantSize, bool wantCompressed, bool wantOffset) {
    while (size >= 4) {
        const uint16_t id = Get16(p);
        const uint16_t len = Get16(p + 2);
        p += 4;
        size -= 4;
        if (len > size) break;  // a damaged trailing field is ignored, as the fields it could hold are checked below
        if (id == 0x0001) {
            const unsigned char* q = p;
            size_t left = len;
            auto take = [&](uint64_t& target, bool wanted) {
                if (!wanted) return;
                if (left < 8) Corrupt("The Zip64 field of entry " + Quoted(e) + " is too short");
                target = Get64(q);
                q += 8;
                left -= 8;
            };
            take(e.size, wantSize);
            take(e.compressedSize, wantCompressed);
            take(e.localOffset, wantOffset);
            wantSize = wantCompressed = wantOffset = false;
        } else if (id == kUnicodePathField) {
            e.unicodeName = UnicodePath(e.rawName, p, len);
        } else if (id == 0x9901) {
            e.aes = true;
        }
        p += len;
        size -= len;
    }
    if (wantSize || wantCompressed || wantOffset) Corrupt("Entry " + Quoted(e) + " lacks its Zip64 field");
}

struct EndRecord {
    uint64_t entries = 0;
    uint64_t directorySize = 0;
    uint64_t directoryOffset = 0;
    uint64_t recordOffset = 0;  // where the directory must end
    bool masked = false;        // the directory is compressed or encrypted (Zip64 end record of version 2)
    bool encrypted = false;
};

// The Zip64 end record that the locator names, or the one just before the locator, where it lies
// in an archive with bytes in front of it (the locator counts from the archive's own start).
uint64_t FindEnd64(ByteSource& source, const unsigned char* locator, uint64_t locatorOffset) {
    auto signatureAt = [&](uint64_t at) {
        unsigned char sig[4];
        source.ReadAt(at, sig, sizeof sig);
        return Get32(sig) == kSigEnd64;
    };
    if (locatorOffset < kEnd64Size) Corrupt("The archive's Zip64 end record lies outside the archive");
    const uint64_t stated = Get64(locator + 8);
    if (stated <= locatorOffset - kEnd64Size && signatureAt(stated)) return stated;
    if (signatureAt(locatorOffset - kEnd64Size)) return locatorOffset - kEnd64Size;
    if (stated > locatorOffset - kEnd64Size) Corrupt("The archive's Zip64 end record lies outside the archive");
    Corrupt("The archive's Zip64 end record is damaged");
}

EndRecord FindEnd(ByteSource& source) {
    const uint64_t fileSize = source.Size();
    if (fileSize < kEndSize) throw ZipError(DZ_ERR_NOT_ZIP, "The file is not a zip archive (too short)");
    const size_t tail = static_cast<size_t>(std::min<uint64_t>(fileSize, kEndSize + 0xFFFF));
    std::vector<unsigned char> buf(tail);
    const uint64_t tailStart = fileSize - tail;
    source.ReadAt(tailStart, buf.data(), tail);
    size_t at = tail - kEndSize + 1;
    bool found = false;
    while (at-- > 0) {
        if (Get32(&buf[at]) == kSigEnd && Get16(&buf[at + 20]) <= tail - kEndSize - at) {
            found = true;
            break;
        }
    }
    if (!found) throw ZipError(DZ_ERR_NOT_ZIP, "The file is not a zip archive (no end of central directory)");
    const unsigned char* p = &buf[at];
    EndRecord r;
    r.recordOffset = tailStart + at;
    const uint16_t disk = Get16(p + 4), directoryDisk = Get16(p + 6);
    r.entries = Get16(p + 10);
    r.directorySize = Get32(p + 12);
    r.directoryOffset = Get32(p + 16);
    const bool needs64 = r.entries == 0xFFFF || r.directorySize == 0xFFFFFFFF || r.directoryOffset == 0xFFFFFFFF ||
                         disk == 0xFFFF || directoryDisk == 0xFFFF;
    if (r.recordOffset >= kLocatorSize) {
        unsigned char loc[kLocatorSize];
        source.ReadAt(r.recordOffset - kLocatorSize, loc, sizeof loc);
        if (Get32(loc) == kSigLocator64) {
            const uint64_t locatorOffset = r.recordOffset - kLocatorSize;
            const uint64_t end64 = FindEnd64(source, loc, locatorOffset);
            unsigned char e64[kEnd64Version2Size];
            source.ReadAt(end64, e64, kEnd64Size);
            // The record's size counts what follows its first 12 bytes.
            const bool version2 = Get64(e64 + 4) >= kEnd64Version2Size - 12 && locatorOffset - end64 >= sizeof e64;
            if (version2) source.ReadAt(end64 + kEnd64Size, e64 + kEnd64Size, sizeof e64 - kEnd64Size);
            if (Get32(e64 + 16) != 0 || Get32(e64 + 20) != 0 || Get32(loc + 16) > 1)
                throw ZipError(DZ_ERR_UNSUPPORTED, "Archives split over several disks are not supported");
            r.entries = Get64(e64 + 32);
            r.directorySize = Get64(e64 + 40);
            r.directoryOffset = Get64(e64 + 48);
            r.recordOffset = end64;
            // Version 2 tells how the directory itself is compressed and encrypted.
            if (version2) {
                r.encrypted = Get16(e64 + 74) != 0;
                r.masked = r.encrypted || Get16(e64 + 56) != 0;
            }
            return r;
        }
    }
    if (needs64) Corrupt("The archive's Zip64 end record is missing");
    if (disk != 0 || directoryDisk != 0)
        throw ZipError(DZ_ERR_UNSUPPORTED, "Archives split over several disks are not supported");
    return r;
}

// Bytes in front of the archive (a self-extractor's stub, padding that a tool or a server added)
// move all of it, while its records still count from its own start. Where the directory is not
// where the end record says but ends where the end records begin, every offset moves by the
// difference, as other readers take it. A directory found at the stated place is taken as it is.
uint64_t BytesInFront(ByteSource& source, const EndRecord& end) {
    if (end.entries == 0) return 0;
    auto centralAt = [&](uint64_t at) {  // at is at most recordOffset
        unsigned char sig[4];
        if (end.recordOffset - at < sizeof sig) return false;
        source.ReadAt(at, sig, sizeof sig);
        return Get32(sig) == kSigCentral;
    };
    if (centralAt(end.directoryOffset)) return 0;
    const uint64_t adjacent = end.recordOffset - end.directorySize;
    if (adjacent > end.directoryOffset && centralAt(adjacent)) return adjacent - end.directoryOffset;
    Corrupt("The archive's central directory is damaged");
}

}  // namespace

bool Entry::IsFolder() const {
    // Both separators count, as they do when SafeComponents splits the name.
    return !rawName.empty() && (rawName.back() == '/' || rawName.back() == '\\');
}

bool Entry::IsSymlink() const {
    // The high byte names the system that made the entry, 3 being Unix, whose file mode is in the
    // upper half of the attributes. Mode 0120777 gives 0120000 and is a link; 0100644 gives
    // 0100000 and is not.
    const unsigned host = madeBy >> 8;
    return host == 3 && ((externalAttributes >> 16) & 0170000) == 0120000;
}

bool IsUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        size_t extra;
        // The lead byte tells how many bytes follow: C3 A9 has one, so i moves on by 2. C0, C1 and
        // F5 upwards start no valid sequence.
        if (c < 0x80) extra = 0;
        else if (c >= 0xC2 && c <= 0xDF) extra = 1;
        else if (c >= 0xE0 && c <= 0xEF) extra = 2;
        else if (c >= 0xF0 && c <= 0xF4) extra = 3;
        else return false;
        // Tested before the bytes are read, so that a sequence cut off by the string's end is
        // refused.
        if (extra > s.size() - i - 1) return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

std::string Entry::Name() const {
    if (flags & kFlagUtf8) return rawName;
    if (!unicodeName.empty()) return unicodeName;
    // Unix and macOS makers store names in their locale's encoding, today UTF-8; the OEM code
    // page belongs to archives made on DOS and Windows.
    const unsigned host = madeBy >> 8;
    if ((host == 3 || host == 19) && IsUtf8(rawName)) return rawName;
    return sys::OemToUtf8(rawName);
}

Directory ReadDirectory(ByteSource& source) {
    const EndRecord end = FindEnd(source);
    if (end.masked)
        throw ZipError(DZ_ERR_UNSUPPORTED, std::string("The archive's central directory is ") +
                                               (end.encrypted ? "encrypted" : "compressed") + ", which is not supported");
    if (end.directoryOffset > end.recordOffset || end.directorySize > end.recordOffset - end.directoryOffset)
        Corrupt("The archive is truncated or its central directory lies outside it");
    // Each entry takes at least 46 bytes, which bounds what the count may reserve.
    if (end.entries > end.directorySize / kCentralSize)
        Corrupt("The archive's entry count does not fit its central directory");
    const uint64_t shift = BytesInFront(source, end);
    Directory dir;
    dir.directoryOffset = end.directoryOffset + shift;
    dir.entries.reserve(static_cast<size_t>(end.entries));
    DirectoryReader reader(source, dir.directoryOffset, end.directorySize);
    for (uint64_t i = 0; i < end.entries; ++i) {
        const unsigned char* p = reader.Take(kCentralSize);
        if (!p || Get32(p) != kSigCentral) Corrupt("The archive's central directory is damaged");
        Entry e;
        e.madeBy = Get16(p + 4);
        e.flags = Get16(p + 8);
        e.method = Get16(p + 10);
        e.dosTime = Get16(p + 12);
        e.dosDate = Get16(p + 14);
        e.crc = Get32(p + 16);
        e.compressedSize = Get32(p + 20);
        e.size = Get32(p + 24);
        const uint16_t nameLen = Get16(p + 28), extraLen = Get16(p + 30), commentLen = Get16(p + 32);
        const uint16_t disk = Get16(p + 34);
        e.externalAttributes = Get32(p + 38);
        e.localOffset = Get32(p + 42);
        const unsigned char* q = reader.Take(static_cast<size_t>(nameLen) + extraLen + commentLen);
        if (!q) Corrupt("The archive's central directory is truncated");
        e.rawName.assign(reinterpret_cast<const char*>(q), nameLen);
        ParseExtra(e, q + nameLen, extraLen, e.size == 0xFFFFFFFF, e.compressedSize == 0xFFFFFFFF,
                   e.localOffset == 0xFFFFFFFF);
        if (disk != 0 && disk != 0xFFFF)
            throw ZipError(DZ_ERR_UNSUPPORTED, "Archives split over several disks are not supported");
        // LocateData checks where it lands.
        if (e.localOffset > UINT64_MAX - shift) Corrupt("The local header of entry " + Quoted(e) + " lies outside the archive");
        e.localOffset += shift;
        dir.entries.push_back(std::move(e));
    }
    return dir;
}

uint64_t LocateData(ByteSource& source, const Entry& e, uint64_t limit) {
    if (e.localOffset > limit || limit - e.localOffset < kLocalSize)
        Corrupt("The local header of entry " + Quoted(e) + " lies outside the archive");
    unsigned char h[kLocalSize];
    source.ReadAt(e.localOffset, h, sizeof h);
    if (Get32(h) != kSigLocal) Corrupt("The local header of entry " + Quoted(e) + " is missing");
    const uint16_t flags = Get16(h + 6), method = Get16(h + 8);
    const uint32_t crc = Get32(h + 14), csize = Get32(h + 18), usize = Get32(h + 22);
    const uint16_t nameLen = Get16(h + 26), extraLen = Get16(h + 28);
    auto disagree = [&](const char* what) {
        Corrupt(std::string("The central directory and the local header of entry ") + Quoted(e) + " disagree (" +
                what + ")");
    };
    if (method != e.method) disagree("method");
    if ((flags & kFlagEncrypted) != (e.flags & kFlagEncrypted)) disagree("encryption");
    const uint64_t dataStart = e.localOffset + kLocalSize + nameLen + extraLen;
    if (dataStart > limit) Corrupt("The data of entry " + Quoted(e) + " lies outside the archive");
    // The two records must stand for one name, which their raw bytes need not show: a tool may put
    // a placeholder in one of them beside a Unicode path field.
    std::vector<unsigned char> nameAndExtra(static_cast<size_t>(nameLen) + extraLen);
    source.ReadAt(e.localOffset + kLocalSize, nameAndExtra.data(), nameAndExtra.size());
    Entry local;
    local.rawName.assign(reinterpret_cast<const char*>(nameAndExtra.data()), nameLen);
    local.madeBy = e.madeBy;
    local.flags = flags;
    local.unicodeName = UnicodePathIn(local.rawName, nameAndExtra.data() + nameLen, extraLen);
    if (local.rawName != e.rawName && local.Name() != e.Name()) disagree("name");
    if (!(flags & kFlagDataDescriptor)) {
        if (crc != e.crc) disagree("CRC");
        if (csize != 0xFFFFFFFF && csize != e.compressedSize) disagree("compressed size");
        if (usize != 0xFFFFFFFF && usize != e.size) disagree("size");
    }
    if (e.compressedSize > limit - dataStart) Corrupt("The data of entry " + Quoted(e) + " is truncated");
    return dataStart;
}

}  // namespace kal::zipreader
