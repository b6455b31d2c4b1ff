#include "archive_check.h"

#include <optional>

#include "sys/text.h"
#include "ziplib/entry_decoder.h"
#include "zipreader/entry_name.h"
#include "zipreader/extraction_plan.h"
#include "zipreader/zip_error.h"

namespace kal::release {

using zipreader::Entry;
using zipreader::PlannedEntry;
using zipreader::QuotedName;

namespace {

class Discard : public ziplib::EntryOutput {
public:
    void Write(const unsigned char*, size_t) override {}
};

// The limits that the installer's file layer checks on Windows (sys/file_win.cpp), whatever
// system this check runs on: 255 UTF-16 units per name, 32,767 for the whole path in its
// "\\?\" form.
std::string WindowsPathProblem(const std::string& path) {
    const std::u16string wide = sys::Utf8ToUtf16(path);
    size_t name = 0;
    for (const char16_t c : wide) {
        name = (c == u'\\' || c == u'/') ? 0 : name + 1;
        if (name > 255) return "a name in its path is longer than the 255 characters that Windows allows";
    }
    if (wide.size() + 4 >= 32767) return "its path is longer than the 32767 characters that Windows allows";
    return {};
}

// Where the library writes a file entry before it takes its name: its folder, under the longest
// name an unfinished file can have.
std::string LongestPartialPath(const std::string& base, const std::string& path) {
    const size_t cut = path.rfind('\\');
    return base + (cut == std::string::npos ? std::string() : path.substr(0, cut + 1)) + "~1000.dz-partial";
}

// The refusals that the library makes while it extracts rather than in its plan.
std::string Unsupported(const Entry& e) {
    if (e.method == zipreader::kMethodAes || e.aes)
        return "Entry " + QuotedName(e.Name()) + " is encrypted with AES, which is not supported";
    if (e.Encrypted() && (e.flags & (zipreader::kFlagStrongEncryption | zipreader::kFlagMaskedDirectory)))
        return "Entry " + QuotedName(e.Name()) + " uses strong encryption, which is not supported";
    return {};
}

}  // namespace

ArchiveReport CheckArchive(const std::string& path, const std::string& password, const std::string& base) {
    ArchiveReport report;
    try {
        zipreader::FileSource source(path);
        // The plan joins names with this system's separator; the installer's are backslashes.
        const zipreader::ExtractionPlan plan(source, true, {});
        for (const PlannedEntry& p : plan.Entries()) {
            const Entry& e = *p.entry;
            ++report.entries;
            report.bytes += e.size;
            std::string target = p.path;
            for (char& c : target)
                if (c == zipreader::kPathSeparator) c = '\\';
            std::string problem = Unsupported(e);
            if (problem.empty()) {
                std::string length = target.empty() ? std::string() : WindowsPathProblem(base + target);
                if (length.empty() && !e.IsFolder()) length = WindowsPathProblem(LongestPartialPath(base, target));
                if (!length.empty()) problem = "Entry " + QuotedName(e.Name()) + " refused: " + length;
            }
            if (problem.empty() && !e.IsFolder()) {
                try {
                    std::optional<ziplib::ZipDecrypter> keys;
                    if (e.Encrypted()) {
                        keys = ziplib::TryPassword(source, e, p.dataOffset, password);
                        if (!keys) throw zipreader::ZipError(DZ_ERR_PASSWORD, "Wrong password for entry " + QuotedName(e.Name()));
                    }
                    Discard out;
                    ziplib::DecodeEntry(source, e, p.dataOffset, keys, out, false);
                } catch (const zipreader::ZipError& failure) {
                    problem = failure.Message();
                }
            }
            if (!problem.empty()) report.problems.push_back(problem);
        }
    } catch (const Exception& failure) {
        report.problems.push_back(failure.Message());
    }
    return report;
}

}  // namespace kal::release
