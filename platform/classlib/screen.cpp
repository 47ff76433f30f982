// TScreen: the screen's size and work area, cursors, forms and the active form.
#include <algorithm>

#include "forms.h"

namespace {

// The pointer is a local static, so it is ready even when another file's static constructor asks
// first. Returning it by reference lets Get, the constructor and the destructor change the same
// slot.
TScreen*& ScreenObject() {
  static TScreen* screen = nullptr;
  return screen;
}

// The system cursors behind the cursor numbers.
LPCSTR SystemCursor(int Index) {
  // Several numbers share one system cursor; a null result tells Cursors() that the number has no
  // match and the arrow stands in.
  switch (Index) {
    case crArrow:
    case crDefault:
    case crDrag:
    case crMultiDrag:
      return IDC_ARROW;
    case crCross:
      return IDC_CROSS;
    case crIBeam:
      return IDC_IBEAM;
    case crSizeNESW:
      return IDC_SIZENESW;
    case crSizeNS:
    case crVSplit:
      return IDC_SIZENS;
    case crSizeNWSE:
      return IDC_SIZENWSE;
    case crSizeWE:
    case crHSplit:
      return IDC_SIZEWE;
    case crUpArrow:
      return IDC_UPARROW;
    case crHourGlass:
    case crSQLWait:
      return IDC_WAIT;
    case crNoDrop:
    case crNo:
      return IDC_NO;
    case crAppStart:
      return IDC_APPSTARTING;
    case crHelp:
      return IDC_HELP;
    case crHandPoint:
      return IDC_HAND;
    case crSizeAll:
      return IDC_SIZEALL;
    default:
      return nullptr;
  }
}

}  // namespace

TScreen* TScreenRef::Get() {
  TScreen*& screen = ScreenObject();
  // Kept to the very end: forms freed at exit still find it.
  if (!screen) screen = new TScreen(nullptr);
  return screen;
}

// Unlike Get(), this never creates the screen, so the result is null before the first Get() and
// after the screen is destroyed.
TScreen* TScreenRef::Peek() { return ScreenObject(); }

ORVO_CLASS_INFO(TScreen)

TScreen::TScreen(TComponent* AOwner) : TComponent(AOwner) {
  HDC dc = GetDC(nullptr);
  pixelsPerInch_ = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  // The first screen made takes the shared slot, and the destructor empties the slot only for that
  // same object.
  if (!ScreenObject()) ScreenObject() = this;
}

TScreen::~TScreen() {
  if (ScreenObject() == this) ScreenObject() = nullptr;
  delete fonts_;
}

namespace {
int CALLBACK AddFontName(const LOGFONTA* Font, const TEXTMETRICA*, DWORD, LPARAM List) {
  try {
    // Vertical variants ("@Name") are no faces of their own.
    if (Font->lfFaceName[0] != '@') reinterpret_cast<TStringList*>(List)->Add(Font->lfFaceName);
  } catch (...) {
    // An exception must not pass through the Windows enumeration; 0 ends it and keeps the names
    // gathered so far.
    return 0;
  }
  return 1;
}
}  // namespace

TStrings* TScreen::Fonts() {
  // The list is built on the first call and kept until the destructor. DEFAULT_CHARSET reports a
  // family once for each character set, so sorting and dupIgnore have to be on before the
  // enumeration starts.
  if (!fonts_) {
    auto* list = new TStringList;
    list->SetSorted(true);
    list->SetDuplicates(dupIgnore);
    HDC dc = GetDC(nullptr);
    LOGFONTA all{};
    all.lfCharSet = DEFAULT_CHARSET;
    EnumFontFamiliesExA(dc, &all, AddFontName, reinterpret_cast<LPARAM>(list), 0);
    ReleaseDC(nullptr, dc);
    fonts_ = list;
  }
  return fonts_;
}

TRect TScreen::WorkAreaRect() const {
  RECT r{};
  if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0)) r = RECT{0, 0, Width(), Height()};
  return r;
}

void TScreen::SetCursor(TCursor Value) {
  if (cursor_ == Value) return;
  cursor_ = Value;
  if (Value == crDefault) {
    // The control under the mouse puts its own cursor back.
    POINT p{};
    GetCursorPos(&p);
    SetCursorPos(p.x, p.y);
  } else {
    ::SetCursor(Cursors(Value));
  }
}

HCURSOR TScreen::Cursors(int Index) const {
  // Registered cursors come first, so a program can replace even a system number or crNone. The
  // null handle for crNone hides the mouse pointer.
  for (const auto& entry : cursors_)
    if (entry.first == Index) return entry.second;
  if (Index == crNone) return nullptr;
  LPCSTR id = SystemCursor(Index);
  HCURSOR cursor = LoadCursorA(nullptr, id ? id : IDC_ARROW);
  return cursor ? cursor : LoadCursorA(nullptr, IDC_ARROW);
}

// The table only holds handles: neither replacing an entry nor destroying the screen frees one.
void TScreen::SetCursors(int Index, HCURSOR Handle) {
  for (auto& entry : cursors_)
    if (entry.first == Index) {
      entry.second = Handle;
      return;
    }
  cursors_.emplace_back(Index, Handle);
}

TForm* TScreen::Forms(int Index) const {
  if (Index < 0 || Index >= FormCount()) throw EListError(Format("List index out of bounds (%d)", Index));
  return forms_[size_t(Index)];
}

void TScreen::AddForm(TForm* Form) {
  if (std::find(forms_.begin(), forms_.end(), Form) == forms_.end()) forms_.push_back(Form);
}

void TScreen::RemoveForm(TForm* Form) {
  forms_.erase(std::remove(forms_.begin(), forms_.end(), Form), forms_.end());
  // The fields are cleared before the event, so a handler no longer finds the removed form as the
  // active one.
  if (activeForm_ == Form) {
    activeForm_ = nullptr;
    activeControl_ = nullptr;
    if (OnActiveFormChange) OnActiveFormChange(this);
  }
}

void TScreen::SetActive(TForm* Form, TWinControl* Control) {
  if (Form) {
    // Moves the form to the front and keeps the order of the rest: with A, B, C, activating C
    // gives C, A, B. Forms(0) is therefore the form activated last.
    auto it = std::find(forms_.begin(), forms_.end(), Form);
    if (it != forms_.end()) std::rotate(forms_.begin(), it, it + 1);
  }
  // Both comparisons are made before the fields change, and both fields change before either
  // event, so the handlers see the new form and control together.
  const bool formChanged = Form != activeForm_;
  const bool controlChanged = Control != activeControl_;
  activeForm_ = Form;
  activeControl_ = Control;
  if (formChanged && OnActiveFormChange) OnActiveFormChange(this);
  if (controlChanged && OnActiveControlChange) OnActiveControlChange(this);
}

// Clears the pointers to a dying control in the screen and in each listed form, without raising an
// event.
void TScreen::ControlDestroyed(TControl* Control) {
  if (activeControl_ == Control) activeControl_ = nullptr;
  for (TForm* form : forms_) {
    if (form->activeControl_ == Control) form->activeControl_ = nullptr;
    if (form->focusedControl_ == Control) form->focusedControl_ = nullptr;
  }
}
