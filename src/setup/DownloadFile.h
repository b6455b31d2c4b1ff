#pragma once
// Fetching one named file from the download server into one local file.
#include <string>

#include "http/http_client.h"
#include "sys/ansi_text.h"

namespace kal {

// GETs baseUrl + name into localPath, which is created or emptied first and held with no
// sharing until the call ends. When expectedDigest (64 hex digits, any case) is given, a file
// whose SHA-256 differs is deleted and the call fails. Raises kal::Exception on any failure.
void DownloadFile(http::HttpClient& http, const std::string& baseUrl, const std::string& name,
                  const sys::AnsiText& localPath, const std::string& expectedDigest);

// The same from the installer's download server (kal::settings::DownloadBaseUrl).
void DownloadFile(http::HttpClient& http, const std::string& name, const sys::AnsiText& localPath,
                  const std::string& expectedDigest = "");

}  // namespace kal
