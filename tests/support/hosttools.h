// Runs the host's own tools (ImageMagick, Pillow, netpbm, libtiff-tools...)
// from a test under Wine: to make fixtures at test time and to decode what
// the code under test wrote with an independent decoder.
#pragma once
#include <string>

#include "pixels.h"

namespace orvo::test {

struct HostResult {
  int exitCode = -1;    // -1: the command did not finish in time
  std::string output;   // standard output and error together
};

// Runs a /bin/sh command line on the host; waits up to timeoutMs.
HostResult RunHost(const std::string& shellCommand, int timeoutMs = 120000);

// Quotes a string for the host shell.
std::string ShellQuote(const std::string& text);

// The Python interpreter that has Pillow.
inline constexpr const char* kHostPython = "/usr/bin/python3";

// Decodes an image file with an independent decoder into RGBA:
// "pillow", "magick" (ImageMagick convert) or "netpbm" (the right *topnm).
// The path is a Windows path. Returns an empty image on failure and puts the
// tool's output in *error.
Image DecodeWithHost(const std::string& decoder, const std::string& windowsPath,
                     std::string* error = nullptr);

}  // namespace orvo::test
