/*
 * Resolves a section name, opens the ini file or registry key that the settings point to, and runs
 * one read, write or delete on it. Writes, deletes and ini reads go through Perform; a registry
 * read opens its key itself, because it must not create one. effectiveTarget_, kept by SetTarget,
 * picks the side for these calls and for GetSectionName. Calls are linked by lastSection_, which a
 * blank section falls back on, so their order matters to a caller that passes blank sections.
 */
#include "inistore.h"

#include <memory>

#include "inifiles.h"
#include "sysinfo.h"

// A value above 127 wraps round: 129 % 128 is 1, which gives HKEY_CURRENT_USER. The remainder of a
// negative value is not positive in C++, so -1 matches no case and gives null.
HKEY RegRootToHKey(int Value) {
  switch (Value % 128) {
    case 0: return HKEY_CLASSES_ROOT;
    case 1: return HKEY_CURRENT_USER;
    case 2: return HKEY_LOCAL_MACHINE;
    case 3: return HKEY_USERS;
    case 4: return HKEY_CURRENT_CONFIG;
    case 5: return HKEY_DYN_DATA;
    default: return nullptr;
  }
}

ORVO_CLASS_INFO(TJovRegIniFile)

TJovRegIniFile::TJovRegIniFile(HKEY Root, const std::string& Path, bool ForWriting) {
  SetLazyWrite(true);
  SetFileName(Path);
  // No key can be opened without a root. A writer learns of it through the exception, a reader by
  // asking Opened().
  if (!Root) {
    if (ForWriting) throw ERegistryException("Failed to create key " + Path);
    return;
  }
  SetRootKey(Root);
  if (!ForWriting) {
    // The result is not tested here; the reader has to ask Opened() before it uses the object.
    OpenKeyReadOnly(Path);
    return;
  }
  // Without the key every section would land under the root itself.
  if (!OpenKey(Path, true)) throw ERegistryException("Failed to create key " + Path);
}

// ---------------------------------------------------------------------------

TClass TJovIniCtrl::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TJovIniCtrl>(
      "TJovIniCtrl", {Published("Target", &TJovIniCtrl::Target, &TJovIniCtrl::SetTarget),
                      Published("IniFile", &TJovIniCtrl::IniFile, &TJovIniCtrl::SetIniFile),
                      Published("IniPrefix", &TJovIniCtrl::IniPrefix, &TJovIniCtrl::SetIniPrefix),
                      Published("Common", &TJovIniCtrl::Common, &TJovIniCtrl::SetCommon),
                      Published("User", &TJovIniCtrl::User, &TJovIniCtrl::SetUser),
                      Published("NetUser", &TJovIniCtrl::NetUser, &TJovIniCtrl::SetNetUser),
                      Published("RegRoot", &TJovIniCtrl::RegRoot, &TJovIniCtrl::SetRegRoot),
                      Published("RegPath", &TJovIniCtrl::RegPath, &TJovIniCtrl::SetRegPath),
                      Published("AlphaCounter", &TJovIniCtrl::AlphaCounter, &TJovIniCtrl::SetAlphaCounter),
                      Published("MaxEntries", &TJovIniCtrl::MaxEntries, &TJovIniCtrl::SetMaxEntries)});
  return &info;
}

TJovIniCtrl::TJovIniCtrl(TComponent* AOwner) : TJovComponent(AOwner) {}

void TJovIniCtrl::SetTarget(TJovIniTarget Value) {
  if (Value == target_) return;
  target_ = Value;
  // Has to change together with target_, since the reading, writing and naming code tests this
  // number and not the enumeration.
  effectiveTarget_ = Value == itIniFile ? 0 : 1;
}

// "app" becomes "app.INI", while "app.cfg" is kept as it is.
void TJovIniCtrl::SetIniFile(const std::string& Value) {
  // An empty name stays empty, so that the program's own name applies.
  if (!Value.empty() && ExtractFileExt(Value).empty()) iniFile_ = ChangeFileExt(Value, ".INI");
  else iniFile_ = Value;
}

// The name is copied at the change from off to on, and switching off leaves it in user_. While the
// flag is on, GetSectionName asks for the name afresh and does not use user_.
void TJovIniCtrl::SetNetUser(bool Value) {
  if (Value == netUser_) return;
  netUser_ = Value;
  if (Value) user_ = GetNetUserName();
}

// With letters on, maxEntries_ stays at 26 or below. Switching on lowers a larger value, 40 to 26,
// whereas SetMaxEntries(40) is then ignored and the old value stays.
void TJovIniCtrl::SetAlphaCounter(bool Value) {
  if (Value == alphaCounter_) return;
  alphaCounter_ = Value;
  if (alphaCounter_ && maxEntries_ > 26) maxEntries_ = 26;
}

void TJovIniCtrl::SetMaxEntries(uint8_t Value) {
  if (alphaCounter_ && Value > 26) return;
  maxEntries_ = Value;
}

std::string TJovIniCtrl::GetNetUserName() { return GetCurrentUserName(); }

std::string TJovIniCtrl::GetIniFileName() {
  // The default is stored, so IniFile() returns it from then on.
  if (iniFile_.empty()) iniFile_ = ChangeFileExt(ParamStr(0), ".INI");
  if (iniPrefix_ == ppFixed) return iniFile_;
  // With a prefix other than ppFixed the directory part of iniFile_ is dropped and just its file
  // name is used.
  return AddBackslash(PrefixDirectory(iniPrefix_, true)) + ExtractFileName(iniFile_);
}

std::string TJovIniCtrl::GetRegistryPath() const {
  if (IsBlank(regPath_)) return JovApplication->GetDefaultRegPath();
  return AddBackslash(regPath_);
}

std::string TJovIniCtrl::GetSectionName(const std::string& Section) {
  // The stored name is already resolved and is returned without a second prefix: after "Options"
  // became "Ann.Options", a blank section gives "Ann.Options" again.
  if (IsBlank(Section)) return IsBlank(lastSection_) ? "Common" : lastSection_;
  std::string result;
  if (effectiveTarget_ == 0) {
    if (common_) result = Section;
    else if (netUser_) result = GetNetUserName() + "." + Section;
    else result = user_ + "." + Section;
  } else {
    result = Section == "#ROOT" ? "" : Section;
  }
  lastSection_ = result;
  return result;
}

// Opens the target, resolves the section and runs the operation on the
// opened file object, which is freed again whatever happens.
template <class Op>
auto TJovIniCtrl::Perform(const std::string& Section, Op Operation) {
  // Operation is compiled for both file classes, so both calls must return the same type. The
  // registry side opens for writing, which creates a missing key even for a delete. When that
  // opening throws, lastSection_ is still the old one.
  if (effectiveTarget_ == 0) {
    TIniFile file(GetIniFileName());
    return Operation(file, GetSectionName(Section));
  }
  TJovRegIniFile file(RegRootToHKey(regRoot_), GetRegistryPath());
  return Operation(file, GetSectionName(Section));
}

// A read opens its key read-only and creates nothing: a key that is not
// there, or that the user may not write, gives the default.
std::string TJovIniCtrl::ReadString(const std::string& Section, const std::string& Ident,
                                    const std::string& Default) {
  if (effectiveTarget_ != 0) {
    TJovRegIniFile file(RegRootToHKey(regRoot_), GetRegistryPath(), false);
    // Resolved before the test of Opened(), so that a read from a missing key also updates
    // lastSection_.
    const std::string section = GetSectionName(Section);
    return file.Opened() ? file.ReadString(section, Ident, Default) : Default;
  }
  return Perform(Section, [&](auto& File, const std::string& S) { return File.ReadString(S, Ident, Default); });
}

void TJovIniCtrl::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value) {
  Perform(Section, [&](auto& File, const std::string& S) { File.WriteString(S, Ident, Value); });
}

void TJovIniCtrl::DeleteKey(const std::string& Section, const std::string& Ident) {
  Perform(Section, [&](auto& File, const std::string& S) { File.DeleteKey(S, Ident); });
}
