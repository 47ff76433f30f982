// Run-time routines: rounding, conversions, file names, the command line.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "scratch.h"
#include "sysutils.h"

using orvo::test::ScratchDir;

// Checks the run-time routines mostly through tables of inputs and expected results: rounding,
// number and text conversion, path splitting and command-line parsing. File checks use a scratch
// folder, and the last test covers the exception hierarchy. Bad input is part of the contract, so
// the tests fix which routines raise and which return a default, false or an empty string.
TEST(Round, HalvesGoToTheEvenNeighbour) {
  // Only exact halves go to the even side: 2.5 gives 2 and 3.5 gives 4, while 2.5001 gives 3.
  const struct { double value; int64_t rounded; } cases[] = {
      {0.5, 0},   {1.5, 2},   {2.5, 2},   {3.5, 4},     {-0.5, 0},   {-1.5, -2}, {-2.5, -2},
      {2.4999, 2}, {2.5001, 3}, {-2.5001, -3}, {0.0, 0}, {1e9 + 0.5, 1000000000}, {7.0, 7},
  };
  for (const auto& c : cases) EXPECT_EQ(Round(c.value), c.rounded) << c.value;
  // Truncation goes toward zero; rounding down would give -3.
  EXPECT_EQ(Trunc(-2.7), -2);
  // No number, or none that fits: a clear error instead of a garbage value.
  for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e19, -1e19}) {
    EXPECT_THROW(Round(bad), EInvalidOp) << bad;
    EXPECT_THROW(Trunc(bad), EInvalidOp) << bad;
  }
  // Close to the int64_t minimum of about -9.22e18 but still inside it, so it must not raise.
  EXPECT_EQ(Round(-9.2e18), int64_t(-9.2e18));
}

TEST(Conversions, IntegersReadStrictlyAndRaiseOnGarbage) {
  EXPECT_EQ(StrToInt(" 42 "), 42);
  EXPECT_EQ(StrToInt("-17"), -17);
  EXPECT_EQ(StrToInt("$FF"), 255);
  EXPECT_EQ(StrToInt("0x10"), 16);
  // Hex input may fill all 32 bits and wraps to a negative number, while decimal input stops at
  // 2147483647.
  EXPECT_EQ(StrToInt("$FFFFFFFF"), -1);
  EXPECT_EQ(StrToInt("2147483647"), 2147483647);
  for (const char* bad : {"", " ", "12a", "1.5", "2147483648", "-", "$", "0x", "99999999999999999999999"})
    EXPECT_THROW(StrToInt(bad), EConvertError) << bad;
  EXPECT_EQ(StrToIntDef("x", 7), 7);
  EXPECT_EQ(IntToStr(-5), "-5");
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  EXPECT_DOUBLE_EQ(StrToFloat("2.25"), 2.25);
  EXPECT_THROW(StrToFloat("2,25x"), EConvertError);
  // Up to 15 significant digits are kept. Very large and very small values switch to an exponent
  // without a plus sign or padding.
  const struct { double value; const char* text; } floats[] = {
      {0.1, "0.1"}, {3, "3"}, {-2.5, "-2.5"}, {1e20, "1E20"}, {1e-5, "1E-5"}, {-1.25e-100, "-1.25E-100"},
      {1.0 / 3, "0.333333333333333"}, {123456789012345678.0, "1.23456789012346E17"},
  };
  for (const auto& f : floats) {
    EXPECT_EQ(FloatToStr(f.value), f.text);
    // Digits past the fifteenth are lost, so the tolerance is relative: 1.23456789012346E17 is
    // about 320 off, and about 1234 is allowed.
    EXPECT_NEAR(StrToFloat(FloatToStr(f.value)), f.value, std::fabs(f.value) * 1e-14);
  }
  EXPECT_EQ(Format("%s-%d", "a", 3), "a-3");
}

TEST(Text, CaseAndTrimming) {
  EXPECT_EQ(UpperCase("abc.Tga"), "ABC.TGA");
  EXPECT_EQ(LowerCase("ABC"), "abc");
  EXPECT_EQ(Trim("\t a b \r\n"), "a b");
  EXPECT_EQ(TrimLeft("  x "), "x ");
  EXPECT_EQ(TrimRight("  x "), "  x");
  EXPECT_TRUE(SameText("Button1", "BUTTON1"));
  // Byte order would put "B" (66) before "a" (97); ignoring case reverses that.
  EXPECT_LT(CompareText("a", "B"), 0);
  EXPECT_EQ(StringReplaceAll("a|b|c", "|", "\r\n"), "a\r\nb\r\nc");
}

TEST(FileNames, PartsOfAPath) {
  // The path keeps its trailing separator and the directory drops it, except for a root such as
  // "C:\". Only the last dot of the file name starts an extension, so the dot in "C:\a.b\noext"
  // does not count.
  const struct { const char* name; const char* path; const char* dir; const char* file; const char* ext; } cases[] = {
      {"C:\\img\\a.tga", "C:\\img\\", "C:\\img", "a.tga", ".tga"},
      {"C:\\a.b\\noext", "C:\\a.b\\", "C:\\a.b", "noext", ""},
      {"C:\\x.tar.gz", "C:\\", "C:\\", "x.tar.gz", ".gz"},
      {"C:name.bmp", "C:", "C:", "name.bmp", ".bmp"},
      {"plain", "", "", "plain", ""},
      {"\\\\server\\share\\f.gif", "\\\\server\\share\\", "\\\\server\\share", "f.gif", ".gif"},
      {"dir\\", "dir\\", "dir", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractFilePath(c.name), c.path) << c.name;
    EXPECT_EQ(ExtractFileDir(c.name), c.dir) << c.name;
    EXPECT_EQ(ExtractFileName(c.name), c.file) << c.name;
    EXPECT_EQ(ExtractFileExt(c.name), c.ext) << c.name;
  }
  EXPECT_EQ(ChangeFileExt("C:\\a.b\\file", ".INI"), "C:\\a.b\\file.INI");
  // An empty extension removes the dot as well.
  EXPECT_EQ(ChangeFileExt("x.bmp", ""), "x");
  EXPECT_EQ(IncludeTrailingBackslash("C:\\a"), "C:\\a\\");
  EXPECT_EQ(IncludeTrailingBackslash("C:\\a\\"), "C:\\a\\");
  EXPECT_EQ(ExcludeTrailingBackslash("C:\\a\\"), "C:\\a");
}

TEST(FileNames, ExistsAndDelete) {
  ScratchDir dir;
  const std::string file = dir.File("here.txt");
  EXPECT_FALSE(FileExists(file));
  // The temporary stream closes at the end of this statement, so the file is no longer held open
  // when DeleteFile runs.
  std::ofstream(file) << "x";
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(FileExists(dir.Path()));  // a directory is no file
  EXPECT_TRUE(DirectoryExists(dir.Path()));
  EXPECT_TRUE(DeleteFile(file));
  EXPECT_FALSE(FileExists(file));
  EXPECT_FALSE(DeleteFile(file));
}

TEST(Parameters, BlanksSplitAndQuotesGroup) {
  using V = std::vector<std::string>;
  // Quotes can open in the middle of a parameter and are dropped from the result. An empty pair
  // still yields an empty parameter, and an unclosed quote runs to the end of the line.
  const struct { const char* line; V params; } cases[] = {
      {"prog.exe a b", V{"prog.exe", "a", "b"}},
      {"  prog   a\t b  ", V{"prog", "a", "b"}},
      {"\"C:\\Program Files\\orvo.exe\" \"C:\\My Pics\\a.tga\"", V{"C:\\Program Files\\orvo.exe", "C:\\My Pics\\a.tga"}},
      {"p C:\\My\" \"Pics\\a.tga", V{"p", "C:\\My Pics\\a.tga"}},
      {"p \"\" x", V{"p", "", "x"}},
      {"p \"unterminated arg", V{"p", "unterminated arg"}},
      {"", V{}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitParameters(c.line), c.params) << c.line;
  EXPECT_EQ(ExtractFileExt(ParamStr(0)), ".exe");
  // An index past the last parameter gives an empty string instead of raising.
  EXPECT_EQ(ParamStr(ParamCount() + 1), "");
}

TEST(Exceptions, HierarchyAndMessage) {
  try {
    throw EFOpenError("Cannot open file x");
  } catch (const EStreamError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file x");
  }
  EXPECT_THROW(Abort(), EAbort);
  // S_FALSE is a success code, so it is passed through; failure codes raise.
  EXPECT_EQ(OleCheck(S_FALSE), S_FALSE);
  try {
    OleCheck(E_OUTOFMEMORY);
    // Without this line the test would pass if OleCheck simply returned.
    ADD_FAILURE() << "no exception";
  } catch (const EOleError& e) {
    // The cast to a reference throws std::bad_cast if the exception is not an EOleSysError.
    EXPECT_EQ(dynamic_cast<const EOleSysError&>(e).ErrorCode, E_OUTOFMEMORY);
    EXPECT_FALSE(e.Message().empty());
  }
  // EXPECT_THROW also accepts classes derived from the named one, so these two lines check
  // inheritance.
  EXPECT_THROW(throw EOutOfResources("r"), EOutOfMemory);
  EXPECT_THROW(throw EReadError("r"), EFilerError);
}
