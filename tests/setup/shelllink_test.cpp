#include "setup/ShellLink.h"

#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <tuple>

#include "setup/ComPtr.h"
#include "sys/text.h"

namespace fs = std::filesystem;
using kal::TShellLink;
using kal::TWindowState;

namespace {

auto Fields(const TShellLink& l) {
    return std::make_tuple(l.Arguments, l.Description, l.IconFile, l.ProgramFile, l.LinkFile, l.WorkingDirectory,
                           l.IconIndex, l.HotKey, static_cast<int>(l.WindowState));
}

// wine's link object reports show command 1 after a load whatever the file holds, so what Write
// saved is read from the file's header (ShowCommand, 32-bit little-endian at 0x3C).
uint32_t SavedShowCommand(const kal::sys::AnsiText& path) {
    std::ifstream in(fs::u8path(kal::sys::AnsiToUtf8(path)), std::ios::binary);
    unsigned char header[0x4C] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    EXPECT_EQ(in.gcount(), 0x4C) << path;
    EXPECT_EQ(header[0], 0x4C) << "header size of " << path;
    return header[0x3C] | header[0x3D] << 8 | header[0x3E] << 16 | static_cast<uint32_t>(header[0x3F]) << 24;
}

class ShellLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A single-threaded apartment, as the installer's GUI thread has; other threads then have no COM.
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        dir_ = fs::temp_directory_path() /
               ("kal_shelllink_" + std::to_string(GetCurrentProcessId()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
        CoUninitialize();
    }
    // Test paths are ASCII, so the same in UTF-8 and the ANSI code page.
    std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

TEST_F(ShellLinkTest, WritesAndReadsBack) {
    struct Case {
        const char* why;
        TShellLink in;
        uint32_t savedShow;
        std::string iconFileBack;
        uint32_t iconIndexBack;
    };
    auto make = [](auto&& set) {
        TShellLink l;
        l.ProgramFile = "C:\\Prog\\run.exe";
        l.WorkingDirectory = "C:\\Work\\";
        set(l);
        return l;
    };
    const Case cases[] = {
        {"every text, a hotkey (Ctrl+Alt+A) and an icon",
         make([](TShellLink& l) {
             l.Arguments = "/a \"b c\"";
             l.Description = "Bestelprogramma";
             l.HotKey = 0x0641;
             l.IconFile = "C:\\Prog\\icons.dll";
             l.IconIndex = 2;
         }),
         1, "C:\\Prog\\icons.dll", 2},
        {"an empty icon file sets no icon location, whatever the index",
         make([](TShellLink& l) { l.IconIndex = 5; }), 1, "", 0},
        {"a negative icon index passes bit for bit",
         make([](TShellLink& l) {
             l.IconFile = "C:\\Prog\\icons.dll";
             l.IconIndex = 0xFFFFFFFEu;
         }),
         1, "C:\\Prog\\icons.dll", 0xFFFFFFFEu},
        {"minimised is saved as 6, not 7", make([](TShellLink& l) { l.WindowState = TWindowState::wsMinimized; }), 6, "",
         0},
        {"maximised is saved as 3", make([](TShellLink& l) { l.WindowState = TWindowState::wsMaximized; }), 3, "", 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TShellLink w = c.in;
        w.LinkFile = PathOf("case" + std::to_string(n++) + ".lnk");
        w.Write();
        EXPECT_EQ(SavedShowCommand(w.LinkFile), c.savedShow);

        TShellLink r;
        r.LinkFile = w.LinkFile;
        r.WindowState = TWindowState::wsMaximized;
        r.Read();
        EXPECT_EQ(r.LinkFile, w.LinkFile);
        EXPECT_EQ(r.Arguments, c.in.Arguments);
        EXPECT_EQ(r.Description, c.in.Description);
        EXPECT_EQ(r.ProgramFile, c.in.ProgramFile);
        EXPECT_EQ(r.WorkingDirectory, c.in.WorkingDirectory);
        EXPECT_EQ(r.HotKey, c.in.HotKey);
        EXPECT_EQ(r.IconFile, c.iconFileBack);
        EXPECT_EQ(r.IconIndex, c.iconIndexBack);
        // Where wine reports the saved show command (1) the mapping back is checked here.
        if (c.savedShow == 1) {
            EXPECT_EQ(r.WindowState, TWindowState::wsNormal);
        }
    }
}

TEST_F(ShellLinkTest, IconIndexReadBackIsWrittenAgainUnchanged) {
    TShellLink w;
    w.LinkFile = PathOf("first.lnk");
    w.ProgramFile = "C:\\run.exe";
    w.IconFile = "C:\\icons.dll";
    w.IconIndex = 0xFFFFFFFFu;
    w.Write();

    TShellLink copy;
    copy.LinkFile = w.LinkFile;
    copy.Read();
    ASSERT_EQ(copy.IconIndex, 0xFFFFFFFFu);
    copy.LinkFile = PathOf("second.lnk");
    copy.Write();

    TShellLink r;
    r.LinkFile = copy.LinkFile;
    r.Read();
    EXPECT_EQ(r.IconIndex, 0xFFFFFFFFu);
    EXPECT_EQ(r.IconFile, "C:\\icons.dll");
}

TEST_F(ShellLinkTest, EmptyWorkingDirectoryTakesTheProgramsFolder) {
    const struct {
        const char* programFile;
        const char* folder;
    } cases[] = {
        {"D:\\Tools\\run.exe", "D:\\Tools\\"},
        {"D:run.exe", "D:"},
        {"\\\\server\\share\\run.exe", "\\\\server\\share\\"},
        {"run.exe", ""},
        {"", ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.programFile);
        TShellLink w;
        w.LinkFile = PathOf("wd" + std::to_string(n++) + ".lnk");
        w.ProgramFile = c.programFile;
        w.Write();
        EXPECT_EQ(w.WorkingDirectory, c.folder);

        TShellLink r;
        r.LinkFile = w.LinkFile;
        r.Read();
        EXPECT_EQ(r.WorkingDirectory, c.folder);
    }
}

TEST_F(ShellLinkTest, FilledWorkingDirectoryIsKeptForTheNextWrite) {
    TShellLink w;
    w.LinkFile = PathOf("a.lnk");
    w.ProgramFile = "D:\\Tools\\run.exe";
    w.Write();
    w.ProgramFile = "E:\\Other\\go.exe";
    w.LinkFile = PathOf("b.lnk");
    w.Write();
    EXPECT_EQ(w.WorkingDirectory, "D:\\Tools\\");

    TShellLink r;
    r.LinkFile = w.LinkFile;
    r.Read();
    EXPECT_EQ(r.ProgramFile, "E:\\Other\\go.exe");
    EXPECT_EQ(r.WorkingDirectory, "D:\\Tools\\");
}

TEST_F(ShellLinkTest, LongTextsReadBackCutAt256) {
    TShellLink w;
    w.LinkFile = PathOf("long.lnk");
    w.ProgramFile = "C:\\run.exe";
    w.Arguments = std::string(300, 'a');
    w.Description = std::string(150, 'd') + std::string(150, 'e');
    w.WorkingDirectory = "C:\\" + std::string(297, 'w');
    w.Write();

    TShellLink r;
    r.LinkFile = w.LinkFile;
    r.Read();
    for (const auto& [read, written] : {std::make_pair(r.Arguments, w.Arguments),
                                        std::make_pair(r.Description, w.Description),
                                        std::make_pair(r.WorkingDirectory, w.WorkingDirectory)}) {
        // The shell may keep the last of the 256 places for its NUL.
        EXPECT_GE(read.Bytes().size(), 255u);
        EXPECT_LE(read.Bytes().size(), 256u);
        EXPECT_EQ(read, written.Bytes().substr(0, read.Bytes().size()));
    }
}

TEST_F(ShellLinkTest, FailedSaveOrLoadRaisesAndChangesNothing) {
    TShellLink w;
    w.LinkFile = PathOf("missing\\x.lnk");
    w.ProgramFile = "C:\\Prog\\run.exe";
    const TShellLink before = w;
    try {
        w.Write();
        FAIL() << "a link in a missing folder was reported as written";
    } catch (const kal::EShellLinkError& e) {
        EXPECT_EQ(e.ErrorCode, HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
        const std::string message = e.what();
        EXPECT_FALSE(message.empty());
        EXPECT_EQ(message.find("OLE error"), std::string::npos) << message;
        EXPECT_NE(message.back(), '.');
        EXPECT_NE(message.back(), ' ');
    }
    EXPECT_TRUE(Fields(w) == Fields(before)) << "WorkingDirectory: " << w.WorkingDirectory;
    EXPECT_FALSE(fs::exists(dir_ / "missing"));

    TShellLink r;
    r.LinkFile = PathOf("absent.lnk");
    r.Description = "kept";
    r.WindowState = TWindowState::wsMinimized;
    const TShellLink unread = r;
    EXPECT_THROW(r.Read(), kal::EShellLinkError);
    EXPECT_TRUE(Fields(r) == Fields(unread));
}

TEST_F(ShellLinkTest, ThreadWithoutComRaisesTheSystemsText) {
    char buffer[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(CO_E_NOTINITIALIZED), 0, buffer, sizeof buffer, nullptr);
    while (n > 0 && (static_cast<unsigned char>(buffer[n - 1]) <= ' ' || buffer[n - 1] == '.')) --n;
    // wine has no text for this code; Windows says that CoInitialize has not been called.
    const std::string expected = n > 0 ? std::string(buffer, n) : "OLE error 800401f0";

    for (const bool reading : {false, true}) {
        SCOPED_TRACE(reading ? "Read" : "Write");
        TShellLink l;
        l.LinkFile = PathOf("nocom.lnk");
        l.ProgramFile = "C:\\Prog\\run.exe";
        const TShellLink before = l;
        std::string message;
        int32_t code = 0;
        std::thread([&] {
            try {
                reading ? l.Read() : l.Write();
            } catch (const kal::EShellLinkError& e) {
                message = e.what();
                code = e.ErrorCode;
            }
        }).join();
        EXPECT_EQ(code, CO_E_NOTINITIALIZED);
        EXPECT_EQ(message, expected);
        EXPECT_TRUE(Fields(l) == Fields(before));
        EXPECT_FALSE(fs::exists(dir_ / "nocom.lnk"));
    }
}

// Stands in for the shell's link object, which it wraps, for what wine's cannot show: a refused
// interface, show commands other than 1 after a load, and references left unreleased.
struct StandInBehaviour {
    bool refuseLink = false;
    bool refusePersist = false;
    int reportedShow = 0;  // 0: as the shell reports it
};

class StandIn final : public IShellLinkA, public IPersistFile {
public:
    static inline StandInBehaviour behaviour;
    static inline LONG alive = 0;

    explicit StandIn(IUnknown* real) {
        real->QueryInterface(IID_IShellLinkA, link_.PutVoid());
        real->QueryInterface(IID_IPersistFile, file_.PutVoid());
        ++alive;
    }
    ~StandIn() { --alive; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        *out = nullptr;
        if (IsEqualIID(iid, IID_IUnknown)) *out = static_cast<IShellLinkA*>(this);
        if (IsEqualIID(iid, IID_IShellLinkA) && !behaviour.refuseLink) *out = static_cast<IShellLinkA*>(this);
        if (IsEqualIID(iid, IID_IPersistFile) && !behaviour.refusePersist) *out = static_cast<IPersistFile*>(this);
        if (*out == nullptr) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE GetShowCmd(int* show) override {
        const HRESULT hr = link_->GetShowCmd(show);
        if (behaviour.reportedShow != 0) *show = behaviour.reportedShow;
        return hr;
    }

    HRESULT STDMETHODCALLTYPE GetPath(LPSTR p, int n, WIN32_FIND_DATAA* f, DWORD fl) override {
        return link_->GetPath(p, n, f, fl);
    }
    HRESULT STDMETHODCALLTYPE GetIDList(PIDLIST_ABSOLUTE* p) override { return link_->GetIDList(p); }
    HRESULT STDMETHODCALLTYPE SetIDList(PCIDLIST_ABSOLUTE p) override { return link_->SetIDList(p); }
    HRESULT STDMETHODCALLTYPE GetDescription(LPSTR p, int n) override { return link_->GetDescription(p, n); }
    HRESULT STDMETHODCALLTYPE SetDescription(LPCSTR p) override { return link_->SetDescription(p); }
    HRESULT STDMETHODCALLTYPE GetWorkingDirectory(LPSTR p, int n) override { return link_->GetWorkingDirectory(p, n); }
    HRESULT STDMETHODCALLTYPE SetWorkingDirectory(LPCSTR p) override { return link_->SetWorkingDirectory(p); }
    HRESULT STDMETHODCALLTYPE GetArguments(LPSTR p, int n) override { return link_->GetArguments(p, n); }
    HRESULT STDMETHODCALLTYPE SetArguments(LPCSTR p) override { return link_->SetArguments(p); }
    HRESULT STDMETHODCALLTYPE GetHotkey(WORD* k) override { return link_->GetHotkey(k); }
    HRESULT STDMETHODCALLTYPE SetHotkey(WORD k) override { return link_->SetHotkey(k); }
    HRESULT STDMETHODCALLTYPE SetShowCmd(int s) override { return link_->SetShowCmd(s); }
    HRESULT STDMETHODCALLTYPE GetIconLocation(LPSTR p, int n, int* i) override {
        return link_->GetIconLocation(p, n, i);
    }
    HRESULT STDMETHODCALLTYPE SetIconLocation(LPCSTR p, int i) override { return link_->SetIconLocation(p, i); }
    HRESULT STDMETHODCALLTYPE SetRelativePath(LPCSTR p, DWORD r) override { return link_->SetRelativePath(p, r); }
    HRESULT STDMETHODCALLTYPE Resolve(HWND w, DWORD f) override { return link_->Resolve(w, f); }
    HRESULT STDMETHODCALLTYPE SetPath(LPCSTR p) override { return link_->SetPath(p); }

    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* c) override { return file_->GetClassID(c); }
    HRESULT STDMETHODCALLTYPE IsDirty() override { return file_->IsDirty(); }
    HRESULT STDMETHODCALLTYPE Load(LPCOLESTR name, DWORD mode) override { return file_->Load(name, mode); }
    HRESULT STDMETHODCALLTYPE Save(LPCOLESTR name, BOOL remember) override { return file_->Save(name, remember); }
    HRESULT STDMETHODCALLTYPE SaveCompleted(LPCOLESTR name) override { return file_->SaveCompleted(name); }
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* name) override { return file_->GetCurFile(name); }

private:
    ULONG refs_ = 1;
    kal::ComPtr<IShellLinkA> link_;
    kal::ComPtr<IPersistFile> file_;
};

// Registered in this process in place of the shell's class, so that the component's own
// CoCreateInstance meets the stand-in.
class StandInFactory final : public IClassFactory {
public:
    StandInFactory() {
        EXPECT_TRUE(SUCCEEDED(
            CoGetClassObject(CLSID_ShellLink, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, real_.PutVoid())));
        EXPECT_TRUE(SUCCEEDED(CoRegisterClassObject(CLSID_ShellLink, this, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                                    &cookie_)));
    }
    ~StandInFactory() {
        CoRevokeClassObject(cookie_);
        StandIn::behaviour = StandInBehaviour{};
    }
    StandInFactory(const StandInFactory&) = delete;
    StandInFactory& operator=(const StandInFactory&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) return E_NOINTERFACE;
        *out = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        *out = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        kal::ComPtr<IUnknown> real;
        const HRESULT hr = real_->CreateInstance(nullptr, IID_IUnknown, real.PutVoid());
        if (FAILED(hr)) return hr;
        ++created;
        auto* standIn = new StandIn(real.Get());
        const HRESULT got = standIn->QueryInterface(iid, out);
        standIn->Release();
        return got;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

    int created = 0;

private:
    kal::ComPtr<IClassFactory> real_;
    DWORD cookie_ = 0;
};

TEST_F(ShellLinkTest, ShowCommandsMapBackAndOthersKeepTheState) {
    StandInFactory factory;
    TShellLink w;
    w.LinkFile = PathOf("show.lnk");
    w.ProgramFile = "C:\\run.exe";
    w.Write();

    const struct {
        int reported;
        TWindowState before;
        TWindowState after;
    } cases[] = {
        {1, TWindowState::wsMaximized, TWindowState::wsNormal},
        {6, TWindowState::wsNormal, TWindowState::wsMinimized},
        {3, TWindowState::wsNormal, TWindowState::wsMaximized},
        {7, TWindowState::wsMaximized, TWindowState::wsMaximized},
        {2, TWindowState::wsMinimized, TWindowState::wsMinimized},
        {0, TWindowState::wsMaximized, TWindowState::wsMaximized},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reported);
        StandIn::behaviour.reportedShow = c.reported == 0 ? -1 : c.reported;
        TShellLink r;
        r.LinkFile = w.LinkFile;
        r.WindowState = c.before;
        r.Read();
        EXPECT_EQ(r.WindowState, c.after);
        EXPECT_EQ(r.ProgramFile, "C:\\run.exe");
        EXPECT_EQ(StandIn::alive, 0);
    }
    EXPECT_GT(factory.created, 0) << "the component did not meet the stand-in";
}

TEST_F(ShellLinkTest, RefusedInterfaceRaisesReleasesAllAndChangesNothing) {
    StandInFactory factory;
    for (const bool refuseLink : {true, false}) {
        for (const bool reading : {false, true}) {
            SCOPED_TRACE(std::string(refuseLink ? "IShellLinkA" : "IPersistFile") + (reading ? " Read" : " Write"));
            StandIn::behaviour.refuseLink = refuseLink;
            StandIn::behaviour.refusePersist = !refuseLink;
            TShellLink l;
            l.LinkFile = PathOf("refused.lnk");
            l.ProgramFile = "C:\\Prog\\run.exe";
            const TShellLink before = l;
            try {
                reading ? l.Read() : l.Write();
                FAIL() << "no error";
            } catch (const kal::EShellLinkError& e) {
                EXPECT_STREQ(e.what(), "Interface not supported");
            }
            EXPECT_TRUE(Fields(l) == Fields(before));
            EXPECT_FALSE(fs::exists(dir_ / "refused.lnk"));
            EXPECT_EQ(StandIn::alive, 0);
        }
    }
    EXPECT_GT(factory.created, 0) << "the component did not meet the stand-in";
}

TEST_F(ShellLinkTest, ObjectIsReleasedAfterSuccessAndFailure) {
    StandInFactory factory;
    TShellLink l;
    l.ProgramFile = "C:\\run.exe";
    for (const std::string name : {"ok.lnk", "missing\\x.lnk"}) {
        SCOPED_TRACE(name);
        l.LinkFile = PathOf(name);
        const bool fails = name != "ok.lnk";
        if (fails) {
            EXPECT_THROW(l.Write(), kal::EShellLinkError);
            EXPECT_THROW(l.Read(), kal::EShellLinkError);
        } else {
            l.Write();
            l.Read();
        }
        EXPECT_EQ(StandIn::alive, 0);
    }
    EXPECT_EQ(factory.created, 4);
}

}  // namespace
