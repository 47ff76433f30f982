/*
 * Makes resources that belong to one test and undoes them in destructors. Folders and registry
 * keys share one name generator, and their constructors try further names until the system
 * confirms that a new one was created. The read-only key swaps an existing key's access list and
 * puts the saved one back, and the clipboard lock is a named mutex. Constructors that cannot get
 * their folder or key throw, so a finished object holds what it promises. Path conversion relies
 * on functions that only Wine's kernel32 exports.
 */
#include "scratch.h"

#include <aclapi.h>
#include <shlwapi.h>

#include <atomic>
#include <stdexcept>

namespace orvo::test {

namespace {
std::atomic<int> counter{0};

// Process id and a running number, such as "1234-1" and then "1234-2"; the atomic counter keeps
// threads apart.
std::string UniqueName() {
  return std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
}

// Works depth first, because RemoveDirectoryA only removes an empty folder. Failures are ignored,
// so whatever cannot be deleted stays behind.
void RemoveTree(const std::string& dir) {
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((dir + "\\*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      // Following ".." would climb out of the folder and delete its siblings. The continue still
      // runs FindNextFileA in the loop condition.
      if (name == "." || name == "..") continue;
      const std::string path = dir + "\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(path);
      } else {
        // DeleteFileA refuses files marked read-only.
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
  // Wine allocates the name on the process heap and leaves it to the caller, so it is freed once
  // copied.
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
  // GetTempPathA ends its result with a backslash, and the join below adds its own.
  if (!base.empty() && base.back() == '\\') base.pop_back();
  // Wine reuses process ids, and a crashed run leaves its folders behind:
  // take the next name until one is new.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    path_ = base + "\\orvotest-" + UniqueName();
    if (CreateDirectoryA(path_.c_str(), nullptr)) return;
    // Only a taken name is worth another try; a missing or write-protected parent would fail for
    // every name.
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
    // RegCreateKeyExA also succeeds by opening an existing key, so only the disposition tells
    // whether this one is new.
    if (disposition == REG_CREATED_NEW_KEY) return;
    RegCloseKey(key_);  // left by an earlier run: not ours to use or delete
  }
  throw std::runtime_error("cannot create registry key " + path_);
}

ScratchRegKey::~ScratchRegKey() {
  RegCloseKey(key_);
  // Deletes the subkeys too, which RegDeleteKey would refuse to do. The parent key OrvoTest stays.
  SHDeleteKeyA(root_, path_.c_str());
}

ReadOnlyRegKey::ReadOnlyRegKey(HKEY root, const std::string& path) {
  // Access is checked when a key is opened, so this handle can still restore the rules after the
  // new ones allow nothing but reading.
  if (RegOpenKeyExA(root, path.c_str(), 0, READ_CONTROL | WRITE_DAC, &key_) != ERROR_SUCCESS)
    throw std::runtime_error("cannot open registry key " + path);
  DWORD size = 0;
  // The first call has no buffer and only reports the size needed.
  RegGetKeySecurity(key_, DACL_SECURITY_INFORMATION, nullptr, &size);
  savedRules_.resize(size);
  if (RegGetKeySecurity(key_, DACL_SECURITY_INFORMATION, savedRules_.data(), &size) != ERROR_SUCCESS)
    throw std::runtime_error("cannot read the access rules of " + path);
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
  EXPLICIT_ACCESSA readOnly{};
  readOnly.grfAccessPermissions = KEY_READ;
  readOnly.grfAccessMode = SET_ACCESS;
  readOnly.grfInheritance = NO_INHERITANCE;
  readOnly.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  readOnly.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  readOnly.Trustee.ptstrName = static_cast<LPSTR>(everyone);
  PACL rules = nullptr;
  // No old list is passed in, so the result holds this single entry. Whatever it doesn't grant,
  // such as setting values or creating subkeys, is denied.
  const DWORD made = SetEntriesInAclA(1, &readOnly, nullptr, &rules);
  FreeSid(everyone);
  SECURITY_DESCRIPTOR descriptor;
  InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
  SetSecurityDescriptorDacl(&descriptor, TRUE, rules, FALSE);
  // After a failure rules is still null, and a null access list would grant everybody full access,
  // so the key is then left as it was.
  const LONG set = made == ERROR_SUCCESS ? RegSetKeySecurity(key_, DACL_SECURITY_INFORMATION, &descriptor) : LONG(made);
  // The descriptor only points to the list, so it must live until the key has been set.
  LocalFree(rules);
  if (set != ERROR_SUCCESS) throw std::runtime_error("cannot make registry key " + path + " read-only");
}

ReadOnlyRegKey::~ReadOnlyRegKey() {
  RegSetKeySecurity(key_, DACL_SECURITY_INFORMATION, savedRules_.data());
  RegCloseKey(key_);
}

ClipboardLock::ClipboardLock() : mutex_(CreateMutexA(nullptr, FALSE, "OrvoTestClipboardLock")) {
  // If a test process dies holding the mutex, the wait ends as abandoned and still grants
  // ownership, so later tests go on.
  WaitForSingleObject(mutex_, INFINITE);
}

ClipboardLock::~ClipboardLock() {
  // Only the owning thread can release a mutex, so the lock must end on the thread that made it.
  ReleaseMutex(mutex_);
  CloseHandle(mutex_);
}

}  // namespace orvo::test
