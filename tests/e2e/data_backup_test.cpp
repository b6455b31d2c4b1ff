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

// The run after: it ends on Einde with the box, which names a backup folder that holds the shop's
// data, the only one left; DATA holds the archive's.
void ExpectTheNextRunLeadsToTheShopsData(const fs::path& location, const std::map<std::wstring, std::string>& shop,
                                         const std::vector<fs::path>& leftBefore) {
    Installer setup;
    setup.ToProxySettings();
    ASSERT_EQ(kData, setup.RunStep({kData, kAbort}));
    ASSERT_EQ(kEinde, setup.RunStep({kEinde, kAbort})) << (setup.errors.empty() ? L"" : setup.errors[0]);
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
    for (const auto& entry : fs::directory_iterator(location / L"DATA"))
        EXPECT_EQ(entry.path().filename().wstring().find(L".~"), std::wstring::npos) << "left: " << entry.path();
    setup.Finish();
}

// A run of Setup.exe whose data step is ended from outside as soon as `now` holds.
void RunKilledWhen(const std::function<bool()>& now, const char* what) {
    Installer setup;
    setup.ToProxySettings();
    ASSERT_EQ(kData, setup.RunStep({kData, kAbort}));
    setup.Window().Click(btNEXT);
    ASSERT_TRUE(WaitUntil(now, kStepTimeout)) << "never came: " << what;
    setup.Kill();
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
    setup.ToProxySettings();
    ASSERT_EQ(kData, setup.RunStep({kData, kAbort}));
    setup.Window().Click(btNEXT);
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
    again.ToProxySettings();
    ASSERT_EQ(kData, again.RunStep({kData, kAbort}));
    ASSERT_EQ(kAbort, again.RunStep({kEinde, kAbort}));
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

}  // namespace
