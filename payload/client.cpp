// Demo OrvelundClient.exe: stands in for the 3D game client.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    MessageBoxW(nullptr, L"Orvelund 3D klientas (demonstracinė versija).", L"Orvelund Client",
                MB_ICONINFORMATION);
    return 0;
}
