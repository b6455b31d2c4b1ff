#include "setup/DownloadFile.h"

#include "i18n/translate.h"
#include "setup/Settings.h"
#include "setup/messages.h"
#include "sys/exception.h"
#include "sys/file.h"
#include "sys/sha256.h"
#include "sys/text.h"
#include "sys/tls_stream.h"

namespace kal {

namespace {

class FileSink : public http::ByteSink {
public:
    explicit FileSink(sys::File& file) : file_(file) {}
    void Write(const void* data, size_t size) override {
        try {
            file_.Write(data, size);
        } catch (const Exception& e) {
            sys::RaiseInAnsi(e);
        }
    }

private:
    sys::File& file_;
};

const char16_t* ReasonText(sys::TlsFailure reason) {
    switch (reason) {
    case sys::TlsFailure::UntrustedIssuer: return msg::CERTIFICAAT_NIET_VERTROUWD;
    case sys::TlsFailure::Expired: return msg::CERTIFICAAT_VERLOPEN;
    case sys::TlsFailure::WrongName: return msg::CERTIFICAAT_ANDERE_NAAM;
    case sys::TlsFailure::Revoked: return msg::CERTIFICAAT_INGETROKKEN;
    case sys::TlsFailure::Invalid: return msg::CERTIFICAAT_ONGELDIG;
    case sys::TlsFailure::NoCommonVersion: return msg::GEEN_GEDEELDE_TLS_VERSIE;
    case sys::TlsFailure::Handshake: return msg::TLS_NIET_OPGEZET;
    case sys::TlsFailure::Interrupted: return msg::TLS_ONDERBROKEN;
    case sys::TlsFailure::Protocol: break;
    }
    return msg::GEEN_TLS;
}

// "Geen veilige verbinding met <host>: <reason>", each piece translated on its own.
sys::AnsiText RefusalMessage(const sys::TlsError& e) {
    return TranslateAnsi(msg::GEEN_VEILIGE_VERBINDING) + e.Host() + ": " + TranslateAnsi(ReasonText(e.Reason()));
}

std::string DigestOf(const std::string& utf8Path) {
    try {
        return sys::Sha256HexOfFile(utf8Path);
    } catch (const Exception& e) {
        sys::RaiseInAnsi(e);
    }
}

}  // namespace

void DownloadFile(http::HttpClient& http, const std::string& baseUrl, const std::string& name,
                  const sys::AnsiText& localPath, const std::string& expectedDigest) {
    const std::string path = sys::AnsiToUtf8(localPath);
    sys::File file;
    try {
        file = sys::File::Open(path, sys::FileMode::CreateExclusive);
    } catch (const Exception&) {
        // The user reads the path as given, without the system's reason appended.
        throw Exception("Cannot create file " + localPath.Bytes());
    }
    FileSink sink(file);
    try {
        http.Get(baseUrl + name, sink);
    } catch (const sys::TlsError& e) {
        throw Exception(RefusalMessage(e));
    }
    if (http.ResponseCode() != 200)
        throw Exception(TranslateAnsi(msg::HTTP_ERROR) + std::to_string(http.ResponseCode()) + ": " + http.ResponseText());
    file.Close();

    if (!expectedDigest.empty() && !sys::SameDigest(DigestOf(path), expectedDigest)) {
        sys::DeleteFileAt(path);
        throw Exception(TranslateAnsi(msg::BESTAND_BESCHADIGD) + name);
    }
}

void DownloadFile(http::HttpClient& http, const std::string& name, const sys::AnsiText& localPath,
                  const std::string& expectedDigest) {
    DownloadFile(http, settings::DownloadBaseUrl, name, localPath, expectedDigest);
}

}  // namespace kal
