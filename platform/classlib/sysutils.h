// Exceptions and the run-time routines: text, numbers, formatting, file
// names and the program's command line.
#pragma once
#include <windows.h>

#include <cstdarg>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

// The root of every exception the library and the programs raise.
class Exception : public std::exception {
 public:
  explicit Exception(std::string Message) : message_(std::move(Message)) {}
  const std::string& Message() const { return message_; }
  void SetMessage(const std::string& Value) { message_ = Value; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

#define ORVO_EXCEPTION(Name, Base) \
  class Name : public Base {       \
   public:                         \
    using Base::Base;              \
  }

ORVO_EXCEPTION(EOutOfMemory, Exception);
ORVO_EXCEPTION(EOutOfResources, EOutOfMemory);
ORVO_EXCEPTION(EInvalidOperation, Exception);
ORVO_EXCEPTION(EInvalidPointer, Exception);
ORVO_EXCEPTION(EInvalidCast, Exception);
ORVO_EXCEPTION(EInvalidGraphicOperation, Exception);
ORVO_EXCEPTION(EConvertError, Exception);
ORVO_EXCEPTION(EListError, Exception);
ORVO_EXCEPTION(EBitsError, Exception);
ORVO_EXCEPTION(EStringListError, Exception);
ORVO_EXCEPTION(EComponentError, Exception);
ORVO_EXCEPTION(EPropertyError, Exception);
ORVO_EXCEPTION(EClassNotFound, Exception);
ORVO_EXCEPTION(EStreamError, Exception);
ORVO_EXCEPTION(EFCreateError, EStreamError);
ORVO_EXCEPTION(EFOpenError, EStreamError);
ORVO_EXCEPTION(EFilerError, EStreamError);
ORVO_EXCEPTION(EReadError, EFilerError);
ORVO_EXCEPTION(EWriteError, EFilerError);
ORVO_EXCEPTION(ERegistryException, Exception);
ORVO_EXCEPTION(EIniFileException, Exception);
ORVO_EXCEPTION(EThread, Exception);
ORVO_EXCEPTION(EOleError, Exception);
ORVO_EXCEPTION(EOleRegistrationError, EOleError);
ORVO_EXCEPTION(EMathError, Exception);
ORVO_EXCEPTION(EInvalidOp, EMathError);
// The silent exception: handlers pass it by without a message.
ORVO_EXCEPTION(EAbort, Exception);

#undef ORVO_EXCEPTION

// An operating-system failure with its Win32 error code.
class EInOutError : public Exception {
 public:
  EInOutError(std::string Message, DWORD Code) : Exception(std::move(Message)), ErrorCode(Code) {}
  DWORD ErrorCode;
};

class EOleSysError : public EOleError {
 public:
  EOleSysError(std::string Message, HRESULT Code) : EOleError(std::move(Message)), ErrorCode(Code) {}
  HRESULT ErrorCode;
};

// Raises EAbort.
[[noreturn]] void Abort();
// Raises EOleSysError with the system's text for a failed result code;
// returns the code when it succeeded.
HRESULT OleCheck(HRESULT Result);
// Raises EInOutError with the system's text for GetLastError().
[[noreturn]] void RaiseLastWin32Error();
// The system's text for an error code.
std::string SysErrorMessage(DWORD Code);

// Text.
std::string UpperCase(const std::string& S);  // ASCII letters only
std::string LowerCase(const std::string& S);
std::string AnsiUpperCase(const std::string& S);  // the system's code page
std::string AnsiLowerCase(const std::string& S);
int CompareText(const std::string& S1, const std::string& S2);  // ASCII, ignoring case
bool SameText(const std::string& S1, const std::string& S2);
int AnsiCompareText(const std::string& S1, const std::string& S2);  // the locale's order
std::string Trim(const std::string& S);  // removes characters below 33 at both ends
std::string TrimLeft(const std::string& S);
std::string TrimRight(const std::string& S);
std::string StringReplaceAll(const std::string& S, const std::string& From, const std::string& To);

// Numbers. StrToInt takes decimal, or hexadecimal after "$" or "0x";
// anything else raises EConvertError.
std::string IntToStr(int64_t Value);
std::string IntToHex(uint64_t Value, int Digits);
int StrToInt(const std::string& S);
int64_t StrToInt64(const std::string& S);
int StrToIntDef(const std::string& S, int Default);
std::string FloatToStr(double Value);  // up to 15 significant digits: "2.5", "1E20", "1E-5"
double StrToFloat(const std::string& S);
// Rounds halves to the even neighbour. Both raise EInvalidOp for a value
// that is no number or lies outside the 64-bit range.
int64_t Round(double Value);
int64_t Trunc(double Value);

// printf-style formatting into a string.
std::string Format(const char* Fmt, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* Fmt, va_list Args);

// File names (both '\' and ':' end a directory part).
std::string ExtractFilePath(const std::string& FileName);  // with the trailing '\'
std::string ExtractFileDir(const std::string& FileName);   // without it (except "C:\")
std::string ExtractFileName(const std::string& FileName);
std::string ExtractFileExt(const std::string& FileName);  // with the dot; "" without one
std::string ChangeFileExt(const std::string& FileName, const std::string& Extension);
std::string ExpandFileName(const std::string& FileName);
std::string IncludeTrailingBackslash(const std::string& S);
std::string ExcludeTrailingBackslash(const std::string& S);
bool FileExists(const std::string& FileName);  // a file, not a directory
bool DirectoryExists(const std::string& Name);
// windows.h makes this name DeleteFileA; this overload takes a std::string.
bool DeleteFile(const std::string& FileName);
bool RenameFile(const std::string& OldName, const std::string& NewName);
std::string GetCurrentDir();

// The command line: blanks split parameters, double quotes group and are
// removed. ParamStr(0) is the program file's full path.
std::vector<std::string> SplitParameters(const std::string& CommandLine);
int ParamCount();
std::string ParamStr(int Index);
// A parameter (ParamStr(1) on) that is Switch after "/" or "-", compared
// without regard to case when IgnoreCase.
bool FindCmdLineSwitch(const std::string& Switch, bool IgnoreCase = true);

// Deletes an object and clears the pointer.
template <class T>
void FreeAndNil(T*& Object) {
  T* doomed = Object;
  Object = nullptr;
  delete doomed;
}
