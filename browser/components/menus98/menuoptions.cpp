/*
 * These are the settings behind the popup menus, the binding of check bitmaps to native menu
 * items, and the painting of the title band. TOptions and TSubmenuOptions build on TBaseOptions,
 * which owns a TTitle, a TColors and a background bitmap. Assign copies the contents of owned
 * objects down that chain and never shares their pointers. TMenuItemBitmaps pushes its pictures
 * into the native menu through Apply after a change and withdraws them before the handles go.
 * PaintTitle reads a TTitle and draws it off screen before copying it to the canvas.
 */
#include "menuoptions.h"

#include <algorithm>

#include "dialogs.h"

namespace AnimatedMenus98 {

// "&File" becomes "File". Every ampersand goes, so a doubled one leaves nothing behind.
std::string StripAmpersands(const std::string& Text) {
  std::string result = Text;
  result.erase(std::remove(result.begin(), result.end(), '&'), result.end());
  return result;
}

// ---------------------------------------------------------------------------
// TTitle

TClass TTitle::StaticClassType() {
  // Built on the first call and kept for the life of the program, so the returned pointer stays
  // valid. Each entry ties a property name to its getter and setter.
  static const TClassInfo info = TClassInfo::Of<TTitle>(
      "TTitle", {Published("Align", &TTitle::Align, &TTitle::SetAlign),
                 Published("Alignment", &TTitle::Alignment, &TTitle::SetAlignment),
                 Published("Text", &TTitle::Text, &TTitle::SetText), Published("Font", &TTitle::Font, &TTitle::SetFont),
                 Published("ColorBegin", &TTitle::ColorBegin, &TTitle::SetColorBegin, ColorTypeInfo()),
                 Published("ColorEnd", &TTitle::ColorEnd, &TTitle::SetColorEnd, ColorTypeInfo()),
                 Published("Width", &TTitle::Width, &TTitle::SetWidth),
                 Published("Direction", &TTitle::Direction, &TTitle::SetDirection),
                 Published("Visible", &TTitle::Visible, &TTitle::SetVisible),
                 Published("Bitmap", &TTitle::Bitmap, &TTitle::SetBitmap)});
  return &info;
}

// The title owns both objects and deletes them in its destructor; the font set here stands until
// SetFont or Assign replaces its contents.
TTitle::TTitle() : font_(new TFont), bitmap_(new TBitmap) {
  font_->SetName("Arial");
  font_->SetSize(24);
  font_->SetStyle({fsBold});
  font_->SetColor(clWhite);
}

TTitle::~TTitle() {
  delete bitmap_;
  delete font_;
}

void TTitle::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TTitle*>(Source);
  // A source of another class goes to the base Assign, and none of the fields here change.
  if (!source) {
    TPersistent::Assign(Source);
    return;
  }
  align_ = source->align_;
  alignment_ = source->alignment_;
  text_ = source->text_;
  // The font's contents are copied. Copying the pointer would make two titles delete the same
  // font.
  font_->Assign(source->font_);
  colorBegin_ = source->colorBegin_;
  colorEnd_ = source->colorEnd_;
  width_ = source->width_;
  direction_ = source->direction_;
  visible_ = source->visible_;
  bitmap_->Assign(source->bitmap_);
}

// ---------------------------------------------------------------------------
// TColors

TClass TColors::StaticClassType() {
  using C = TColors;
  static const TClassInfo info = TClassInfo::Of<TColors>(
      "TColors", {Published("Border", &C::Border, &C::SetBorder, ColorTypeInfo()),
                  Published("Menu", &C::Menu, &C::SetMenu, ColorTypeInfo()),
                  Published("MenuText", &C::MenuText, &C::SetMenuText, ColorTypeInfo()),
                  Published("MenuShadow", &C::MenuShadow, &C::SetMenuShadow, ColorTypeInfo()),
                  Published("Highlight", &C::Highlight, &C::SetHighlight, ColorTypeInfo()),
                  Published("HighlightText", &C::HighlightText, &C::SetHighlightText, ColorTypeInfo()),
                  Published("DisabledText", &C::DisabledText, &C::SetDisabledText, ColorTypeInfo()),
                  Published("DisabledShadow", &C::DisabledShadow, &C::SetDisabledShadow, ColorTypeInfo()),
                  Published("Line", &C::Line, &C::SetLine, ColorTypeInfo()),
                  Published("LineShadow", &C::LineShadow, &C::SetLineShadow, ColorTypeInfo())});
  return &info;
}

void TColors::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TColors*>(Source);
  if (!source) {
    TPersistent::Assign(Source);
    return;
  }
  // Plain values, so copying them field by field shares nothing with the source.
  border_ = source->border_;
  menu_ = source->menu_;
  menuText_ = source->menuText_;
  menuShadow_ = source->menuShadow_;
  highlight_ = source->highlight_;
  highlightText_ = source->highlightText_;
  disabledText_ = source->disabledText_;
  disabledShadow_ = source->disabledShadow_;
  line_ = source->line_;
  lineShadow_ = source->lineShadow_;
}

// ---------------------------------------------------------------------------
// TBaseOptions, TOptions

TClass TBaseOptions::StaticClassType() {
  using B = TBaseOptions;
  static const TClassInfo info = TClassInfo::Of<TBaseOptions>(
      "TBaseOptions", {Published("ItemHeight", &B::ItemHeight, &B::SetItemHeight),
                       Published("SeparatorHeight", &B::SeparatorHeight, &B::SetSeparatorHeight),
                       Published("Indent", &B::Indent, &B::SetIndent),
                       Published("Alignment", &B::Alignment, &B::SetAlignment),
                       Published("Title", &B::Title, &B::SetTitle),
                       Published("Background", &B::Background, &B::SetBackground),
                       Published("Highlight", &B::Highlight, &B::SetHighlight),
                       Published("Colors", &B::Colors, &B::SetColors), Published("Ctl3D", &B::Ctl3D, &B::SetCtl3D),
                       Published("FitToBackground", &B::FitToBackground, &B::SetFitToBackground),
                       Published("ItemSpace", &B::ItemSpace, &B::SetItemSpace),
                       Published("TireAwayable", &B::TireAwayable, &B::SetTireAwayable)});
  return &info;
}

// The three helper objects exist from construction to destruction, which is why Assign can use
// them without null checks.
TBaseOptions::TBaseOptions(TCollection* Collection)
    : TCollectionItem(Collection), title_(new TTitle), background_(new TBitmap), colors_(new TColors) {}

TBaseOptions::~TBaseOptions() {
  delete colors_;
  delete background_;
  delete title_;
}

void TBaseOptions::Assign(TPersistent* Source) {
  // The cast accepts any descendant, so TOptions and TSubmenuOptions can hand each other the
  // settings they have in common.
  auto* source = dynamic_cast<TBaseOptions*>(Source);
  if (!source) {
    TCollectionItem::Assign(Source);
    return;
  }
  itemHeight_ = source->itemHeight_;
  separatorHeight_ = source->separatorHeight_;
  indent_ = source->indent_;
  alignment_ = source->alignment_;
  title_->Assign(source->title_);
  background_->Assign(source->background_);
  highlight_ = source->highlight_;
  colors_->Assign(source->colors_);
  ctl3D_ = source->ctl3D_;
  fitToBackground_ = source->fitToBackground_;
  itemSpace_ = source->itemSpace_;
  tireAwayable_ = source->tireAwayable_;
}

TClass TOptions::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TOptions>(
      "TOptions", {Published("OpenAnimation", &TOptions::OpenAnimation, &TOptions::SetOpenAnimation),
                   Published("CloseAnimation", &TOptions::CloseAnimation, &TOptions::SetCloseAnimation),
                   Published("Timeout", &TOptions::Timeout, &TOptions::SetTimeout),
                   Published("DoubleSpeed", &TOptions::DoubleSpeed, &TOptions::SetDoubleSpeed)});
  return &info;
}

void TOptions::Assign(TPersistent* Source) {
  TBaseOptions::Assign(Source);
  // The base call has already copied the common part. A source that is no TOptions, such as a
  // TSubmenuOptions, leaves these four fields as they were.
  if (auto* source = dynamic_cast<TOptions*>(Source)) {
    openAnimation_ = source->openAnimation_;
    closeAnimation_ = source->closeAnimation_;
    timeout_ = source->timeout_;
    doubleSpeed_ = source->doubleSpeed_;
  }
}

// ---------------------------------------------------------------------------
// TSubmenuOptions, TSubMenus

TClass TSubmenuOptions::StaticClassType() {
  using S = TSubmenuOptions;
  static const TClassInfo info = TClassInfo::Of<TSubmenuOptions>(
      "TSubmenuOptions", {Published("ShowHint", &S::ShowHint, &S::SetShowHint),
                          Published("Font", &S::Font, &S::SetFont),
                          Published("ParentFont", &S::ParentFont, &S::SetParentFont),
                          Published("MenuItem", &S::MenuItem, &S::SetMenuItem)});
  return &info;
}

TSubmenuOptions::TSubmenuOptions(TCollection* Collection) : TBaseOptions(Collection), font_(new TFont) {}

TSubmenuOptions::~TSubmenuOptions() { delete font_; }

void TSubmenuOptions::SetFont(TFont* Value) {
  font_->Assign(Value);
  // A font height given as character height is negative: -13 needs rows of at least 8 + 13 = 21.
  // The row height is only raised here, so a smaller font does not shrink it again.
  if (ItemHeight() < 8 - font_->Height()) SetItemHeight(8 - font_->Height());
}

void TSubmenuOptions::SetMenuItem(::TMenuItem* Value) {
  if (menuItem_ == Value) return;
  // Thrown before menuItem_ changes, so a refused item leaves the old one in place. Null is
  // accepted and clears the link.
  if (Value && Value->Count() == 0) throw Exception(Value->Name() + " doesn't contains any submenu items");
  menuItem_ = Value;
  // The menu that holds the options hears when the item goes.
  if (Value && Collection())
    if (auto* owner = dynamic_cast<TComponent*>(Collection()->GetOwner())) Value->FreeNotification(owner);
}

std::string TSubmenuOptions::DisplayName() {
  // The linked item's caption names the entry; without an item the collection's default name is
  // used.
  if (menuItem_) return StripAmpersands(menuItem_->Caption());
  return TBaseOptions::DisplayName();
}

void TSubmenuOptions::Assign(TPersistent* Source) {
  TBaseOptions::Assign(Source);
  if (auto* source = dynamic_cast<TSubmenuOptions*>(Source)) {
    showHint_ = source->showHint_;
    // Copied directly and not through SetFont, so the row height taken over by the base Assign is
    // not raised here.
    font_->Assign(source->font_);
    parentFont_ = source->parentFont_;
    // Goes through the setter so that this collection's own owner, which may differ from the
    // source's, is told when the item is freed.
    SetMenuItem(source->menuItem_);
  }
}

ORVO_CLASS_INFO(TSubMenus)

void TSubMenus::ComponentRemoved(TComponent* AComponent) {
  // Runs through the whole collection because several entries may point to the same item. The
  // field is cleared directly, since the component is going away.
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->menuItem_ == AComponent) Items(i)->menuItem_ = nullptr;
}

// ---------------------------------------------------------------------------
// TMenuItemBitmaps

TClass TMenuItemBitmaps::StaticClassType() {
  using M = TMenuItemBitmaps;
  static const TClassInfo info = TClassInfo::Of<TMenuItemBitmaps>(
      "TMenuItemBitmaps", {Published("CheckedBitmap", &M::CheckedBitmap, &M::SetCheckedBitmap),
                           Published("UncheckedBitmap", &M::UncheckedBitmap, &M::SetUncheckedBitmap),
                           Published("MenuItem", &M::MenuItem, &M::SetMenuItem),
                           Published("SingleBitmap", &M::SingleBitmap, &M::SetSingleBitmap),
                           Published("CheckedBmpResource", &M::CheckedBmpResource, &M::SetCheckedBmpResource),
                           Published("UncheckedBmpResource", &M::UncheckedBmpResource, &M::SetUncheckedBmpResource),
                           Published("Enabled", &M::Enabled, &M::SetEnabled)});
  return &info;
}

TMenuItemBitmaps::TMenuItemBitmaps(TComponent* AOwner)
    : TComponent(AOwner), checkedBitmap_(new TBitmap), uncheckedBitmap_(new TBitmap) {}

TMenuItemBitmaps::~TMenuItemBitmaps() {
  // The native menu must not keep handles that go now.
  ClearItemBitmaps();
  delete uncheckedBitmap_;
  delete checkedBitmap_;
}

void TMenuItemBitmaps::SetCheckedBitmap(TBitmap* Value) {
  checkedBitmap_->Assign(Value);
  // The picture no longer comes from a resource, so the name is forgotten; setting that same name
  // again later then loads it afresh.
  checkedBmpResource_.clear();
  // With a single bitmap the two pictures are kept alike, whichever of them is set.
  if (singleBitmap_) uncheckedBitmap_->Assign(checkedBitmap_);
  Apply();
}

void TMenuItemBitmaps::SetUncheckedBitmap(TBitmap* Value) {
  uncheckedBitmap_->Assign(Value);
  uncheckedBmpResource_.clear();
  if (singleBitmap_) checkedBitmap_->Assign(uncheckedBitmap_);
  Apply();
}

void TMenuItemBitmaps::SetSingleBitmap(bool Value) {
  singleBitmap_ = Value;
  if (!Value) return;
  // The checked picture wins when both exist; the unchecked one is used only if the checked one is
  // empty. Turning the option off leaves both as they are.
  if (checkedBitmap_->Empty()) checkedBitmap_->Assign(uncheckedBitmap_);
  else uncheckedBitmap_->Assign(checkedBitmap_);
  Apply();
}

void TMenuItemBitmaps::LoadResource(TBitmap* Bitmap, const std::string& Name) {
  // Freed first, so design mode, an empty name or a malformed number leaves the bitmap empty and
  // not showing the old picture.
  Bitmap->FreeImage();
  if (ComponentState().Contains(csDesigning) || Name.empty()) return;
  HINSTANCE program = GetModuleHandleA(nullptr);
  if (Name[0] == '#') {
    const std::string digits = Name.substr(1);
    // "#104" loads the resource with ID 104. At most five digits keeps std::stoi within int, and
    // the last test refuses values such as "#70000", since an ID has 16 bits.
    const bool number = !digits.empty() && digits.size() <= 5 &&
                        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
                        std::stoi(digits) <= 0xFFFF;
    if (!number) {
      ShowMessageBox(nullptr, "'" + Name + "' is not a valid resource name", "Error", MB_OK | MB_ICONERROR);
      return;
    }
    Bitmap->LoadFromResourceID(program, std::stoi(digits));
  } else {
    Bitmap->LoadFromResourceName(program, Name);
  }
}

void TMenuItemBitmaps::SetCheckedBmpResource(const std::string& Value) {
  if (checkedBmpResource_ == Value) return;
  // The name is kept even when nothing is loaded, so in the designer the property still holds its
  // text.
  checkedBmpResource_ = Value;
  LoadResource(checkedBitmap_, Value);
  Apply();
}

void TMenuItemBitmaps::SetUncheckedBmpResource(const std::string& Value) {
  if (uncheckedBmpResource_ == Value) return;
  uncheckedBmpResource_ = Value;
  LoadResource(uncheckedBitmap_, Value);
  Apply();
}

void TMenuItemBitmaps::SetMenuItem(::TMenuItem* Value) {
  if (menuItem_ == Value) return;
  // Must come before menuItem_ changes, because ClearItemBitmaps works on the current item;
  // otherwise the old item would keep these handles.
  ClearItemBitmaps();
  if (menuItem_) menuItem_->RemoveFreeNotification(this);
  menuItem_ = Value;
  if (Value) Value->FreeNotification(this);
  Apply();
}

void TMenuItemBitmaps::SetEnabled(bool Value) {
  if (enabled_ == Value) return;
  enabled_ = Value;
  Apply();
  // Apply does nothing once enabled_ is false, so switching off needs this separate call to take
  // the pictures out of the menu.
  if (!Value && !ComponentState().Contains(csDesigning)) ClearItemBitmaps();
}

void TMenuItemBitmaps::Apply() {
  // An item without a parent belongs to no native menu yet, so there is nothing to set.
  if (!enabled_ || !menuItem_ || !menuItem_->Parent() || ComponentState().Contains(csDesigning)) return;
  // Windows stores the handles without copying the bitmaps, so they must outlive their use in the
  // menu and be set again when a picture changes. The unchecked handle comes first, and null
  // stands for an empty picture.
  SetMenuItemBitmaps(menuItem_->Parent()->Handle(), menuItem_->Command(), MF_BYCOMMAND,
                     uncheckedBitmap_->Empty() ? nullptr : uncheckedBitmap_->Handle(),
                     checkedBitmap_->Empty() ? nullptr : checkedBitmap_->Handle());
}

void TMenuItemBitmaps::ClearItemBitmaps() {
  // Also stops when the parent menu has no handle, since no native item can then hold a bitmap.
  if (!menuItem_ || !menuItem_->Parent() || !menuItem_->Parent()->HandleAllocated()) return;
  SetMenuItemBitmaps(menuItem_->Parent()->Handle(), menuItem_->Command(), MF_BYCOMMAND, nullptr, nullptr);
}

void TMenuItemBitmaps::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // Only the pointer is dropped; the item is being destroyed, so its native menu is not touched.
  if (Operation == opRemove && AComponent == menuItem_) menuItem_ = nullptr;
}

// ---------------------------------------------------------------------------
// The title band.

void PaintTitle(TTitle* Title, TCanvas* Canvas) {
  if (!Title || !Title->Visible()) return;
  // The band is placed from the clip rectangle, so the caller's clip must span the whole area.
  // With a 200 x 150 clip and Width 24, the left band spans x 2 to 26 and the right one 174 to
  // 198, both from y 2 to 148.
  const TRect clip = Canvas->ClipRect();
  const TRect band = Title->Align() == alLeft
                         ? TRect{2, 2, Title->Width() + 2, clip.bottom - 2}
                         : TRect{clip.right - Title->Width() - 2, 2, clip.right - 2, clip.bottom - 2};
  const int bw = RectWidth(band), bh = RectHeight(band);
  if (bw <= 0 || bh <= 0) return;
  // Everything is composed here and copied in one step, so the half-drawn band does not show.
  TBitmap image;
  image.SetSize(bw, bh);
  TCanvas* c = image.Canvas();

  if (Title->ColorBegin() == Title->ColorEnd()) {
    c->Brush()->SetColor(Title->ColorBegin());
    c->FillRect(TRect{0, 0, bw, bh});
  } else {
    // 256 bands from ColorEnd at the top towards ColorBegin at the bottom.
    const COLORREF e = ColorToRGB(Title->ColorEnd()), s = ColorToRGB(Title->ColorBegin());
    const int ends[3] = {GetRValue(e), GetGValue(e), GetBValue(e)};
    const int starts[3] = {GetRValue(s), GetGValue(s), GetBValue(s)};
    double step[3];
    for (int k = 0; k < 3; ++k) step[k] = (starts[k] - ends[k] + 1) / 256.0;
    const double h = bh / 256.0;
    for (int i = 0; i < 256; ++i) {
      int channel[3];
      // The + 1 in step can push a value past the end: with both ends at 255, step is 1/256 and i
      // = 255 gives about 255.996, which rounds to 256. The clamp keeps it a valid colour byte.
      for (int k = 0; k < 3; ++k) channel[k] = std::clamp(int(Round(ends[k] + step[k] * i)), 0, 255);
      c->Brush()->SetColor(TColor(RGB(channel[0], channel[1], channel[2])));
      // Each strip starts at the rounded edge where the previous one ended, so there are no gaps.
      // At bh = 100 strip 0 is empty and strip 1 fills row 0; the last one ends exactly at bh.
      c->FillRect(TRect{0, int(Round(h * i)), bw, int(Round(h * (i + 1)))});
    }
  }

  TBitmap* picture = Title->Bitmap();
  if (!picture->Empty()) {
    // The picture is not scaled. One wider than the band gets a negative x and is cropped on both
    // sides: 32 in 24 gives -4.
    const int x = (bw - picture->Width()) / 2;
    int y = (bh - picture->Height()) / 2;
    if (Title->Alignment() == taLeftJustify) y = bh - picture->Height();
    else if (Title->Alignment() == taRightJustify) y = 0;
    c->Draw(x, y, picture);
  }

  if (!Title->Text().empty()) {
    c->SetFont(Title->Font());
    // Measured with the upright font, so after turning tw runs along the band's height and th
    // across its width.
    const int tw = c->TextWidth(Title->Text()), th = c->TextHeight(Title->Text());
    TFont* font = Title->Font();
    LOGFONTA lf{};
    lf.lfHeight = font->Height();
    lf.lfWeight = font->Style().Contains(fsBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = font->Style().Contains(fsItalic);
    lf.lfUnderline = font->Style().Contains(fsUnderline);
    lf.lfStrikeOut = font->Style().Contains(fsStrikeOut);
    lf.lfCharSet = BYTE(font->Charset());
    // Angles are in tenths of a degree, counterclockwise: 900 makes the text read upwards, 2700
    // downwards.
    lf.lfEscapement = lf.lfOrientation = Title->Direction() ? 900 : 2700;
    lstrcpynA(lf.lfFaceName, font->Name().c_str(), LF_FACESIZE);
    HFONT turned = CreateFontIndirectA(&lf);
    // p is the starting point for upward text. With bh = 146 and tw = 80 it is 136 for left, 123
    // for centre and 110 for right alignment; downward text mirrors it to 10, 23 and 36.
    int p = bh - 10;
    if (Title->Alignment() == taRightJustify) p = tw + 30;
    else if (Title->Alignment() == taCenter) p = (bh + tw) / 2 + 10;
    // The origin is the top corner of the text, which turning puts on the left for upward and on
    // the right for downward text. With bw = 40 and th = 30 that gives x = 3 or x = 37.
    const int x = Title->Direction() ? (bw - th) / 2 - 2 : (th + bw) / 2 + 2;
    const int y = Title->Direction() ? p : bh - p;
    c->RequiredState({csHandleValid});
    HDC dc = c->Handle();
    c->Changing();
    HGDIOBJ old = SelectObject(dc, turned);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ColorToRGB(font->Color()));
    TextOutA(dc, x, y, Title->Text().c_str(), int(Title->Text().size()));
    // The turned font has to be out of the device context before DeleteObject, as GDI does not
    // delete a font that is still selected.
    SelectObject(dc, old);
    c->Changed();
    DeleteObject(turned);
  }

  Canvas->Changing();
  BitBlt(Canvas->Handle(), band.left, band.top, bw, bh, c->Handle(), 0, 0, SRCCOPY);
  Canvas->Changed();
}

}  // namespace AnimatedMenus98
