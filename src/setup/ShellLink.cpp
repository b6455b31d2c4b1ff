#include "setup/ShellLink.h"

#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "setup/ComPtr.h"
#include "sys/text.h"

namespace kal {

namespace {

std::string SystemText(DWORD code) {
    char buffer[1024];
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buffer,
                                   sizeof buffer, nullptr);
    std::string text(buffer, n);
    while (!text.empty() && (static_cast<unsigned char>(text.back()) <= ' ' || text.back() == '.')) text.pop_back();
    return text;
}

[[noreturn]] void RaiseOleError(HRESULT hr) {
    std::string text = SystemText(static_cast<DWORD>(hr));
    if (text.empty()) {
        char fallback[32];
        std::snprintf(fallback, sizeof fallback, "OLE error %.8x", static_cast<unsigned>(hr));
        text = fallback;
    }
    throw EShellLinkError(text, static_cast<int32_t>(hr));
}

// Declared in this order so that the references go in the reverse one.
struct LinkObject {
    ComPtr<IUnknown> unknown;
    ComPtr<IShellLinkA> link;
    ComPtr<IPersistFile> file;
};

LinkObject CreateLinkObject() {
    LinkObject o;
    const HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                        IID_IUnknown, o.unknown.PutVoid());
    if (FAILED(hr)) RaiseOleError(hr);
    HRESULT refused = o.unknown->QueryInterface(IID_IShellLinkA, o.link.PutVoid());
    if (SUCCEEDED(refused)) refused = o.unknown->QueryInterface(IID_IPersistFile, o.file.PutVoid());
    if (FAILED(refused)) throw EShellLinkError("Interface not supported", static_cast<int32_t>(refused));
    return o;
}

// Up to and including the last backslash or colon; a DBCS trail byte can look like a backslash.
// Not sys::ParentFolder: here a drive's colon ends the folder too ("D:run.exe" runs in "D:").
std::string FolderPart(const std::string& path) {
    size_t end = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        if (c == '\\' || c == ':') {
            end = i + 1;
        } else if (IsDBCSLeadByte(static_cast<BYTE>(c))) {
            ++i;
        }
    }
    return path.substr(0, end);
}

constexpr int kTextSize = 256;
using TextBuffer = char[kTextSize];

std::string FromBuffer(const TextBuffer& buffer) {
    return std::string(buffer, std::find(buffer, buffer + kTextSize, '\0'));
}

std::wstring WideName(const sys::AnsiText& ansi) {
    const std::u16string wide = sys::AnsiToUtf16(ansi);
    return std::wstring(wide.begin(), wide.end());
}

}  // namespace

void TShellLink::Write() {
    LinkObject o = CreateLinkObject();
    // The setters' results go unchecked: Write fails only when no shortcut can be saved at all, and
    // a value that the link object refuses is left out of the shortcut rather than failing it.
    o.link->SetArguments(Arguments.Bytes().c_str());
    o.link->SetDescription(Description.Bytes().c_str());
    o.link->SetHotkey(HotKey);
    if (!IconFile.empty()) o.link->SetIconLocation(IconFile.Bytes().c_str(), static_cast<int>(IconIndex));
    o.link->SetPath(ProgramFile.Bytes().c_str());
    int show = SW_SHOWNORMAL;
    if (WindowState == TWindowState::wsMinimized) show = SW_MINIMIZE;
    if (WindowState == TWindowState::wsMaximized) show = SW_SHOWMAXIMIZED;
    o.link->SetShowCmd(show);
    sys::AnsiText workingDirectory = WorkingDirectory.empty() ? FolderPart(ProgramFile.Bytes()) : WorkingDirectory;
    o.link->SetWorkingDirectory(workingDirectory.Bytes().c_str());
    const HRESULT saved = o.file->Save(WideName(LinkFile).c_str(), FALSE);
    if (FAILED(saved)) RaiseOleError(saved);
    WorkingDirectory = std::move(workingDirectory);
}

void TShellLink::Read() {
    LinkObject o = CreateLinkObject();
    const HRESULT loaded = o.file->Load(WideName(LinkFile).c_str(), STGM_READ);
    if (FAILED(loaded)) RaiseOleError(loaded);

    // A query that fails leaves an empty text (or zero) behind.
    TextBuffer buffer;
    auto text = [&buffer](auto&& query) {
        std::fill(buffer, buffer + kTextSize, '\0');
        query();
        return FromBuffer(buffer);
    };
    std::string arguments = text([&] { o.link->GetArguments(buffer, kTextSize); });
    std::string description = text([&] { o.link->GetDescription(buffer, kTextSize); });
    WORD hotKey = 0;
    o.link->GetHotkey(&hotKey);
    int iconIndex = 0;
    std::string iconFile = text([&] { o.link->GetIconLocation(buffer, kTextSize, &iconIndex); });
    WIN32_FIND_DATAA findData{};
    std::string programFile = text([&] { o.link->GetPath(buffer, kTextSize, &findData, SLGP_UNCPRIORITY); });
    int show = 0;
    o.link->GetShowCmd(&show);
    std::string workingDirectory = text([&] { o.link->GetWorkingDirectory(buffer, kTextSize); });

    Arguments = std::move(arguments);
    Description = std::move(description);
    HotKey = hotKey;
    IconFile = std::move(iconFile);
    IconIndex = static_cast<uint32_t>(iconIndex);
    ProgramFile = std::move(programFile);
    if (show == SW_SHOWNORMAL) WindowState = TWindowState::wsNormal;
    if (show == SW_MINIMIZE) WindowState = TWindowState::wsMinimized;
    if (show == SW_SHOWMAXIMIZED) WindowState = TWindowState::wsMaximized;
    WorkingDirectory = std::move(workingDirectory);
}

}  // namespace kal
