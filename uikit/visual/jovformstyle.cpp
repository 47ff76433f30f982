/*
 * Takes over two parts of a form's look by answering its window messages. For the caption, the
 * styler lets the previous window procedure draw the frame first, then paints over it through a
 * window DC, using rectangles worked out by CaptionRects and CaptionTextRect. For the client area,
 * the fill components answer the erase message through PaintBackground, and a property change only
 * invalidates the window so that this message comes again. The styler's active_ flag, set by
 * WM_NCACTIVATE, decides colors and whether anything is painted, and its painting_ flag stops
 * Paint from nesting.
 */
#include "jovformstyle.h"

#include <cstring>
#include <memory>

#include "forms.h"
#include "jovdraw.h"
#include "sysinfo.h"

// ---------------------------------------------------------------------------
// Caption geometry

void CaptionTextRect(HWND Window, const TRect& R, DWORD Style, DWORD ExStyle, uint16_t& Flags, TRect& T) {
  (void)R;
  // A window that is missing or hidden leaves T and Flags exactly as the caller passed them.
  if (!IsWindow(Window) || !IsWindowVisible(Window)) return;
  const bool newShell = JovNewShell();
  const bool iconic = IsIconic(Window) != 0;
  const bool small = (Flags & kCaptionSmall) != 0;
  const int b = BorderWidth();
  const int c = small ? SmallCaptionButtonWidth() : CaptionButtonWidth();
  // e sums the widths of the buttons really present; only the old shell layout uses it, since the
  // new one reserves a fixed width below.
  int e = 0;
  if (Style & WS_MINIMIZEBOX) e += c;
  if (Style & WS_MAXIMIZEBOX) e += c;
  if (Style & WS_SYSMENU) {
    if (!newShell) T.right -= 2 * b;
    else if (!iconic) T.right -= c + 3 * b;
    // An icon is assumed for a sizable frame that is not a small caption, for a single border
    // passed in through Flags, and, on the old shell only, for bordered popups with a system menu
    // and for tool windows.
    const bool icon = ((Style & WS_THICKFRAME) && !small) || (Flags & kCaptionSingleBorder) ||
                      (!newShell && (Style & (WS_POPUP | WS_BORDER | WS_SYSMENU)) == (WS_POPUP | WS_BORDER | WS_SYSMENU)) ||
                      (!newShell && (ExStyle & WS_EX_TOOLWINDOW));
    if (icon) {
      Flags |= kCaptionIcon;
      if (newShell) {
        // With a small icon of 16, a frame of 4 and a border of 1, T.left moves in by 21, or by 20
        // when the window is iconic.
        T.left += SmallIconWidth() + FrameWidth();
        if (iconic) Flags |= kCaptionIconic;
        else T.left += b;
      } else {
        T.left += 2 * b + SmallIconWidth();
      }
    }
    if (Style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) {
      // The new shell shows both buttons as soon as one is enabled, so it gives up two widths.
      // With c = 18 and b = 1 a normal window loses 21 for the close button and 36 here, 57 in
      // all.
      T.right -= newShell ? 2 * c : e;
    } else if (ExStyle & WS_EX_CONTEXTHELP) {
      // Reached only without minimize and maximize boxes, because the help button is not shown
      // beside them.
      T.right -= c + (newShell ? b : 0);
    }
    if (newShell && (ExStyle & WS_EX_TOOLWINDOW)) {
      T.left += 4 * b;
      T.top += 3 * b;
      T.right -= 2 * b;
    }
  } else {
    T.left += 2 * b;
    if (!newShell) T.right -= b + e;
  }
  // Nothing moved the left edge, so there is no icon; this keeps the text off the border.
  if (T.left == R.left) T.left += 2 * b;
}

void CaptionRects(HWND Window, TRect& R, TRect& T, uint16_t& Flags) {
  // Flags is only added to from here on, so the caller must start with the input bits alone;
  // output bits left from an earlier call would be taken as true.
  const DWORD style = DWORD(GetWindowLongA(Window, GWL_STYLE));
  const DWORD exStyle = DWORD(GetWindowLongA(Window, GWL_EXSTYLE));
  const bool newShell = JovNewShell();
  const int b = BorderWidth(), bh = BorderHeight();
  RECT window{};
  GetWindowRect(Window, &window);
  const int width = window.right - window.left;
  R = Rect(0, 0, width, CaptionHeight());
  if (newShell && (exStyle & WS_EX_TOOLWINDOW)) {
    R = Rect(0, 0, width, SmallCaptionHeight());
    // Must be set before CaptionTextRect runs, which picks the button width and the icon rule by
    // it.
    Flags |= kCaptionSmall;
  }
  // Keeps the bar before any inset, as the starting point for a small caption's text.
  const TRect plain = R;
  auto inset = [&R](int L, int Tp, int Rt, int Bt) {
    R.left += L;
    R.top += Tp;
    R.right += Rt;
    R.bottom += Bt;
  };
  if (!newShell && (Flags & kCaptionSingleBorder)) {
    inset(b, bh, -b, -b);
  } else if (style & WS_THICKFRAME) {
    // The top moves down by the whole frame but the bottom by one border line less. With a frame
    // of 4, a border of 1 and a caption height of 19, the bar runs from 4 to 22, 18 high.
    inset(FrameWidth(), FrameHeight(), -FrameWidth(), FrameHeight() - bh);
    if (!newShell) R.bottom -= b;
  } else if (exStyle & WS_EX_DLGMODALFRAME) {
    inset(DialogFrameWidth(), DialogFrameHeight(), -DialogFrameWidth(), DialogFrameHeight() - bh);
  } else if (!newShell && (exStyle & WS_EX_TOOLWINDOW)) {
    inset(b, bh, -b, -b);
  } else {
    inset(3 * b, 3 * bh, -3 * b, 2 * bh);
  }
  // A small caption starts from the bar without insets because CaptionTextRect adds its own
  // offsets for tool windows; the others start from the inset bar.
  T = (Flags & kCaptionSmall) ? plain : R;
  CaptionTextRect(Window, R, style, exStyle, Flags, T);
  if (Flags & kCaptionIconic) R.bottom -= bh;
  T.bottom = R.bottom;
  // T.right already excludes the buttons, so ending R there keeps the painting off them.
  if (Flags & kCaptionToTextEnd) R.right = T.right;
  // The bar now begins after the icon, and the text gets a small gap of its own inside it.
  if ((Flags & kCaptionIcon) && ((Flags & kCaptionSkipIcon) || !newShell)) {
    R.left = T.left;
    T.left += 2 * b;
  }
}

namespace {

// A clipping region on a device context for a scope.
class ClipTo {
 public:
  // The region is in device units, which on a window DC count from the window's corner, as the
  // caption rectangles do. SelectClipRgn works on a copy, so the handle stays owned here.
  ClipTo(HDC DC, const TRect& R) : dc_(DC), region_(CreateRectRgn(R.left, R.top, R.right, R.bottom)) {
    SelectClipRgn(dc_, region_);
  }
  ~ClipTo() {
    // A null region removes clipping altogether; a clip that was set before this scope is not
    // brought back.
    SelectClipRgn(dc_, nullptr);
    DeleteObject(region_);
  }
  ClipTo(const ClipTo&) = delete;
  ClipTo& operator=(const ClipTo&) = delete;

 private:
  HDC dc_;
  HRGN region_;
};

}  // namespace

// ---------------------------------------------------------------------------
// TJovFormStyler

TClass TJovFormStyler::StaticClassType() {
  using S = TJovFormStyler;
  static const TClassInfo info = TClassInfo::Of<TJovFormStyler>(
      "TJovFormStyler", {Published("Alignment", &S::Alignment, &S::SetAlignment),
                         Published("Colors", &S::Colors, &S::SetColors),
                         Published("Font", &S::Font, &S::SetFont),
                         Published("Font3D", &S::Font3D, &S::SetFont3D),
                         Published("PaintMode", &S::PaintMode, &S::SetPaintMode),
                         Published("Options", &S::Options, &S::SetOptions),
                         PublishedField("OnPaint", &S::OnPaint),
                         PublishedField("OnCaptionPaint", &S::OnCaptionPaint)});
  return &info;
}

TJovFormStyler::TJovFormStyler(TComponent* AOwner) : TJovWndProcComponent(AOwner) {
  font_ = new TFont;
  // Edits made inside the font object arrive here, not in a setter, so this is what repaints the
  // caption after them.
  font_->OnChange = [this](TObject*) { Change(); };
  SetOwnWindow(true);
  icon_ = new TBitmap;
  font3D_ = new TJov3DCaption;
  font3D_->OnChange = [this](TObject*) { Change(); };
  canvas_ = new TCanvas;
  if (ComponentState().Contains(csDesigning) && IsInvalidOwner(AOwner, TJovFormStyler::StaticClassType(), false))
    throw JovEOneInstError(ClassName(), 0);
}

TJovFormStyler::~TJovFormStyler() {
  // The handlers capture this and would call Change on a half-destroyed styler, so they are cut
  // before anything is deleted.
  font_->OnChange = nullptr;
  font3D_->OnChange = nullptr;
  canvas_->SetHandle(nullptr);
  delete canvas_;
  delete font_;
  delete font3D_;
  delete icon_;
}

void TJovFormStyler::SetAlignment(TAlignment Value) {
  if (alignment_ == Value) return;
  alignment_ = Value;
  // Only the text moves, so the icon saved earlier is reused.
  if (paintMode_ != pcNone) Paint(false);
}

void TJovFormStyler::SetColors(TJovColorCount Value) {
  // Rejecting values outside 2 to 236 keeps the old count; the count matters only to the gradient,
  // hence the pcControl test.
  if (Value < 2 || Value > 236 || colors_ == Value) return;
  colors_ = Value;
  if (paintMode_ == pcControl) Paint(false);
}

void TJovFormStyler::SetPaintMode(TJovPaintMode Value) {
  if (paintMode_ == Value) return;
  paintMode_ = Value;
  // paintMode_ is already pcNone here, so the message sent by RestoreFrame passes straight through
  // WndProc and the platform's caption comes back unpainted.
  if (Value == pcNone) RestoreFrame();
  else Paint(true);
}

void TJovFormStyler::SetOptions(TJovFormStyleOptions Value) {
  if (options_ == Value) return;
  options_ = Value;
  if (paintMode_ != pcNone) Paint(true);
  else RestoreFrame();
}

void TJovFormStyler::Change() {
  // With fsUseDefaultFont the text uses the system's caption font, so a change to font_ or font3D_
  // would not show.
  if (paintMode_ != pcNone && !options_.Contains(fsUseDefaultFont)) Paint(false);
}

void TJovFormStyler::Install() {
  if (!Enabled()) return;
  TJovWndProcComponent::Install();
  if (!options_.Contains(fsUseFormCaption)) {
    if (TForm* form = Form()) {
      // The styler keeps the text and draws it itself; the blank stops the platform from drawing
      // its own text underneath. Uninstall puts the text back.
      caption_ = form->Caption();
      form->SetCaption(" ");
    }
  }
  if (!ComponentState().Contains(csLoading) && !ComponentState().Contains(csReading)) Paint(true);
}

void TJovFormStyler::Uninstall() {
  icon_->FreeImage();
  if (!options_.Contains(fsUseFormCaption))
    if (TForm* form = Form()) form->SetCaption(caption_);
  if (!ComponentState().Contains(csDestroying)) RestoreFrame();
}

void TJovFormStyler::RestoreFrame() {
  TForm* form = Form();
  if (!form || !form->HandleAllocated()) return;
  if (ComponentState().Contains(csLoading) || ComponentState().Contains(csDestroying)) return;
  // Activation makes the platform redraw the frame, whatever the window's real state.
  form->Perform(WM_NCACTIVATE, 1, 0);
}

LRESULT TJovFormStyler::PassOn(TMessage& Message) {
  // Both are read before the call, since the message may destroy this component.
  WNDPROC previous = PreviousWndProc();
  HWND wnd = HookedWindow();
  Message.Result = previous ? CallWindowProcA(previous, wnd, Message.Msg, Message.WParam, Message.LParam)
                            : DefWindowProcA(wnd, Message.Msg, Message.WParam, Message.LParam);
  return Message.Result;
}

void TJovFormStyler::WndProc(TMessage& Message) {
  if (!Enabled() || paintMode_ == pcNone) {
    PassOn(Message);
    return;
  }
  // Taken before the message is passed on: an inactive caption is left to the platform unless
  // fsInactiveGradient is set.
  const bool painted = active_ || options_.Contains(fsInactiveGradient);
  switch (Message.Msg) {
    case WM_GETTEXT:
      if (options_.Contains(fsUseFormCaption)) break;
      // The window's text reads as one blank while the styler owns it.
      if (Message.WParam >= 2 && Message.LParam) std::memcpy(reinterpret_cast<char*>(Message.LParam), " ", 2);
      else if (Message.WParam == 1 && Message.LParam) *reinterpret_cast<char*>(Message.LParam) = 0;
      Message.Result = 1;
      return;
    case WM_GETTEXTLENGTH:
      if (options_.Contains(fsUseFormCaption)) break;
      Message.Result = 1;
      return;
    case WM_NCPAINT: {
      // Handling the message may free the styler. The shared flag outlives it and must be checked
      // before any member is touched again.
      std::shared_ptr<bool> life = Life();
      PassOn(Message);
      // The platform has just redrawn its icon, so this is the moment to save a fresh copy.
      if (*life && painted) Paint(true);
      Message.Result = 0;
      return;
    }
    case WM_NCACTIVATE: {
      // Set before passing on, so that a WM_NCPAINT sent from inside that call already sees the
      // new state.
      active_ = Message.WParam != 0;
      std::shared_ptr<bool> life = Life();
      PassOn(Message);
      if (*life && (active_ || options_.Contains(fsInactiveGradient))) Paint(false);
      // For a window being deactivated, a nonzero result lets the change go ahead.
      Message.Result = 1;
      return;
    }
    default:
      break;
  }
  PassOn(Message);
}

void TJovFormStyler::Paint(bool Full) {
  // painting_ blocks a nested call, for example when an event handler changes a property whose
  // setter paints.
  if (ComponentState().Contains(csDesigning) || !Enabled() || paintMode_ == pcNone || painting_) return;
  TForm* form = Form();
  if (!form || !form->HandleAllocated()) return;
  HWND wnd = form->Handle();
  if (!IsWindow(wnd) || !IsWindowVisible(wnd)) return;
  if (IsIconic(wnd) && !JovNewShell()) return;
  if (options_.Contains(fsUseFormCaption)) caption_ = form->Caption();

  // Unlike a client DC, this one covers the frame too, with its origin at the window's top left
  // corner.
  HDC dc = GetWindowDC(wnd);
  if (!dc) return;
  canvas_->SetHandle(dc);
  painting_ = true;
  // Runs on every way out, including an exception from an event handler. The canvas lets go of the
  // DC before it is released.
  struct Done {
    TJovFormStyler* self;
    HWND wnd;
    HDC dc;
    ~Done() {
      self->canvas_->SetHandle(nullptr);
      ReleaseDC(wnd, dc);
      self->painting_ = false;
    }
  } done{this, wnd, dc};

  // The buttons are left out in every mode, the icon only for an owner-drawn bar with
  // fsAdjustRect.
  uint16_t flags = (paintMode_ == pcOwnerDraw && options_.Contains(fsAdjustRect)) ? 0x0003 : 0x0001;
  if (form->BorderStyle() == bsSingle) flags |= kCaptionSingleBorder;
  TRect R, T;
  CaptionRects(wnd, R, T, flags);

  if (paintMode_ == pcControl) {
    const bool icon = (flags & kCaptionIcon) != 0;
    // Copies the icon from the screen before the gradient covers it. This needs Full, because on a
    // plain repaint the area may already hold the gradient, which would end up in the saved
    // picture.
    if (icon && Full && T.left > R.left && R.bottom > R.top) {
      icon_->SetSize(T.left - R.left, RectHeight(R));
      BitBlt(icon_->Canvas()->Handle(), 0, 0, icon_->Width(), icon_->Height(), dc, R.left, R.top, SRCCOPY);
    }
    if (active_ || options_.Contains(fsInactiveGradient)) {
      FillGradient(canvas_, R, clBlack, active_ ? clActiveCaption : clInactiveCaption, colors_, 0, 0, 0);
      if (JovNewShell() && icon && !icon_->Empty()) {
        // The bottom left pixel is taken as the old caption color, so only the icon itself lands
        // on the gradient.
        const TColor transparent = icon_->Canvas()->Pixels(0, icon_->Height() - 1);
        DrawBitmap(canvas_, Bounds(R.left, R.top, icon_->Width(), icon_->Height()), icon_, kDrawTransparent,
                   transparent);
      }
    }
  } else if (paintMode_ == pcOwnerDraw && OnPaint) {
    ClipTo clip(dc, R);
    OnPaint(this, canvas_, R);
  }

  TFont* font = canvas_->Font();
  if (options_.Contains(fsUseDefaultFont)) {
    if (JovNewShell()) {
      NONCLIENTMETRICSA metrics{};
      metrics.cbSize = 340;
      // The call fails for a size the system does not accept; the second try uses the size this
      // code was compiled with.
      if (!SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0)) {
        metrics.cbSize = sizeof metrics;
        SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0);
      }
      // The metrics carry no color, so the current one is kept across the change of handle.
      const TColor color = font->Color();
      font->SetHandle(CreateFontIndirectA((flags & kCaptionSmall) ? &metrics.lfSmCaptionFont : &metrics.lfCaptionFont));
      font->SetColor(color);
    } else {
      font->SetStyle(font->Style() + TFontStyles{fsBold});
      font->SetHeight(RectHeight(T));
    }
  } else {
    canvas_->SetFont(font_);
  }
  // Lets the text leave the bar behind it visible.
  canvas_->Brush()->SetStyle(bsClear);

  if (!active_) {
    font->SetColor(clInactiveCaptionText);
  } else if (options_.Contains(fsUseDefaultFont) || !options_.Contains(fsUseFontColor)) {
    // Black caption text would be lost on the gradient, which has clBlack at one end, so white
    // replaces it. A custom font with fsUseFontColor skips this and keeps its own color.
    font->SetColor(ColorToRGB(clCaptionText) == ColorToRGB(clBlack) ? TColor(RGB(255, 255, 255)) : clCaptionText);
  }

  if (options_.Contains(fsDrawCaptionEvent) || paintMode_ == pcOwnerDraw) {
    // In these modes the text is left to the handler; without one, no text is drawn.
    if (OnCaptionPaint) {
      ClipTo clip(dc, T);
      OnCaptionPaint(this, canvas_, T);
    }
  } else if (active_ || !options_.Contains(fsUseFormCaption) || options_.Contains(fsInactiveGradient)) {
    // Indexed by the value of alignment_, so the order must match TAlignment: left, right, center.
    static constexpr UINT kAlign[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
    const UINT format = kAlign[int(alignment_)] | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
    if (options_.Contains(fsUseDefaultFont)) {
      HDC handle = canvas_->Handle();
      TRect text = T;
      SetBkMode(handle, TRANSPARENT);
      SetTextColor(handle, ColorToRGB(font->Color()));
      DrawTextA(handle, caption_.c_str(), int(caption_.size()), &text, format);
    } else {
      Draw3DText(canvas_, caption_, font3D_, T, format, kTextEnabled | kTextClip);
    }
  }
}

// ---------------------------------------------------------------------------
// TJovCustomFormFill

TClass TJovCustomFormFill::StaticClassType() {
  using F = TJovCustomFormFill;
  static const TClassInfo info = TClassInfo::Of<TJovCustomFormFill>(
      "TJovCustomFormFill", {Published("DefaultFill", &F::DefaultFill, &F::SetDefaultFill),
                             Published("ImageIndex", &F::ImageIndex, &F::SetImageIndex),
                             Published("ListIndex", &F::ListIndex, &F::SetListIndex),
                             Published("PaintMode", &F::PaintMode, &F::SetPaintMode),
                             PublishedField("OnPaint", &F::OnPaint)});
  return &info;
}

ORVO_CLASS_INFO(TJovBack)

TJovCustomFormFill::TJovCustomFormFill(TComponent* AOwner) : TJovWndProcComponent(AOwner) {
  link_ = new TJovChangeLink;
  link_->OnChange = [this](TObject* Sender) { Repaint(Sender); };
}

TJovCustomFormFill::~TJovCustomFormFill() {
  link_->OnChange = nullptr;
  delete link_;
}

void TJovCustomFormFill::SetImageList(TJovCustomImageList* Value) {
  // The link and the free notification are taken off the old list before the new one gets them, so
  // a list no longer used cannot trigger repaints.
  if (imageList_) {
    imageList_->UnregisterChanges(link_);
    imageList_->RemoveFreeNotification(this);
  }
  imageList_ = Value;
  if (imageList_) {
    imageList_->RegisterChanges(link_);
    imageList_->FreeNotification(this);
  }
  Repaint();
}

void TJovCustomFormFill::SetIndex(int Which, int Value) {
  int& field = Which == 0 ? imageIndex_ : listIndex_;
  // Which is 0 for the image index and anything else for the list index. Without a list the value
  // is stored but there is nothing to redraw.
  if (Value < 0 || Value == field) return;
  field = Value;
  if (imageList_) Repaint();
}

void TJovCustomFormFill::SetPaintMode(TJovPaintMode Value) {
  if (paintMode_ == Value) return;
  paintMode_ = Value;
  Change();
}

void TJovCustomFormFill::Change() {
  if (Enabled() && !ComponentState().Contains(csDesigning)) Repaint();
}

void TJovCustomFormFill::Notification(TComponent* AComponent, TOperation Operation) {
  TJovWndProcComponent::Notification(AComponent, Operation);
  // Clears the pointer before the list goes away, so no later paint uses it.
  if (Operation == opRemove && AComponent == imageList_) SetImageList(nullptr);
}

void TJovCustomFormFill::DefineProperties(TFiler* Filer) {
  TJovWndProcComponent::DefineProperties(Filer);
  Filer->DefineProperty(
      "Internal", [this](TReader* Reader) { SetImageList(ReadImageListRef(Reader)); },
      [this](TWriter* Writer) { WriteImageListRef(Writer, imageList_); }, IsGlobalImageList(imageList_));
}

void TJovCustomFormFill::Install() {
  if (!Enabled()) return;
  TJovWndProcComponent::Install();
  if (!ComponentState().Contains(csLoading)) Repaint();
}

void TJovCustomFormFill::Uninstall() {
  if (!ComponentState().Contains(csDestroying)) Repaint();
}

void TJovCustomFormFill::Repaint(TObject*) {
  if (ComponentState().Contains(csDestroying)) return;
  auto* form = dynamic_cast<TForm*>(Owner());
  if (!form || !form->HandleAllocated()) return;
  // Asking for an erase is what brings WM_ERASEBKGND, and with it PaintBackground.
  if (HWND wnd = GetWindowHandle()) InvalidateRect(wnd, nullptr, TRUE);
}

TRect TJovCustomFormFill::FormClientRect() const {
  auto* form = dynamic_cast<TForm*>(Owner());
  return form ? form->ClientRect() : Rect(0, 0, 0, 0);
}

bool TJovCustomFormFill::PaintBackground(HDC DC) {
  if (ComponentState().Contains(csLoading)) return false;
  if (paintMode_ != pcOwnerDraw || !OnPaint) return false;
  auto* form = dynamic_cast<TForm*>(Owner());
  TCanvas canvas;
  canvas.SetHandle(DC);
  // The DC belongs to the sender of the erase message, so the canvas gives it up before its own
  // destructor runs, even if the handler throws.
  struct Detach {
    TCanvas& c;
    ~Detach() { c.SetHandle(nullptr); }
  } detach{canvas};
  const TRect client = FormClientRect();
  // Without the default fill the handler must cover the whole area itself, since returning true
  // suppresses the normal erase.
  if (defaultFill_ && form) {
    canvas.Brush()->SetStyle(bsSolid);
    canvas.Brush()->SetColor(form->Color());
    canvas.FillRect(client);
  }
  OnPaint(this, &canvas, Rect(0, 0, RectWidth(client), RectHeight(client)));
  return true;
}

void TJovCustomFormFill::WndProc(TMessage& Message) {
  if (Enabled()) {
    HWND wnd = HookedWindow();
    switch (Message.Msg) {
      case WM_SIZE:
      case WM_HSCROLL:
      case WM_VSCROLL:
        if (wnd) InvalidateRect(wnd, nullptr, FALSE);
        break;
      case WM_ERASEBKGND:
        if (PaintBackground(reinterpret_cast<HDC>(Message.WParam))) {
          // A nonzero result reports the background as erased; returning here keeps the inherited
          // handling from painting over it.
          Message.Result = 1;
          return;
        }
        break;
      case WM_PALETTECHANGED:
        Repaint();
        break;
      default:
        break;
    }
  }
  TJovWndProcComponent::WndProc(Message);
}

bool TJovBack::PaintBackground(HDC DC) {
  TJovCustomImageList* list = ImageList();
  // The indexes are checked on each paint because the setters accept any value from 0 up, even
  // past the end of the list.
  if (PaintMode() == pcControl && list && !ComponentState().Contains(csLoading) &&
      list->IsValid(ListIndex(), ImageIndex())) {
    TCanvas canvas;
    canvas.SetHandle(DC);
    struct Detach {
      TCanvas& c;
      ~Detach() { c.SetHandle(nullptr); }
    } detach{canvas};
    list->DrawEffect(&canvas, FormClientRect(), ListIndex(), ImageIndex(), 0, 0, kDrawTile | kDrawPalette);
    return true;
  }
  // Whatever cannot be tiled, owner drawing included, goes to the inherited event painting, which
  // returns false if it does not apply either.
  return TJovCustomFormFill::PaintBackground(DC);
}
