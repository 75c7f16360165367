// A COM server stand-in whose registration fails.
#include <windows.h>
#include <olectl.h>

extern "C" __declspec(dllexport) HRESULT WINAPI DllRegisterServer() { return SELFREG_E_CLASS; }
extern "C" __declspec(dllexport) HRESULT WINAPI DllUnregisterServer() { return S_OK; }
