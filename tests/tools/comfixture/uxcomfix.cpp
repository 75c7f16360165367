// A COM server stand-in: registering and unregistering each leave a mark,
// the value "State" of HKEY_CURRENT_USER\Software\uxTests\ComFixture.
#include <windows.h>

namespace {

HRESULT Mark(const char* state) {
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\uxTests\\ComFixture", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return E_FAIL;
    LONG r = RegSetValueExA(key, "State", 0, REG_SZ, reinterpret_cast<const BYTE*>(state),
                            static_cast<DWORD>(lstrlenA(state) + 1));
    RegCloseKey(key);
    return r == ERROR_SUCCESS ? S_OK : E_FAIL;
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT WINAPI DllRegisterServer() { return Mark("registered"); }
extern "C" __declspec(dllexport) HRESULT WINAPI DllUnregisterServer() { return Mark("unregistered"); }
