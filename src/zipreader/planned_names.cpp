#include "zipreader/planned_names.h"

#include "sys/text.h"
#include "zipreader/entry_name.h"
#include "zipreader/zip_error.h"

namespace kal::zipreader {

void PlannedNames::Add(const std::vector<std::string>& parts, bool folder, const std::string& entryName) {
    size_t node = 0;
    std::string key;
    for (size_t i = 0; i < parts.size(); ++i) {
        key = std::to_string(node);
        key += '/';
        key += sys::AsciiLower(parts[i]);
        const auto [it, added] = children_.emplace(key, nodes_.size());
        if (added) nodes_.emplace_back();
        node = it->second;
        Node& n = nodes_[node];
        const bool asFolder = folder || i + 1 < parts.size();
        if (asFolder ? n.file : n.folder) {
            std::string both;
            for (size_t k = 0; k <= i; ++k) both += (k ? "/" : "") + parts[k];
            throw ZipError(DZ_ERR_BAD_NAME, "Entry " + QuotedName(entryName) + " refused: " + QuotedName(both) +
                                                " is both a file and a folder in the archive");
        }
        (asFolder ? n.folder : n.file) = true;
    }
}

}  // namespace kal::zipreader
