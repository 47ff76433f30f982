// The module-wide error code, its texts and the "TGA error" box.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tga_object.h"

namespace orvo::targa {

namespace {

const char* const TGAErrorMessages[41] = {
    "No error detected",
    "Error during global alloc",
    "Error during global lock",
    "Error during local alloc",
    "Error during local lock",
    "Error during global alloc for TGAOriginalFile",
    "Error during global lock for TGAOriginalFile",
    "Error during global alloc for ScanLineTable",
    "Error during global lock for ScanLineTable",
    "Error during global alloc for TGAExtDevArea",
    "Error during global lock for TGAExtDevArea",
    "Extension area size incorrect",
    "Error during filling up extension are struct",
    "Error during global alloc for Developer Area",
    "Error during global lock for Developer Area",
    "Error during global alloc for Postage Stamp",
    "Error during global lock for Postage Stamp",
    "Error during global alloc for Correction Table",
    "Error during global lock for Correction Table",
    "File corrupted or incorrect format",
    "New type TGA file corrupted or incorrect format",
    "Unknown TGA file format",
    "EncodeTGAFile must run before",
    "Error in data of BitmapInfoHeader",
    "Unknow TGA image type",
    "No color map data in TGA file",
    "No extension area in TGA file",
    "No developer area in TGA file",
    "No color correction table in TGA file",
    "No Postage Stamp Data in TGA file",
    "Memory allocation error",
    "Memory lock error",
    "Conversation error",
    "No space for scan line table",
    "Device Context error",
    "Palette error",
    "SetDIBits error",
    "GetDIBits error",
    "CreateDIBitmap error",
    "File I/O error",
    "DOS file error code :     ",
};

constexpr char kVersion[] = "Version 2.C";

// The text of a code; codes of 40 and above carry their number.
void ErrorText(DWORD code, char* out, size_t size) {
  if (code < 40) {
    std::snprintf(out, size, "%s", TGAErrorMessages[code]);
    return;
  }
  // "DOS file error code : " is 22 characters; the number follows.
  std::snprintf(out, size, "%.22s%lu", TGAErrorMessages[40], static_cast<unsigned long>(code - 40));
}

}  // namespace

void ShowError(DWORD code) {
  char text[64];
  ErrorText(code, text, sizeof text);
  // Owned by the caller's active window, so it stays in front of it.
  MessageBoxA(GetActiveWindow(), text, "TGA error", MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace orvo::targa

using namespace orvo::targa;

extern "C" {

DWORD WINAPI GetTGAError(void) { return g_error; }

DWORD WINAPI SetTGAError(DWORD code) {
  const DWORD previous = g_error;
  g_error = code;
  return previous;
}

// The buffer must hold 64 bytes (every text is shorter).
LPSTR WINAPI GetTGAErrorString(LPSTR buffer, DWORD code) {
  if (!buffer) {
    ShowError(code);
    return nullptr;
  }
  ErrorText(code, buffer, 64);
  return buffer;
}

void WINAPI GetTGAVersion(LPSTR buffer, DWORD size) {
  if (!buffer || size == 0 || size >= 256) return;
  lstrcpynA(buffer, kVersion, static_cast<int>(std::min<DWORD>(size, sizeof kVersion)));
}

}  // extern "C"
