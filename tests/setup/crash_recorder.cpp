/*
 * Reports from the file layer arrive at the two extern "C" functions at the end, which pass them
 * to the CrashRecorder that is inside Record. For each change below its root, OnChange reads the
 * whole tree as the killed state, then copies it and swaps every file's bytes for those in Durable
 * to get the powerCut state. Files are known by device and inode, so renames and hard links don't
 * lose track of their bytes. LayDown puts such a tree back on the disk, and Fingerprint lets a
 * caller skip states it has already tried. The reading and laying down use POSIX calls directly.
 */
#include "setup/crash_recorder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <cstring>
#include <map>
#include <stdexcept>
#include <utility>

#include "sys/file_observer.h"

namespace kal::test {

namespace {

// Null while nothing is being recorded, and reports are then dropped. There is one slot, so one
// recorder records at a time; it is atomic because reports come from several threads.
std::atomic<CrashRecorder*> g_recording{nullptr};
// The zip library puts its files in place on a thread of its own. Each call of the file layer
// holds this from before it begins until it has been reported, so that a point, taken in the
// report, sees every other thread's call whole or not at all.
std::recursive_mutex g_taking;

std::string ReadAll(int fd) {
    std::string bytes;
    char buffer[65536];
    for (;;) {
        // Reads at an explicit offset, the count of bytes so far, so the descriptor's own position
        // is neither used nor moved.
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(bytes.size()));
        if (n <= 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
}

std::string ReadFileAt(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
    std::string bytes = ReadAll(fd);
    ::close(fd);
    return bytes;
}

void ReadInto(const std::string& root, const std::string& relative, Tree& tree) {
    DIR* dir = ::opendir((root + "/" + relative).c_str());
    if (dir == nullptr) throw std::runtime_error("cannot list " + root + "/" + relative);
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
    ::closedir(dir);
    // readdir promises no order. Sorting makes equal trees give equal item lists, which
    // Fingerprint relies on.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        Tree::Item item;
        item.path = relative.empty() ? name : relative + "/" + name;
        const std::string full = root + "/" + item.path;
        struct stat st {};
        if (::lstat(full.c_str(), &st) != 0) continue;  // gone meanwhile
        item.device = st.st_dev;
        item.inode = st.st_ino;
        item.mode = st.st_mode & 07777;
        if (S_ISDIR(st.st_mode)) {
            item.kind = Tree::Kind::Folder;
            // Goes in before the descent, so that LayDown makes a folder before it needs to put
            // anything in it.
            tree.items.push_back(item);
            ReadInto(root, item.path, tree);
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            item.kind = Tree::Kind::Link;
            // readlink adds no terminator and returns the length: for a target of "a/b" the 4096
            // bytes are cut to 3.
            std::string target(4096, '\0');
            const ssize_t n = ::readlink(full.c_str(), target.data(), target.size());
            target.resize(n > 0 ? static_cast<size_t>(n) : 0);
            item.content = std::make_shared<const std::string>(std::move(target));
        } else {
            item.content = std::make_shared<const std::string>(ReadFileAt(full));
        }
        tree.items.push_back(std::move(item));
    }
}

// Empties folder but for the folders below it where another volume is mounted; true when it
// kept one.
bool Empty(const std::string& folder, dev_t device) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) throw std::runtime_error("cannot list " + folder);
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
    ::closedir(dir);
    bool kept = false;
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;
        // lstat does not follow links, so a link to a folder is unlinked below and what it points
        // to stays untouched.
        if (S_ISDIR(st.st_mode)) {
            ::chmod(path.c_str(), 0755);
            // Another device number means a mount point, which rmdir would refuse. It is emptied
            // with its own device number, so that ordinary folders inside that volume are still
            // removed.
            if (st.st_dev != device) {
                Empty(path, st.st_dev);
                kept = true;
            } else if (Empty(path, device)) {
                // A kept folder keeps its parents too: with a volume mounted at DATA/OTHER, DATA
                // loses its files but stays, and the caller learns that from the result.
                kept = true;
            } else if (::rmdir(path.c_str()) != 0) {
                throw std::runtime_error("cannot remove " + path);
            }
        } else if (::unlink(path.c_str()) != 0) {
            throw std::runtime_error("cannot remove " + path);
        }
    }
    return kept;
}

// The tests search Point::call for these words, such as "move " at its start, so a changed name
// must be changed there as well.
const char* ChangeName(int change) {
    switch (static_cast<sys::FileChange>(change)) {
    case sys::FileChange::Create: return "create";
    case sys::FileChange::Write: return "write";
    case sys::FileChange::Flush: return "flush";
    case sys::FileChange::Move: return "move";
    case sys::FileChange::Link: return "link";
    case sys::FileChange::Delete: return "delete";
    case sys::FileChange::CreateFolder: return "create folder";
    case sys::FileChange::RemoveFolder: return "remove folder";
    case sys::FileChange::Attributes: return "attributes";
    }
    return "?";
}

}  // namespace

// Device and inode numbers differ each time a tree is laid down, so each file is numbered by first
// appearance instead: names a, b, c, where a and c are one file, give 0, 1, 0. Modes count as
// well. The size goes before the bytes because these, unlike names, may hold the zero separator.
std::string Tree::Fingerprint() const {
    std::map<std::pair<uint64_t, uint64_t>, size_t> files;
    std::string print;
    for (const Item& item : items) {
        print += item.path + '\0' + std::to_string(static_cast<int>(item.kind)) + '\0' + std::to_string(item.mode) + '\0';
        // Folders have no content to point to, so they must not reach the lines below.
        if (item.kind == Kind::Folder) continue;
        const auto [at, first] = files.emplace(std::make_pair(item.device, item.inode), files.size());
        print += std::to_string(at->second) + '\0';
        if (first) print += std::to_string(item.content->size()) + '\0' + *item.content + '\0';
    }
    return print;
}

Tree ReadTree(const std::string& root) {
    Tree tree;
    ReadInto(root, "", tree);
    return tree;
}

void LayDown(const Tree& tree, const std::string& root) {
    struct stat st {};
    if (::stat(root.c_str(), &st) != 0) throw std::runtime_error("no folder " + root);
    Empty(root, st.st_dev);
    std::map<std::pair<uint64_t, uint64_t>, std::string> made;
    std::vector<std::pair<std::string, unsigned>> folderModes;
    for (const Tree::Item& item : tree.items) {
        const std::string path = root + "/" + item.path;
        switch (item.kind) {
        case Tree::Kind::Folder:
            // EEXIST is expected for the folders that Empty kept: mount points and those above
            // them.
            if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) throw std::runtime_error("cannot make " + path);
            // The real mode waits until the end, since a folder without write permission could
            // refuse its own files.
            folderModes.emplace_back(path, item.mode);
            break;
        case Tree::Kind::Link:
            if (::symlink(item.content->c_str(), path.c_str()) != 0) throw std::runtime_error("cannot link " + path);
            break;
        case Tree::Kind::File: {
            const auto key = std::make_pair(item.device, item.inode);
            const auto other = made.find(key);
            // A further name of a file already made becomes a hard link, so that a later write
            // through one name shows in the other, as before.
            if (other != made.end()) {
                if (::link(other->second.c_str(), path.c_str()) != 0) throw std::runtime_error("cannot link " + path);
                break;
            }
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0) throw std::runtime_error("cannot make " + path + ": " + std::strerror(errno));
            // write may take fewer bytes than asked, so this goes on from where it stopped. An
            // empty file skips the loop.
            for (size_t done = 0; done < item.content->size();) {
                const ssize_t n = ::write(fd, item.content->data() + done, item.content->size() - done);
                if (n <= 0) throw std::runtime_error("cannot write " + path);
                done += static_cast<size_t>(n);
            }
            ::fchmod(fd, item.mode);
            ::close(fd);
            made.emplace(key, path);
            break;
        }
        }
    }
    // Backwards, so inner folders come before outer ones: once a parent loses search permission,
    // the paths below it can't be reached.
    for (auto it = folderModes.rbegin(); it != folderModes.rend(); ++it) ::chmod(it->first.c_str(), it->second);
}

// What each file holds on the disk: as it was when recording began, or at its last flush; a file
// made since that was never flushed holds nothing.
struct CrashRecorder::Durable {
    // A flush puts in a new pointer and leaves the old string alone, so earlier points that share
    // it keep their bytes.
    std::map<std::pair<uint64_t, uint64_t>, std::shared_ptr<const std::string>> bytes;
};

CrashRecorder::CrashRecorder(std::string root) : root_(std::move(root)), durable_(std::make_unique<Durable>()) {}

CrashRecorder::~CrashRecorder() {
    if (g_recording == this) g_recording = nullptr;
}

void CrashRecorder::Fail(const std::string& why) {
    // Keeps the first reason only. Record throws it once body is done, since an exception must not
    // travel through the file layer.
    if (failure_.empty()) failure_ = why;
}

void CrashRecorder::Record(const std::function<void()>& body) {
    // Taken before reports are let in: what is there at the start counts as being on the disk
    // already.
    for (const Tree::Item& item : ReadTree(root_).items)
        if (item.kind == Tree::Kind::File) durable_->bytes[{item.device, item.inode}] = item.content;
    g_recording = this;
    try {
        body();
    } catch (...) {
        g_recording = nullptr;
        throw;
    }
    g_recording = nullptr;
    if (!failure_.empty()) throw std::runtime_error("the recorder failed: " + failure_);
}

// Runs with g_taking held by kal_sys_file_changed; durable_ and points_ have no other lock.
void CrashRecorder::OnChange(int change, const char* path, const char* second, int descriptor) {
    const auto kind = static_cast<sys::FileChange>(change);
    // Done before the check on root, so a file flushed elsewhere and then moved below root still
    // has its flushed bytes.
    if (descriptor >= 0 && (kind == sys::FileChange::Create || kind == sys::FileChange::Flush)) {
        struct stat st {};
        if (::fstat(descriptor, &st) == 0) {
            auto& bytes = durable_->bytes[{st.st_dev, st.st_ino}];
            if (kind == sys::FileChange::Create) {
                // A new file can get the inode number of a deleted one, whose bytes would
                // otherwise come back here.
                bytes = std::make_shared<const std::string>();
            } else {
                // The descriptor may be open for writing only: read through a new one.
                bytes = std::make_shared<const std::string>(ReadFileAt("/proc/self/fd/" + std::to_string(descriptor)));
            }
        }
    }
    // The slash keeps a root of /tmp/a from matching /tmp/ab/x; the root itself does not count as
    // below.
    const auto below = [this](const char* p) { return p != nullptr && std::string(p).rfind(root_ + "/", 0) == 0; };
    // One side is enough: a move into root or out of it changes the tree.
    if (!below(path) && !below(second)) return;
    Point point;
    point.call = std::string(ChangeName(change)) + " " + path + (second != nullptr ? std::string(" -> ") + second : "");
    point.killed = ReadTree(root_);
    point.powerCut = point.killed;
    static const auto kNothing = std::make_shared<const std::string>();
    for (Tree::Item& item : point.powerCut.items) {
        if (item.kind != Tree::Kind::File) continue;
        const auto durable = durable_->bytes.find({item.device, item.inode});
        // If "abc" was flushed and "de" written after it, killed holds "abcde" and powerCut "abc".
        // A file with no entry comes out empty.
        item.content = durable != durable_->bytes.end() ? durable->second : kNothing;
    }
    points_.push_back(std::move(point));
}

}  // namespace kal::test

// Called from the file layer of whichever module and thread made the call: nothing may pass back
// through it.
extern "C" void kal_sys_file_call(bool begins) {
    // Lock and unlock must come from the same thread. The mutex is recursive because the report,
    // made in between, locks it again.
    if (begins) kal::test::g_taking.lock();
    else kal::test::g_taking.unlock();
}

extern "C" void kal_sys_file_changed(const kal::sys::FileChangeReport* report) {
    kal::test::CrashRecorder* recorder = kal::test::g_recording;
    if (recorder == nullptr) return;
    std::lock_guard<std::recursive_mutex> taking(kal::test::g_taking);
    try {
        recorder->OnChange(static_cast<int>(report->change), report->path, report->second, report->descriptor);
    } catch (const std::exception& e) {
        recorder->Fail(e.what());
    }
}
