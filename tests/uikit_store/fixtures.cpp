/*
 * Gives the tests registry access that bypasses the kit, a message loop with a time limit, and an
 * application title cut from the scratch key's path. The string reader reports absence through its
 * result and the optional flag, while the writers create the key when it is missing. SetUp runs
 * before each test body, so forms made there already see the scratch title.
 */
#include "fixtures.h"

namespace storetest {

std::string RawString(HKEY Root, const std::string& Key, const std::string& Name, bool* Found) {
  HKEY k;
  if (Found) *Found = false;
  if (RegOpenKeyExA(Root, Key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return "<no key>";
  char buffer[4096] = {};
  // One byte is held back so the zeroed buffer always ends the text. Data over 4095 bytes fails
  // the query and reads as "<no value>".
  DWORD size = sizeof buffer - 1, type = 0;
  LONG r = RegQueryValueExA(k, Name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(k);
  if (r != ERROR_SUCCESS) return "<no value>";
  if (Found) *Found = true;
  EXPECT_EQ(type, DWORD(REG_SZ)) << Name;
  return buffer;
}

void WriteRaw(HKEY Root, const std::string& Key, const std::string& Name, const std::string& Value) {
  HKEY k;
  ASSERT_EQ(RegCreateKeyExA(Root, Key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), ERROR_SUCCESS);
  RegSetValueExA(k, Name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(Value.c_str()), DWORD(Value.size() + 1));
  RegCloseKey(k);
}

void WriteRawDword(HKEY Root, const std::string& Key, const std::string& Name, DWORD Value) {
  HKEY k;
  ASSERT_EQ(RegCreateKeyExA(Root, Key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), ERROR_SUCCESS);
  RegSetValueExA(k, Name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&Value), sizeof Value);
  RegCloseKey(k);
}

bool KeyExists(HKEY Root, const std::string& Key) {
  HKEY k;
  if (RegOpenKeyExA(Root, Key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

bool PumpUntil(const std::function<bool()>& Done, int TimeoutMs) {
  DWORD start = GetTickCount();
  for (;;) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (Done()) return true;
    // Unsigned subtraction keeps the elapsed time right even when the tick count wraps to zero.
    if (GetTickCount() - start > DWORD(TimeoutMs)) return false;
    Sleep(5);
  }
}

void StoreFixture::SetUp() {
  // "Software\" + title is the scratch key.
  app->SetTitle(scratch.Path().substr(std::string("Software\\").size()));
}

}  // namespace storetest
