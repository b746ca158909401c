// The benchmark's floor: what the platform itself costs a GUI program that starts like the
// installer's silent run. It loads user32, ole32 and shell32 (imported), initialises COM,
// queries one known folder and exits.
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    GetSystemMetrics(SM_CXSCREEN);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    PWSTR folder = nullptr;
    const HRESULT found = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder);
    CoTaskMemFree(folder);
    CoUninitialize();
    return SUCCEEDED(found) ? 0 : 1;
}
