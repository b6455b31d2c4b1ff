// A re-install over a working shop, ended half-way as a power cut or Task Manager ends it: the
// real Setup.exe is killed while it keeps the shop's data, while it unpacks a large data entry,
// and while the next run puts the data back. At every point each file the shop had is whole in
// DATA or in the backup folder, no file under the shop's own name is a cut-off piece, and the run
// after it ends with a box that names the folder holding the shop's data. Also: a put-back that a
// virus scanner stands in the way of, and a folder of the data on a volume of its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "driver.h"
#include "install_run.h"
#include "setup/control_ids.h"

using namespace kal::e2e;
using namespace kal::ids;

namespace {

const fs::path kArchives = WindowsPath(L"" KAL_E2E_DATA_ARCHIVES);
const std::wstring kKept =
    L"De bestaande gegevens werden vervangen door een lege gegevensset. De vorige bestanden werden bewaard in de map:\n";

// The archive's GROOT.DAT is 90,000,000 random bytes in base64, 76 to a line.
constexpr uintmax_t kLargeEntrySize = 121578948;

// The shop: every file that many.zip replaces, and one it does not name.
std::map<std::wstring, std::string> ShopFiles() {
    std::map<std::wstring, std::string> files{
        {L"GLOBAL\\WINKEL.DAT", "the shop's own data"},
        {L"GROOT.DAT", "the shop's own large file"},
        {L"EIGEN.DAT", "orders, in no archive"},
    };
    for (int i = 0; i < KAL_E2E_MANY_FILES; ++i) {
        wchar_t name[32];
        std::swprintf(name, 32, L"VEEL\\F%05d.DAT", i);
        files[name] = "shop " + std::to_string(i);
    }
    return files;
}

std::string NewContent(const std::wstring& name) {
    std::wstring slashed = name;
    std::replace(slashed.begin(), slashed.end(), L'\\', L'/');
    return "nieuw " + Ansi(slashed) + "\n";
}

void MakeShop(const fs::path& data, const std::map<std::wstring, std::string>& files) {
    for (const auto& [name, content] : files) {
        fs::create_directories((data / name).parent_path());
        std::ofstream(data / name, std::ios::binary) << content;
    }
}

void ServeData(const wchar_t* archive) {
    fs::remove(kServed / L"data.zip");
    fs::copy_file(kArchives / archive, kServed / L"data.zip");
}

std::vector<fs::path> Backups(const fs::path& location) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(location))
        if (entry.is_directory() && entry.path().filename().wstring().rfind(L"DATA.bak-", 0) == 0) found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
}

// What the backup's record says of the run that made it.
std::string StageOf(const fs::path& backup) {
    const std::string record = ReadText(backup / L"~setup" / L"state.txt");
    if (record.find("\nstate=unfinished") != std::string::npos) return "unfinished";
    if (record.find("\nstate=finished") != std::string::npos) return "finished";
    if (record.find("\nstate=set-aside") != std::string::npos) return "set-aside";
    return "no record";
}

std::optional<std::string> ReadIfThere(const fs::path& path) {
    if (!fs::is_regular_file(path)) return std::nullopt;
    return ReadText(path);
}

// At a moment after the process was ended: each of the shop's files under its own name is the
// shop's or the archive's, whole, and the shop's is there or in a backup folder.
void ExpectNothingLost(const fs::path& location, const std::map<std::wstring, std::string>& shop) {
    const fs::path data = location / L"DATA";
    const std::vector<fs::path> backups = Backups(location);
    size_t failures = 0;
    for (const auto& [name, content] : shop) {
        const std::optional<std::string> inPlace = ReadIfThere(data / name);
        bool kept = inPlace == content;
        for (const fs::path& backup : backups) kept = kept || ReadIfThere(backup / name) == content;
        const bool whole = inPlace == content || (inPlace && *inPlace == NewContent(name)) ||
                           (name == L"GROOT.DAT" && inPlace && inPlace->size() == kLargeEntrySize);
        if ((!kept || !whole) && ++failures <= 5)
            ADD_FAILURE() << Ansi(name) << (kept ? "" : ": the shop's file is nowhere")
                          << (whole ? "" : ": under its own name a piece of " + std::to_string(inPlace ? inPlace->size() : 0) +
                                               " bytes");
    }
    EXPECT_EQ(failures, 0u);
}

// Next up to the data step, whose Next is then pressed.
void StartDataStep(Installer& setup) {
    setup.ToProxySettings();
    ASSERT_EQ(kData, setup.RunStep({kData, kAbort}));
    setup.Window().Click(btNEXT);
}

// The data step run to its end: the page it ends on.
int RunDataStep(Installer& setup) {
    setup.ToProxySettings();
    EXPECT_EQ(kData, setup.RunStep({kData, kAbort}));
    return setup.RunStep({kEinde, kAbort});
}

// The run after: it ends on Einde with the box, which names a backup folder that holds the shop's
// data, the only one left; DATA holds the archive's.
void ExpectTheNextRunLeadsToTheShopsData(const fs::path& location, const std::map<std::wstring, std::string>& shop,
                                         const std::vector<fs::path>& leftBefore) {
    Installer setup;
    ASSERT_EQ(kEinde, RunDataStep(setup)) << (setup.errors.empty() ? L"" : setup.errors[0]);
    ASSERT_EQ(setup.errors.size(), 1u) << "the user was not told where the data are";
    ASSERT_EQ(setup.errors[0].substr(0, kKept.size()), kKept) << setup.errors[0];
    const fs::path named = setup.errors[0].substr(kKept.size());
    EXPECT_EQ(named.parent_path(), location);
    for (const fs::path& before : leftBefore) EXPECT_NE(named, before) << "named the killed run's folder";
    EXPECT_EQ(Backups(location), std::vector<fs::path>{named}) << "a backup folder that no box names";
    EXPECT_EQ(StageOf(named), "finished");
    size_t failures = 0;
    for (const auto& [name, content] : shop) {
        if (name == L"EIGEN.DAT") {
            EXPECT_EQ(ReadText(location / L"DATA" / name), content);
            continue;
        }
        if (ReadIfThere(named / name) != content && ++failures <= 5) ADD_FAILURE() << Ansi(name) << " is not in the backup";
        if (name != L"GROOT.DAT" && ReadIfThere(location / L"DATA" / name) != NewContent(name) && ++failures <= 5)
            ADD_FAILURE() << Ansi(name) << " is not the archive's";
    }
    EXPECT_EQ(failures, 0u);
    for (const auto& entry : fs::recursive_directory_iterator(location / L"DATA")) {
        const std::wstring name = entry.path().filename().wstring();
        EXPECT_TRUE(name.find(L".~") == std::wstring::npos && name.find(L".dz-partial") == std::wstring::npos)
            << "the installer's own, left: " << entry.path();
    }
    setup.Finish();
}

// A run of Setup.exe whose data step is ended from outside as soon as `now` holds.
void RunKilledWhen(const std::function<bool(const Installer&)>& now, const char* what) {
    Installer setup;
    StartDataStep(setup);
    ASSERT_TRUE(WaitUntil([&] { return now(setup); }, kStepTimeout)) << "never came: " << what;
    setup.Kill();
}
void RunKilledWhen(const std::function<bool()>& now, const char* what) {
    RunKilledWhen([&](const Installer&) { return now(); }, what);
}

// The one backup folder that an ended run left at the default location, still unfinished.
std::vector<fs::path> LeftUnfinished() {
    const std::vector<fs::path> left = Backups(kInstallDir);
    EXPECT_EQ(left.size(), 1u);
    for (const fs::path& backup : left) EXPECT_EQ(StageOf(backup), "unfinished") << backup;
    return left;
}

// The shop at the default location, with many.zip on the server.
std::map<std::wstring, std::string> ShopToReinstall() {
    const auto shop = ShopFiles();
    MakeShop(kInstallDir / L"DATA", shop);
    ServeData(L"many.zip");
    return shop;
}

// The unfinished backup holds some of the shop's files, not yet all.
bool Keeping(const fs::path& location, int atLeast) {
    for (const fs::path& backup : Backups(location)) {
        wchar_t name[32];
        std::swprintf(name, 32, L"VEEL\\F%05d.DAT", atLeast);
        if (fs::exists(backup / name)) return true;
    }
    return false;
}

// GROOT.DAT is being written, under its own name or under an unfinished one beside it, and has
// some way to go.
bool UnpackingTheLargeEntry(const fs::path& data) {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(data, ignored)) {
        if (entry.path().filename() != L"GROOT.DAT" && entry.path().extension() != L".dz-partial") continue;
        std::error_code sizeError;
        const uintmax_t size = fs::file_size(entry.path(), sizeError);
        if (!sizeError && size > 20000000 && size < kLargeEntrySize / 2) return true;
    }
    return false;
}

TEST_F(InstallTest, KilledWhileKeepingTheDataTheNextRunFindsThem) {
    const fs::path data = kInstallDir / L"DATA";
    const auto shop = ShopToReinstall();
    RunKilledWhen([&] { return Keeping(kInstallDir, KAL_E2E_MANY_FILES / 20); }, "the backup");
    const std::vector<fs::path> left = LeftUnfinished();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_FALSE(fs::exists(left[0] / L"GROOT.DAT")) << "ended after the backup, not during it";
    size_t touched = 0;
    for (const auto& [name, content] : shop) touched += ReadIfThere(data / name) != content;
    EXPECT_EQ(touched, 0u) << "files of the shop's are no longer in place while they are kept";
    ExpectNothingLost(kInstallDir, shop);
    ExpectTheNextRunLeadsToTheShopsData(kInstallDir, shop, left);
}

TEST_F(InstallTest, KilledWhileUnpackingALargeEntryTheShopsFileStaysWhole) {
    const fs::path data = kInstallDir / L"DATA";
    const auto shop = ShopToReinstall();
    RunKilledWhen([&] { return UnpackingTheLargeEntry(data); }, "the unpacking of GROOT.DAT");
    const std::string large = ReadText(data / L"GROOT.DAT");
    EXPECT_TRUE(large == "the shop's own large file") << "under the shop's name a piece of " << large.size() << " bytes";
    EXPECT_EQ(ReadText(data / L"GLOBAL" / L"WINKEL.DAT"), NewContent(L"GLOBAL\\WINKEL.DAT"));
    const std::vector<fs::path> left = LeftUnfinished();
    ASSERT_EQ(left.size(), 1u);
    ExpectNothingLost(kInstallDir, shop);
    ExpectTheNextRunLeadsToTheShopsData(kInstallDir, shop, left);
}

TEST_F(InstallTest, KilledWhilePuttingTheDataBackTheRunAfterFinishesIt) {
    const fs::path data = kInstallDir / L"DATA";
    const auto shop = ShopToReinstall();
    RunKilledWhen([&] { return UnpackingTheLargeEntry(data); }, "the unpacking of GROOT.DAT");
    const std::vector<fs::path> left = LeftUnfinished();
    ASSERT_EQ(left.size(), 1u);
    // The next run puts the killed run's backup back first, in name order: it is ended when part
    // of VEEL is back.
    const fs::path first = left[0] / L"VEEL" / L"F00010.DAT";
    wchar_t lastName[32];
    std::swprintf(lastName, 32, L"F%05d.DAT", KAL_E2E_MANY_FILES - 1);
    const fs::path last = left[0] / L"VEEL" / lastName;
    RunKilledWhen([&] { return !fs::exists(first); }, "the put-back");
    EXPECT_TRUE(fs::exists(last)) << "ended after the put-back, not during it";
    EXPECT_EQ(LeftUnfinished(), left);
    ExpectNothingLost(kInstallDir, shop);
    ExpectTheNextRunLeadsToTheShopsData(kInstallDir, shop, left);
}

// A virus scanner holds the archive's new WINKEL.DAT open when the failed unpacking would put the
// shop's back: the box says so, names the file and the folder that holds it; the next run puts
// it back.
TEST_F(InstallTest, APutBackThatCannotFinishSaysWhichFilesAreWhere) {
    const fs::path data = kInstallDir / L"DATA";
    const std::map<std::wstring, std::string> shop{{L"GLOBAL\\WINKEL.DAT", "the shop's own data"}};
    MakeShop(data, shop);
    ServeData(L"held.zip");
    Installer setup;
    StartDataStep(setup);
    const fs::path winkel = data / L"GLOBAL" / L"WINKEL.DAT";
    // Told by its size, without opening it: an open file would stand in the library's way.
    const uintmax_t newSize = NewContent(L"GLOBAL\\WINKEL.DAT").size();
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::error_code ignored;
            return fs::file_size(winkel, ignored) == newSize;
        },
        kStepTimeout));
    HANDLE scanner = CreateFileW(winkel.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(scanner, INVALID_HANDLE_VALUE);
    const int end = setup.WaitForStep({kEinde, kAbort});
    CloseHandle(scanner);
    ASSERT_EQ(end, kAbort);
    ASSERT_EQ(setup.errors.size(), 2u);
    EXPECT_EQ(setup.errors[0].find(L"Unzip Error:"), 0u) << setup.errors[0];
    const std::vector<fs::path> left = LeftUnfinished();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(setup.errors[1], L"De vorige gegevens konden niet allemaal worden teruggezet. De bestanden die niet terug zijn, "
                               L"staan nog in de map:\n" +
                                   left[0].wstring() + L"\nNiet teruggezet:\nGLOBAL\\WINKEL.DAT");
    EXPECT_EQ(ReadText(left[0] / L"GLOBAL" / L"WINKEL.DAT"), "the shop's own data");
    setup.Finish();

    fs::remove(kServed / L"data.zip");  // so that the next run ends after its put-back
    Installer again;
    ASSERT_EQ(kAbort, RunDataStep(again));
    EXPECT_EQ(again.errors, std::vector<std::wstring>{L"HTTP/1.1 404 Not Found"});
    EXPECT_EQ(ReadText(winkel), "the shop's own data");
    EXPECT_TRUE(Backups(kInstallDir).empty());
    again.Finish();
}

// DATA\GLOBAL on a volume of its own (the test run mounts one): no link reaches it, so the shop's
// WINKEL.DAT is copied into the backup, and the re-install goes through.
TEST_F(InstallTest, AFolderOfTheDataOnAnotherVolumeIsCopied) {
    const fs::path location = fs::path(WindowsPath(L"" KAL_E2E_TEST_VOLUMES)) / L"e2e" / L"shop";
    const fs::path global = location / L"DATA" / L"GLOBAL";
    for (const auto& entry : fs::directory_iterator(location))
        if (entry.path().filename() != L"DATA") fs::remove_all(entry.path());
    for (const auto& entry : fs::directory_iterator(location / L"DATA"))
        if (entry.path().filename() != L"GLOBAL") fs::remove_all(entry.path());
    for (const auto& entry : fs::directory_iterator(global)) fs::remove_all(entry.path());
    std::ofstream(global / L"WINKEL.DAT") << "the shop's own data";

    Installer setup;
    setup.ToProxySettings();
    ASSERT_EQ(kData, setup.RunStep({kData, kAbort}));
    setup.Window().SetText(GegevensLocatie, location.wstring());
    ASSERT_EQ(kEinde, setup.RunStep({kEinde, kAbort})) << (setup.errors.empty() ? L"" : setup.errors[0]);
    ASSERT_EQ(setup.errors.size(), 1u);
    ASSERT_EQ(setup.errors[0].substr(0, kKept.size()), kKept) << setup.errors[0];
    const fs::path named = setup.errors[0].substr(kKept.size());
    EXPECT_EQ(named.parent_path(), location);
    EXPECT_EQ(ReadText(named / L"GLOBAL" / L"WINKEL.DAT"), "the shop's own data");
    EXPECT_NE(ReadText(global / L"WINKEL.DAT"), "the shop's own data");
    EXPECT_TRUE(fs::exists(location / L"DATA" / L"KLANTEN.DAT"));
    setup.Finish();
}

// The backup folders that a box names: its lines that are one.
std::vector<fs::path> NamedIn(const std::wstring& box, const fs::path& location) {
    std::vector<fs::path> named;
    std::wistringstream lines(box);
    for (std::wstring line; std::getline(lines, line);)
        if (line.rfind((location / L"DATA.bak-").wstring(), 0) == 0) named.push_back(line);
    return named;
}

// Every version of a file of the shop's is in DATA or in a folder that a box of the run named.
void ExpectEveryVersionNamed(const fs::path& location, const std::vector<std::pair<std::wstring, std::string>>& versions,
                             const std::vector<std::wstring>& boxes) {
    std::vector<fs::path> named;
    for (const std::wstring& box : boxes)
        for (const fs::path& folder : NamedIn(box, location)) named.push_back(folder);
    size_t failures = 0;
    for (const auto& [name, content] : versions) {
        bool found = ReadIfThere(location / L"DATA" / name) == content;
        for (const fs::path& folder : named) found = found || ReadIfThere(folder / name) == content;
        if (!found && ++failures <= 5)
            ADD_FAILURE() << Ansi(name) << ": \"" << content.substr(0, 40) << "\" is in no folder that a box named";
    }
    EXPECT_EQ(failures, 0u);
}

std::vector<std::pair<std::wstring, std::string>> Versions(const std::map<std::wstring, std::string>& shop) {
    return {shop.begin(), shop.end()};
}

void WriteInPlace(const fs::path& path, const std::string& content) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
    file << content;
}

void SaveByRename(const fs::path& path, const std::string& content) {
    std::ofstream(fs::path(path.wstring() + L".tmp"), std::ios::binary) << content;
    ASSERT_TRUE(MoveFileExW((path.wstring() + L".tmp").c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
}

// Killed while it unpacks GROOT.DAT, then the shop works for a day: it writes into
// GLOBAL\WINKEL.DAT, which the killed run had replaced, and saves GROOT.DAT, still its own, as many
// programs save (a new file renamed over the old). The next run puts back only what still holds the
// killed run's bytes; the day's work and the versions from before the killed run are all in
// folders that its box names, and its box says which version is where.
TEST_F(InstallTest, TheShopsWorkAfterAKilledRunIsKept) {
    const fs::path data = kInstallDir / L"DATA";
    const auto shop = ShopToReinstall();
    RunKilledWhen([&] { return UnpackingTheLargeEntry(data); }, "the unpacking of GROOT.DAT");
    const std::vector<fs::path> left = LeftUnfinished();
    ASSERT_EQ(left.size(), 1u);
    WriteInPlace(data / L"GLOBAL" / L"WINKEL.DAT", "a day's work on the orders");
    SaveByRename(data / L"GROOT.DAT", "the large file, saved the next day");

    Installer next;
    ASSERT_EQ(kEinde, RunDataStep(next)) << (next.errors.empty() ? L"" : next.errors[0]);
    ASSERT_EQ(next.errors.size(), 1u);
    auto versions = Versions(shop);
    versions.emplace_back(L"GLOBAL\\WINKEL.DAT", "a day's work on the orders");
    versions.emplace_back(L"GROOT.DAT", "the large file, saved the next day");
    ExpectEveryVersionNamed(kInstallDir, versions, next.errors);
    const std::wstring& box = next.errors[0];
    EXPECT_NE(box.find(L"Een eerdere installatie werd onderbroken. Van deze bestanden staat de versie van voor die installatie "
                       L"in de map:\n" + left[0].wstring() + L"\nGLOBAL\\WINKEL.DAT\nGROOT.DAT\nHun latere versie staat in de "
                       L"map:\n"),
              std::wstring::npos)
        << box;
    EXPECT_EQ(StageOf(left[0]), "set-aside");
    next.Finish();
}

// Ended while its box is shown, before the user has closed it: the next run's box names that
// folder beside its own.
TEST_F(InstallTest, AFolderWhoseBoxWasNeverClosedIsNamedByTheNextRun) {
    const auto shop = ShopToReinstall();
    RunKilledWhen([](const Installer& setup) { return !TopLevelWindows(setup.Program().Id(), L"#32770").empty(); }, "the box");
    const std::vector<fs::path> first = Backups(kInstallDir);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(StageOf(first[0]), "finished");

    Installer next;
    ASSERT_EQ(kEinde, RunDataStep(next)) << (next.errors.empty() ? L"" : next.errors[0]);
    ASSERT_EQ(next.errors.size(), 1u);
    const std::vector<fs::path> both = Backups(kInstallDir);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(next.errors[0], kKept + both[1].wstring() +
                                  L"\n\nBij een eerdere installatie werden de vorige gegevens bewaard in de map:\n" +
                                  first[0].wstring());
    ExpectEveryVersionNamed(kInstallDir, Versions(shop), next.errors);
    next.Finish();
}

// The ordering program holds GROOT.DAT, which the failed unpacking never replaced, without letting
// any name of it be deleted: the put-back cannot drop the backup's link of it. The step says so,
// and the next run, once the program lets go, clears the backup.
TEST_F(InstallTest, ALinkThatCannotGoIsNamedAfterAFailedUnpacking) {
    const fs::path data = kInstallDir / L"DATA";
    const std::map<std::wstring, std::string> shop{{L"GLOBAL\\WINKEL.DAT", "the shop's own data"},
                                                   {L"GROOT.DAT", "the shop's own large file"}};
    MakeShop(data, shop);
    ServeData(L"held.zip");
    Installer setup;
    StartDataStep(setup);
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::vector<fs::path> backups = Backups(kInstallDir);
            return !backups.empty() && fs::exists(backups[0] / L"GROOT.DAT");
        },
        kStepTimeout));
    HANDLE program = CreateFileW((data / L"GROOT.DAT").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(program, INVALID_HANDLE_VALUE);
    const int end = setup.WaitForStep({kEinde, kAbort});
    CloseHandle(program);
    ASSERT_EQ(end, kAbort);
    const std::vector<fs::path> left = LeftUnfinished();
    ASSERT_EQ(left.size(), 1u);
    ASSERT_EQ(setup.errors.size(), 2u) << "the user was not told that a file stayed in the backup";
    EXPECT_EQ(setup.errors[0].find(L"Unzip Error:"), 0u) << setup.errors[0];
    EXPECT_EQ(setup.errors[1], L"De vorige gegevens konden niet allemaal worden teruggezet. De bestanden die niet terug zijn, "
                               L"staan nog in de map:\n" + left[0].wstring() + L"\nNiet teruggezet:\nGROOT.DAT");
    EXPECT_EQ(ReadText(data / L"GLOBAL" / L"WINKEL.DAT"), "the shop's own data");
    EXPECT_EQ(ReadText(data / L"GROOT.DAT"), "the shop's own large file");
    setup.Finish();

    fs::remove(kServed / L"data.zip");  // so that the next run ends after its put-back
    Installer again;
    ASSERT_EQ(kAbort, RunDataStep(again));
    EXPECT_EQ(again.errors, std::vector<std::wstring>{L"HTTP/1.1 404 Not Found"});
    EXPECT_TRUE(Backups(kInstallDir).empty());
    again.Finish();
}

// A virus scanner holds the backup's record from the moment it is written until after the
// unpacking has ended: writing "finished" is tried for a while and then given up, which undoes
// nothing, and the box names the folder as always.
TEST_F(InstallTest, ARecordThatCannotBeWrittenUndoesNoUnpacking) {
    const fs::path data = kInstallDir / L"DATA";
    const auto shop = ShopToReinstall();
    Installer setup;
    StartDataStep(setup);
    HANDLE scanner = INVALID_HANDLE_VALUE;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::vector<fs::path> backups = Backups(kInstallDir);
            if (backups.empty()) return false;
            scanner = CreateFileW((backups[0] / L"~setup" / L"state.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                                  nullptr);
            return scanner != INVALID_HANDLE_VALUE;
        },
        kStepTimeout));
    const int end = setup.WaitForStep({kEinde, kAbort});
    CloseHandle(scanner);
    ASSERT_EQ(end, kEinde) << (setup.errors.empty() ? L"" : setup.errors[0]);
    ASSERT_EQ(setup.errors.size(), 1u);
    const std::vector<fs::path> backups = Backups(kInstallDir);
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(setup.errors[0], kKept + backups[0].wstring());
    EXPECT_EQ(ReadText(data / L"GLOBAL" / L"WINKEL.DAT"), NewContent(L"GLOBAL\\WINKEL.DAT")) << "the unpacking was undone";
    EXPECT_EQ(ReadText(backups[0] / L"GLOBAL" / L"WINKEL.DAT"), "the shop's own data");
    setup.Finish();
}

// A read-only file of the shop's stays read-only in the backup: Windows replaces no read-only file,
// and the mark that comes off for that also comes off the backup's link of it.
TEST_F(InstallTest, AReadOnlyFileKeepsItsMarkInTheBackup) {
    const fs::path winkel = kInstallDir / L"DATA" / L"GLOBAL" / L"WINKEL.DAT";
    ShopToReinstall();
    ASSERT_TRUE(SetFileAttributesW(winkel.c_str(), FILE_ATTRIBUTE_READONLY));
    Installer setup;
    ASSERT_EQ(kEinde, RunDataStep(setup)) << (setup.errors.empty() ? L"" : setup.errors[0]);
    const std::vector<fs::path> backups = Backups(kInstallDir);
    ASSERT_EQ(backups.size(), 1u);
    const fs::path kept = backups[0] / L"GLOBAL" / L"WINKEL.DAT";
    const DWORD attributes = GetFileAttributesW(kept.c_str());
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) << "the mark is gone";
    EXPECT_EQ(ReadText(kept), "the shop's own data");
    SetFileAttributesW(kept.c_str(), FILE_ATTRIBUTE_NORMAL);
    setup.Finish();
}

// Where wine keeps a Windows path on the Linux side.
std::wstring UnixPath(const fs::path& path) {
    using GetUnixName = char*(CDECL*)(LPCWSTR);
    const auto unixName = reinterpret_cast<GetUnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unixName == nullptr) return {};
    char* name = unixName(fs::absolute(path).c_str());
    if (name == nullptr) return {};
    const std::wstring unix = fs::path(std::string(name)).wstring();
    HeapFree(GetProcessHeap(), 0, name);
    return unix;
}

// A folder link, made by the Unix ln that wine runs: wine 8 makes no link through
// CreateSymbolicLinkW, but shows a symbolic link of the Linux side as a reparse point, as Windows
// shows a junction. It goes with the object, so that the next case finds a program folder that it
// can remove.
class FolderLink {
public:
    FolderLink(const fs::path& link, const fs::path& target) : link_(UnixPath(link.parent_path()) + L"/" + link.filename().wstring()) {
        const std::wstring from = UnixPath(target);
        EXPECT_FALSE(from.empty() || link_.empty());
        Process::Start(L"Z:\\bin\\ln", L"", L"-s \"" + from + L"\" \"" + link_ + L"\"").WaitForExit();
        EXPECT_TRUE(WaitUntil([&] { return (GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }, Millis(5000)))
            << "no link made at " << link;
    }
    ~FolderLink() { Process::Start(L"Z:\\bin\\rm", L"", L"-f \"" + link_ + L"\"").WaitForExit(); }
    FolderLink(const FolderLink&) = delete;
    FolderLink& operator=(const FolderLink&) = delete;

private:
    std::wstring link_;
};

// After a killed run, someone copied its backup in Explorer, and a folder link stands in it: the
// copy is the user's, and the link is neither entered nor followed. The next run puts back what the
// killed run replaced, leaves the copy and what the link points to as they were, and names the
// folder that still holds the link.
TEST_F(InstallTest, OnlyTheInstallersOwnFolderIsTakenAndNoLinkIsFollowed) {
    const fs::path data = kInstallDir / L"DATA";
    const auto shop = ShopToReinstall();
    RunKilledWhen([&] { return UnpackingTheLargeEntry(data); }, "the unpacking of GROOT.DAT");
    const std::vector<fs::path> left = LeftUnfinished();
    ASSERT_EQ(left.size(), 1u);
    const fs::path copy = left[0].wstring() + L" - Kopie";
    fs::copy(left[0], copy, fs::copy_options::recursive);
    const fs::path elsewhere = kInstallDir / L"ELDERS";
    fs::create_directories(elsewhere / L"VEEL");
    std::ofstream(elsewhere / L"VEEL" / L"F00001.DAT") << "a file elsewhere";
    const FolderLink link(left[0] / L"ELDERS", elsewhere);

    Installer next;
    ASSERT_EQ(kEinde, RunDataStep(next)) << (next.errors.empty() ? L"" : next.errors[0]);
    EXPECT_EQ(ReadText(elsewhere / L"VEEL" / L"F00001.DAT"), "a file elsewhere") << "taken through the link";
    EXPECT_FALSE(fs::exists(data / L"ELDERS"));
    EXPECT_EQ(ReadText(copy / L"GLOBAL" / L"WINKEL.DAT"), "the shop's own data") << "the copy was used up";
    EXPECT_EQ(StageOf(copy), "unfinished");
    ASSERT_EQ(next.errors.size(), 1u);
    EXPECT_NE(next.errors[0].find(left[0].wstring() + L"\nELDERS\n"), std::wstring::npos) << next.errors[0];
    ExpectEveryVersionNamed(kInstallDir, Versions(shop), next.errors);
    next.Finish();
}

}  // namespace
