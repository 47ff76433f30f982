// The error code, its texts, the error box and the version text.
#include <gtest/gtest.h>

#include <cstring>

#include "pixio_targa.h"
#include "responder.h"

using namespace orvo::test;

namespace {

// The call must hand back the same buffer it was given and fill it with the text, so both are
// checked for codes 0 to 39. The wording is compared exactly, spelling included.
TEST(Errors, EveryCodeHasItsText) {
  const char* const texts[] = {
      "No error detected", "Error during global alloc", "Error during global lock", "Error during local alloc",
      "Error during local lock", "Error during global alloc for TGAOriginalFile",
      "Error during global lock for TGAOriginalFile", "Error during global alloc for ScanLineTable",
      "Error during global lock for ScanLineTable", "Error during global alloc for TGAExtDevArea",
      "Error during global lock for TGAExtDevArea", "Extension area size incorrect",
      "Error during filling up extension are struct", "Error during global alloc for Developer Area",
      "Error during global lock for Developer Area", "Error during global alloc for Postage Stamp",
      "Error during global lock for Postage Stamp", "Error during global alloc for Correction Table",
      "Error during global lock for Correction Table", "File corrupted or incorrect format",
      "New type TGA file corrupted or incorrect format", "Unknown TGA file format", "EncodeTGAFile must run before",
      "Error in data of BitmapInfoHeader", "Unknow TGA image type", "No color map data in TGA file",
      "No extension area in TGA file", "No developer area in TGA file", "No color correction table in TGA file",
      "No Postage Stamp Data in TGA file", "Memory allocation error", "Memory lock error", "Conversation error",
      "No space for scan line table", "Device Context error", "Palette error", "SetDIBits error",
      "GetDIBits error", "CreateDIBitmap error", "File I/O error"};
  // The function receives no buffer size, so the buffer has to hold the longest text: 47
  // characters and the terminator, for code 20.
  char buffer[64];
  for (DWORD code = 0; code < 40; ++code) {
    EXPECT_EQ(GetTGAErrorString(buffer, code), buffer);
    EXPECT_STREQ(buffer, texts[code]) << "code " << code;
  }
  // Codes from 40 upward carry a DOS error number with 40 added, and the text shows it with the 40
  // taken off: 145 gives 105, and 40 itself gives 0.
  struct {
    DWORD code;
    const char* text;
  } dos[] = {{40, "DOS file error code : 0"}, {42, "DOS file error code : 2"}, {145, "DOS file error code : 105"},
             {40 + 123456, "DOS file error code : 123456"}};
  for (const auto& d : dos) EXPECT_STREQ(GetTGAErrorString(buffer, d.code), d.text);
}

TEST(Errors, SetReturnsThePreviousCode) {
  SetTGAError(3);
  EXPECT_EQ(SetTGAError(7), 3u);
  EXPECT_EQ(GetTGAError(), 7u);
  // The code outlives the call that set it, so it is put back to 0 for whatever runs next in this
  // process.
  SetTGAError(0);
}

TEST(Errors, WithoutABufferTheTextIsShownInTheTgaErrorBox) {
  // Set up before the call, because the box is shown from inside GetTGAErrorString and must be
  // answered there for the call to return.
  ModalResponder responder(IDOK);
  EXPECT_EQ(GetTGAErrorString(nullptr, 21), nullptr);
  ASSERT_EQ(responder.Seen().size(), 1u);
  EXPECT_EQ(responder.Seen()[0].caption, "TGA error");
  EXPECT_NE(responder.Seen()[0].text.find("Unknown TGA file format"), std::string::npos);
}

TEST(Errors, VersionText) {
  char buffer[300];
  // Filling with 'x' first makes a missing terminator or an untouched buffer visible.
  std::memset(buffer, 'x', sizeof buffer);
  // The size counts the terminator: 11 characters and the null make 12, the smallest size that
  // holds the whole text.
  GetTGAVersion(buffer, 12);
  EXPECT_STREQ(buffer, "Version 2.C");
  // With these sizes nothing is written, so the first byte keeps its 'x'. The array has 300 bytes
  // so that even the largest size is a true one.
  for (DWORD size : {0u, 256u, 300u}) {
    std::memset(buffer, 'x', sizeof buffer);
    GetTGAVersion(buffer, size);
    EXPECT_EQ(buffer[0], 'x') << size;
  }
  std::memset(buffer, 'x', sizeof buffer);
  GetTGAVersion(buffer, 5);  // what fits, terminated
  EXPECT_STREQ(buffer, "Vers");
}

}  // namespace
