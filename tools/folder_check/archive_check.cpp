#include "archive_check.h"

#include <optional>

#include "sys/text.h"
#include "ziplib/entry_decoder.h"
#include "ziplib/entry_pipeline.h"
#include "zipreader/entry_name.h"
#include "zipreader/extraction_plan.h"
#include "zipreader/zip_error.h"

namespace kal::release {

using zipreader::Entry;
using zipreader::PlannedEntry;
using zipreader::QuotedName;

namespace {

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

}  // namespace

ArchiveReport CheckArchive(const std::string& path, const std::string& password, const std::string& base) {
    ArchiveReport report;
    try {
        zipreader::FileSource source(path);
        const zipreader::ExtractionPlan plan(source, true, {}, base);
        for (const PlannedEntry& p : plan.Entries()) {
            const Entry& e = *p.entry;
            ++report.entries;
            report.bytes += e.size;
            std::string problem;
            if (!p.path.empty()) {
                // As the library checks them on Windows: the entry's path, and the longest name
                // that its unfinished file can have in its folder.
                problem = WindowsPathProblem(p.path);
                if (problem.empty() && !e.IsFolder())
                    problem = WindowsPathProblem(zipreader::JoinPath(p.Folder(), "~1000.dz-partial"));
                if (!problem.empty()) problem = "Entry " + QuotedName(e.Name()) + " refused: " + problem;
            }
            if (problem.empty() && !e.IsFolder()) {
                try {
                    std::optional<ziplib::ZipDecrypter> keys;
                    if (e.Encrypted()) {
                        keys = ziplib::TryPassword(source, e, p.dataOffset, password);
                        if (!keys) throw zipreader::ZipError(DZ_ERR_PASSWORD, "Wrong password for entry " + QuotedName(e.Name()));
                    }
                    // Decoded to the end and thrown away: the CRC and the damage show only there.
                    const uint64_t header = keys ? 12 : 0;
                    ziplib::EntryPipeline data(source, {{&e, p.dataOffset + header, e.compressedSize - header, keys}});
                    const unsigned char* plain;
                    while (data.Next(plain) > 0) {
                    }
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
