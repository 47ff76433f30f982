/*
 * Reads and writes an ini file through the Windows profile functions, keeping only the file name
 * between calls. The typed readers and writers convert to and from text around ReadString and
 * WriteString, while listings and existence tests share ProfileList. Each call asks the system
 * afresh, so nothing read is cached in the object.
 */
#include "inifiles.h"

#include <vector>

#include "typinfo.h"

ORVO_CLASS_INFO(TIniFile)

namespace {

// A profile call's list result: NUL-separated names, double NUL at the end.
std::vector<std::string> ProfileList(const char* section, const std::string& file) {
  // Starts at 4096 bytes and grows fourfold until the whole list fits.
  std::vector<char> buffer(4096);
  for (;;) {
    DWORD n = GetPrivateProfileStringA(section, nullptr, "", buffer.data(), DWORD(buffer.size()), file.c_str());
    // A cut-off list returns the buffer size minus 2: 4094 for 4096 bytes, and 4094 + 2 is not
    // below 4096, so the call is repeated with 16384.
    if (n + 2 < buffer.size()) {
      std::vector<std::string> names;
      for (const char* p = buffer.data(); *p && p < buffer.data() + n; p += std::strlen(p) + 1) names.push_back(p);
      return names;
    }
    // Growth stops at 16 MB, where a list that still does not fit is returned as empty, not
    // partial.
    if (buffer.size() >= (1u << 24)) return {};
    buffer.resize(buffer.size() * 4);
  }
}

}  // namespace

std::string TIniFile::ReadString(const std::string& Section, const std::string& Ident, const std::string& Default) {
  std::vector<char> buffer(2048);
  for (;;) {
    DWORD n = GetPrivateProfileStringA(Section.c_str(), Ident.c_str(), Default.c_str(), buffer.data(),
                                       DWORD(buffer.size()), fileName_.c_str());
    // A cut-off value returns the size minus 1, so 2047 from 2048 bytes means try again. Once the
    // buffer has reached 16 MB the text is returned even if cut.
    if (n + 1 < buffer.size() || buffer.size() >= (1u << 24)) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 4);
  }
}

int TIniFile::ReadInteger(const std::string& Section, const std::string& Ident, int Default) {
  std::string text = ReadString(Section, Ident, "");
  // Text that StrToIntDef cannot convert gives Default, and nothing is raised.
  return StrToIntDef(text, Default);
}

bool TIniFile::ReadBool(const std::string& Section, const std::string& Ident, bool Default) {
  // Any nonzero number counts as true, so a stored 2 reads as true; WriteBool itself stores only 1
  // or 0.
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value) {
  if (!WritePrivateProfileStringA(Section.c_str(), Ident.c_str(), Value.c_str(), fileName_.c_str()))
    throw EIniFileException("Unable to write to " + fileName_);
}

void TIniFile::WriteInteger(const std::string& Section, const std::string& Ident, int Value) {
  WriteString(Section, Ident, IntToStr(Value));
}

void TIniFile::WriteBool(const std::string& Section, const std::string& Ident, bool Value) {
  WriteString(Section, Ident, Value ? "1" : "0");
}

void TIniFile::ReadSection(const std::string& Section, TStrings* Strings) {
  Strings->BeginUpdate();
  // The previous contents of Strings are lost even when the section has no keys.
  Strings->Clear();
  for (const std::string& name : ProfileList(Section.c_str(), fileName_)) Strings->Add(name);
  Strings->EndUpdate();
}

void TIniFile::ReadSections(TStrings* Strings) {
  Strings->BeginUpdate();
  Strings->Clear();
  // A null section makes the profile call list the section names instead of keys.
  for (const std::string& name : ProfileList(nullptr, fileName_)) Strings->Add(name);
  Strings->EndUpdate();
}

void TIniFile::ReadSectionValues(const std::string& Section, TStrings* Strings) {
  Strings->BeginUpdate();
  Strings->Clear();
  // The names come from one call and each value from a further one, giving lines such as Width=40.
  for (const std::string& name : ProfileList(Section.c_str(), fileName_))
    Strings->Add(name + "=" + ReadString(Section, name, ""));
  Strings->EndUpdate();
}

// A section is judged by its keys, so a header with none under it counts as absent.
bool TIniFile::SectionExists(const std::string& Section) { return !ProfileList(Section.c_str(), fileName_).empty(); }

bool TIniFile::ValueExists(const std::string& Section, const std::string& Ident) {
  // Only names are compared, ignoring case, so a key with an empty value still exists.
  for (const std::string& name : ProfileList(Section.c_str(), fileName_))
    if (SameText(name, Ident)) return true;
  return false;
}

void TIniFile::EraseSection(const std::string& Section) {
  // A null key removes the whole section, keys included.
  if (!WritePrivateProfileStringA(Section.c_str(), nullptr, nullptr, fileName_.c_str()))
    throw EIniFileException("Unable to write to " + fileName_);
}

void TIniFile::DeleteKey(const std::string& Section, const std::string& Ident) {
  // A null value removes the key. The result is not checked, so this raises nothing, unlike
  // EraseSection.
  WritePrivateProfileStringA(Section.c_str(), Ident.c_str(), nullptr, fileName_.c_str());
}

void TIniFile::UpdateFile() { WritePrivateProfileStringA(nullptr, nullptr, nullptr, fileName_.c_str()); }
