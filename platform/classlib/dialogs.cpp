/*
 * Shows message boxes, file dialogs and printer dialogs, and reports what the user chose. Each
 * entry point first describes its dialog in a request; a responder, when set, answers it
 * in-process, otherwise the system dialog opens. Message dialogs are built from an in-memory
 * template, laid out during WM_INITDIALOG and ended by a button's id. File dialogs turn either
 * kind of answer into a list of paths and store it through one method. The two printer dialogs
 * share one program-wide choice, which seeds the next dialog and is replaced when one is
 * confirmed.
 */
#include "dialogs.h"

#include <commdlg.h>

#include <algorithm>
#include <cstring>

#include "forms.h"

// ---------------------------------------------------------------------------
// The responder

namespace {

// The responder lives in a function-local static, built at first use, so it can be set from code
// that runs before main. The reference lets the setter replace it in place.
TDialogResponder& Responder() {
  static TDialogResponder responder;
  return responder;
}

std::string ApplicationTitle() { return TApplicationRef::Get()->Title(); }

}  // namespace

TDialogResponder SetDialogResponder(TDialogResponder NewResponder) {
  // The old responder is handed back so that a caller can put it back when done; an empty one
  // means the system dialogs were in use.
  TDialogResponder old = std::move(Responder());
  Responder() = std::move(NewResponder);
  return old;
}

int TCommonDialog::AskResponder(TDialogRequest& Request) {
  // The Execute methods take an answer of 0 or more as final and open the system dialog on -1, so
  // 0 has to mean cancel here rather than "no responder".
  if (!Responder()) return -1;
  // A copy: the responder may replace itself.
  TDialogResponder responder = Responder();
  return responder(Request);
}

HWND TCommonDialog::OwnerWindow() {
  HWND active = GetActiveWindow();
  // Threads that share an input queue also share the active window, so it can belong to another
  // thread. Such a window isn't taken as owner, and the dialog then opens without one.
  if (active && GetWindowThreadProcessId(active, nullptr) == GetCurrentThreadId()) return active;
  return nullptr;
}

ORVO_CLASS_INFO(TCommonDialog)

// ---------------------------------------------------------------------------
// Message boxes

int ShowMessageBox(HWND Owner, const std::string& Text, const std::string& Caption, UINT Type) {
  TDialogRequest request;
  request.Kind = dkMessageBox;
  request.Caption = Caption;
  request.Text = Text;
  request.Type = Type;
  // The box's id is returned as the responder gave it. The copy keeps the function alive while it
  // runs, even if it sets another responder. Owner isn't part of the request.
  if (Responder()) {
    TDialogResponder responder = Responder();
    return responder(request);
  }
  return MessageBoxA(Owner, Text.c_str(), Caption.c_str(), Type);
}

// ---------------------------------------------------------------------------
// Message dialogs: a dialog template made in memory, laid out in pixels
// once the dialog's font is known.

namespace {

struct ButtonInfo {
  TMsgDlgBtn button;
  int id;
  const char* caption;
};
// The order of the rows is the order of the buttons on screen and in the tab sequence, and it
// decides the default button when neither OK nor Yes is present. Moving a row changes all three.
const ButtonInfo kButtons[] = {
    {mbYes, IDYES, "&Yes"},         {mbNo, IDNO, "&No"},           {mbOK, IDOK, "OK"},
    {mbCancel, IDCANCEL, "Cancel"}, {mbAbort, IDABORT, "&Abort"},  {mbRetry, IDRETRY, "&Retry"},
    {mbIgnore, IDIGNORE, "&Ignore"},
};
constexpr int kTextId = 100;
constexpr int kIconId = 101;

const char* TypeCaption(TMsgDlgType Type) {
  switch (Type) {
    case mtWarning: return "Warning";
    case mtError: return "Error";
    case mtInformation: return "Information";
    case mtConfirmation: return "Confirmation";
    case mtCustom: break;
  }
  return nullptr;
}

LPCSTR TypeIcon(TMsgDlgType Type) {
  switch (Type) {
    case mtWarning: return IDI_EXCLAMATION;
    case mtError: return IDI_HAND;
    case mtInformation: return IDI_ASTERISK;
    case mtConfirmation: return IDI_QUESTION;
    case mtCustom: break;
  }
  return nullptr;
}

// The button that Escape and the close box press: Cancel, No, a lone OK.
int CancelButton(TMsgDlgButtons Buttons) {
  if (Buttons.Contains(mbCancel)) return IDCANCEL;
  if (Buttons.Contains(mbNo)) return IDNO;
  if (Buttons == TMsgDlgButtons{mbOK}) return IDOK;
  // No row of kButtons has the id 0, so Escape then matches no button and the box stays open.
  // WM_INITDIALOG also uses the 0 to gray the close item.
  return 0;
}

// OK wins over Yes, and after those the first row of kButtons that is present. Abort, Retry and
// Ignore give Abort; Retry and Cancel give Cancel, whose row comes earlier.
int DefaultButton(TMsgDlgButtons Buttons) {
  if (Buttons.Contains(mbOK)) return IDOK;
  if (Buttons.Contains(mbYes)) return IDYES;
  for (const ButtonInfo& b : kButtons)
    if (Buttons.Contains(b.button)) return b.id;
  return 0;
}

// A DLGTEMPLATE with its items, in WORDs, each item DWORD-aligned.
class DialogTemplate {
 public:
  DialogTemplate(DWORD Style, const std::string& Caption) {
    Dword(Style);
    Dword(0);  // extended style
    // The number of items isn't known yet, so the place of the count is kept and Item raises it
    // there. It is an index, not a pointer, because the vector may move as it grows.
    countAt_ = data_.size();
    Word(0);  // item count
    for (int i = 0; i < 4; ++i) Word(0);  // x, y, cx, cy: laid out later
    Word(0);  // no menu
    Word(0);  // default class
    String(Caption);
    // The point size and face name belong in the template just because DS_SETFONT is in the style;
    // without that flag the system would read these words as the first item.
    Word(8);  // point size of DS_SETFONT
    String("MS Shell Dlg");
  }
  void Item(DWORD Style, WORD Id, WORD ClassAtom, const std::string& Text) {
    // The data is counted in WORDs, so an odd size means the next item would start off a DWORD
    // boundary. With 31 words written, one zero brings the item to word 32, byte 64.
    if (data_.size() % 2) data_.push_back(0);
    Dword(Style | WS_CHILD | WS_VISIBLE);
    Dword(0);
    // Placeholder position and size; LayOut moves each control once the font can be measured.
    for (int i = 0; i < 4; ++i) Word(1);
    Word(Id);
    // 0xFFFF tells the system that a class atom follows instead of a class name.
    Word(0xFFFF);
    Word(ClassAtom);
    String(Text);
    Word(0);  // no creation data
    ++data_[countAt_];
  }
  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(data_.data()); }

 private:
  void Word(WORD Value) { data_.push_back(Value); }
  void Dword(DWORD Value) {
    Word(LOWORD(Value));
    Word(HIWORD(Value));
  }
  void String(const std::string& Text) {
    // A length of -1 makes the count include the terminating zero. If the conversion fails, n is 0
    // and a single zero is written, which keeps the fields after it in place.
    int n = MultiByteToWideChar(CP_ACP, 0, Text.c_str(), -1, nullptr, 0);
    std::wstring wide(size_t(std::max(n, 1)), L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, Text.c_str(), -1, wide.data(), n);
    for (wchar_t c : wide) Word(WORD(c));  // with the terminating zero
  }
  std::vector<WORD> data_;
  size_t countAt_ = 0;
};

// Lives on the stack of MessageDlg for as long as the box is up. The dialog procedure reaches it
// through a pointer and leaves in error any exception it caught, for MessageDlg to throw again.
struct MessageDlgState {
  std::string text;
  TMsgDlgType type;
  TMsgDlgButtons buttons;
  std::exception_ptr error;
};

// Works in three passes: measure text and captions with the dialog's font, place icon, text and
// buttons in client pixels, then size the window around them and centre it. It expects at least
// one button, which MessageDlg ensures by replacing an empty set.
void LayOut(HWND Dialog, const MessageDlgState& State) {
  HWND textWnd = GetDlgItem(Dialog, kTextId);
  HWND iconWnd = GetDlgItem(Dialog, kIconId);
  HDC dc = GetDC(Dialog);
  // A fresh device context carries the system's default font, so measuring without the dialog's
  // own font would give sizes that don't fit what the controls draw.
  HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(Dialog, WM_GETFONT, 0, 0)));
  TEXTMETRICA metrics = {};
  GetTextMetricsA(dc, &metrics);
  const int margin = 12;
  const int spacing = 8;
  // The text wraps at about two thirds of the screen.
  RECT textRect = {0, 0, GetSystemMetrics(SM_CXSCREEN) * 2 / 3, 0};
  // DT_CALCRECT draws nothing and writes the needed width and height into textRect. DT_NOPREFIX
  // makes an ampersand count as a plain character, matching SS_NOPREFIX on the text control.
  DrawTextA(dc, State.text.c_str(), int(State.text.size()), &textRect,
            DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
  int buttonWidth = 75;
  for (const ButtonInfo& b : kButtons) {
    if (!State.buttons.Contains(b.button)) continue;
    RECT r = {0, 0, 0, 0};
    // Here the prefix stays active: the & in a caption marks the access key and takes no width.
    // All buttons get the width of the widest caption plus 16, but no less than 75.
    DrawTextA(dc, b.caption, -1, &r, DT_CALCRECT | DT_SINGLELINE);
    buttonWidth = std::max(buttonWidth, int(r.right) + 16);
  }
  const int buttonHeight = std::max(25, int(metrics.tmHeight) + 10);
  SelectObject(dc, oldFont);
  ReleaseDC(Dialog, dc);

  const int iconSize = iconWnd ? GetSystemMetrics(SM_CXICON) : 0;
  int x = margin;
  if (iconWnd) {
    MoveWindow(iconWnd, x, margin, iconSize, iconSize, FALSE);
    x += iconSize + margin;
  }
  const int textHeight = std::max(int(textRect.bottom), iconSize);
  MoveWindow(textWnd, x, margin + (textHeight - textRect.bottom) / 2, textRect.right, textRect.bottom, FALSE);

  int count = 0;
  for (const ButtonInfo& b : kButtons)
    if (State.buttons.Contains(b.button)) ++count;
  // Two buttons of 75 take 2 * 75 + 8 = 158. With text 100 wide and no icon, the client width is
  // max(12 + 100, 12 + 158) + 12 = 182, and the first button starts at (182 - 158) / 2 = 12.
  const int buttonsWidth = count * buttonWidth + (count - 1) * spacing;
  const int clientWidth = std::max(x + int(textRect.right), margin + buttonsWidth) + margin;
  const int buttonTop = margin + textHeight + margin + 4;
  int bx = (clientWidth - buttonsWidth) / 2;
  for (const ButtonInfo& b : kButtons) {
    if (!State.buttons.Contains(b.button)) continue;
    MoveWindow(GetDlgItem(Dialog, b.id), bx, buttonTop, buttonWidth, buttonHeight, FALSE);
    bx += buttonWidth + spacing;
  }
  RECT frame = {0, 0, clientWidth, buttonTop + buttonHeight + margin};
  // Turns the client size into a window size by adding caption and borders. Left and top come out
  // negative, so width and height are taken as differences.
  AdjustWindowRectEx(&frame, DWORD(GetWindowLongA(Dialog, GWL_STYLE)), FALSE,
                     DWORD(GetWindowLongA(Dialog, GWL_EXSTYLE)));
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  // Centred on the screen's work area.
  RECT work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  // The rectangle already holds the whole screen, which stays in use if this call fails.
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  SetWindowPos(Dialog, nullptr, work.left + (work.right - work.left - width) / 2,
               work.top + (work.bottom - work.top - height) / 2, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK MessageDlgProc(HWND Dialog, UINT Msg, WPARAM WParam, LPARAM LParam) {
  // Null until WM_INITDIALOG stores the pointer, since the system sends some messages, such as
  // WM_SETFONT, before that one.
  auto* state = reinterpret_cast<MessageDlgState*>(GetWindowLongPtrA(Dialog, DWLP_USER));
  try {
    switch (Msg) {
      case WM_INITDIALOG: {
        state = reinterpret_cast<MessageDlgState*>(LParam);
        SetWindowLongPtrA(Dialog, DWLP_USER, LParam);
        if (LPCSTR icon = TypeIcon(state->type))
          SendDlgItemMessageA(Dialog, kIconId, STM_SETICON, WPARAM(LoadIconA(nullptr, icon)), 0);
        SetDlgItemTextA(Dialog, kTextId, state->text.c_str());
        // When Escape and the close box have no button to stand for, the close item is grayed so
        // that the user sees that one of the buttons has to be pressed.
        if (!CancelButton(state->buttons))
          EnableMenuItem(GetSystemMenu(Dialog, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
        LayOut(Dialog, *state);
        if (int id = DefaultButton(state->buttons)) {
          // Enter presses this button while the focus isn't on another push button. Returning
          // FALSE below keeps the dialog manager from moving the focus to the first control.
          SendMessageA(Dialog, DM_SETDEFID, WPARAM(id), 0);
          SetFocus(GetDlgItem(Dialog, id));
        }
        return FALSE;  // the focus is set
      }
      case WM_COMMAND: {
        // For messages from a control LParam is its window and the high word the notification;
        // anything but a click is ignored. Commands without a control have a zero LParam and pass.
        if (HIWORD(WParam) != BN_CLICKED && LParam != 0) return FALSE;
        int id = LOWORD(WParam);
        // Escape and the close box come as IDCANCEL.
        if (id == IDCANCEL && !state->buttons.Contains(mbCancel)) id = CancelButton(state->buttons);
        for (const ButtonInfo& b : kButtons)
          if (b.id == id && state->buttons.Contains(b.button)) {
            // The id given here comes back from DialogBoxIndirectParamA and becomes the result of
            // MessageDlg.
            EndDialog(Dialog, id);
            return TRUE;
          }
        return TRUE;
      }
    }
  } catch (...) {
    // An exception must not unwind through the system's window code that called this procedure. It
    // is stored, the box is closed, and MessageDlg throws it again in its own frame.
    if (state) state->error = std::current_exception();
    EndDialog(Dialog, IDCANCEL);
    return TRUE;
  }
  return FALSE;
}

// Disables the other windows of the thread while a box is up, as a modal
// form does, and enables them again afterwards.
class ThreadWindowsDisabled {
 public:
  // Windows are collected first and disabled afterwards, so the enumeration sees their state
  // unchanged. Except is the owner, which the modal dialog call disables and enables by itself.
  explicit ThreadWindowsDisabled(HWND Except) : except_(Except) {
    EnumThreadWindows(GetCurrentThreadId(), Collect, reinterpret_cast<LPARAM>(this));
    for (HWND w : disabled_) EnableWindow(w, FALSE);
  }
  ~ThreadWindowsDisabled() {
    // A window may have been destroyed while the box was up, hence the check on each handle.
    for (HWND w : disabled_)
      if (IsWindow(w)) EnableWindow(w, TRUE);
  }
  ThreadWindowsDisabled(const ThreadWindowsDisabled&) = delete;
  ThreadWindowsDisabled& operator=(const ThreadWindowsDisabled&) = delete;

 private:
  static BOOL CALLBACK Collect(HWND Window, LPARAM Self) {
    auto* self = reinterpret_cast<ThreadWindowsDisabled*>(Self);
    // Windows that are already disabled stay off the list. With one box opened from another, the
    // inner one therefore doesn't enable what the outer one still holds disabled.
    if (Window != self->except_ && IsWindowVisible(Window) && IsWindowEnabled(Window))
      self->disabled_.push_back(Window);
    return TRUE;
  }
  HWND except_;
  std::vector<HWND> disabled_;
};

}  // namespace

int MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons) {
  // Done before the request is filled in, so a responder sees the OK button just as a user would.
  if (Buttons.Empty()) Buttons = {mbOK};
  const char* typeCaption = TypeCaption(DlgType);
  const std::string caption = typeCaption ? typeCaption : ApplicationTitle();

  TDialogRequest request;
  request.Kind = dkMessageDlg;
  request.Caption = caption;
  request.Text = Msg;
  request.DlgType = DlgType;
  request.Buttons = Buttons;
  if (Responder()) {
    TDialogResponder responder = Responder();
    return responder(request);
  }

  DialogTemplate tmpl(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, caption);
  // For mtCustom the item is left out altogether; LayOut then finds no icon window and starts the
  // text at the left margin.
  if (TypeIcon(DlgType)) tmpl.Item(SS_ICON, kIconId, 0x0082, "");
  // The text control starts empty and gets its text in WM_INITDIALOG, so the message itself isn't
  // part of the template.
  tmpl.Item(SS_LEFT | SS_NOPREFIX, kTextId, 0x0082, "");
  const int defaultId = DefaultButton(Buttons);
  for (const ButtonInfo& b : kButtons)
    if (Buttons.Contains(b.button))
      tmpl.Item(WS_TABSTOP | (b.id == defaultId ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), WORD(b.id), 0x0080, b.caption);

  MessageDlgState state{Msg, DlgType, Buttons, nullptr};
  HWND owner = GetActiveWindow();
  if (owner && GetWindowThreadProcessId(owner, nullptr) != GetCurrentThreadId()) owner = nullptr;
  INT_PTR result;
  {
    // The scope ends before SetActiveWindow, so the other windows are enabled again by the time
    // the owner is made active. The destructor also runs if something throws.
    ThreadWindowsDisabled modal(owner);
    result = DialogBoxIndirectParamA(GetModuleHandleA(nullptr), tmpl.Get(), owner, MessageDlgProc,
                                     reinterpret_cast<LPARAM>(&state));
  }
  if (owner && IsWindow(owner)) SetActiveWindow(owner);
  // Comes before the result is looked at: a caught exception ended the box with IDCANCEL, which
  // would otherwise pass for the user's answer. A result of -1 means that the dialog couldn't be
  // created.
  if (state.error) std::rethrow_exception(state.error);
  if (result == -1) RaiseLastWin32Error();
  return int(result);
}

// mtCustom gives the application's title and no icon. As OK is alone, Escape and the close box
// answer it too.
void ShowMessage(const std::string& Msg) { MessageDlg(Msg, mtCustom, {mbOK}); }

// ---------------------------------------------------------------------------
// Open and save dialogs

namespace {

// Pairs each option with its system flag. ofNetworkButton, ofNoLongNames and ofOldStyleDialog have
// no row, so they don't affect the flags.
const struct {
  TOpenOption option;
  DWORD flag;
} kOpenFlags[] = {
    {ofReadOnly, OFN_READONLY},
    {ofOverwritePrompt, OFN_OVERWRITEPROMPT},
    {ofHideReadOnly, OFN_HIDEREADONLY},
    {ofNoChangeDir, OFN_NOCHANGEDIR},
    {ofShowHelp, OFN_SHOWHELP},
    {ofNoValidate, OFN_NOVALIDATE},
    {ofAllowMultiSelect, OFN_ALLOWMULTISELECT},
    {ofExtensionDifferent, OFN_EXTENSIONDIFFERENT},
    {ofPathMustExist, OFN_PATHMUSTEXIST},
    {ofFileMustExist, OFN_FILEMUSTEXIST},
    {ofCreatePrompt, OFN_CREATEPROMPT},
    {ofShareAware, OFN_SHAREAWARE},
    {ofNoReadOnlyReturn, OFN_NOREADONLYRETURN},
    {ofNoTestFileCreate, OFN_NOTESTFILECREATE},
    {ofNoDereferenceLinks, OFN_NODEREFERENCELINKS},
    {ofEnableSizing, OFN_ENABLESIZING},
};

// "A|*.a|B|*.b" as the system wants it: each part ended by a NUL, the list
// by a second NUL.
std::string SystemFilter(const std::string& Filter) {
  if (Filter.empty()) return std::string(2, '\0');
  std::string result = Filter;
  std::replace(result.begin(), result.end(), '|', '\0');
  result += '\0';
  result += '\0';
  return result;
}

// What the system dialog does to a typed name without extension.
std::string WithDefaultExt(const std::string& FileName, const std::string& DefaultExt) {
  // With "txt", "notes" becomes "notes.txt", while "notes.doc" stays as it is. A longer extension
  // is cut to three characters, "html" to "htm".
  if (DefaultExt.empty() || !ExtractFileExt(FileName).empty()) return FileName;
  std::string ext = DefaultExt;
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  return FileName + "." + ext.substr(0, 3);
}

}  // namespace

std::vector<std::string> DialogFiles(const char* Buffer, size_t Size, bool MultiSelect, size_t FileOffset) {
  // The NUL-ended string at I, and where the next one starts.
  auto next = [&](size_t& I) {
    size_t end = I;
    while (end < Size && Buffer[end] != '\0') ++end;
    std::string part(Buffer + I, end - I);
    I = end + 1;
    return part;
  };
  size_t i = 0;
  const std::string first = next(i);
  if (first.empty()) return {};
  // For a list, "C:\a", NUL, "x.txt", FileOffset is 5 and the character at 4 is the NUL. For the
  // single path "C:\a\x.txt" it is 5 as well, but a backslash stands at 4. Multiple selection
  // alone doesn't decide it, since the user may pick just one file.
  const bool list = MultiSelect && FileOffset > 0 && FileOffset <= Size && Buffer[FileOffset - 1] == '\0';
  if (!list) return {first};
  const std::string dir = IncludeTrailingBackslash(first);
  std::vector<std::string> files;
  while (i < Size) {
    const std::string name = next(i);
    if (name.empty()) break;  // the list's second NUL
    files.push_back(dir + name);
  }
  return files;
}

// The static is built at the first call and shared by all later ones. It ties each published name
// to a getter and setter; Files, which is filled by Execute, isn't among them.
TClass TOpenDialog::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TOpenDialog>(
      "TOpenDialog", {Published("DefaultExt", &TOpenDialog::DefaultExt, &TOpenDialog::SetDefaultExt),
                      Published("FileName", &TOpenDialog::FileName, &TOpenDialog::SetFileName),
                      Published("Filter", &TOpenDialog::Filter, &TOpenDialog::SetFilter),
                      Published("FilterIndex", &TOpenDialog::FilterIndex, &TOpenDialog::SetFilterIndex),
                      Published("InitialDir", &TOpenDialog::InitialDir, &TOpenDialog::SetInitialDir),
                      Published("Options", &TOpenDialog::Options, &TOpenDialog::SetOptions),
                      Published("Title", &TOpenDialog::Title, &TOpenDialog::SetTitle)});
  return &info;
}

// The dialog owns this list and deletes it in its destructor, so a pointer from Files() is good no
// longer than the dialog. Each confirmed Execute refills the same list.
TOpenDialog::TOpenDialog(TComponent* AOwner) : TCommonDialog(AOwner), files_(new TStringList) {}

TOpenDialog::~TOpenDialog() { delete files_; }

bool TOpenDialog::Execute() { return DoExecute(false); }

// Both the responder's and the system's answer end here, so the properties change in the same way.
// A filter index of 0 keeps the current one.
void TOpenDialog::Apply(const std::vector<std::string>& Chosen, int ChosenFilter) {
  files_->Clear();
  for (const std::string& f : Chosen) files_->Add(f);
  fileName_ = Chosen.empty() ? std::string() : Chosen.front();
  if (ChosenFilter > 0) filterIndex_ = ChosenFilter;
}

bool TOpenDialog::DoExecute(bool Save) {
  TDialogRequest request;
  request.Kind = Save ? dkSave : dkOpen;
  request.Dialog = this;
  request.Caption = !title_.empty() ? title_ : Save ? "Save As" : "Open";
  int answer = AskResponder(request);
  if (answer >= 0) {
    // Confirming without any file counts as a cancel. Nothing has been changed up to here, so the
    // properties keep their values.
    if (answer == 0 || request.Files.empty()) return false;
    std::vector<std::string> chosen;
    for (const std::string& f : request.Files) chosen.push_back(WithDefaultExt(f, defaultExt_));
    // Without multiple selection the first file is kept and the rest dropped. The list can't be
    // empty here, as an empty answer has already returned.
    if (!options_.Contains(ofAllowMultiSelect)) chosen.resize(1);
    // Cleared first, so that the option tells about this answer and not an earlier one.
    options_.Exclude(ofExtensionDifferent);
    if (!defaultExt_.empty() && !SameText(ExtractFileExt(chosen.front()), "." + defaultExt_))
      options_.Include(ofExtensionDifferent);
    Apply(chosen, request.FilterIndex);
    return true;
  }

  // Room for many names of a multiple selection.
  std::vector<char> buffer(options_.Contains(ofAllowMultiSelect) ? 0x10000 : MAX_PATH * 4, '\0');
  // The buffer starts out zeroed and the copy leaves its last byte alone, so a name that is too
  // long is cut but still ends in a NUL.
  std::strncpy(buffer.data(), fileName_.c_str(), buffer.size() - 1);
  const std::string filter = SystemFilter(filter_);
  // The structure takes pointers into buffer, filter and the dialog's own strings, so these must
  // stay alive and unchanged until the system call returns.
  OPENFILENAMEA ofn = {};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = OwnerWindow();
  ofn.lpstrFilter = filter_.empty() ? nullptr : filter.c_str();
  // The index counts from 1, and a negative value is raised to 0.
  ofn.nFilterIndex = DWORD(std::max(filterIndex_, 0));
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = DWORD(buffer.size());
  ofn.lpstrInitialDir = initialDir_.empty() ? nullptr : initialDir_.c_str();
  ofn.lpstrTitle = title_.empty() ? nullptr : title_.c_str();
  ofn.lpstrDefExt = defaultExt_.empty() ? nullptr : defaultExt_.c_str();
  ofn.Flags = OFN_EXPLORER;
  for (const auto& f : kOpenFlags)
    if (options_.Contains(f.option)) ofn.Flags |= f.flag;
  // This flag is the system's answer, not a request. It is cleared on the way in so that finding
  // it set afterwards comes from the dialog.
  ofn.Flags &= ~DWORD(OFN_EXTENSIONDIFFERENT);
  BOOL ok = Save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
  // Returns before any property is written, so a cancelled dialog leaves the options as they were.
  if (!ok) return false;
  std::vector<std::string> chosen =
      DialogFiles(buffer.data(), buffer.size(), (ofn.Flags & OFN_ALLOWMULTISELECT) != 0, ofn.nFileOffset);
  if (chosen.empty()) return false;
  // Both options are outputs as well: they are dropped and then set again from the flags the
  // dialog returned.
  options_.Exclude(ofExtensionDifferent);
  options_.Exclude(ofReadOnly);
  if (ofn.Flags & OFN_EXTENSIONDIFFERENT) options_.Include(ofExtensionDifferent);
  if (ofn.Flags & OFN_READONLY) options_.Include(ofReadOnly);
  Apply(chosen, int(ofn.nFilterIndex));
  return true;
}

ORVO_CLASS_INFO(TSaveDialog)

bool TSaveDialog::Execute() { return DoExecute(true); }

// ---------------------------------------------------------------------------
// Print dialogs

namespace {

// One choice for the whole program, empty until a system printer dialog is confirmed. Both printer
// dialogs write it through KeepChoice and start from its DEVMODE.
TPrinterChoice& Choice() {
  static TPrinterChoice choice;
  return choice;
}

// Copies the system's blocks into the choice and frees them.
void KeepChoice(HGLOBAL DevMode, HGLOBAL DevNames) {
  // Takes over both handles and frees them, so callers must not use them afterwards. A null handle
  // leaves its part of the choice as it was.
  TPrinterChoice& choice = Choice();
  if (DevNames) {
    if (auto* names = static_cast<const DEVNAMES*>(GlobalLock(DevNames))) {
      const char* base = reinterpret_cast<const char*>(names);
      // The offsets count characters from the start of the structure. For the ANSI call a
      // character is one byte, so they can be added to a char pointer.
      choice.Driver = base + names->wDriverOffset;
      choice.Device = base + names->wDeviceOffset;
      choice.Port = base + names->wOutputOffset;
      GlobalUnlock(DevNames);
    }
    GlobalFree(DevNames);
  }
  if (DevMode) {
    if (auto* mode = static_cast<const DEVMODEA*>(GlobalLock(DevMode))) {
      const auto* bytes = reinterpret_cast<const unsigned char*>(mode);
      // The driver's private data follows the public part directly, and both must be kept
      // together: a dmSize of 156 with 1000 extra bytes stores 1156.
      choice.DevMode.assign(bytes, bytes + mode->dmSize + mode->dmDriverExtra);
      GlobalUnlock(DevMode);
    }
    GlobalFree(DevMode);
  }
}

// The kept DEVMODE as a movable block for the next dialog (null when none).
HGLOBAL ChoiceDevMode() {
  const TPrinterChoice& choice = Choice();
  if (choice.DevMode.empty()) return nullptr;
  // Each dialog gets a block of its own, because the system may change or replace it. The caller
  // has to free whatever handle comes back, directly after a cancel or through KeepChoice.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, choice.DevMode.size());
  if (!block) return nullptr;
  if (void* p = GlobalLock(block)) {
    std::memcpy(p, choice.DevMode.data(), choice.DevMode.size());
    GlobalUnlock(block);
  }
  return block;
}

}  // namespace

// The reference is to the live choice, so its contents change when another printer is confirmed;
// copy it to keep a state.
const TPrinterChoice& SelectedPrinter() { return Choice(); }

TClass TPrintDialog::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TPrintDialog>(
      "TPrintDialog", {Published("Collate", &TPrintDialog::Collate, &TPrintDialog::SetCollate),
                       Published("Copies", &TPrintDialog::Copies, &TPrintDialog::SetCopies),
                       Published("FromPage", &TPrintDialog::FromPage, &TPrintDialog::SetFromPage),
                       Published("MinPage", &TPrintDialog::MinPage, &TPrintDialog::SetMinPage),
                       Published("MaxPage", &TPrintDialog::MaxPage, &TPrintDialog::SetMaxPage),
                       Published("Options", &TPrintDialog::Options, &TPrintDialog::SetOptions),
                       Published("PrintRange", &TPrintDialog::PrintRange, &TPrintDialog::SetPrintRange),
                       Published("PrintToFile", &TPrintDialog::PrintToFile, &TPrintDialog::SetPrintToFile),
                       Published("ToPage", &TPrintDialog::ToPage, &TPrintDialog::SetToPage)});
  return &info;
}

bool TPrintDialog::Execute() {
  TDialogRequest request;
  request.Kind = dkPrint;
  request.Dialog = this;
  request.Caption = "Print";
  int answer = AskResponder(request);
  // A responder's answer is returned without touching the properties or the kept printer, unless
  // the responder sets properties itself through Request.Dialog.
  if (answer >= 0) return answer != 0;

  PRINTDLGA pd = {};
  pd.lStructSize = sizeof pd;
  pd.hwndOwner = OwnerWindow();
  pd.hDevMode = ChoiceDevMode();
  pd.Flags = PD_USEDEVMODECOPIESANDCOLLATE;
  if (collate_) pd.Flags |= PD_COLLATE;
  if (printToFile_) pd.Flags |= PD_PRINTTOFILE;
  if (printRange_ == prSelection) pd.Flags |= PD_SELECTION;
  else if (printRange_ == prPageNums) pd.Flags |= PD_PAGENUMS;
  // poPrintToFile, poPageNums, poSelection and poWarning work by their absence: the flag that
  // hides, disables or silences is set when the option is missing. The other two set their flag
  // when present.
  if (!options_.Contains(poPrintToFile)) pd.Flags |= PD_HIDEPRINTTOFILE;
  if (options_.Contains(poDisablePrintToFile)) pd.Flags |= PD_DISABLEPRINTTOFILE;
  if (!options_.Contains(poPageNums)) pd.Flags |= PD_NOPAGENUMS;
  if (!options_.Contains(poSelection)) pd.Flags |= PD_NOSELECTION;
  if (!options_.Contains(poWarning)) pd.Flags |= PD_NOWARNING;
  if (options_.Contains(poHelp)) pd.Flags |= PD_SHOWHELP;
  // The field is a WORD, so the count is brought into its range first: 0 becomes 1 and 70000
  // becomes 65535 instead of wrapping round.
  pd.nCopies = WORD(std::clamp(copies_, 1, 0xFFFF));
  pd.nFromPage = WORD(fromPage_);
  pd.nToPage = WORD(toPage_);
  pd.nMinPage = WORD(minPage_);
  pd.nMaxPage = WORD(maxPage_);
  // Reached on cancel as well as on failure. The handles are taken from pd, not from a copy made
  // earlier, as the dialog may have replaced them or allocated new ones.
  if (!PrintDlgA(&pd)) {
    if (pd.hDevMode) GlobalFree(pd.hDevMode);
    if (pd.hDevNames) GlobalFree(pd.hDevNames);
    return false;
  }
  collate_ = (pd.Flags & PD_COLLATE) != 0;
  printToFile_ = (pd.Flags & PD_PRINTTOFILE) != 0;
  // The two flags are tested in turn, and neither being set means all pages.
  printRange_ = (pd.Flags & PD_SELECTION) ? prSelection : (pd.Flags & PD_PAGENUMS) ? prPageNums : prAllPages;
  copies_ = pd.nCopies;
  fromPage_ = pd.nFromPage;
  toPage_ = pd.nToPage;
  // From here KeepChoice owns both blocks, so there is nothing left to free on the way out.
  KeepChoice(pd.hDevMode, pd.hDevNames);
  return true;
}

ORVO_CLASS_INFO(TPrinterSetupDialog)

bool TPrinterSetupDialog::Execute() {
  TDialogRequest request;
  request.Kind = dkPrinterSetup;
  request.Dialog = this;
  request.Caption = "Print Setup";
  int answer = AskResponder(request);
  if (answer >= 0) return answer != 0;

  PRINTDLGA pd = {};
  pd.lStructSize = sizeof pd;
  pd.hwndOwner = OwnerWindow();
  pd.hDevMode = ChoiceDevMode();
  // Selects the set-up dialog in place of the print dialog. Copies and page range play no part, so
  // a confirmed dialog changes just the kept printer choice.
  pd.Flags = PD_PRINTSETUP;
  if (!PrintDlgA(&pd)) {
    if (pd.hDevMode) GlobalFree(pd.hDevMode);
    if (pd.hDevNames) GlobalFree(pd.hDevNames);
    return false;
  }
  KeepChoice(pd.hDevMode, pd.hDevNames);
  return true;
}
