#pragma once
// The rows of the tool-made archives' table (make_tool_archives.py): the archive, its verdict
// ("same", or "refused: " and the words that the refusal holds) and why the row is there.
#include <fstream>
#include <string>
#include <vector>

namespace kal::ziplib_test {

struct ToolArchive {
    std::string archive, verdict, why;

    bool Refused() const { return verdict.rfind(kRefused, 0) == 0; }
    std::string RefusalText() const { return verdict.substr(sizeof kRefused - 1); }

    static constexpr char kRefused[] = "refused: ";
};

inline std::vector<ToolArchive> ToolArchiveTable(const std::string& folder) {
    std::vector<ToolArchive> rows;
    std::ifstream table(folder + "/table.tsv");
    for (std::string line; std::getline(table, line);) {
        const size_t a = line.find('\t'), b = line.find('\t', a + 1);
        rows.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
    }
    return rows;
}

}  // namespace kal::ziplib_test
