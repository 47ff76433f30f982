// TJovIniCtrl: named text values in an ini file or under a registry key,
// behind one interface. No file or key stays open: each read, write or
// delete opens its target, does its one operation and closes it again.
#pragma once
#include <windows.h>

#include <string>

#include "kitapp.h"
#include "kitroutines.h"
#include "registry.h"

ORVO_ENUM(TJovIniTarget, itIniFile, itRegistry, itAuto)
ORVO_ENUM(TJovRegRootKey, rpClassesRoot, rpCurrentUser, rpLocalMachine, rpUsers, rpCurrentConfig, rpDynData)

// The predefined root key of a TJovRegRootKey value (taken modulo 128);
// null for a value that names none.
HKEY RegRootToHKey(int Value);

// The registry as an ini file, opened on any root: for writing, the key
// Path is opened (created when missing) at once, ERegistryException "Failed
// to create key PATH" when it cannot be; for reading it is opened read-only
// and never created, Opened() false when it is not there.
class TJovRegIniFile : public TRegIniFile {
  ORVO_CLASS(TJovRegIniFile, TRegIniFile)
  TJovRegIniFile(HKEY Root, const std::string& Path, bool ForWriting = true);
  bool Opened() const { return CurrentKey() != nullptr; }
};

class TJovIniCtrl : public TJovComponent {
  ORVO_CLASS(TJovIniCtrl, TJovComponent)
  explicit TJovIniCtrl(TComponent* AOwner);

  // itAuto acts as itRegistry.
  TJovIniTarget Target() const { return target_; }
  void SetTarget(TJovIniTarget Value);
  // The ini file; the program's path with ".INI" once the ini target was
  // used with none. A name without extension gets ".INI".
  const std::string& IniFile() const { return iniFile_; }
  void SetIniFile(const std::string& Value);
  TJovPathPrefix IniPrefix() const { return iniPrefix_; }
  void SetIniPrefix(TJovPathPrefix Value) { iniPrefix_ = Value; }
  // Ini target: sections shared by all users, or prefixed "User.".
  bool Common() const { return common_; }
  void SetCommon(bool Value) { common_ = Value; }
  const std::string& User() const { return user_; }
  void SetUser(const std::string& Value) { user_ = Value; }
  // Use the logged-on user's name (switching on copies it into User).
  bool NetUser() const { return netUser_; }
  void SetNetUser(bool Value);
  TJovRegRootKey RegRoot() const { return regRoot_; }
  void SetRegRoot(TJovRegRootKey Value) { regRoot_ = Value; }
  // Blank: the kit application's default path.
  const std::string& RegPath() const { return regPath_; }
  void SetRegPath(const std::string& Value) { regPath_ = Value; }
  // Settings for numbered lists of entries: at most 26 with letters.
  bool AlphaCounter() const { return alphaCounter_; }
  void SetAlphaCounter(bool Value);
  uint8_t MaxEntries() const { return maxEntries_; }
  void SetMaxEntries(uint8_t Value);

  // The stored value, or Default when there is none.
  std::string ReadString(const std::string& Section, const std::string& Ident, const std::string& Default);
  void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);
  // Removes the one value Ident of the section.
  void DeleteKey(const std::string& Section, const std::string& Ident);

  std::string GetIniFileName();
  std::string GetRegistryPath() const;
  // A blank section is the last one used (or "Common"); on the registry
  // "#ROOT" is the key itself; on the ini target with Common off the user's
  // name comes first ("Ann.Options").
  std::string GetSectionName(const std::string& Section);
  // The logged-on user's name; "(Unknown)" when the system gives none.
  virtual std::string GetNetUserName();

  // The section the last call with a non-blank section resolved to.
  const std::string& LastSection() const { return lastSection_; }
  // 0 ini file, 1 registry.
  int EffectiveTarget() const { return effectiveTarget_; }

 private:
  template <class Op>
  auto Perform(const std::string& Section, Op Operation);

  TJovIniTarget target_ = itAuto;
  std::string iniFile_;
  TJovPathPrefix iniPrefix_ = ppWindows;
  bool common_ = true;
  std::string user_;
  bool netUser_ = false;
  TJovRegRootKey regRoot_ = rpCurrentUser;
  std::string regPath_;
  bool alphaCounter_ = false;
  uint8_t maxEntries_ = 16;
  int effectiveTarget_ = 1;
  std::string lastSection_;
};
