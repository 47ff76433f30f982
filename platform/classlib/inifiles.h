// TIniFile: a Windows ini file through the profile functions.
#pragma once
#include <string>

#include "classes.h"

class TIniFile : public TObject {
  ORVO_CLASS(TIniFile, TObject)
  // A name without a directory is looked up in the Windows directory.
  explicit TIniFile(const std::string& FileName) : fileName_(FileName) {}
  const std::string& FileName() const { return fileName_; }

  std::string ReadString(const std::string& Section, const std::string& Ident, const std::string& Default);
  // Decimal or "0x" hexadecimal; Default for anything else.
  int ReadInteger(const std::string& Section, const std::string& Ident, int Default);
  bool ReadBool(const std::string& Section, const std::string& Ident, bool Default);
  // Raise EIniFileException "Unable to write to FILE" when the file cannot be written.
  void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);
  void WriteInteger(const std::string& Section, const std::string& Ident, int Value);
  void WriteBool(const std::string& Section, const std::string& Ident, bool Value);
  void ReadSection(const std::string& Section, TStrings* Strings);
  void ReadSections(TStrings* Strings);
  void ReadSectionValues(const std::string& Section, TStrings* Strings);
  bool SectionExists(const std::string& Section);
  bool ValueExists(const std::string& Section, const std::string& Ident);
  void EraseSection(const std::string& Section);
  void DeleteKey(const std::string& Section, const std::string& Ident);
  void UpdateFile();  // flushes the system's cache of the file

 private:
  std::string fileName_;
};
