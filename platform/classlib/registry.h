// The registry: TRegistry (one open key under a root key) and TRegIniFile
// (the registry seen as an ini file: a section is a subkey of the open key).
#pragma once
#include <windows.h>

#include <string>

#include "classes.h"

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

struct TRegDataInfo {
  TRegDataType RegData = rdUnknown;
  int DataSize = 0;
};

// Failures raise ERegistryException: "Failed to get data for 'X'" (absent
// value), "Invalid data type for 'X'", "Failed to set data for 'X'".
class TRegistry : public TObject {
  ORVO_CLASS(TRegistry, TObject)
  // Root HKEY_CURRENT_USER, no key open, lazy write, all access.
  TRegistry();
  ~TRegistry() override;

  HKEY RootKey() const { return rootKey_; }
  void SetRootKey(HKEY Value);  // closes the open key
  HKEY CurrentKey() const { return currentKey_; }
  const std::string& CurrentPath() const { return currentPath_; }
  bool LazyWrite() const { return lazyWrite_; }
  void SetLazyWrite(bool Value) { lazyWrite_ = Value; }
  REGSAM Access() const { return access_; }
  void SetAccess(REGSAM Value) { access_ = Value; }

  // Opens Key (relative to the open key, or to the root when none is open
  // or Key starts with '\'), creating it when CanCreate. False on failure.
  bool OpenKey(const std::string& Key, bool CanCreate);
  bool OpenKeyReadOnly(const std::string& Key);
  bool CreateKey(const std::string& Key);
  void CloseKey();
  bool DeleteKey(const std::string& Key);  // with all its subkeys
  bool DeleteValue(const std::string& Name);
  bool KeyExists(const std::string& Key);
  bool ValueExists(const std::string& Name);
  bool HasSubKeys();
  void GetKeyNames(TStrings* Strings);
  void GetValueNames(TStrings* Strings);
  bool GetDataInfo(const std::string& ValueName, TRegDataInfo& Value);
  TRegDataType GetDataType(const std::string& ValueName);
  int GetDataSize(const std::string& ValueName);  // -1 when absent

  // An absent value reads as ""; a value of another type raises.
  std::string ReadString(const std::string& Name);
  // Absent values and other types raise.
  int ReadInteger(const std::string& Name);
  bool ReadBool(const std::string& Name);
  void WriteString(const std::string& Name, const std::string& Value);  // REG_SZ
  void WriteExpandString(const std::string& Name, const std::string& Value);
  void WriteInteger(const std::string& Name, int Value);  // REG_DWORD
  void WriteBool(const std::string& Name, bool Value);    // REG_DWORD 0 or 1

 protected:
  HKEY GetBaseKey(bool Relative) const;
  HKEY GetKey(const std::string& Key);  // opens a subkey of the open key; 0 when it fails
  void ChangeKey(HKEY Value, const std::string& Path);
  void SetCurrentKey(HKEY Value) { currentKey_ = Value; }

 private:
  void PutData(const std::string& Name, const void* Buffer, DWORD Size, DWORD Type);
  DWORD GetData(const std::string& Name, void* Buffer, DWORD Size, DWORD& Type);

  HKEY rootKey_ = HKEY_CURRENT_USER;
  HKEY currentKey_ = nullptr;
  std::string currentPath_;
  bool lazyWrite_ = true;
  REGSAM access_ = KEY_ALL_ACCESS;
  bool closeRootKey_ = false;
};

// Sections are subkeys of the open key ("" is the key itself); every value
// is kept as text, integers and Booleans too, as in an ini file.
class TRegIniFile : public TRegistry {
  ORVO_CLASS(TRegIniFile, TRegistry)
  // Opens (creating) FileName under HKEY_CURRENT_USER.
  explicit TRegIniFile(const std::string& FileName);
  const std::string& FileName() const { return fileName_; }

  std::string ReadString(const std::string& Section, const std::string& Ident, const std::string& Default);
  int ReadInteger(const std::string& Section, const std::string& Ident, int Default);
  bool ReadBool(const std::string& Section, const std::string& Ident, bool Default);
  void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);
  void WriteInteger(const std::string& Section, const std::string& Ident, int Value);
  void WriteBool(const std::string& Section, const std::string& Ident, bool Value);
  void ReadSection(const std::string& Section, TStrings* Strings);  // value names
  void ReadSections(TStrings* Strings);                             // subkey names
  void ReadSectionValues(const std::string& Section, TStrings* Strings);  // "name=value"
  void EraseSection(const std::string& Section);
  // Removes the value Ident of Section (not a key).
  void DeleteKey(const std::string& Section, const std::string& Ident);

 protected:
  // For descendants that open their key themselves.
  TRegIniFile() = default;
  void SetFileName(const std::string& Value) { fileName_ = Value; }

 private:
  // Runs Body with Section's key as the open key; false when it cannot be opened.
  bool InSection(const std::string& Section, bool Create, const std::function<void()>& Body);
  std::string fileName_;
};
