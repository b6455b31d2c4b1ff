#include "zipreader/extraction_plan.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string_view>
#include <utility>

#include "sys/path.h"
#include "sys/text.h"
#include "zipreader/entry_name.h"
#include "zipreader/zip_error.h"

namespace kal::zipreader {

namespace {

const char* MethodName(uint16_t method) {
    switch (method) {
    case 1: return "Shrink";
    case 2: case 3: case 4: case 5: return "Reduce";
    case 6: return "Implode";
    case 9: return "Deflate64";
    case 12: return "BZIP2";
    case 14: return "LZMA";
    case 93: return "Zstandard";
    case 95: return "XZ";
    case 98: return "PPMd";
    default: return "unknown";
    }
}

// Refused here rather than when the entry's turn comes, so that the entries before it are not
// written either.
void RefuseUndecodable(const Entry& e, const std::string& name) {
    // Either sign is enough: the method number or the extra field that ParseExtra noted.
    if (e.method == kMethodAes || e.aes)
        throw ZipError(DZ_ERR_UNSUPPORTED, "Entry " + QuotedName(name) + " is encrypted with AES, which is not supported");
    if (e.Encrypted() && (e.flags & (kFlagStrongEncryption | kFlagMaskedDirectory)))
        throw ZipError(DZ_ERR_UNSUPPORTED, "Entry " + QuotedName(name) + " uses strong encryption, which is not supported");
    if (!e.IsFolder() && e.method != kMethodStored && e.method != kMethodDeflated)
        throw ZipError(DZ_ERR_UNSUPPORTED, "Entry " + QuotedName(name) + " uses compression method " +
                                               std::to_string(e.method) + " (" + MethodName(e.method) +
                                               "), which is not supported");
}

// A file's data run from its local header to the end of its compressed data.
void RefuseOverlaps(const std::vector<PlannedEntry>& plan) {
    struct Range {
        uint64_t start, end;
        const Entry* entry;
    };
    std::vector<Range> ranges;
    for (const PlannedEntry& p : plan)
        if (!p.entry->IsFolder())
            ranges.push_back({p.entry->localOffset, p.dataOffset + p.entry->compressedSize, p.entry});
    // Once sorted by start, comparing neighbours is enough: if any two ranges overlap, some
    // neighbouring pair does. Ends are exclusive, so 0 to 100 and 100 to 180 pass, while 90 to 180
    // would raise. Two entries that share a local header have equal starts and raise too.
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
    for (size_t i = 1; i < ranges.size(); ++i)
        if (ranges[i].start < ranges[i - 1].end)
            throw ZipError(DZ_ERR_CORRUPT, "The archive is damaged: the data of entries " +
                                               QuotedName(ranges[i - 1].entry->Name()) + " and " +
                                               QuotedName(ranges[i].entry->Name()) + " overlap");
}

// A name that the archive needs both as a file and as a folder ("def" and "def/foo", or the
// folder entry "def/") cannot be written whole: the entry that comes second would fail after the
// first was written. Windows takes a name in any letter case. Sorted with the separator before
// every other character, the names that lie in a file's folder would follow its name at once.
void RefuseFileAndFolder(const std::vector<PlannedEntry>& plan, size_t namesStart) {
    auto name = [&](uint32_t i) { return std::string_view(plan[i].path).substr(namesStart); };
    auto fold = [](char c) { return sys::IsSeparator(c) ? 1 : static_cast<unsigned char>(sys::AsciiLower(c)); };
    // How far two names agree, folded.
    auto agree = [&](std::string_view x, std::string_view y) {
        size_t k = 0;
        while (k < x.size() && k < y.size() && fold(x[k]) == fold(y[k])) ++k;
        return k;
    };
    std::vector<uint32_t> order(plan.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const std::string_view x = name(a), y = name(b);
        const size_t k = agree(x, y);
        return k < x.size() && k < y.size() ? fold(x[k]) < fold(y[k]) : x.size() < y.size();
    });
    for (size_t k = 0; k + 1 < order.size(); ++k) {
        const uint32_t a = order[k], b = order[k + 1];
        const std::string_view x = name(a), y = name(b);
        const size_t same = agree(x, y);
        const bool aFolder = plan[a].entry->IsFolder(), bFolder = plan[b].entry->IsFolder();
        const Entry* file = nullptr;
        if (same == x.size() && same == y.size() && aFolder != bFolder)
            file = aFolder ? plan[b].entry : plan[a].entry;
        else if (same == x.size() && same < y.size() && sys::IsSeparator(y[same]) && !aFolder)
            file = plan[a].entry;
        if (file)
            throw ZipError(DZ_ERR_BAD_NAME, "Entry " + QuotedName(plan[std::max(a, b)].entry->Name()) + " refused: " +
                                                QuotedName(file->Name()) + " is both a file and a folder in the archive");
    }
}

}  // namespace

ExtractionPlan::ExtractionPlan(ByteSource& source, bool dirNames, const std::vector<std::string>& specs,
                               const std::string& baseDir)
    : directory_(ReadDirectory(source)) {
    for (const Entry& e : directory_.entries) {
        const std::string name = e.Name();
        bool wanted = specs.empty();
        for (size_t i = 0; i < specs.size() && !wanted; ++i) wanted = MatchesSpec(specs[i], name);
        if (!wanted) continue;
        const std::vector<std::string> parts = SafeComponents(name);
        if (parts.empty()) continue;  // "." or "./": the base folder itself
        RefuseUndecodable(e, name);
        PlannedEntry p{&e, std::string(), 0, 0};
        if (e.IsFolder()) {
            if (dirNames) {
                p.path = baseDir;
                for (const std::string& part : parts) p.path = sys::JoinPath(std::move(p.path), part);
            }
        } else {
            p.path = baseDir;
            for (size_t i = dirNames ? 0 : parts.size() - 1; i + 1 < parts.size(); ++i)
                p.path = sys::JoinPath(std::move(p.path), parts[i]);
            p.folderSize = sys::WithoutTrailingSeparator(p.path).size();
            p.path = sys::JoinPath(std::move(p.path), parts.back());
            p.dataOffset = LocateData(source, e, directory_.directoryOffset);
        }
        entries_.push_back(std::move(p));
    }
    // Without folder names every file goes into the base folder, and no folder is made.
    if (dirNames) RefuseFileAndFolder(entries_, sys::WithTrailingSeparator(baseDir).size());
    RefuseOverlaps(entries_);
}

}  // namespace kal::zipreader
