// Folders and files at the edges: paths too deep or too long for the system, read-only targets,
// names that are taken.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sys/exception.h"
#include "sys/file.h"

using namespace kal::sys;
namespace fs = std::filesystem;

namespace {

std::string Fresh(const std::string& name) {
    const std::string dir = ::testing::TempDir() + name;
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    fs::create_directories(dir);
    return dir;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Repeat(const std::string& piece, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += piece;
    return s;
}

}  // namespace

TEST(Folders, MadeLevelByLevelWhateverTheDepth) {
    const std::string base = Fresh("kal_deep_folders");
    // Deeper than a plain Windows path may be: the system gets it in its long form.
    const std::string deep = base + Repeat("/level", 60);
    ASSERT_TRUE(ForceDirectories(deep + "/"));
    EXPECT_TRUE(DirectoryExists(deep));
    EXPECT_TRUE(ForceDirectories(deep));

    // 32,000 levels below a file: they once took one stack frame and one copy of the path
    // each on the way up to the file, and ran out of stack before the first level failed.
    std::ofstream(base + "/file") << "no folder";
    EXPECT_FALSE(ForceDirectories(base + "/file" + Repeat("/a", 32000)));
    EXPECT_EQ(ReadAll(base + "/file"), "no folder");
    std::error_code ignored;
    fs::remove_all(base, ignored);
}

TEST(Folders, PathLengthProblemNamesWhatIsTooLong) {
    const std::string base = ::testing::TempDir();
    struct Case {
        std::string path;
        const char* problem;  // nullptr: it fits
    } cases[] = {
        {base + "short.txt", nullptr},
        {base + std::string(255, 'n'), nullptr},
        {base + Repeat("d/", 500) + "f", nullptr},
        {base + std::string(256, 'n'), "a name in its path is longer than the 255"},
        {base + Repeat("a/", 32000) + "f", "its path is longer than the"},
    };
    for (const Case& c : cases) {
        const std::string problem = PathLengthProblem(c.path);
        if (c.problem == nullptr)
            EXPECT_EQ(problem, "") << c.path.size();
        else
            EXPECT_EQ(problem.find(c.problem), 0u) << problem;
    }
}

TEST(Files, ReplaceTakesTheTargetsPlaceEvenWhenItIsReadOnly) {
    const std::string dir = Fresh("kal_replace");
    const std::string target = dir + "/target.txt", source = dir + "/new.txt";
    std::ofstream(target) << "old";
    fs::permissions(target, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    std::ofstream(source) << "new";
    ASSERT_TRUE(MoveReplacing(source, target)) << LastErrorText();
    EXPECT_EQ(ReadAll(target), "new");
    EXPECT_FALSE(FileExists(source));
    EXPECT_NE(fs::status(target).permissions() & fs::perms::owner_write, fs::perms::none);

    EXPECT_FALSE(MoveReplacing(dir + "/absent.txt", target));
    EXPECT_EQ(ReadAll(target), "new");

    // Deleting one goes as its owner may, read-only or not.
    fs::permissions(target, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_TRUE(DeleteFileAt(target)) << LastErrorText();
    EXPECT_FALSE(FileExists(target));
}

TEST(Files, CreateNewNeverTouchesAFileOfTheSameName) {
    const std::string dir = Fresh("kal_create_new");
    std::ofstream(dir + "/taken.txt") << "keep";
    fs::create_directory(dir + "/folder");
    EXPECT_FALSE(File::CreateNew(dir + "/taken.txt"));
    EXPECT_FALSE(File::CreateNew(dir + "/folder"));
    EXPECT_EQ(ReadAll(dir + "/taken.txt"), "keep");
    EXPECT_THROW(File::CreateNew(dir + "/missing/free.txt"), kal::Exception);
    File::CreateNew(dir + "/free.txt")->Write("x", 1);
    EXPECT_EQ(FileSizeAt(dir + "/free.txt"), 1u);
    EXPECT_EQ(FileSizeAt(dir + "/missing.txt"), std::nullopt);
    EXPECT_EQ(FileSizeAt(dir), std::nullopt) << "a folder has no file size";
    EXPECT_GT(FreeSpace(dir), 0u);
    EXPECT_THROW(FreeSpace(dir + "/missing/folder"), kal::Exception);
}

// What the data backup builds on: a link is the file itself under a second name, a copy is another
// file with the same bytes and times, and neither ever takes a name that is in use.
TEST(Files, LinksAreTheFileCopiesAreAnotherAndNeitherTakesANameInUse) {
    const std::string dir = Fresh("kal_links");
    const std::string shop = dir + "/shop.dat", link = dir + "/link.dat", copy = dir + "/copy.dat";
    std::ofstream(shop) << "the shop's data";
    fs::last_write_time(shop, fs::last_write_time(shop) - std::chrono::hours(24 * 90));
    std::ofstream(dir + "/taken.dat") << "keep";

    ASSERT_TRUE(LinkFile(shop, link)) << LastErrorText();
    EXPECT_TRUE(SameFile(shop, link));
    EXPECT_EQ(ReadAll(link), "the shop's data");
    EXPECT_FALSE(LinkFile(shop, dir + "/taken.dat"));
    EXPECT_FALSE(LinkFile(dir + "/absent.dat", dir + "/other.dat"));

    ASSERT_TRUE(CopyToNew(shop, copy)) << LastErrorText();
    EXPECT_FALSE(SameFile(shop, copy));
    EXPECT_EQ(ReadAll(copy), "the shop's data");
    EXPECT_EQ(fs::last_write_time(copy), fs::last_write_time(shop)) << "the copy looks made today";
    EXPECT_FALSE(CopyToNew(shop, dir + "/taken.dat"));
    EXPECT_EQ(ReadAll(dir + "/taken.dat"), "keep");
    EXPECT_FALSE(CopyToNew(dir + "/absent.dat", dir + "/other.dat"));
    EXPECT_FALSE(FileExists(dir + "/other.dat"));
    EXPECT_FALSE(SameFile(shop, dir + "/absent.dat"));

    fs::create_directory(dir + "/folder");
    std::vector<std::string> listed;
    for (const FolderItem& item : ListFolder(dir)) listed.push_back(item.name + (item.folder ? "/" : ""));
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"copy.dat", "folder/", "link.dat", "shop.dat", "taken.dat"}));
    EXPECT_TRUE(ListFolder(dir + "/folder").empty());
    EXPECT_THROW(ListFolder(dir + "/absent"), kal::Exception);
}
