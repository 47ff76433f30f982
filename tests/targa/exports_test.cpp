// The export table of the built DLL: every entry point under its plain name
// and its ordinal, for the i686 deliverable and for this test's own build.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "fixtures.h"
#include "scratch.h"

using namespace targa_test;

namespace {

// name -> ordinal, read from the PE export directory of a DLL file.
std::map<std::string, int> ExportsOf(const std::vector<uint8_t>& f) {
  std::map<std::string, int> out;
  // A DOS header takes 0x40 bytes, and its last field, at 0x3C, gives the file offset of the PE
  // header.
  if (f.size() < 0x40) return out;
  const uint32_t pe = Le32(f, 0x3C);
  // Offsets count from the four-byte PE signature: the section count is at 6, the size of the
  // optional header at 20, and that header starts at 24.
  const uint16_t sections = Le16(f, pe + 6);
  const uint16_t optionalSize = Le16(f, pe + 20);
  const size_t optional = pe + 24;
  // 0x20B marks a 64-bit image, whose wider fields push the data directories from 96 to 112. The
  // first directory is the export table, so one reader serves both builds.
  const bool plus = Le16(f, optional) == 0x20B;
  const uint32_t exportRva = Le32(f, optional + (plus ? 112 : 96));
  // Turns an address in the loaded image into a file offset through the 40-byte section headers.
  // With a section at 0x2000 stored at 0x800, address 0x2010 becomes 0x810. An address in no
  // section gives 0.
  auto offsetOf = [&](uint32_t rva) -> size_t {
    for (uint16_t s = 0; s < sections; ++s) {
      const size_t h = optional + optionalSize + 40 * s;
      const uint32_t va = Le32(f, h + 12), size = Le32(f, h + 8), raw = Le32(f, h + 20);
      if (rva >= va && rva < va + size) return raw + (rva - va);
    }
    return 0;
  };
  const size_t dir = offsetOf(exportRva);
  const uint32_t base = Le32(f, dir + 16), names = Le32(f, dir + 24);
  const size_t nameTable = offsetOf(Le32(f, dir + 32)), ordinalTable = offsetOf(Le32(f, dir + 36));
  for (uint32_t i = 0; i < names; ++i) {
    const size_t at = offsetOf(Le32(f, nameTable + 4 * i));
    // The ordinal table holds indexes that start at 0, so the base is added to get the public
    // ordinal: base 2 and entry 5 give 7. Exports without a name never enter the map.
    out[reinterpret_cast<const char*>(f.data() + at)] = int(base + Le16(f, ordinalTable + 2 * i));
  }
  return out;
}

// The whole map is compared, so an extra, missing or renumbered name fails the test. Ordinals 1
// and 28 belong to no name here.
const std::map<std::string, int> kExpected = {
    {"CloseTGAFile", 2}, {"CopyTGAClrMapIntoRGBQuad", 3}, {"CopyTGAClrMapIntoPalette", 4},
    {"CopyTGAStampIntoBitmap", 5}, {"CreateTGAExtStruct", 6}, {"DecodeTGAImage", 7}, {"EncodeTGAImage", 8},
    {"FillTGALine", 9}, {"FlushTGALine", 10}, {"GetTGAClrCorrTable", 11}, {"GetTGAClrMap", 12},
    {"GetTGADevDir", 13}, {"GetTGADevField", 14}, {"GetTGADimensions", 15}, {"GetTGAError", 16},
    {"GetTGAErrorString", 17}, {"GetTGAFileInfo", 18}, {"GetTGAPostageStamp", 19}, {"GetTGAVersion", 20},
    {"LoadTGAExtDlgProc", 21}, {"LoadTGAFileInfoDlgProc", 22}, {"LoadTGAFileIntoDIB", 23},
    {"LoadTGAFileIntoBitmap", 24}, {"LoadTGAFileIntoClipboard", 25}, {"MakeTGAStamp", 26}, {"OpenTGAFile", 27},
    {"PutTGADimensions", 29}, {"RemoveTGAExtStruct", 30}, {"RemoveTGAFileInfo", 31}, {"RenameTGAFile", 32},
    {"SaveTGAExtDlgProc", 33}, {"SaveTGAFileFromBitmap", 34}, {"SaveDIBInTGAFormat", 35},
    {"SaveTGAFileFromClipboard", 36}, {"SaveTGAFileInfoDlgProc", 37}, {"SetTGAError", 38},
    {"LoadTGAIntoBitmap", 39}, {"LoadTGAIntoDIB", 40}, {"SaveBitmapInTGAFormat", 41}};

TEST(Exports, TheDeliverableExportsEveryNameUndecoratedWithItsOrdinal) {
  for (const char* dll : {TARGA_I686_DLL, TARGA_OWN_DLL}) {
    const std::vector<uint8_t> bytes = ReadBytes(orvo::test::ToWindowsPath(dll));
    if (bytes.empty() && std::string(dll) == TARGA_I686_DLL) continue;  // no i686 tree beside this one
    ASSERT_FALSE(bytes.empty()) << dll;
    EXPECT_EQ(ExportsOf(bytes), kExpected) << dll;
  }
}

TEST(Exports, EveryNameAndItsOrdinalReachTheSameEntry) {
  // GetModuleHandleA loads nothing; it finds the DLL only if this process already has it loaded.
  HMODULE module = GetModuleHandleA("pixio_targa.dll");
  ASSERT_TRUE(module);
  for (const auto& [name, ordinal] : kExpected) {
    // MAKEINTRESOURCEA passes the ordinal in place of a name pointer, so the loader looks it up by
    // number.
    EXPECT_EQ(GetProcAddress(module, name.c_str()), GetProcAddress(module, MAKEINTRESOURCEA(ordinal))) << name;
  }
}

}  // namespace
