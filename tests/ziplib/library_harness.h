/*
 * Runs extractions through the exports of the built DLL and records what comes back. The
 * ZipLibrary fixture loads one Library for the whole suite; its Extract turns a Job into the C
 * parameter record, hands OnReport a Context that points at the Outcome, and returns that Outcome
 * once DZ_UnzExec is done. CheckReports then tests the order of the recorded reports, while Tree
 * and ReadAll read back what landed on disk. Paths travel as UTF-8 strings, which P and S convert
 * to and from file system paths.
 */
#pragma once
// DelZip179.dll loaded as the zip component loads it, one extraction through its exports with its
// reports recorded, and the trees of files that the tests compare.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "dzapi/dz_api.h"

#ifdef _WIN32
#include <windows.h>

#include "sys/text.h"
#else
#include <dlfcn.h>
#endif

namespace kal::ziplib_test {

namespace fs = std::filesystem;

inline const std::string kFixtures = KAL_ZIPLIB_FIXTURES;

// Going through char8_t makes the path read the bytes as UTF-8; from a plain std::string, Windows
// would take them in the process's code page.
inline fs::path P(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }
inline std::string S(const fs::path& p) {
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

class Library {
public:
    Library() {
#ifdef _WIN32
        handle_ = LoadLibraryW(reinterpret_cast<const wchar_t*>(kal::sys::Utf8ToUtf16(KAL_ZIPLIB_DLL).c_str()));
#else
        handle_ = dlopen(KAL_ZIPLIB_DLL, RTLD_NOW | RTLD_LOCAL);
#endif
        // A throw here leaves the object unconstructed, so the destructor does not run on a null
        // handle.
        if (!handle_) throw std::runtime_error("cannot load " KAL_ZIPLIB_DLL);
    }
    ~Library() {
#ifdef _WIN32
        FreeLibrary(static_cast<HMODULE>(handle_));
#else
        dlclose(handle_);
#endif
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Nothing checks Fn against the export, so it must be the matching type from dz_api.h. The
    // pointer is good only while the library stays loaded.
    template <typename Fn>
    Fn Get(const char* name) const {
#ifdef _WIN32
        void* p = reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
#else
        void* p = dlsym(handle_, name);
#endif
        if (!p) throw std::runtime_error(std::string("missing export ") + name);
        return reinterpret_cast<Fn>(p);
    }

private:
    void* handle_ = nullptr;
};

struct Outcome {
    int32_t result = 0;
    std::vector<int32_t> kinds;
    // -1 tells a run that reported no total from one whose total is 0.
    int64_t total = -1;
    int64_t progress = 0;
    std::vector<std::pair<int64_t, std::string>> messages;
    bool otherThread = false;
    int passwordAsks = 0;
    std::string Messages() const {
        std::string all;
        for (const auto& [code, text] : messages) all += std::to_string(code) + ": " + text + "\n";
        return all;
    }
};

struct Job {
    std::string archive;
    std::string base;
    std::string password = KAL_TEST_PASSWORD;
    uint32_t options = DZ_OPT_DIRNAMES | DZ_OPT_OVERWRITE;
    int32_t retries = 0;
    std::vector<std::string> specs;
    std::string retryPassword;
    int stopAtProgress = 0;  // 1: the callback asks to stop; 2: it calls DZ_Abort
};

// Points at objects of the calling function, which must outlive the library call.
struct Context {
    Outcome* out;
    const Job* run;
    std::thread::id caller;
    DZ_AbortFn abort;
};

// A return of 1 asks the library to stop when it answers progress, and says that the reply is
// filled in when it answers a password request.
inline int32_t DZ_CALL OnReport(void* context, const DZ_Report* r) {
    auto* c = static_cast<Context*>(context);
    Outcome& o = *c->out;
    if (std::this_thread::get_id() != c->caller) o.otherThread = true;
    o.kinds.push_back(r->kind);
    switch (r->kind) {
    case DZ_REPORT_TOTAL: o.total = r->value; break;
    case DZ_REPORT_PROGRESS:
        o.progress += r->value;
        if (c->run->stopAtProgress == 1) return 1;
        if (c->run->stopAtProgress == 2) c->abort();
        break;
    case DZ_REPORT_MESSAGE: o.messages.emplace_back(r->value, r->text ? r->text : "(null)"); break;
    case DZ_REPORT_PASSWORD:
        ++o.passwordAsks;
        // The reply needs room for the terminating zero: a password of 7 characters is declined at
        // a reply_size of 7 and copied at 8.
        if (c->run->retryPassword.empty() || r->reply_size <= c->run->retryPassword.size()) return 0;
        std::memcpy(r->reply, c->run->retryPassword.c_str(), c->run->retryPassword.size() + 1);
        return 1;
    }
    return 0;
}

class ZipLibrary : public ::testing::Test {
protected:
    static void SetUpTestSuite() { lib_ = new Library(); }
    static void TearDownTestSuite() {
        delete lib_;
        lib_ = nullptr;
    }

    // A fresh, empty folder for one case.
    static std::string Fresh(const std::string& name) {
        // A name with a slash in it, such as "interop-edges/zip.zip", gives nested folders, which
        // create_directories makes in one go.
        const fs::path p = P(kFixtures) / "work" / P(name);
        fs::remove_all(p);
        fs::create_directories(p);
        return S(p);
    }

    static Outcome Extract(const Job& run) {
        Outcome o;
        Context c{&o, &run, std::this_thread::get_id(), lib_->Get<DZ_AbortFn>("DZ_Abort")};
        std::vector<const char*> specs;
        // Only pointers are gathered, into strings that the caller's Job keeps alive during the
        // call.
        for (const auto& s : run.specs) specs.push_back(s.c_str());
        DZ_UnzParams p{};
        p.size = sizeof p;
        p.archive_path = run.archive.c_str();
        p.base_dir = run.base.c_str();
        p.options = run.options;
        p.password = run.password.c_str();
        p.password_retries = run.retries;
        p.specs = specs.empty() ? nullptr : specs.data();
        p.spec_count = static_cast<uint32_t>(specs.size());
        p.report = &OnReport;
        p.context = &c;
        o.result = lib_->Get<DZ_UnzExecFn>("DZ_UnzExec")(&p);
        return o;
    }

    // What every run must hold to: the total first, the end last, each once, on the caller's
    // thread; a failure's code reported with its text just before the end.
    static void CheckReports(const Outcome& o) {
        EXPECT_FALSE(o.otherThread);
        ASSERT_FALSE(o.kinds.empty());
        EXPECT_EQ(o.kinds.back(), DZ_REPORT_END);
        EXPECT_EQ(std::count(o.kinds.begin(), o.kinds.end(), DZ_REPORT_END), 1);
        // A run that fails early may end without a total, so none is accepted here as well as one.
        EXPECT_LE(std::count(o.kinds.begin(), o.kinds.end(), DZ_REPORT_TOTAL), 1);
        if (o.total >= 0) {
            EXPECT_EQ(o.kinds.front(), DZ_REPORT_TOTAL);
        }
        if (o.result < 0) {
            ASSERT_GE(o.kinds.size(), 2u);
            EXPECT_EQ(o.kinds[o.kinds.size() - 2], DZ_REPORT_MESSAGE);
            ASSERT_FALSE(o.messages.empty());
            EXPECT_EQ(o.messages.back().first, o.result);
            EXPECT_FALSE(o.messages.back().second.empty());
        }
    }

    inline static Library* lib_ = nullptr;
};

// Every file and folder below root, with the bytes of the files.
inline std::map<std::string, std::optional<std::string>> Tree(const std::string& root) {
    std::map<std::string, std::optional<std::string>> t;
    for (const auto& item : fs::recursive_directory_iterator(P(root))) {
        const std::string rel = S(fs::relative(item.path(), P(root)).generic_u8string());
        if (item.is_directory()) {
            // nullopt marks a folder, so that it differs from an empty file, which is an empty
            // string.
            t[rel] = std::nullopt;
        } else {
            std::ifstream f(item.path(), std::ios::binary);
            std::ostringstream s;
            s << f.rdbuf();
            t[rel] = s.str();
        }
    }
    return t;
}

// A missing file reads as an empty string, just as an empty one does.
inline std::string ReadAll(const std::string& path) {
    std::ifstream f(P(path), std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace kal::ziplib_test
