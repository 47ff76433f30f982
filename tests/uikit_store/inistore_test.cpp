// The ini and registry store: where each value lands (read back with the
// system's own calls), section names, file names and the settings' limits.
#include <gtest/gtest.h>

#include <memory>

#include "fixtures.h"
#include "forms.h"
#include "inistore.h"
#include "sysinfo.h"

using namespace orvo::test;
using namespace storetest;

namespace {

std::string Profile(const std::string& file, const std::string& section, const std::string& ident) {
  char buffer[1024] = {};
  GetPrivateProfileStringA(section.c_str(), ident.c_str(), "<none>", buffer, sizeof buffer, file.c_str());
  return buffer;
}

struct StoreTest : StoreFixture {
  // Created anew for each test and without an owner, so the last section and the settings start
  // from their defaults.
  TJovIniCtrl store{nullptr};
};

}  // namespace

TEST_F(StoreTest, Defaults) {
  EXPECT_EQ(store.Target(), itAuto);
  // The effective target is 1 for the registry and 0 for an ini file; itAuto counts as the
  // registry.
  EXPECT_EQ(store.EffectiveTarget(), 1);
  EXPECT_EQ(store.IniFile(), "");
  EXPECT_EQ(store.IniPrefix(), ppWindows);
  EXPECT_TRUE(store.Common());
  EXPECT_EQ(store.User(), "");
  EXPECT_FALSE(store.NetUser());
  EXPECT_EQ(store.RegRoot(), rpCurrentUser);
  EXPECT_EQ(store.RegPath(), "");
  EXPECT_FALSE(store.AlphaCounter());
  EXPECT_EQ(store.MaxEntries(), 16);
  // The same property read through its type information, which must give the enumerator's name.
  EXPECT_EQ(GetEnumName(GetPropInfo(&store, "RegRoot")->PropType, GetOrdProp(&store, "RegRoot")), "rpCurrentUser");
}

TEST(RegRootToHKey, RootsByOrdinalModulo128) {
  EXPECT_EQ(RegRootToHKey(rpClassesRoot), HKEY_CLASSES_ROOT);
  EXPECT_EQ(RegRootToHKey(rpCurrentUser), HKEY_CURRENT_USER);
  EXPECT_EQ(RegRootToHKey(rpLocalMachine), HKEY_LOCAL_MACHINE);
  EXPECT_EQ(RegRootToHKey(rpUsers), HKEY_USERS);
  EXPECT_EQ(RegRootToHKey(rpCurrentConfig), HKEY_CURRENT_CONFIG);
  EXPECT_EQ(RegRootToHKey(rpDynData), HKEY_DYN_DATA);
  // The ordinal is reduced modulo 128: 130 leaves 2, the local machine.
  EXPECT_EQ(RegRootToHKey(128 + 2), HKEY_LOCAL_MACHINE);
  // An ordinal without a root gives a null key. A later test uses this value to make a write fail.
  EXPECT_EQ(RegRootToHKey(6), nullptr);
}

TEST_F(StoreTest, AFreshStoreWritesUnderTheTitleInCommon) {
  // No section has been used yet, so the empty name falls back to Common. The registry path comes
  // from the application title, since no path is set.
  store.WriteString("", "FrameForm", "200,0,1,10,20,810,620");
  EXPECT_EQ(RawString(HKEY_CURRENT_USER, scratch.Path() + "\\Common", "FrameForm"), "200,0,1,10,20,810,620");
  EXPECT_EQ(store.ReadString("", "FrameForm", "none"), "200,0,1,10,20,810,620");
  EXPECT_EQ(store.ReadString("Common", "Missing", "fallback"), "fallback");
}

TEST_F(StoreTest, TheTitleIsReadAtEachCall) {
  store.WriteString("S", "V", "one");
  // The backslash in the new title makes a subkey, so the second value lands below the scratch
  // key, while the first stays where it was written.
  app->SetTitle(app->Title() + "\\Renamed");
  store.WriteString("S", "V", "two");
  EXPECT_EQ(RawString(HKEY_CURRENT_USER, scratch.Path() + "\\S", "V"), "one");
  EXPECT_EQ(RawString(HKEY_CURRENT_USER, scratch.Path() + "\\Renamed\\S", "V"), "two");
}

TEST_F(StoreTest, BlankSectionsUseTheLastOne) {
  store.WriteString("Options", "A", "1");
  EXPECT_EQ(store.LastSection(), "Options");
  // A name of spaces counts as empty, for reading and writing alike, and reuses Options.
  store.WriteString("   ", "B", "2");
  EXPECT_EQ(RawString(HKEY_CURRENT_USER, scratch.Path() + "\\Options", "B"), "2");
  EXPECT_EQ(store.ReadString("", "A", "x"), "1");

  // Writing to the root section clears the remembered name. The next empty section therefore means
  // Common again and not Options.
  store.WriteString("#ROOT", "C", "3");
  EXPECT_EQ(store.LastSection(), "");
  store.WriteString("", "D", "4");
  EXPECT_EQ(RawString(HKEY_CURRENT_USER, scratch.Path() + "\\Common", "D"), "4");
}

TEST_F(StoreTest, RootSectionIsTheKeyItselfAndCaseMatters) {
  store.SetRegPath(scratch.Path());  // no trailing backslash: one is added
  EXPECT_EQ(store.GetRegistryPath(), scratch.Path() + "\\");
  store.WriteString("#ROOT", "Top", "here");
  EXPECT_EQ(RawString(HKEY_CURRENT_USER, scratch.Path(), "Top"), "here");
  EXPECT_EQ(store.ReadString("#ROOT", "Top", ""), "here");
  // Only the upper-case spelling stands for the key itself; in lower case it is an ordinary
  // section with its own subkey.
  store.WriteString("#root", "Low", "sub");
  EXPECT_EQ(RawString(HKEY_CURRENT_USER, scratch.Path() + "\\#root", "Low"), "sub");
}

TEST_F(StoreTest, ReadingAMissingPathCreatesNothingAndGivesTheDefault) {
  store.SetRegPath(scratch.Path() + "\\Not\\There");
  EXPECT_EQ(store.ReadString("Sec", "V", "default"), "default");
  EXPECT_EQ(store.ReadString("#ROOT", "V", "default"), "default");
  // Opening for a read must not create the path on the way, not even its first part.
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, scratch.Path() + "\\Not"));
  // Opened for reading only: a key the user may read but not write still reads.
  WriteRaw(HKEY_CURRENT_USER, scratch.Path() + "\\Not\\There\\Sec", "V", "stored");
  // The value is written before the key is locked, and the lock object has to live until the read
  // below is done.
  ReadOnlyRegKey readOnly(HKEY_CURRENT_USER, scratch.Path() + "\\Not\\There\\Sec");
  EXPECT_EQ(store.ReadString("Sec", "V", "default"), "stored");
}

TEST_F(StoreTest, DeleteRemovesOneValue) {
  store.WriteString("S", "Keep", "1");
  store.WriteString("S", "Drop", "2");
  store.DeleteKey("S", "Drop");
  store.DeleteKey("S", "Drop");     // absent: nothing
  store.DeleteKey("Nowhere", "X");  // absent section: nothing
  // Starts as true, so the lookup must report the value missing for the check to pass.
  bool found = true;
  RawString(HKEY_CURRENT_USER, scratch.Path() + "\\S", "Drop", &found);
  EXPECT_FALSE(found);
  EXPECT_EQ(RawString(HKEY_CURRENT_USER, scratch.Path() + "\\S", "Keep"), "1");
}

TEST_F(StoreTest, OtherRootsAndFailures) {
  ScratchRegKey machine(HKEY_LOCAL_MACHINE);
  store.SetRegRoot(rpLocalMachine);
  store.SetRegPath(machine.Path());
  store.WriteString("Common", "JPGQuality", "85");
  EXPECT_EQ(RawString(HKEY_LOCAL_MACHINE, machine.Path() + "\\Common", "JPGQuality"), "85");

  // A root that names no key: the failure reaches the caller.
  store.SetRegRoot(TJovRegRootKey(6));
  // Ordinal 6 maps to a null key. Writing raises an exception, while reading the same place
  // quietly returns the default.
  EXPECT_THROW(store.WriteString("Common", "X", "1"), ERegistryException);
  EXPECT_EQ(store.ReadString("Common", "X", "default"), "default");  // nothing to read: the default
  EXPECT_EQ(store.LastSection(), "Common");
}

TEST_F(StoreTest, AutoActsAsRegistryAndIniFileAsFile) {
  store.SetTarget(itIniFile);
  EXPECT_EQ(store.EffectiveTarget(), 0);
  store.SetTarget(itAuto);
  EXPECT_EQ(store.EffectiveTarget(), 1);
  store.SetTarget(itRegistry);
  EXPECT_EQ(store.EffectiveTarget(), 1);
}

TEST_F(StoreTest, IniFileNamesGetAnExtension) {
  store.SetIniFile("settings");
  EXPECT_EQ(store.IniFile(), "settings.INI");
  // An extension is added only where there is none; .cfg is kept, unlike in the persistence
  // component, which replaces it.
  store.SetIniFile("settings.cfg");
  EXPECT_EQ(store.IniFile(), "settings.cfg");
  store.SetIniFile("C:\\Apps\\Tool");
  EXPECT_EQ(store.IniFile(), "C:\\Apps\\Tool.INI");
}

TEST_F(StoreTest, DefaultIniFileIsTheProgramsNameInTheWindowsDirectory) {
  store.SetTarget(itIniFile);
  const std::string exe = ParamStr(0);
  // A program C:\Tests\store.exe would give store.INI in the Windows directory: the folder of the
  // program is dropped and the extension exchanged.
  const std::string expected = AddBackslash(WindowsDirectory()) + ChangeFileExt(ExtractFileName(exe), ".INI");
  EXPECT_EQ(store.GetIniFileName(), expected);
  EXPECT_EQ(store.IniFile(), ChangeFileExt(exe, ".INI"));
  // This creates a real file in the Windows directory, which is why it is deleted as soon as it
  // has been read.
  store.WriteString("Options", "Mode", "fast");
  EXPECT_EQ(Profile(expected, "Options", "Mode"), "fast");
  DeleteFileA(expected.c_str());

  store.SetIniPrefix(ppSystem);
  EXPECT_EQ(store.GetIniFileName(), AddBackslash(SystemDirectory()) + ExtractFileName(store.IniFile()));
  // With this prefix the file sits beside the program, so the folder of the executable is kept.
  store.SetIniPrefix(ppProgram);
  EXPECT_EQ(store.GetIniFileName(), ChangeFileExt(exe, ".INI"));
}

TEST_F(StoreTest, IniSectionsPerUser) {
  store.SetTarget(itIniFile);
  // The fixed prefix uses the file name as given, which keeps the test inside its own temporary
  // directory.
  store.SetIniPrefix(ppFixed);
  store.SetIniFile(dir.File("users.ini"));
  const std::string file = dir.File("users.ini");

  store.WriteString("Common", "Shared", "yes");
  EXPECT_EQ(Profile(file, "Common", "Shared"), "yes");

  // From here on sections belong to a user: Common becomes "Ann.Common", for reading as well as
  // writing.
  store.SetCommon(false);
  store.SetUser("Ann");
  store.WriteString("Common", "Size", "3");
  EXPECT_EQ(store.LastSection(), "Ann.Common");
  EXPECT_EQ(Profile(file, "Ann.Common", "Size"), "3");
  EXPECT_EQ(store.ReadString("Common", "Size", ""), "3");
  // The shared section holds this entry, but a read for a user does not fall back to it.
  EXPECT_EQ(store.ReadString("Common", "Shared", "not for Ann"), "not for Ann");

  // The network user name takes the place of Ann, and the section prefix follows it.
  store.SetNetUser(true);
  EXPECT_EQ(store.User(), GetCurrentUserName());
  store.WriteString("Opts", "X", "1");
  EXPECT_EQ(Profile(file, GetCurrentUserName() + ".Opts", "X"), "1");

  // Deleting has to build the same prefixed section name as writing did, or the entry would
  // survive.
  store.DeleteKey("Opts", "X");
  EXPECT_EQ(Profile(file, GetCurrentUserName() + ".Opts", "X"), "<none>");
}

TEST_F(StoreTest, AnIniFileThatCannotBeWrittenRaises) {
  store.SetTarget(itIniFile);
  store.SetIniPrefix(ppFixed);
  // The folder does not exist, and Windows does not create one for a profile file, so the write
  // fails and the read finds nothing.
  store.SetIniFile(dir.File("no such folder\\x.ini"));
  EXPECT_THROW(store.WriteString("S", "V", "1"), EIniFileException);
  EXPECT_EQ(store.ReadString("S", "V", "fallback"), "fallback");
}

TEST_F(StoreTest, AlphaCounterLimitsMaxEntries) {
  store.SetMaxEntries(30);
  EXPECT_EQ(store.MaxEntries(), 30);
  // Switching the letters on cuts the existing limit of 30 to 26 at once; the setter then caps 27
  // in the same way but lets 10 through.
  store.SetAlphaCounter(true);
  EXPECT_EQ(store.MaxEntries(), 26);
  store.SetMaxEntries(27);
  EXPECT_EQ(store.MaxEntries(), 26);
  store.SetMaxEntries(10);
  EXPECT_EQ(store.MaxEntries(), 10);
  // The cap lasts only as long as the switch is on.
  store.SetAlphaCounter(false);
  store.SetMaxEntries(200);
  EXPECT_EQ(store.MaxEntries(), 200);
}

TEST_F(StoreTest, TheKitApplicationsStoreUsesTheDefaults) {
  kit->IniCtrl()->WriteString("", "FrameForm", "v");
  EXPECT_EQ(RawString(HKEY_CURRENT_USER, scratch.Path() + "\\Common", "FrameForm"), "v");
}
