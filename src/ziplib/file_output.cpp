#include "ziplib/file_output.h"

#include <map>
#include <set>

#include "sys/exception.h"
#include "sys/file.h"
#include "sys/path.h"
#include "sys/text.h"
#include "ziplib/unfinished_file.h"
#include "zipreader/entry_name.h"
#include "zipreader/zip_error.h"

namespace kal::ziplib {

using zipreader::PlannedEntry;
using zipreader::QuotedName;
using zipreader::ZipError;

namespace {

uint64_t Add(uint64_t a, uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

class EntryFile : public OutputFile {
public:
    EntryFile(const PlannedEntry& entry, bool replace, bool exists, Committer& committer)
        : file_(std::make_unique<UnfinishedFile>(entry, replace, exists)), entry_(*entry.entry), committer_(committer) {}
    bool IsOpen() const { return file_->IsOpen(); }

    void Write(const unsigned char* data, size_t size) override {
        try {
            file_->File().Write(data, size);
        } catch (const Exception& e) {
            throw ZipError(DZ_ERR_WRITE, "Cannot write entry " + QuotedName(entry_.Name()) + ": " + e.Message());
        }
    }
    // A new file is in place once closed; only a move over another waits for the committer.
    void Commit() override {
        if (file_->InPlace()) {
            committer_.Check();
            file_->Commit();
        } else {
            committer_.Commit(std::move(file_));
        }
    }

private:
    std::unique_ptr<UnfinishedFile> file_;
    const zipreader::Entry& entry_;
    Committer& committer_;
};

}  // namespace

FileOutput::FileOutput(const std::string& baseDir) : baseDir_(baseDir), folders_(baseDir) {}

void FileOutput::CheckBase() {
    if (baseDir_.empty() || !sys::DirectoryExists(baseDir_))
        throw ZipError(DZ_ERR_NO_BASE_DIR, "The base folder \"" + baseDir_ + "\" does not exist");
}

std::string FileOutput::PathProblem(const std::string& path) { return sys::PathLengthProblem(path); }

// So that a second installation over the first still works on a nearly full drive.
void FileOutput::CheckRoom(const std::vector<PlannedEntry>& plan, bool replace) {
    uint64_t needed = 0, replaced = 0;
    std::set<std::string> counted;  // a file that several entries replace frees its room once
    for (const PlannedEntry& p : plan) {
        if (p.entry->IsFolder()) {
            if (!p.path.empty()) folders_.Exists(p.path);  // so that what lies below a missing one is not looked for
            continue;
        }
        const std::optional<uint64_t> existing = folders_.Exists(p.Folder()) ? sys::FileSizeAt(p.path) : std::nullopt;
        if (existing) existing_.insert(&p);
        if (existing && !replace) continue;
        needed = Add(needed, p.entry->size);
        // Windows names a file in any letter case; counting it once per spelling would free its room twice.
        if (existing && counted.insert(sys::AsciiLower(p.path)).second) replaced = Add(replaced, *existing);
    }
    if (needed <= replaced) return;
    uint64_t available;
    try {
        available = sys::FreeSpace(baseDir_);
    } catch (const Exception& e) {
        throw ZipError(DZ_ERR_WRITE, e.Message());
    }
    if (needed - replaced <= available) return;
    // Not on the base folder's drive alone: a folder of the archive's may be another volume,
    // mounted there, which takes what lands in it.
    CheckRoomOnEachVolume(plan, replace);
}

// The folder on whose volume a file in folder lands: the folder, or the nearest above it that
// exists. folder is a view into the plan, as the folders that the run knows are.
std::string FileOutput::ExistingFolder(std::string_view folder) {
    std::string_view existing = sys::WithoutTrailingSeparator(folder);
    while (existing.size() > baseDir_.size() && !folders_.Exists(existing))
        existing = sys::WithoutTrailingSeparator(sys::ParentFolder(existing));
    return std::string(existing.size() > baseDir_.size() ? existing : sys::WithoutTrailingSeparator(baseDir_));
}

void FileOutput::CheckRoomOnEachVolume(const std::vector<PlannedEntry>& plan, bool replace) {
    struct Volume {
        std::string folder;  // where it is first met; the base folder for its own volume
        uint64_t needed = 0, replaced = 0;
    };
    std::map<std::string, Volume> volumes;
    std::map<std::string, std::string> volumeOfFolder;
    std::set<std::string> counted;
    try {
        volumes[sys::VolumeOf(baseDir_)].folder = baseDir_;
        for (const PlannedEntry& p : plan) {
            if (p.entry->IsFolder()) continue;
            const std::optional<uint64_t> existing = folders_.Exists(p.Folder()) ? sys::FileSizeAt(p.path) : std::nullopt;
            if (existing && !replace) continue;
            const std::string folder = ExistingFolder(p.Folder());
            auto known = volumeOfFolder.find(folder);
            if (known == volumeOfFolder.end()) known = volumeOfFolder.emplace(folder, sys::VolumeOf(folder)).first;
            Volume& volume = volumes[known->second];
            if (volume.folder.empty()) volume.folder = folder;
            volume.needed = Add(volume.needed, p.entry->size);
            if (existing && counted.insert(sys::AsciiLower(p.path)).second) volume.replaced = Add(volume.replaced, *existing);
        }
        for (const auto& [id, volume] : volumes) {
            if (volume.needed <= volume.replaced) continue;
            const uint64_t available = sys::FreeSpace(volume.folder);
            if (volume.needed - volume.replaced <= available) continue;
            throw ZipError(DZ_ERR_NO_SPACE, "Not enough free space: the archive needs " + std::to_string(volume.needed) +
                                                " bytes, the drive of \"" + volume.folder + "\" has " +
                                                std::to_string(available) + " bytes free" +
                                                (volume.replaced > 0 ? " besides the " + std::to_string(volume.replaced) +
                                                                           " bytes of the files it replaces"
                                                                     : ""));
        }
    } catch (const ZipError&) {
        throw;
    } catch (const Exception& e) {
        throw ZipError(DZ_ERR_WRITE, e.Message());
    }
}

void FileOutput::Finish() { committer_.Finish(); }

void FileOutput::MakeFolder(std::string_view folder, const zipreader::Entry& entry) { folders_.Make(folder, entry); }

std::unique_ptr<OutputFile> FileOutput::Create(const PlannedEntry& entry, bool replace) {
    committer_.Check();
    auto file = std::make_unique<EntryFile>(entry, replace, existing_.count(&entry) != 0, committer_);
    if (!file->IsOpen()) return nullptr;
    return file;
}

}  // namespace kal::ziplib
