#pragma once
// Control identifiers of the main window. The end-to-end driver finds controls by these, so they
// are part of the window's contract, not an implementation detail.

namespace kal::ids {

enum : int {
    Notebook1 = 100,
    // Page n of Notebook1 has the id PageBase + n (SelectTaal = 0 ... Abort = 8).
    PageBase = 200,
    JvSpeedBar1 = 300,
    btCANCEL = 301,
    btNEXT = 302,
    btFINISH = 303,
    Image1 = 310,
    InstallDrive = 400,
    PROXY_USE = 401,
    PROXY_SERVER = 402,
    PROXY_POORT = 403,
    ProgressBar = 404,
    rbSERVER = 405,
    rbWORKSTATION = 406,
    GegevensLocatie = 407,
    GegevensLocatieBrowse = 408,  // the directory field's browse button
};

inline constexpr int PageCount = 9;
inline constexpr wchar_t MainWindowClass[] = L"TfrmMain";

}  // namespace kal::ids
