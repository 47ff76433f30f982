/*
 * Wraps the Win32 registry calls around one current key, and lays an ini-file view of sections
 * over it. Key names go through IsRelative and GetBaseKey, which pick the current key or the root
 * as the starting point; reading and writing values uses the current key, or the root when none is
 * open. OpenKey replaces handle and path together through ChangeKey. The ini methods borrow the
 * same value methods: InSection makes a section's key current for the length of one call and then
 * puts the former one back.
 */
#include "registry.h"

#include <vector>

#include "typinfo.h"

ORVO_CLASS_INFO(TRegistry)

namespace {

// An empty name counts as relative and so means the open key itself.
bool IsRelative(const std::string& Key) { return Key.empty() || Key[0] != '\\'; }

// The names of subkeys or values of an open key.
void EnumNames(HKEY key, bool values, TStrings* strings) {
  // Cleared before anything can fail, so a missing key or a failed query leaves an empty list and
  // not the old names.
  strings->Clear();
  if (!key) return;
  DWORD count = 0, maxLen = 0;
  LONG r = values ? RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &maxLen,
                                     nullptr, nullptr, nullptr)
                  : RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &count, &maxLen, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr);
  if (r != ERROR_SUCCESS) return;
  // The reported maximum leaves out the terminating zero, which the enumeration calls need room
  // for.
  std::vector<char> name(size_t(maxLen) + 2);
  for (DWORD i = 0; i < count; ++i) {
    // Set again for each entry, because the call overwrites it with the length of the name it
    // returned.
    DWORD len = DWORD(name.size());
    r = values ? RegEnumValueA(key, i, name.data(), &len, nullptr, nullptr, nullptr, nullptr)
               : RegEnumKeyExA(key, i, name.data(), &len, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_SUCCESS) strings->Add(std::string(name.data(), len));
  }
}

// Types without a case of their own, such as REG_MULTI_SZ, become rdUnknown.
TRegDataType DataTypeOf(DWORD type) {
  switch (type) {
    case REG_SZ: return rdString;
    case REG_EXPAND_SZ: return rdExpandString;
    case REG_DWORD: return rdInteger;
    case REG_BINARY: return rdBinary;
    default: return rdUnknown;
  }
}

// RegDeleteKeyA refuses a key that has subkeys, so the children go first: for A\B\C the order is
// C, B, A. A child that cannot be deleted makes the last call fail too, and that result is
// returned.
LONG DeleteTree(HKEY parent, const std::string& name) {
  HKEY key;
  if (RegOpenKeyExA(parent, name.c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
    TStringList children;
    // The names are collected before anything is deleted, since deleting during the enumeration
    // would shift the indexes.
    EnumNames(key, false, &children);
    for (int i = 0; i < children.Count(); ++i) DeleteTree(key, children[i]);
    RegCloseKey(key);
  }
  return RegDeleteKeyA(parent, name.c_str());
}

}  // namespace

TRegistry::TRegistry() = default;

TRegistry::~TRegistry() { CloseKey(); }

void TRegistry::SetRootKey(HKEY Value) {
  // Setting the same root again keeps the open key.
  if (rootKey_ == Value) return;
  CloseKey();
  rootKey_ = Value;
}

HKEY TRegistry::GetBaseKey(bool Relative) const { return Relative && currentKey_ ? currentKey_ : rootKey_; }

// Takes ownership of Value, which CloseKey will close. Path must not be currentPath_ itself,
// because CloseKey empties that before it is copied.
void TRegistry::ChangeKey(HKEY Value, const std::string& Path) {
  CloseKey();
  currentKey_ = Value;
  currentPath_ = Path;
}

bool TRegistry::OpenKey(const std::string& Key, bool CanCreate) {
  bool relative = IsRelative(Key);
  // The registry calls take names without a leading backslash.
  std::string path = relative ? Key : Key.substr(1);
  HKEY opened = nullptr;
  LONG r;
  if (CanCreate)
    r = RegCreateKeyExA(GetBaseKey(relative), path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access_, nullptr,
                        &opened, nullptr);
  else
    r = RegOpenKeyExA(GetBaseKey(relative), path.c_str(), 0, access_, &opened);
  // The former key is still open at this point, so a failed call changes nothing.
  if (r != ERROR_SUCCESS) return false;
  // With Software open, "Orvo" gives the path Software\Orvo, while "\Orvo" gives Orvo. The path is
  // joined before ChangeKey clears the old one.
  if (relative && currentKey_ && !currentPath_.empty()) path = currentPath_ + "\\" + path;
  ChangeKey(opened, path);
  return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& Key) {
  REGSAM saved = access_;
  access_ = KEY_READ;
  bool ok = OpenKey(Key, false);
  // After a success the access stays KEY_READ, so later calls of OpenKey and GetKey ask for it
  // too; after a failure the former access returns.
  if (!ok) access_ = saved;
  return ok;
}

// Leaves the current key as it is. A key that exists already counts as success, and failure
// raises, so false is never returned.
bool TRegistry::CreateKey(const std::string& Key) {
  bool relative = IsRelative(Key);
  std::string path = relative ? Key : Key.substr(1);
  HKEY created;
  if (RegCreateKeyExA(GetBaseKey(relative), path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                      nullptr, &created, nullptr) != ERROR_SUCCESS)
    throw ERegistryException("Failed to create key " + Key);
  RegCloseKey(created);
  return true;
}

void TRegistry::CloseKey() {
  if (!currentKey_) return;
  // Without lazy writing the changes are forced to disk before the handle goes.
  if (!lazyWrite_) RegFlushKey(currentKey_);
  RegCloseKey(currentKey_);
  currentKey_ = nullptr;
  currentPath_.clear();
}

// The subkeys go too, through DeleteTree. Both "" and "\" leave an empty path and are refused.
bool TRegistry::DeleteKey(const std::string& Key) {
  bool relative = IsRelative(Key);
  std::string path = relative ? Key : Key.substr(1);
  if (path.empty()) return false;  // never the base key itself
  return DeleteTree(GetBaseKey(relative), path) == ERROR_SUCCESS;
}

bool TRegistry::DeleteValue(const std::string& Name) {
  return RegDeleteValueA(currentKey_ ? currentKey_ : rootKey_, Name.c_str()) == ERROR_SUCCESS;
}

// The caller must close the handle; the current key does not change.
HKEY TRegistry::GetKey(const std::string& Key) {
  bool relative = IsRelative(Key);
  std::string path = relative ? Key : Key.substr(1);
  HKEY result = nullptr;
  if (RegOpenKeyExA(GetBaseKey(relative), path.c_str(), 0, access_, &result) != ERROR_SUCCESS) return nullptr;
  return result;
}

bool TRegistry::KeyExists(const std::string& Key) {
  REGSAM saved = access_;
  // GetKey opens with access_, so it is lowered for this one call. A key the user may only read is
  // then found even when access_ asks for full rights.
  access_ = STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS;
  HKEY key = GetKey(Key);
  access_ = saved;
  if (key) RegCloseKey(key);
  return key != nullptr;
}

bool TRegistry::GetDataInfo(const std::string& ValueName, TRegDataInfo& Value) {
  DWORD type = 0, size = 0;
  // Reset first, so a failure leaves rdUnknown and size 0.
  Value = {};
  // Without a data buffer the call reports only type and size. The size is in bytes and counts a
  // stored terminator: "abc" written by WriteString gives 4.
  if (RegQueryValueExA(currentKey_ ? currentKey_ : rootKey_, ValueName.c_str(), nullptr, &type, nullptr, &size) !=
      ERROR_SUCCESS)
    return false;
  Value.RegData = DataTypeOf(type);
  Value.DataSize = int(size);
  return true;
}

bool TRegistry::ValueExists(const std::string& Name) {
  TRegDataInfo info;
  return GetDataInfo(Name, info);
}

// An absent value and a type unknown to DataTypeOf both give rdUnknown; ValueExists tells them
// apart.
TRegDataType TRegistry::GetDataType(const std::string& ValueName) {
  TRegDataInfo info;
  return GetDataInfo(ValueName, info) ? info.RegData : rdUnknown;
}

int TRegistry::GetDataSize(const std::string& ValueName) {
  TRegDataInfo info;
  return GetDataInfo(ValueName, info) ? info.DataSize : -1;
}

// Needs an open key: unlike the value methods it does not fall back on the root.
bool TRegistry::HasSubKeys() {
  DWORD count = 0;
  if (!currentKey_ || RegQueryInfoKeyA(currentKey_, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
    return false;
  return count > 0;
}

void TRegistry::GetKeyNames(TStrings* Strings) { EnumNames(currentKey_, false, Strings); }

void TRegistry::GetValueNames(TStrings* Strings) { EnumNames(currentKey_, true, Strings); }

// Returns the number of bytes stored. A buffer that is too small raises just as an absent value
// does.
DWORD TRegistry::GetData(const std::string& Name, void* Buffer, DWORD Size, DWORD& Type) {
  DWORD size = Size;
  if (RegQueryValueExA(currentKey_ ? currentKey_ : rootKey_, Name.c_str(), nullptr, &Type,
                       static_cast<BYTE*>(Buffer), &size) != ERROR_SUCCESS)
    throw ERegistryException("Failed to get data for '" + Name + "'");
  return size;
}

void TRegistry::PutData(const std::string& Name, const void* Buffer, DWORD Size, DWORD Type) {
  if (RegSetValueExA(currentKey_ ? currentKey_ : rootKey_, Name.c_str(), 0, Type,
                     static_cast<const BYTE*>(Buffer), Size) != ERROR_SUCCESS)
    throw ERegistryException("Failed to set data for '" + Name + "'");
}

std::string TRegistry::ReadString(const std::string& Name) {
  TRegDataInfo info;
  if (!GetDataInfo(Name, info)) return "";
  // Expandable strings are accepted, but their variables come back as stored, not expanded.
  if (info.RegData != rdString && info.RegData != rdExpandString)
    throw ERegistryException("Invalid data type for '" + Name + "'");
  // The value may change between the two queries: read until it fits.
  std::vector<char> buffer(size_t(info.DataSize) + 1);
  for (;;) {
    DWORD type = 0, size = DWORD(buffer.size());
    LONG r = RegQueryValueExA(currentKey_ ? currentKey_ : rootKey_, Name.c_str(), nullptr, &type,
                              reinterpret_cast<BYTE*>(buffer.data()), &size);
    if (r == ERROR_MORE_DATA) {
      // On ERROR_MORE_DATA the size holds the bytes now needed. A value that grew from 4 to 10
      // bytes gets a buffer of 11 and is read again.
      buffer.resize(size_t(size) + 1);
      continue;
    }
    if (r != ERROR_SUCCESS) return "";
    // The type is checked again because it may have changed since the first query.
    if (type != REG_SZ && type != REG_EXPAND_SZ) throw ERegistryException("Invalid data type for '" + Name + "'");
    // Stored text need not end in a zero, so it is built from the byte count and then cut at the
    // first zero, if there is one.
    std::string text(buffer.data(), size);
    size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    return text;
  }
}

int TRegistry::ReadInteger(const std::string& Name) {
  DWORD type = 0;
  DWORD value = 0;
  TRegDataInfo info;
  // Checked ahead of GetData so that a longer value of another type raises the type error and not
  // a failure to get data. An absent value passes here and raises in GetData.
  if (GetDataInfo(Name, info) && info.RegData != rdInteger)
    throw ERegistryException("Invalid data type for '" + Name + "'");
  DWORD size = GetData(Name, &value, sizeof value, type);
  if (type != REG_DWORD || size != sizeof value) throw ERegistryException("Invalid data type for '" + Name + "'");
  return int(value);
}

bool TRegistry::ReadBool(const std::string& Name) { return ReadInteger(Name) != 0; }

void TRegistry::WriteString(const std::string& Name, const std::string& Value) {
  // The size includes the terminating zero, as REG_SZ requires.
  PutData(Name, Value.c_str(), DWORD(Value.size() + 1), REG_SZ);
}

void TRegistry::WriteExpandString(const std::string& Name, const std::string& Value) {
  PutData(Name, Value.c_str(), DWORD(Value.size() + 1), REG_EXPAND_SZ);
}

void TRegistry::WriteInteger(const std::string& Name, int Value) {
  // A negative number keeps its bits: -1 is stored as 0xFFFFFFFF, and ReadInteger casts it back to
  // -1.
  DWORD v = DWORD(Value);
  PutData(Name, &v, sizeof v, REG_DWORD);
}

void TRegistry::WriteBool(const std::string& Name, bool Value) { WriteInteger(Name, Value ? 1 : 0); }

// ---------------------------------------------------------------------------

ORVO_CLASS_INFO(TRegIniFile)

TRegIniFile::TRegIniFile(const std::string& FileName) : fileName_(FileName) { OpenKey(FileName, true); }

// Body reaches the section through the ordinary value methods, which work on the current key. When
// the section cannot be opened Body does not run.
bool TRegIniFile::InSection(const std::string& Section, bool Create, const std::function<void()>& Body) {
  HKEY key = nullptr;
  HKEY base = CurrentKey() ? CurrentKey() : RootKey();
  LONG r = Create ? RegCreateKeyExA(base, Section.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, Access(), nullptr,
                                    &key, nullptr)
                  : RegOpenKeyExA(base, Section.c_str(), 0, Access(), &key);
  if (r != ERROR_SUCCESS) return false;
  HKEY old = CurrentKey();
  // Swaps only the handle. ChangeKey would close the outer key, which is needed again afterwards;
  // the current path keeps naming the outer key.
  SetCurrentKey(key);
  try {
    Body();
  } catch (...) {
    // The outer key must be put back before the exception goes on, or the object would be left
    // with a closed handle.
    SetCurrentKey(old);
    RegCloseKey(key);
    throw;
  }
  SetCurrentKey(old);
  RegCloseKey(key);
  return true;
}

std::string TRegIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                    const std::string& Default) {
  std::string result = Default;
  InSection(Section, false, [&] {
    // The class name is needed because this class's own ReadString hides the inherited one. A
    // missing section or value leaves the default, but a value of a non-text type raises.
    if (ValueExists(Ident)) result = TRegistry::ReadString(Ident);
  });
  return result;
}

int TRegIniFile::ReadInteger(const std::string& Section, const std::string& Ident, int Default) {
  int result = Default;
  InSection(Section, false, [&] {
    if (!ValueExists(Ident)) return;
    // Numbers are written as text here, but a REG_DWORD stored by other means is read too. Text
    // goes through StrToIntDef, so "42" gives 42 and text that is no number gives the default.
    if (GetDataType(Ident) == rdInteger) result = TRegistry::ReadInteger(Ident);
    else if (GetDataType(Ident) == rdString) result = StrToIntDef(TRegistry::ReadString(Ident), Default);
  });
  return result;
}

bool TRegIniFile::ReadBool(const std::string& Section, const std::string& Ident, bool Default) {
  // The default travels as 1 or 0, and a stored number other than 0 reads as true.
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TRegIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value) {
  // The section is created when absent. False means that its key could not be opened; a failed
  // write raises from PutData instead.
  if (!InSection(Section, true, [&] { TRegistry::WriteString(Ident, Value); }))
    throw ERegistryException("Failed to create key " + Section);
}

void TRegIniFile::WriteInteger(const std::string& Section, const std::string& Ident, int Value) {
  WriteString(Section, Ident, IntToStr(Value));
}

void TRegIniFile::WriteBool(const std::string& Section, const std::string& Ident, bool Value) {
  WriteString(Section, Ident, Value ? "1" : "0");
}

void TRegIniFile::ReadSection(const std::string& Section, TStrings* Strings) {
  // Needed here as well, because GetValueNames does not run when the section is missing.
  Strings->Clear();
  InSection(Section, false, [&] { GetValueNames(Strings); });
}

void TRegIniFile::ReadSections(TStrings* Strings) { GetKeyNames(Strings); }

void TRegIniFile::ReadSectionValues(const std::string& Section, TStrings* Strings) {
  Strings->Clear();
  InSection(Section, false, [&] {
    TStringList names;
    GetValueNames(&names);
    for (int i = 0; i < names.Count(); ++i) {
      std::string value;
      try {
        value = TRegistry::ReadString(names[i]);
      } catch (const ERegistryException&) {
        // ReadString raises for values that are not text. A REG_DWORD of 42 named Width becomes
        // "Width=42", and other types give "Width=" with nothing after it.
        if (GetDataType(names[i]) == rdInteger) value = IntToStr(TRegistry::ReadInteger(names[i]));
      }
      Strings->Add(names[i] + "=" + value);
    }
  });
}

// The inherited DeleteKey removes a key with its subkeys, while this class's own removes one
// value, hence the class name. An empty Section deletes nothing.
void TRegIniFile::EraseSection(const std::string& Section) { TRegistry::DeleteKey(Section); }

void TRegIniFile::DeleteKey(const std::string& Section, const std::string& Ident) {
  // The section is opened without being created, so a missing section or value is passed over
  // silently.
  InSection(Section, false, [&] { DeleteValue(Ident); });
}
