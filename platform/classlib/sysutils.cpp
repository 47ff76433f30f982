/*
 * General helpers over the Windows ANSI API and the C runtime: error reporting, case and trimming,
 * number conversion, formatting, file names and the command line. Failures are reported in two
 * ways: conversions such as StrToInt and the error helpers throw, while the file and path
 * functions return false, an empty string or their input. System error texts come from
 * SysErrorMessage, and both integer parsers share ParseInteger. File name functions split at the
 * position NameStart finds, and the command line functions split the raw line anew on each call.
 */
#include "sysutils.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

void Abort() { throw EAbort("Operation aborted"); }

std::string SysErrorMessage(DWORD Code) {
  char buffer[512] = {};
  // Inserts are ignored because no arguments are supplied for them. On failure n is 0 and the
  // result is empty, which OleCheck tests for; TrimRight removes the line end that system messages
  // carry.
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, Code, 0,
                           buffer, sizeof buffer, nullptr);
  std::string text(buffer, n);
  return TrimRight(text);
}

// Success codes other than S_OK, such as S_FALSE, are returned unchanged.
HRESULT OleCheck(HRESULT Result) {
  if (FAILED(Result)) {
    std::string text = SysErrorMessage(DWORD(Result));
    // The cast to 32 bits prevents sign extension: 0x80004005 gives "80004005" and not sixteen
    // digits.
    if (text.empty()) text = "OLE error " + IntToHex(uint32_t(Result), 8);
    throw EOleSysError(text, Result);
  }
  return Result;
}

void RaiseLastWin32Error() {
  // Call this directly after the failed function. The code is saved first, since the calls that
  // build the message may overwrite it.
  DWORD code = GetLastError();
  if (code == 0) throw EInOutError("A call to an operating system function failed", 0);
  throw EInOutError(Format("System error. Code: %lu.\r\n%s", (unsigned long)code, SysErrorMessage(code).c_str()),
                    code);
}

// Changes just the ASCII letters, whatever the locale; AnsiUpperCase leaves the choice to Windows.
std::string UpperCase(const std::string& S) {
  std::string r = S;
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return r;
}

std::string LowerCase(const std::string& S) {
  std::string r = S;
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return r;
}

std::string AnsiUpperCase(const std::string& S) {
  std::string r = S;
  if (!r.empty()) CharUpperBuffA(r.data(), DWORD(r.size()));
  return r;
}

std::string AnsiLowerCase(const std::string& S) {
  std::string r = S;
  if (!r.empty()) CharLowerBuffA(r.data(), DWORD(r.size()));
  return r;
}

int CompareText(const std::string& S1, const std::string& S2) {
  size_t n = std::min(S1.size(), S2.size());
  for (size_t i = 0; i < n; ++i) {
    // Unsigned bytes put characters above 127 after ASCII. Letters are compared as capitals, so
    // '_' sorts after 'a'.
    unsigned char a = S1[i], b = S2[i];
    if (a >= 'a' && a <= 'z') a = a - 'a' + 'A';
    if (b >= 'a' && b <= 'z') b = b - 'a' + 'A';
    if (a != b) return int(a) - int(b);
  }
  // When one text begins the other, the shorter comes first: "abc" against "ABCD" gives -1.
  return int(S1.size()) - int(S2.size());
}

bool SameText(const std::string& S1, const std::string& S2) { return CompareText(S1, S2) == 0; }

int AnsiCompareText(const std::string& S1, const std::string& S2) {
  // CompareStringA returns 1, 2 or 3 for less, equal or greater; subtracting 2 gives the usual -1,
  // 0 or 1.
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, S1.data(), int(S1.size()), S2.data(),
                        int(S2.size())) - 2;
}

// Control characters count as blanks too. The unsigned cast keeps characters above 127, which a
// signed char would make negative.
std::string TrimLeft(const std::string& S) {
  size_t i = 0;
  while (i < S.size() && (unsigned char)S[i] <= ' ') ++i;
  return S.substr(i);
}

std::string TrimRight(const std::string& S) {
  size_t n = S.size();
  while (n > 0 && (unsigned char)S[n - 1] <= ' ') --n;
  return S.substr(0, n);
}

std::string Trim(const std::string& S) { return TrimLeft(TrimRight(S)); }

std::string StringReplaceAll(const std::string& S, const std::string& From, const std::string& To) {
  // An empty From would match at the same place forever.
  if (From.empty()) return S;
  std::string r;
  size_t at = 0;
  // The search goes on after the match in S, so inserted text is not searched again: replacing
  // "aa" by "b" in "aaa" gives "ba".
  for (size_t hit; (hit = S.find(From, at)) != std::string::npos; at = hit + From.size())
    r.append(S, at, hit - at).append(To);
  return r.append(S, at, std::string::npos);
}

std::string IntToStr(int64_t Value) { return std::to_string(Value); }

// Digits is a minimum width, held to 0 to 16: 255 with 4 digits gives "00FF", and a longer number
// is not cut.
std::string IntToHex(uint64_t Value, int Digits) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%0*llX", Digits < 0 ? 0 : Digits > 16 ? 16 : Digits,
                (unsigned long long)Value);
  return buffer;
}

namespace {

// Decimal, or hexadecimal after "$" or "0x". In 32-bit mode a hexadecimal
// text up to $FFFFFFFF spells the bit pattern ($FFFFFFFF = -1).
bool ParseInteger(const std::string& S, bool wide, int64_t& out) {
  std::string t = Trim(S);
  size_t i = 0;
  bool negative = false;
  // The sign comes before the prefix, so "-$10" is -16.
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
  int base = 10;
  if (i < t.size() && t[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Refuses an empty text and a sign or prefix without digits.
  if (i >= t.size()) return false;
  uint64_t value = 0;
  for (; i < t.size(); ++i) {
    int digit;
    char c = t[i];
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return false;
    // Tests before multiplying whether value * base + digit would pass the int64_t maximum. With
    // that limit the negation further down cannot overflow.
    if (value > (uint64_t(std::numeric_limits<int64_t>::max()) - digit) / base) return false;
    value = value * base + digit;
  }
  // So "$80000000" gives -2147483648, while decimal "2147483648" fails the range test below. A
  // signed hexadecimal number goes through that test as well.
  if (!wide && base == 16 && !negative && value <= 0xFFFFFFFFull) {
    out = int32_t(uint32_t(value));
    return true;
  }
  int64_t v = negative ? -int64_t(value) : int64_t(value);
  if (!wide && (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())) return false;
  out = v;
  return true;
}

}  // namespace

int StrToInt(const std::string& S) {
  int64_t v;
  if (!ParseInteger(S, false, v))
    throw EConvertError("'" + S + "' is not a valid integer value");
  return int(v);
}

int64_t StrToInt64(const std::string& S) {
  int64_t v;
  if (!ParseInteger(S, true, v))
    throw EConvertError("'" + S + "' is not a valid integer value");
  return v;
}

int StrToIntDef(const std::string& S, int Default) {
  int64_t v;
  return ParseInteger(S, false, v) ? int(v) : Default;
}

std::string FloatToStr(double Value) {
  char buffer[64];
  // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 gives "0.3".
  std::snprintf(buffer, sizeof buffer, "%.15G", Value);
  std::string text = buffer;
  // The exponent without "+" or leading zeros ("1E20", "1E-5"), whatever
  // the C runtime's printf makes of it.
  size_t e = text.find('E');
  if (e == std::string::npos) return text;
  std::string mantissa = text.substr(0, e + 1);
  // Drops "+" and leading zeros but keeps the last digit: "1E-05" becomes "1E-5" and "1E+020"
  // becomes "1E20".
  size_t i = e + 1;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    if (text[i] == '-') mantissa += '-';
    ++i;
  }
  while (i + 1 < text.size() && text[i] == '0') ++i;
  return mantissa + text.substr(i);
}

double StrToFloat(const std::string& S) {
  std::string t = Trim(S);
  if (t.empty()) throw EConvertError("'" + S + "' is not a valid floating point value");
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success.
  errno = 0;
  double v = std::strtod(t.c_str(), &end);
  // strtod stops at the first character it cannot use, so "1.5x" is caught by comparing end with
  // the end of the text. The last test refuses "inf" and "nan", which strtod accepts.
  if (end != t.c_str() + t.size() || errno == ERANGE || !std::isfinite(v))
    throw EConvertError("'" + S + "' is not a valid floating point value");
  return v;
}

namespace {
// The conversion of a double outside the 64-bit range is undefined.
int64_t ToInt64(double whole) {
  // Written as a negated test so that NaN, for which each comparison is false, throws too. The
  // upper bound is excluded because 2^63 does not fit.
  if (!(whole >= -9223372036854775808.0 && whole < 9223372036854775808.0))
    throw EInvalidOp("Invalid floating point operation");
  return int64_t(whole);
}
}  // namespace

// Rounds halves to the even neighbour: 2.5 gives 2 and 3.5 gives 4. For -2.5 the floor is -3,
// which is odd, so the result is -2.
int64_t Round(double Value) {
  double whole = std::floor(Value);
  double fraction = Value - whole;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0)) whole += 1;
  return ToInt64(whole);
}

int64_t Trunc(double Value) { return ToInt64(std::trunc(Value)); }

std::string FormatV(const char* Fmt, va_list Args) {
  va_list copy;
  // The first pass measures the length and uses up its argument list, so it works on a copy and
  // leaves Args for the second.
  va_copy(copy, Args);
  int n = std::vsnprintf(nullptr, 0, Fmt, copy);
  va_end(copy);
  if (n < 0) throw EConvertError(std::string("Format '") + Fmt + "' invalid");
  // One extra byte takes the terminator that vsnprintf writes; the last resize removes it.
  std::string r(size_t(n) + 1, '\0');
  std::vsnprintf(r.data(), r.size(), Fmt, Args);
  r.resize(size_t(n));
  return r;
}

// Arguments are C varargs and must match Fmt; a std::string has to be passed as c_str().
std::string Format(const char* Fmt, ...) {
  va_list args;
  va_start(args, Fmt);
  std::string r;
  try {
    r = FormatV(Fmt, args);
  } catch (...) {
    va_end(args);
    throw;
  }
  va_end(args);
  return r;
}

namespace {
// Index just after the directory part ('\' or ':').
size_t NameStart(const std::string& FileName) {
  // In "C:\dir\a.txt" the name starts at 7. A forward slash is not treated as a separator.
  size_t p = FileName.find_last_of("\\:");
  return p == std::string::npos ? 0 : p + 1;
}
}  // namespace

std::string ExtractFilePath(const std::string& FileName) { return FileName.substr(0, NameStart(FileName)); }

std::string ExtractFileDir(const std::string& FileName) {
  size_t i = NameStart(FileName);
  // Keep the backslash of a root ("C:\") and of a bare "\".
  if (i > 1 && FileName[i - 1] == '\\' && FileName[i - 2] != '\\' && FileName[i - 2] != ':') --i;
  return FileName.substr(0, i);
}

std::string ExtractFileName(const std::string& FileName) { return FileName.substr(NameStart(FileName)); }

std::string ExtractFileExt(const std::string& FileName) {
  size_t start = NameStart(FileName);
  size_t dot = FileName.rfind('.');
  // A dot before the name belongs to a directory, so "C:\a.b\c" has no extension. Otherwise the
  // result includes the dot.
  if (dot == std::string::npos || dot < start) return "";
  return FileName.substr(dot);
}

// Extension brings its own dot, and an empty one removes the old. Without an extension, the new
// one is appended.
std::string ChangeFileExt(const std::string& FileName, const std::string& Extension) {
  size_t start = NameStart(FileName);
  size_t dot = FileName.rfind('.');
  if (dot == std::string::npos || dot < start) dot = FileName.size();
  return FileName.substr(0, dot) + Extension;
}

std::string ExpandFileName(const std::string& FileName) {
  char buffer[MAX_PATH * 2];
  char* part = nullptr;
  DWORD n = GetFullPathNameA(FileName.c_str(), sizeof buffer, buffer, &part);
  // When the buffer is too small, n is the size needed and the buffer holds no path, so the name
  // is returned as given.
  if (n == 0 || n >= sizeof buffer) return FileName;
  return std::string(buffer, n);
}

std::string IncludeTrailingBackslash(const std::string& S) {
  if (!S.empty() && S.back() == '\\') return S;
  return S + "\\";
}

std::string ExcludeTrailingBackslash(const std::string& S) {
  if (!S.empty() && S.back() == '\\') return S.substr(0, S.size() - 1);
  return S;
}

bool FileExists(const std::string& FileName) {
  DWORD a = GetFileAttributesA(FileName.c_str());
  // A path whose attributes cannot be read counts as missing, here and in DirectoryExists.
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& Name) {
  DWORD a = GetFileAttributesA(Name.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DeleteFile(const std::string& FileName) { return DeleteFileA(FileName.c_str()) != 0; }

bool RenameFile(const std::string& OldName, const std::string& NewName) {
  // MoveFileA fails if NewName already exists.
  return MoveFileA(OldName.c_str(), NewName.c_str()) != 0;
}

std::string GetCurrentDir() {
  char buffer[MAX_PATH * 2];
  DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
  return n && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

// Splits at blanks outside quotes and drops the quotes, which may also stand inside a parameter:
// /x"a b" gives "/xa b". An empty pair of quotes gives an empty parameter, and an unclosed quote
// runs to the end.
std::vector<std::string> SplitParameters(const std::string& CommandLine) {
  std::vector<std::string> result;
  size_t i = 0, n = CommandLine.size();
  for (;;) {
    while (i < n && (unsigned char)CommandLine[i] <= ' ') ++i;
    if (i >= n) break;
    std::string param;
    bool quoted = false;
    for (; i < n && (quoted || (unsigned char)CommandLine[i] > ' '); ++i) {
      if (CommandLine[i] == '"') quoted = !quoted;
      else param += CommandLine[i];
    }
    result.push_back(param);
  }
  return result;
}

int ParamCount() {
  auto params = SplitParameters(GetCommandLineA());
  // The first item is the program itself and is not counted.
  return params.empty() ? 0 : int(params.size()) - 1;
}

std::string ParamStr(int Index) {
  if (Index == 0) {
    char buffer[MAX_PATH * 2];
    // Parameter 0 comes from the system as the path of the running module, not from the command
    // line. A path that fills the buffer may be cut, so it gives an empty string.
    DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    return std::string(buffer, n < sizeof buffer ? n : 0);
  }
  auto params = SplitParameters(GetCommandLineA());
  // An index outside the list gives an empty string.
  return Index > 0 && size_t(Index) < params.size() ? params[size_t(Index)] : std::string();
}

bool FindCmdLineSwitch(const std::string& Switch, bool IgnoreCase) {
  const int count = ParamCount();
  for (int i = 1; i <= count; ++i) {
    const std::string param = ParamStr(i);
    // Skips whatever does not start with '/' or '-', and either sign alone. The rest must match as
    // a whole: "/debug:1" is not the switch "debug".
    if (param.size() < 2 || (param[0] != '/' && param[0] != '-')) continue;
    const std::string name = param.substr(1);
    if (IgnoreCase ? CompareText(name, Switch) == 0 : name == Switch) return true;
  }
  return false;
}
