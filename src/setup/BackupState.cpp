#include "setup/BackupState.h"

#include <charconv>
#include <string_view>

#include "sys/exception.h"
#include "sys/file.h"
#include "sys/path.h"
#include "sys/text.h"

namespace kal {

namespace {

constexpr std::string_view kHeader = "Reservekopie van de gegevens, gemaakt door Setup.exe.";
constexpr std::string_view kEnd = "end";
constexpr char kRecordName[] = "state.txt";
constexpr char kNewRecordName[] = "state.new";
constexpr char kScratchName[] = "copy.tmp";
// A record names every kept file: a few hundred thousand of them fit.
constexpr uint64_t kLargestRecord = 64u << 20;

std::string OwnFolder(const std::string& backupFolder) { return sys::JoinPath(backupFolder, kBackupOwnFolder); }
std::string RecordPath(const std::string& backupFolder) { return sys::JoinPath(OwnFolder(backupFolder), kRecordName); }
std::string NewRecordPath(const std::string& backupFolder) { return sys::JoinPath(OwnFolder(backupFolder), kNewRecordName); }

std::string_view StageWord(BackupStage stage) {
    switch (stage) {
    case BackupStage::Unfinished:
        return "unfinished";
    case BackupStage::Finished:
        return "finished";
    case BackupStage::SetAside:
        return "set-aside";
    }
    return {};
}

std::string Hex(uint32_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(8, '0');
    for (int i = 7; i >= 0; --i, value >>= 4) text[static_cast<size_t>(i)] = kDigits[value & 0xF];
    return text;
}

template <class Number>
bool ParseNumber(std::string_view text, Number& value, int base) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// A name of a file below the backup folder: relative, with no "." or ".." in it. A record is outside
// input (anyone may have edited it): a name that leads elsewhere makes it damaged.
bool IsNameBelow(std::string_view name) {
    if (name.empty() || sys::IsSeparator(name[0]) || name.find(':') != std::string_view::npos) return false;
    for (size_t at = 0; at <= name.size();) {
        size_t end = at;
        while (end < name.size() && !sys::IsSeparator(name[end])) ++end;
        const std::string_view part = name.substr(at, end - at);
        if (part.empty() || part == "." || part == "..") return false;
        at = end + 1;
    }
    return true;
}

// "file=<crc> <size> <name>"
bool ParseWritten(std::string_view line, BackupRecord& record) {
    const size_t space = line.find(' ');
    const size_t second = space == std::string_view::npos ? space : line.find(' ', space + 1);
    if (second == std::string_view::npos || second + 1 >= line.size()) return false;
    WrittenFile file;
    if (!ParseNumber(line.substr(0, space), file.crc, 16) || !ParseNumber(line.substr(space + 1, second - space - 1), file.size, 10))
        return false;
    record.written[WrittenKey(std::string(line.substr(second + 1)))].push_back(file);
    return true;
}

// The record of the installer's first version with a put-back: its header, run and stage only.
bool ReadFirstVersion(const std::vector<std::string_view>& lines, BackupRecord& record) {
    if (lines.size() != 3 || lines[1].substr(0, 4) != "run=") return false;
    record.run = std::string(lines[1].substr(4));
    if (lines[2] == "state=unfinished") {
        record.stage = BackupStage::Unfinished;
    } else if (lines[2] == "state=finished") {
        // Its run named the folder in a box when it finished.
        record.stage = BackupStage::Finished;
        record.told = true;
    } else {
        return false;
    }
    return true;
}

RecordFound Parse(const std::string& text, const std::string& folderName, BackupRecord& record) {
    std::vector<std::string_view> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        at = end + 1;
    }
    if (lines.empty() || lines[0] != kHeader) return RecordFound::Damaged;
    if (lines.back() != kEnd) return ReadFirstVersion(lines, record) ? RecordFound::Good : RecordFound::Damaged;
    bool stage = false, told = false;
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) return RecordFound::Damaged;
        const std::string_view key = line.substr(0, equals), value = line.substr(equals + 1);
        if (key == "folder") {
            record.folder = std::string(value);
        } else if (key == "run") {
            record.run = std::string(value);
        } else if (key == "state") {
            stage = true;
            if (value == StageWord(BackupStage::Unfinished)) record.stage = BackupStage::Unfinished;
            else if (value == StageWord(BackupStage::Finished)) record.stage = BackupStage::Finished;
            else if (value == StageWord(BackupStage::SetAside)) record.stage = BackupStage::SetAside;
            else return RecordFound::Damaged;
        } else if (key == "told") {
            told = value == "yes" || value == "no";
            if (!told) return RecordFound::Damaged;
            record.told = value == "yes";
        } else if (key == "file") {
            if (!ParseWritten(value, record)) return RecordFound::Damaged;
        } else if (key == "readonly") {
            if (!IsNameBelow(value)) return RecordFound::Damaged;
            record.readOnly.insert(std::string(value));
        } else {
            return RecordFound::Damaged;
        }
    }
    if (!stage || !told || record.folder.empty()) return RecordFound::Damaged;
    return sys::EqualsNoCase(record.folder, folderName) ? RecordFound::Good : RecordFound::Foreign;
}

}  // namespace

std::string WrittenKey(const std::string& name) {
    std::string key = sys::AsciiLower(name);
    for (char& c : key)
        if (c == '/') c = '\\';
    return key;
}

void WriteBackupRecord(const std::string& backupFolder, const BackupRecord& record) {
    const std::string own = OwnFolder(backupFolder);
    if (!sys::DirectoryExists(own) && !sys::CreateDir(own))
        throw Exception("Cannot create folder " + own + ". " + sys::LastErrorText());
    std::string text = std::string(kHeader) + "\r\nfolder=" + record.folder + "\r\nrun=" + record.run + "\r\nstate=" +
                       std::string(StageWord(record.stage)) + "\r\ntold=" + (record.told ? "yes" : "no") + "\r\n";
    for (const auto& [name, versions] : record.written)
        for (const WrittenFile& file : versions)
            text += "file=" + Hex(file.crc) + " " + std::to_string(file.size) + " " + name + "\r\n";
    for (const std::string& name : record.readOnly) text += "readonly=" + name + "\r\n";
    text += std::string(kEnd) + "\r\n";
    {
        sys::File file = sys::File::Open(NewRecordPath(backupFolder), sys::FileMode::CreateWrite);
        file.Write(text.data(), text.size());
        file.Flush();
    }
    if (!sys::MoveReplacing(NewRecordPath(backupFolder), RecordPath(backupFolder), sys::Durability::OnDisk))
        throw Exception("Cannot write " + RecordPath(backupFolder) + ". " + sys::LastErrorText());
}

ReadRecord ReadBackupRecord(const std::string& backupFolder) {
    ReadRecord read;
    const std::string path = RecordPath(backupFolder);
    if (!sys::FileExists(path)) return read;
    read.found = RecordFound::Damaged;
    std::string text;
    try {
        sys::File file = sys::File::Open(path, sys::FileMode::OpenRead);
        const uint64_t size = file.Size();
        if (size > kLargestRecord) return read;
        text.resize(static_cast<size_t>(size));
        file.ReadExact(text.data(), text.size());
    } catch (const Exception&) {
        return read;
    }
    const std::string_view folder = sys::WithoutTrailingSeparator(backupFolder);
    const size_t slash = folder.find_last_of("/\\");
    const std::string folderName(slash == std::string_view::npos ? folder : folder.substr(slash + 1));
    read.found = Parse(text, folderName, read.record);
    return read;
}

std::string BackupScratchFile(const std::string& backupFolder) { return sys::JoinPath(OwnFolder(backupFolder), kScratchName); }

bool HoldsNothingOfTheShops(const std::string& backupFolder) {
    for (const sys::FolderItem& item : sys::ListFolder(backupFolder)) {
        if (item.name != kBackupOwnFolder || !item.folder) return false;
        for (const sys::FolderItem& own : sys::ListFolder(OwnFolder(backupFolder)))
            if (own.folder || own.link || (own.name != kRecordName && own.name != kNewRecordName && own.name != kScratchName))
                return false;
    }
    return true;
}

bool RemoveBackupState(const std::string& backupFolder) {
    const std::string own = OwnFolder(backupFolder);
    if (!sys::DirectoryExists(own)) return true;
    for (const char* name : {kNewRecordName, kScratchName}) sys::DeleteFileAt(sys::JoinPath(own, name));
    sys::DeleteFileAt(RecordPath(backupFolder));
    return sys::RemoveDir(own);
}

}  // namespace kal
