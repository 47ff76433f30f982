/*
 * Runs shell commands on the host from a Windows program under Wine, and decodes image files by
 * means of them. RunHost puts the command into a script in a scratch directory, starts it and
 * polls for the file with the exit code; the output comes back through another file there.
 * DecodeWithHost builds a command line for the chosen decoder, lets RunHost execute it and reads
 * the netpbm file it wrote. The commands get Unix paths, while the file calls made here use
 * Windows paths to the same directory.
 */
#include "hosttools.h"

#include <windows.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include "scratch.h"

namespace orvo::test {

namespace {
std::atomic<int> runs{0};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string HostScript(const std::string& name) { return std::string(ORVO_TEST_SUPPORT_DIR) + "/" + name; }

std::string Lower(std::string s) {
  // tolower is undefined for negative values, which a plain char above 127 can be.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

// Within single quotes the shell takes everything literally except the quote itself, so that one
// is closed, escaped and opened again: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& text) {
  std::string q = "'";
  for (char c : text) {
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

// Wine starts host programs but gives no handle to wait on: the command
// runs from a script that writes its exit code last, and we poll for it.
HostResult RunHost(const std::string& shellCommand, int timeoutMs) {
  ScratchDir dir;
  const std::string tag = std::to_string(++runs);
  const std::string unixDir = dir.UnixPath();
  {
    // The block closes the stream, so the script is complete before the shell opens it. The
    // command runs in a subshell, so an exit in it does not skip the lines that report the code.
    // The rename makes rc appear with its content already in place.
    std::ofstream script(dir.File("run.sh"), std::ios::binary);
    script << "(" << shellCommand << ") > " << ShellQuote(unixDir + "/out") << " 2>&1 < /dev/null\n"
           << "echo $? > " << ShellQuote(unixDir + "/rc.tmp") << "\n"
           << "mv " << ShellQuote(unixDir + "/rc.tmp") << " " << ShellQuote(unixDir + "/rc") << "\n";
  }
  // Wine hands the arguments of a host program over as they are.
  std::string command = "Z:\\bin\\sh \"" + unixDir + "/run.sh\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  HostResult result;
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    result.output = "cannot start /bin/sh, error " + std::to_string(GetLastError());
    // exitCode is still -1 here, as after a time-out; the output tells the two apart.
    return result;
  }
  if (process.hProcess) CloseHandle(process.hProcess);
  if (process.hThread) CloseHandle(process.hThread);
  const std::string rcFile = dir.File("rc");
  // Time is counted in sleeps and not by the clock: 120000 ms make 24000 looks, and the real wait
  // may be longer.
  for (int waited = 0; waited < timeoutMs; waited += 5) {
    if (GetFileAttributesA(rcFile.c_str()) != INVALID_FILE_ATTRIBUTES) {
      result.exitCode = std::atoi(ReadAll(rcFile).c_str());
      break;
    }
    Sleep(5);
  }
  // Read after a time-out too, so that the caller sees what the command wrote until then.
  result.output = ReadAll(dir.File("out"));
  return result;
}

Image DecodeWithHost(const std::string& decoder, const std::string& windowsPath, std::string* error) {
  ScratchDir dir;
  const std::string in = ShellQuote(ToUnixPath(windowsPath));
  const std::string out = ShellQuote(dir.UnixFile("decoded.pam"));
  std::string command;
  if (decoder == "pillow") {
    command = std::string(kHostPython) + " " + ShellQuote(HostScript("pillow_decode.py")) + " " + in +
              " " + out;
  } else if (decoder == "magick") {
    // [0] takes the first frame of a file with several.
    command = "convert " + in + "[0] -depth 8 PAM:" + out;
  } else if (decoder == "netpbm") {
    // Without a dot, npos + 1 is 0 and the whole path is taken as the extension, which ends at
    // anytopnm.
    const std::string ext = Lower(windowsPath.substr(windowsPath.find_last_of('.') + 1));
    const std::string tool = ext == "tga" ? "tgatoppm" : ext == "bmp" ? "bmptopnm" : ext == "pcx" ? "pcxtoppm"
                             : ext == "gif" ? "giftopnm" : ext == "png" ? "pngtopam" : ext == "tif" || ext == "tiff" ? "tifftopnm"
                             : "anytopnm";
    command = tool + " " + in + " > " + out;
  } else {
    if (error) *error = "unknown decoder " + decoder;
    return {};
  }
  const HostResult r = RunHost(command);
  if (r.exitCode != 0) {
    if (error) *error = decoder + " failed (" + std::to_string(r.exitCode) + "): " + r.output;
    return {};
  }
  // The name says PAM whatever the tool wrote; the reader goes by the magic at the start of the
  // file.
  Image image = ReadNetpbm(dir.File("decoded.pam"));
  if (image.empty() && error) *error = decoder + " output unreadable: " + r.output;
  return image;
}

}  // namespace orvo::test
