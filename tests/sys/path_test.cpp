// The path words at their edges: roots, shares, separators of both kinds, doubled separators.
#include <gtest/gtest.h>

#include <string>

#include "sys/path.h"

using namespace kal::sys;

namespace {

const std::string S(1, kPathSeparator);

TEST(Paths, JoinPutsOneSeparatorBetweenFolderAndName) {
    struct Case { std::string folder, name, joined; const char* why; };
    const Case cases[] = {
        {"C:\\Data", "a.txt", "C:\\Data" + S + "a.txt", "a separator is added"},
        {"C:\\Data\\", "a.txt", "C:\\Data\\a.txt", "the folder's own one is kept"},
        {"C:/Data/", "a.txt", "C:/Data/a.txt", "a forward slash counts as one"},
        {"C:\\", "a.txt", "C:\\a.txt", "a drive's root"},
        {"/", "a.txt", "/a.txt", "the root"},
        {"\\\\server\\share", "a.txt", "\\\\server\\share" + S + "a.txt", "a share"},
        {"", "a.txt", "a.txt", "no folder: the name as it is"},
    };
    for (const Case& c : cases) EXPECT_EQ(JoinPath(c.folder, c.name), c.joined) << c.why;
}

// The parent keeps its separator, so that a root's parent is still the root; taking the trailing
// separator off leaves a root's alone, which would name another folder without it.
TEST(Paths, ParentFolderAndTrailingSeparatorAtRootsAndShares) {
    struct Case { std::string path, parent, with, without; };
    const Case cases[] = {
        {"C:\\Data\\a.txt", "C:\\Data\\", "C:\\Data\\a.txt" + S, "C:\\Data\\a.txt"},
        {"C:\\Data\\\\", "C:\\Data\\\\", "C:\\Data\\\\", "C:\\Data"},
        {"C:/Data\\", "C:/Data\\", "C:/Data\\", "C:/Data"},
        {"C:\\a.txt", "C:\\", "C:\\a.txt" + S, "C:\\a.txt"},
        {"C:\\", "C:\\", "C:\\", "C:\\"},
        {"\\\\?\\C:\\", "\\\\?\\C:\\", "\\\\?\\C:\\", "\\\\?\\C:\\"},
        {"\\\\server\\share\\", "\\\\server\\share\\", "\\\\server\\share\\", "\\\\server\\share"},
        {"/a.txt", "/", "/a.txt" + S, "/a.txt"},
        {"//", "//", "//", "/"},
        {"D:run.exe", "", "D:run.exe" + S, "D:run.exe"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParentFolder(c.path), c.parent) << c.path;
        EXPECT_EQ(WithTrailingSeparator(c.path), c.with) << c.path;
        EXPECT_EQ(WithoutTrailingSeparator(c.path), c.without) << c.path;
    }
}

}  // namespace
