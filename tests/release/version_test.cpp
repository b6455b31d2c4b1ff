// The version resources of the shipped files, read back from the built files with Windows' own
// functions: each carries the project's one version.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Shipped {
    const wchar_t* path;
    const wchar_t* description;
    const wchar_t* originalName;
    DWORD fileType;
};

const Shipped kShipped[] = {
    {L"" KAL_SETUP_EXE, L"Kalvium 07 Setup", L"Setup.exe", VFT_APP},
    {L"" KAL_SETUP_HTTPS_EXE, L"Kalvium 07 Setup", L"Setup.exe", VFT_APP},
    {L"" KAL_ZIP_LIBRARY, L"Kalvium 07 Setup zip library", L"DelZip179.dll", VFT_DLL},
};

std::wstring Widened(const char* text) { return std::wstring(text, text + strlen(text)); }

class VersionResource {
public:
    explicit VersionResource(const wchar_t* path) {
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
        if (size == 0) return;
        data_.resize(size);
        if (!GetFileVersionInfoW(path, 0, size, data_.data())) data_.clear();
    }
    bool Found() const { return !data_.empty(); }
    const VS_FIXEDFILEINFO* Fixed() const {
        void* value = nullptr;
        UINT size = 0;
        if (!VerQueryValueW(data_.data(), L"\\", &value, &size) || size < sizeof(VS_FIXEDFILEINFO)) return nullptr;
        return static_cast<const VS_FIXEDFILEINFO*>(value);
    }
    // A string of the Dutch (Belgium and the Netherlands share 0x0413) Unicode block.
    std::wstring Text(const wchar_t* name) const {
        void* value = nullptr;
        UINT size = 0;
        const std::wstring key = std::wstring(L"\\StringFileInfo\\041304B0\\") + name;
        if (!VerQueryValueW(data_.data(), key.c_str(), &value, &size) || size == 0) return L"<missing>";
        return static_cast<const wchar_t*>(value);
    }

private:
    std::vector<unsigned char> data_;
};

TEST(VersionResource, EveryShippedFileCarriesTheProjectVersion) {
    const std::wstring version = Widened(KAL_VERSION_TEXT);
    for (const Shipped& file : kShipped) {
        SCOPED_TRACE(file.path);
        const VersionResource resource(file.path);
        ASSERT_TRUE(resource.Found()) << "no version resource";
        const VS_FIXEDFILEINFO* fixed = resource.Fixed();
        ASSERT_NE(nullptr, fixed);
        EXPECT_EQ(MAKELONG(KAL_VERSION_MINOR, KAL_VERSION_MAJOR), fixed->dwFileVersionMS);
        EXPECT_EQ(MAKELONG(0, KAL_VERSION_PATCH), fixed->dwFileVersionLS);
        EXPECT_EQ(fixed->dwFileVersionMS, fixed->dwProductVersionMS);
        EXPECT_EQ(fixed->dwFileVersionLS, fixed->dwProductVersionLS);
        EXPECT_EQ(file.fileType, fixed->dwFileType);
        EXPECT_EQ(version, resource.Text(L"FileVersion"));
        EXPECT_EQ(version, resource.Text(L"ProductVersion"));
        EXPECT_EQ(L"Kalvium 07", resource.Text(L"ProductName"));
        EXPECT_EQ(L"Ormelo BVBA", resource.Text(L"CompanyName"));
        EXPECT_EQ(file.description, resource.Text(L"FileDescription"));
        EXPECT_EQ(file.originalName, resource.Text(L"OriginalFilename"));
        const std::wstring copyright = resource.Text(L"LegalCopyright");
        EXPECT_EQ(0u, copyright.find(L"Copyright (C) 20")) << copyright;
        EXPECT_NE(std::wstring::npos, copyright.find(L"Ormelo BVBA")) << copyright;
    }
}

}  // namespace
