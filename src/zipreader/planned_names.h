#pragma once
// The files and folders that an extraction makes, by name, so that a name that the archive needs
// both as a file and as a folder ("def" and "def/foo") is refused with the other name rules,
// before anything is written, rather than when the second of them is made.
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace kal::zipreader {

class PlannedNames {
public:
    // An entry's names below the base folder (SafeComponents). Raises ZipError(DZ_ERR_BAD_NAME)
    // naming the entry when one of them is a file of the archive and a folder of it too. Names
    // are compared as Windows compares them, ASCII letters in either case.
    void Add(const std::vector<std::string>& parts, bool folder, const std::string& entryName);

private:
    struct Node {
        bool file = false;
        bool folder = false;
    };
    // A tree kept flat, so that a name of many thousand levels is neither copied per level nor
    // taken apart by recursion: each node is found by its parent's number and its own name.
    std::unordered_map<std::string, size_t> children_;
    std::vector<Node> nodes_ = std::vector<Node>(1);  // the base folder
};

}  // namespace kal::zipreader
