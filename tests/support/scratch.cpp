#include "scratch.h"

#include <shlwapi.h>

#include <atomic>
#include <stdexcept>

namespace orvo::test {

namespace {
std::atomic<int> counter{0};

std::string UniqueName() {
  return std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
}

void RemoveTree(const std::string& dir) {
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((dir + "\\*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      const std::string path = dir + "\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(path);
      } else {
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
      }
    } while (FindNextFileA(find, &found));
    FindClose(find);
  }
  RemoveDirectoryA(dir.c_str());
}

using UnixNameFn = char*(CDECL*)(LPCWSTR);
using DosNameFn = WCHAR*(CDECL*)(const char*);
}  // namespace

std::string ToUnixPath(const std::string& windowsPath) {
  static auto fn = reinterpret_cast<UnixNameFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (!fn) throw std::runtime_error("not running under Wine");
  WCHAR wide[MAX_PATH];
  MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, wide, MAX_PATH);
  char* unix = fn(wide);
  if (!unix) throw std::runtime_error("no host path for " + windowsPath);
  std::string result = unix;
  HeapFree(GetProcessHeap(), 0, unix);
  return result;
}

std::string ToWindowsPath(const std::string& unixPath) {
  static auto fn = reinterpret_cast<DosNameFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_dos_file_name")));
  if (!fn) throw std::runtime_error("not running under Wine");
  WCHAR* wide = fn(unixPath.c_str());
  if (!wide) throw std::runtime_error("no Windows path for " + unixPath);
  char narrow[MAX_PATH * 2] = {};
  WideCharToMultiByte(CP_ACP, 0, wide, -1, narrow, sizeof narrow, nullptr, nullptr);
  HeapFree(GetProcessHeap(), 0, wide);
  return narrow;
}

ScratchDir::ScratchDir() {
  char temp[MAX_PATH];
  const DWORD n = GetTempPathA(MAX_PATH, temp);
  std::string base(temp, n);
  if (!base.empty() && base.back() == '\\') base.pop_back();
  // Wine reuses process ids, and a crashed run leaves its folders behind:
  // take the next name until one is new.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    path_ = base + "\\orvotest-" + UniqueName();
    if (CreateDirectoryA(path_.c_str(), nullptr)) return;
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw std::runtime_error("cannot create " + path_);
}

ScratchDir::~ScratchDir() { RemoveTree(path_); }

std::string ScratchDir::UnixPath() const { return ToUnixPath(path_); }

ScratchRegKey::ScratchRegKey(HKEY root) : root_(root) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    path_ = "Software\\OrvoTest\\" + UniqueName();
    DWORD disposition = 0;
    if (RegCreateKeyExA(root_, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                        &disposition) != ERROR_SUCCESS) {
      break;
    }
    if (disposition == REG_CREATED_NEW_KEY) return;
    RegCloseKey(key_);  // left by an earlier run: not ours to use or delete
  }
  throw std::runtime_error("cannot create registry key " + path_);
}

ScratchRegKey::~ScratchRegKey() {
  RegCloseKey(key_);
  SHDeleteKeyA(root_, path_.c_str());
}

ClipboardLock::ClipboardLock() : mutex_(CreateMutexA(nullptr, FALSE, "OrvoTestClipboardLock")) {
  WaitForSingleObject(mutex_, INFINITE);
}

ClipboardLock::~ClipboardLock() {
  ReleaseMutex(mutex_);
  CloseHandle(mutex_);
}

}  // namespace orvo::test
