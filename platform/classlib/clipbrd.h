// TClipboard: the system clipboard as an object: text, handles, and
// pictures through the picture's clipboard formats.
#pragma once
#include <string>

#include "graphics.h"

// The library's own picture format: HasFormat(CF_PICTURE) asks for any
// format a registered graphic class reads.
inline const UINT CF_PICTURE = RegisterClipboardFormatA("Orvo Picture");

class EClipboardException : public Exception {
 public:
  using Exception::Exception;
};

class TClipboard : public TPersistent {
  ORVO_CLASS(TClipboard, TPersistent)
  TClipboard() = default;
  ~TClipboard() override;

  // Opens the clipboard for a series of calls (nested calls count). The
  // first data put on it while open empties it; the rest is added. Raises
  // EClipboardException "Cannot open clipboard" when another program keeps
  // it.
  void Open();
  void Close();
  void Clear();

  bool HasFormat(UINT Format);
  int FormatCount();
  UINT Formats(int Index);

  std::string AsText();
  void SetAsText(const std::string& Value);
  int GetTextBuf(char* Buffer, int BufSize);
  void SetTextBuf(const char* Buffer) { SetAsText(Buffer ? Buffer : ""); }
  // The clipboard's own handle (not to be freed), or nullptr.
  HANDLE GetAsHandle(UINT Format);
  // The clipboard takes the handle.
  void SetAsHandle(UINT Format, HANDLE Value);

  // A picture or a graphic goes on the clipboard in its own format (with
  // its palette); nullptr empties it.
  void Assign(TPersistent* Source) override;
  // The window that owns what this object puts on the clipboard.
  HWND Handle();

 protected:
  // A picture takes the first clipboard format (in the clipboard's order)
  // that a registered graphic class reads; a bitmap takes CF_BITMAP; any
  // other graphic a format registered for its class. EInvalidGraphic when
  // there is none.
  void AssignTo(TPersistent* Dest) override;

 private:
  void Adding();
  void PutData(UINT Format, HANDLE Data);

  int openCount_ = 0;
  bool emptied_ = false;
  HWND window_ = nullptr;
};

// The program's clipboard object (made on first use).
TClipboard* Clipboard();
// Puts another in its place; returns the former one, which the caller owns.
TClipboard* SetClipboard(TClipboard* NewClipboard);
