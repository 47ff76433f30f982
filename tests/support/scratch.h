// Per-test scratch resources, removed when they go out of scope: a folder in
// the temporary directory and a registry key under HKEY_CURRENT_USER. Plus a
// lock for the clipboard, which every process on the display shares.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace orvo::test {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& Path() const { return path_; }            // Windows path, no trailing '\'
  std::string File(const std::string& name) const { return path_ + "\\" + name; }
  std::string UnixPath() const;                                 // the same folder for host tools
  std::string UnixFile(const std::string& name) const { return UnixPath() + "/" + name; }

 private:
  std::string path_;
};

class ScratchRegKey {
 public:
  explicit ScratchRegKey(HKEY root = HKEY_CURRENT_USER);
  ~ScratchRegKey();
  ScratchRegKey(const ScratchRegKey&) = delete;
  ScratchRegKey& operator=(const ScratchRegKey&) = delete;

  HKEY Root() const { return root_; }
  const std::string& Path() const { return path_; }  // e.g. "Software\OrvoTest\1234-1"
  HKEY Key() const { return key_; }

 private:
  HKEY root_;
  std::string path_;
  HKEY key_ = nullptr;
};

// While alive, an existing key that everybody may read and nobody may
// write (nor make keys under), as for a user without rights on it; its
// old access rules come back at the end.
class ReadOnlyRegKey {
 public:
  ReadOnlyRegKey(HKEY root, const std::string& path);
  ~ReadOnlyRegKey();
  ReadOnlyRegKey(const ReadOnlyRegKey&) = delete;
  ReadOnlyRegKey& operator=(const ReadOnlyRegKey&) = delete;

 private:
  HKEY key_ = nullptr;             // open for changing its access rules
  std::vector<BYTE> savedRules_;   // the security descriptor before
};

// Holds a machine-wide mutex while alive: one test at a time uses the clipboard.
class ClipboardLock {
 public:
  ClipboardLock();
  ~ClipboardLock();
  ClipboardLock(const ClipboardLock&) = delete;
  ClipboardLock& operator=(const ClipboardLock&) = delete;

 private:
  HANDLE mutex_;
};

// Windows path <-> host (Unix) path through Wine's drive mapping.
std::string ToUnixPath(const std::string& windowsPath);
std::string ToWindowsPath(const std::string& unixPath);

}  // namespace orvo::test
