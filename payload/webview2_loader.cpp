// Placeholder for WebView2Loader.dll: the product's build supplies the real library
// through its payload folder setting. This one only exports a version query.
#include <windows.h>

extern "C" __declspec(dllexport) int orvelund_placeholder_version() {
    return 1;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}
