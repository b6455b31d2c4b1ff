#include "archive_check.h"

#include <memory>

#include "cp850.h"
#include "sys/path.h"
#include "sys/text.h"
#include "ziplib/extractor.h"
#include "zipreader/entry_name.h"
#include "zipreader/zip_directory.h"

namespace kal::release {

using zipreader::Entry;
using zipreader::QuotedName;

namespace {

// The limits that the installer's file layer checks on Windows (sys/file_win.cpp), whatever
// system this check runs on: 255 UTF-16 units per name, 32,767 for the whole path in its
// "\\?\" form.
std::string WindowsPathProblem(const std::string& path) {
    const std::u16string wide = sys::Utf8ToUtf16(path);
    size_t name = 0;
    for (const char16_t c : wide) {
        name = sys::IsSeparator(c) ? 0 : name + 1;
        if (name > 255) return "a name in its path is longer than the 255 characters that Windows allows";
    }
    if (wide.size() + 4 >= 32767) return "its path is longer than the 32767 characters that Windows allows";
    return {};
}

class Dropped : public ziplib::OutputFile {
public:
    void Write(const unsigned char*, size_t) override {}
    void Commit() override {}
};

// Where the installer's files would go on Windows; every file's data are decoded and checked
// all the same, and then dropped.
class WindowsDryRun : public ziplib::ExtractOutput {
public:
    void CheckBase() override {}
    std::string PathProblem(const std::string& path) override { return WindowsPathProblem(path); }
    void CheckRoom(const std::vector<zipreader::PlannedEntry>&, bool) override {}  // the shop's drive is not known here
    void MakeFolder(std::string_view, const Entry&) override {}
    std::unique_ptr<ziplib::OutputFile> Create(const zipreader::PlannedEntry&, bool) override {
        return std::make_unique<Dropped>();
    }
};

class Unattended : public ziplib::ExtractEvents {
public:
    bool Total(uint64_t bytes) override {
        total = bytes;
        return false;
    }
    bool Progress(uint64_t) override { return false; }
    bool Information(const std::string&) override { return false; }
    bool AskPassword(const std::string&, std::string&) override { return false; }  // the installer's one password
    uint64_t total = 0;
};

bool IsAscii(const std::string& bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// A name without the UTF-8 flag or an Info-ZIP Unicode path field is read in the OEM code page of
// the machine that unpacks it. Bytes that are valid UTF-8 were written as UTF-8 and stored
// unmarked; others are taken to be in an OEM code page already.
void CheckNameMarking(const std::string& path, ArchiveReport& report) {
    zipreader::FileSource source(path);
    for (const Entry& e : zipreader::ReadDirectory(source).entries) {
        if ((e.flags & zipreader::kFlagUtf8) || !e.unicodeName.empty() || IsAscii(e.rawName)) continue;
        const std::string seen = QuotedName(Cp850ToUtf8(e.rawName));
        if (zipreader::IsUtf8(e.rawName))
            report.problems.push_back("Entry " + QuotedName(e.rawName) +
                                      " is stored in UTF-8 without the UTF-8 flag: Windows with OEM code page 850"
                                      " (Belgian, Dutch) reads it as " + seen);
        else
            report.notes.push_back("an entry's name is stored in an OEM code page, without the UTF-8 flag:"
                                   " Windows with code page 850 (Belgian, Dutch) reads it as " + seen);
    }
}

}  // namespace

ArchiveReport CheckArchive(const std::string& path, const std::string& password, const std::string& base) {
    ArchiveReport report;
    ziplib::ExtractJob job;
    job.archivePath = path;
    job.baseDir = base;
    job.password = password;
    try {
        WindowsDryRun output;
        Unattended events;
        report.entries = static_cast<uint64_t>(ziplib::Extract(job, events, output));
        report.bytes = events.total;
    } catch (const Exception& failure) {
        report.problems.push_back(failure.Message());
    }
    try {
        CheckNameMarking(path, report);
    } catch (const Exception&) {
        // A directory that cannot be read is the extraction's problem, reported above.
    }
    return report;
}

}  // namespace kal::release
