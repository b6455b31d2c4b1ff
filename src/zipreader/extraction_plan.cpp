#include "zipreader/extraction_plan.h"

#include <algorithm>

#include "zipreader/entry_name.h"
#include "zipreader/zip_error.h"

namespace kal::zipreader {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string Joined(const std::vector<std::string>& parts, size_t from) {
    std::string path;
    for (size_t i = from; i < parts.size(); ++i) {
        if (!path.empty()) path += kPathSeparator;
        path += parts[i];
    }
    return path;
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
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
    for (size_t i = 1; i < ranges.size(); ++i)
        if (ranges[i].start < ranges[i - 1].end)
            throw ZipError(DZ_ERR_CORRUPT, "The archive is damaged: the data of entries " +
                                               QuotedName(ranges[i - 1].entry->Name()) + " and " +
                                               QuotedName(ranges[i].entry->Name()) + " overlap");
}

}  // namespace

ExtractionPlan::ExtractionPlan(ByteSource& source, bool dirNames, const std::vector<std::string>& specs)
    : directory_(ReadDirectory(source)) {
    for (const Entry& e : directory_.entries) {
        const std::string name = e.Name();
        bool wanted = specs.empty();
        for (size_t i = 0; i < specs.size() && !wanted; ++i) wanted = MatchesSpec(specs[i], name);
        if (!wanted) continue;
        const std::vector<std::string> parts = SafeComponents(name);
        PlannedEntry p{&e, std::string(), 0};
        if (e.IsFolder()) {
            if (dirNames) p.path = Joined(parts, 0);
        } else {
            p.path = Joined(parts, dirNames ? 0 : parts.size() - 1);
            p.dataOffset = LocateData(source, e, directory_.directoryOffset);
        }
        entries_.push_back(std::move(p));
    }
    RefuseOverlaps(entries_);
}

std::string JoinPath(const std::string& base, const std::string& path) {
    if (base.empty() || IsSeparator(base.back())) return base + path;
    return base + kPathSeparator + path;
}

}  // namespace kal::zipreader
