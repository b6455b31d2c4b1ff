#pragma once
// Crash states of a piece of work on the disk, built from what it did: the file layer reports each
// call that changes something (sys/file_observer.h), from the installer's code and from the zip
// library's alike, and after each one this takes what a process kill at that moment would leave
// (the files as they are) and what a power cut would leave (each file as its last flush left it:
// bytes written since are gone; names, links and folders as they are, since the system keeps those
// in the order of the calls). POSIX only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kal::test {

// A folder tree as it lies on the disk, enough to lay it down again.
struct Tree {
    enum class Kind { File, Folder, Link };
    struct Item {
        std::string path;  // below the tree's root, "/" between names
        Kind kind = Kind::File;
        std::shared_ptr<const std::string> content;  // a file's bytes, a link's target
        uint64_t device = 0, inode = 0;              // the same for each name of one file
        unsigned mode = 0;
    };
    std::vector<Item> items;  // a folder before what it holds, in name order
    // The same names, kinds, bytes and links.
    std::string Fingerprint() const;
};
Tree ReadTree(const std::string& root);
// Lays the tree down at root, emptied first; a folder where another volume is mounted stays there
// (emptied), so that the volumes are what they were.
void LayDown(const Tree& tree, const std::string& root);

class CrashRecorder {
public:
    struct Point {
        std::string call;  // what the call did, for a failure's message
        Tree killed, powerCut;
    };

    explicit CrashRecorder(std::string root);
    ~CrashRecorder();
    CrashRecorder(const CrashRecorder&) = delete;
    CrashRecorder& operator=(const CrashRecorder&) = delete;

    // Runs body, recording a point after each change below root. Raises std::runtime_error when a
    // point could not be taken.
    void Record(const std::function<void()>& body);
    const std::vector<Point>& Points() const { return points_; }

    void OnChange(int change, const char* path, const char* second, int descriptor);
    void Fail(const std::string& why);

private:
    struct Durable;
    std::string root_;
    std::unique_ptr<Durable> durable_;
    std::vector<Point> points_;
    std::string failure_;
};

}  // namespace kal::test
