#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "scripted_server.h"
#include "setup/DownloadFile.h"
#include "sys/file.h"
#include "sys/sha256.h"

namespace kal {
namespace {

using test::Exchange;
using test::ScriptedServer;

const std::string kDir = "download_test_files";

std::string Local(const std::string& name) { return kDir + "\\" + name; }

std::string Contents(const std::string& path) {
    sys::File f = sys::File::Open(path, sys::FileMode::OpenRead);
    std::string s(static_cast<size_t>(f.Size()), '\0');
    if (!s.empty()) f.ReadExact(s.data(), s.size());
    return s;
}

void Put(const std::string& path, const std::string& text) {
    sys::File f = sys::File::Open(path, sys::FileMode::CreateWrite);
    f.Write(text.data(), text.size());
}

std::string Failure(http::HttpClient& client, const ScriptedServer& server, const std::string& name,
                    const std::string& local, const std::string& digest = "") {
    try {
        DownloadFile(client, server.Url("/morvante/"), name, local, digest);
    } catch (const Exception& e) {
        return e.Message();
    }
    return "";
}

class Download : public ::testing::Test {
protected:
    void SetUp() override { sys::ForceDirectories(kDir); }
};

TEST_F(Download, OutcomesAndTheFileLeftBehind) {
    const std::string k1000(1000, 'k');
    const struct {
        const char* reason;
        std::string answer;
        std::string error;
        std::string file;  // contents afterwards; the file held "old" before
    } cases[] = {
        {"success replaces the old contents", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + k1000, "", k1000},
        {"missing file: the status line, an empty file", "HTTP/1.1 404 Not Found\r\nContent-Length: 5\r\n\r\ngone!",
         "HTTP/1.1 404 Not Found", ""},
        {"redirect: its status line, an empty file", "HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n",
         "HTTP/1.1 302 Found", ""},
        {"204: the HTTP error text", "HTTP/1.1 204 No Content\r\n\r\n", "HTTP Error:204: HTTP/1.1 204 No Content", ""},
        {"206: the body stays, the download fails", "HTTP/1.1 206 Partial Content\r\nContent-Length: 3\r\n\r\nabc",
         "HTTP Error:206: HTTP/1.1 206 Partial Content", "abc"},
        {"cut short: what arrived stays", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n12345",
         "The connection was closed before the whole answer had arrived.", "12345"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const std::string local = Local("main.zip");
        Put(local, "old");
        ScriptedServer server({Exchange{c.answer}});
        http::HttpClient client;
        EXPECT_EQ(Failure(client, server, "main.zip", local), c.error);
        EXPECT_TRUE(sys::FileExists(local));
        EXPECT_EQ(Contents(local), c.file);
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].substr(0, 33), "GET /morvante/main.zip HTTP/1.1\r\n");
    }
}

TEST_F(Download, FileIsHeldWithoutSharingWhileTheBodyArrives) {
    const std::string local = Local("DelZip179.dll");
    ScriptedServer server({Exchange{"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody"}});
    http::HttpClient client;
    DWORD sharingError = 0;
    client.OnWork = [&](http::HttpClient&, http::WorkMode, int32_t) {
        HANDLE h = CreateFileA(local.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        else sharingError = GetLastError();
    };
    EXPECT_EQ(Failure(client, server, "DelZip179.dll", local), "");
    EXPECT_EQ(sharingError, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(Contents(local), "body");  // closed again: readable
}

TEST_F(Download, MissingFolderFailsBeforeAnyConnection) {
    ScriptedServer server({Exchange{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}});
    http::HttpClient client;
    const std::string local = kDir + "\\no such folder\\main.zip";
    EXPECT_EQ(Failure(client, server, "main.zip", local), "Cannot create file " + local);
    EXPECT_TRUE(server.Stop().empty());
}

TEST_F(Download, DigestIsCheckedWithoutRegardToCase) {
    const std::string body = "the zip library";
    sys::Sha256 h;
    h.Update(body.data(), body.size());
    const std::string digest = h.FinalHex();
    std::string upper = digest;
    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    std::string wrong = digest;
    wrong[0] = wrong[0] == '0' ? '1' : '0';
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 15\r\n\r\n" + body;
    const std::string local = Local("DelZip179.dll");

    for (const std::string& good : {digest, upper}) {
        ScriptedServer server({Exchange{answer}});
        http::HttpClient client;
        EXPECT_EQ(Failure(client, server, "DelZip179.dll", local, good), "");
        EXPECT_EQ(Contents(local), body);
    }

    ScriptedServer server({Exchange{answer}});
    http::HttpClient client;
    EXPECT_EQ(Failure(client, server, "DelZip179.dll", local, wrong),
              "Het gedownloade bestand is beschadigd of vervalst: DelZip179.dll");
    EXPECT_FALSE(sys::FileExists(local));
}

TEST_F(Download, CookieOfOneDownloadGoesWithTheNext) {
    ScriptedServer server({Exchange{"HTTP/1.1 200 OK\r\nSet-Cookie: s=1\r\nContent-Length: 1\r\n\r\nD"},
                           Exchange{"HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nM"}});
    http::HttpClient client;
    EXPECT_EQ(Failure(client, server, "DelZip179.dll", Local("DelZip179.dll")), "");
    EXPECT_EQ(Failure(client, server, "main.zip", Local("main.zip")), "");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[1].find("\r\nCookie: s=1\r\n"), std::string::npos);
}

}  // namespace
}  // namespace kal
