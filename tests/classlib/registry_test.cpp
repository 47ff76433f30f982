// Registry and ini files, in a scratch key and a scratch folder.
#include <gtest/gtest.h>

#include <fstream>

#include "inifiles.h"
#include "registry.h"
#include "scratch.h"

using namespace orvo::test;

namespace {

// Runs the registry classes against a real key under HKEY_CURRENT_USER and the ini class against a
// file in a scratch folder. Before each registry test the fixture sets the root and opens the
// scratch key, so value names and relative paths start there. The tests write through the class
// under test and read back through it, or through raw Win32 calls on scratch.Key() where the
// stored type matters. Steps within a test build on the values and keys left by earlier ones.
// Since scratch is declared before reg, reg is destroyed first.
struct RegistryTest : ::testing::Test {
  ScratchRegKey scratch;
  TRegistry reg;
  void SetUp() override {
    reg.SetRootKey(HKEY_CURRENT_USER);
    // Passing false means the key is not created, so it must exist by now. A fatal failure here
    // makes GoogleTest skip the test body, which would otherwise run without an open key.
    ASSERT_TRUE(reg.OpenKey(scratch.Path(), false));
  }
  DWORD RawType(const char* name) {
    DWORD type = 0;
    // Null data and size pointers ask for the type alone, so no buffer is needed.
    RegQueryValueExA(scratch.Key(), name, nullptr, &type, nullptr, nullptr);
    return type;
  }
};

}  // namespace

TEST_F(RegistryTest, AbsentValuesAndWrongTypes) {
  // A missing string reads as empty, while a missing integer or bool raises.
  EXPECT_EQ(reg.ReadString("absent"), "");
  EXPECT_THROW(reg.ReadInteger("absent"), ERegistryException);
  EXPECT_THROW(reg.ReadBool("absent"), ERegistryException);

  reg.WriteString("text", "12");
  reg.WriteInteger("number", 12);
  const BYTE blob[3] = {1, 2, 3};
  RegSetValueExA(scratch.Key(), "blob", 0, REG_BINARY, blob, 3);
  // The stored type decides, not the content: "12" would parse as a number but is still refused.
  EXPECT_THROW(reg.ReadInteger("text"), ERegistryException);
  EXPECT_THROW(reg.ReadBool("text"), ERegistryException);
  EXPECT_THROW(reg.ReadString("number"), ERegistryException);
  EXPECT_THROW(reg.ReadString("blob"), ERegistryException);
  EXPECT_THROW(reg.ReadInteger("blob"), ERegistryException);
  try {
    reg.ReadInteger("text");
  } catch (const ERegistryException& e) {
    EXPECT_EQ(e.Message(), "Invalid data type for 'text'");
  }
}

TEST_F(RegistryTest, WritesAsStringsAndDwordsAndReadsBack) {
  reg.WriteString("s", "*.bmp");
  // A DWORD is unsigned, so -5 is stored as 0xFFFFFFFB and must come back signed.
  reg.WriteInteger("i", -5);
  reg.WriteBool("b", true);
  // An empty name addresses the key's default value.
  reg.WriteString("", "default");
  EXPECT_EQ(RawType("s"), DWORD(REG_SZ));
  EXPECT_EQ(RawType("i"), DWORD(REG_DWORD));
  EXPECT_EQ(RawType("b"), DWORD(REG_DWORD));
  EXPECT_EQ(reg.ReadString("s"), "*.bmp");
  EXPECT_EQ(reg.ReadInteger("i"), -5);
  EXPECT_TRUE(reg.ReadBool("b"));
  EXPECT_EQ(reg.ReadString(""), "default");
  EXPECT_TRUE(reg.ValueExists("S"));
  EXPECT_EQ(reg.GetDataType("i"), rdInteger);
  EXPECT_EQ(reg.GetDataSize("nothing"), -1);
  TStringList names;
  reg.GetValueNames(&names);
  // Registry enumeration promises no order, so sort before comparing. The default value's empty
  // name comes first and gives the leading blank line.
  names.SetSorted(true);
  EXPECT_EQ(names.Text(), "\r\nb\r\ni\r\ns\r\n");
  EXPECT_TRUE(reg.DeleteValue("s"));
  EXPECT_FALSE(reg.DeleteValue("s"));
  EXPECT_FALSE(reg.ValueExists("s"));
}

TEST_F(RegistryTest, KeysOpenRelativeCreateAndDelete) {
  const std::string base = "\\" + scratch.Path();
  EXPECT_FALSE(reg.OpenKey("Sub\\Deep", false));  // relative to the open key
  EXPECT_TRUE(reg.OpenKey("Sub\\Deep", true));
  EXPECT_EQ(reg.CurrentPath(), scratch.Path() + "\\Sub\\Deep");
  reg.WriteInteger("v", 1);
  // Sub is looked up relative to the open key, which is now Sub\Deep, so return to the base first.
  EXPECT_TRUE(reg.OpenKey(base, false));  // absolute
  EXPECT_TRUE(reg.KeyExists("Sub"));
  EXPECT_TRUE(reg.HasSubKeys());
  TStringList keys;
  reg.GetKeyNames(&keys);
  EXPECT_EQ(keys.Text(), "Sub\r\n");
  EXPECT_TRUE(reg.DeleteKey("Sub"));  // with its subkeys
  EXPECT_FALSE(reg.KeyExists("Sub"));
  EXPECT_FALSE(reg.DeleteKey("Sub"));

  TRegistry readOnly;
  // No root is set here, so this relies on a new TRegistry starting at HKEY_CURRENT_USER.
  ASSERT_TRUE(readOnly.OpenKeyReadOnly(scratch.Path()));
  EXPECT_THROW(readOnly.WriteString("x", "y"), ERegistryException);
  readOnly.CloseKey();
  EXPECT_EQ(readOnly.CurrentKey(), nullptr);
  EXPECT_FALSE(readOnly.OpenKeyReadOnly(scratch.Path() + "\\Missing"));
}

TEST_F(RegistryTest, RegIniFileSectionsAreSubkeysAndEmptyIsTheKeyItself) {
  reg.CloseKey();
  TRegIniFile ini(scratch.Path());
  EXPECT_EQ(ini.FileName(), scratch.Path());
  EXPECT_EQ(ini.ReadString("Common", "FrameForm", "none"), "none");
  ini.WriteString("Common", "FrameForm", "200,0,1");
  ini.WriteString("", "Top", "here");
  ini.WriteInteger("Options", "Count", 42);
  ini.WriteBool("Options", "On", true);
  EXPECT_EQ(ini.ReadString("Common", "FrameForm", ""), "200,0,1");
  EXPECT_EQ(ini.ReadInteger("Options", "Count", 0), 42);
  EXPECT_TRUE(ini.ReadBool("Options", "On", false));
  EXPECT_EQ(ini.ReadInteger("Options", "Missing", 9), 9);
  // The text begins with 200, yet the default comes back: the whole text has to be a number.
  EXPECT_EQ(ini.ReadInteger("Common", "FrameForm", 9), 9);  // no number

  HKEY common;
  ASSERT_EQ(RegOpenKeyExA(scratch.Key(), "Common", 0, KEY_READ, &common), ERROR_SUCCESS);
  char buf[32] = {};
  DWORD size = sizeof buf, type = 0;
  EXPECT_EQ(RegQueryValueExA(common, "FrameForm", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, DWORD(REG_SZ));
  RegCloseKey(common);
  EXPECT_EQ(ini.ReadString("", "Top", ""), "here");

  TStringList list;
  ini.ReadSections(&list);
  list.SetSorted(true);
  EXPECT_EQ(list.Text(), "Common\r\nOptions\r\n");
  ini.ReadSectionValues("Options", &list);
  EXPECT_EQ(list.Values("Count"), "42");
  // Removes a single value here, unlike TRegistry::DeleteKey, which removes a subkey.
  ini.DeleteKey("Options", "Count");
  EXPECT_EQ(ini.ReadInteger("Options", "Count", -1), -1);
  ini.EraseSection("Options");
  // The list still holds the values of Options, so the expected text also shows that ReadSections
  // replaces old contents.
  ini.ReadSections(&list);
  EXPECT_EQ(list.Text(), "Common\r\n");
}

TEST(IniFile, ReadsWritesAndReportsUnwritableFiles) {
  ScratchDir dir;
  TIniFile ini(dir.File("t.ini"));
  EXPECT_EQ(ini.ReadString("S", "k", "def"), "def");
  ini.WriteString("S", "k", "v");
  ini.WriteInteger("S", "n", 17);
  ini.WriteBool("S", "b", true);
  ini.UpdateFile();
  EXPECT_EQ(ini.ReadString("s", "K", ""), "v");
  EXPECT_EQ(ini.ReadInteger("S", "n", 0), 17);
  EXPECT_EQ(ini.ReadInteger("S", "k", 3), 3);
  EXPECT_TRUE(ini.ReadBool("S", "b", false));
  EXPECT_TRUE(ini.SectionExists("S"));
  EXPECT_TRUE(ini.ValueExists("S", "n"));
  TStringList list;
  ini.ReadSection("S", &list);
  EXPECT_EQ(list.Text(), "k\r\nn\r\nb\r\n");
  ini.DeleteKey("S", "n");
  EXPECT_FALSE(ini.ValueExists("S", "n"));
  ini.EraseSection("S");
  EXPECT_FALSE(ini.SectionExists("S"));

  TIniFile bad(dir.File("no\\such\\dir\\x.ini"));
  // Constructing the object on a missing folder does not raise; the first write does.
  EXPECT_THROW(bad.WriteString("S", "k", "v"), EIniFileException);
}
