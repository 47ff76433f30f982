// The painting of a popup window: frame, title band, rows with their
// highlight, captions, shortcuts, submenu arrows, separators, check marks
// and item bitmaps, and the background picture, all into the window's
// image; then the part of the image the window's size shows.
#include <algorithm>
#include <memory>

#include "menuglyphs.h"
#include "menuunit.h"
#include "popupform98.h"
#include "popupmenu98.h"

namespace AnimatedMenus98 {

namespace {

// A bitmap handle the painting loaded and deletes.
struct TOwnedBitmap {
  // Null means nothing was loaded. The destructor then skips the delete, so an unused holder costs
  // nothing.
  HBITMAP handle = nullptr;
  ~TOwnedBitmap() {
    if (handle) DeleteObject(handle);
  }
};

// An empty or inverted rectangle draws nothing, and callers rely on that: a highlight ending at 0
// with the row starting at 3 is simply dropped. The brush bitmap is cleared first because a
// pattern left on the brush would be used instead of the colour.
void Fill(TCanvas* Canvas, const TRect& R, TColor Colour) {
  if (R.right <= R.left || R.bottom <= R.top) return;
  Canvas->Brush()->SetBitmap(nullptr);
  Canvas->Brush()->SetStyle(bsSolid);
  Canvas->Brush()->SetColor(Colour);
  Canvas->FillRect(R);
}

// DrawEdge works on the raw device context and bypasses the canvas, so the Changing and Changed
// pair reports the drawing by hand.
void Edge(TCanvas* Canvas, TRect R, UINT Kind) {
  Canvas->Changing();
  DrawEdge(Canvas->Handle(), &R, Kind, BF_RECT);
  Canvas->Changed();
}

// An item for an entry known only by its handle.
std::unique_ptr<::TMenuItem> TemporaryItem(const TMenuEntry& Entry) {
  // The item has no owner, so the returned pointer alone frees it.
  auto item = std::make_unique<::TMenuItem>(nullptr);
  const size_t tab = Entry.Text.find('\t');
  // A menu text carries its shortcut after a tab: "Close\tAlt+F4" gives the caption "Close" and
  // the shortcut Alt+F4. Without a tab the position is npos and the whole text becomes the
  // caption.
  item->SetCaption(Entry.Text.substr(0, tab));
  if (tab != std::string::npos) item->SetShortCut(TextToShortCut(Entry.Text.substr(tab + 1)));
  item->SetRadioItem((Entry.Type & MFT_RADIOCHECK) != 0);
  item->SetChecked((Entry.State & MFS_CHECKED) != 0);
  item->SetEnabled(!Entry.Grayed());
  item->SetDefault((Entry.State & MFS_DEFAULT) != 0);
  return item;
}

}  // namespace

void TPopupMenu98Form::DrawItemText(int X, int Y, int Width, const std::string& Text, TAlignment Alignment,
                                    bool Selected, bool Enabled, bool IsDefault) {
  TCanvas* canvas = image_->Canvas();
  TColors* colors = options_->Colors();
  // The style is saved because bold and underline are set on the canvas font itself. Without the
  // restore at the end, the following rows would inherit them.
  const TFontStyles style = canvas->Font()->Style();
  TFontStyles shown = style;
  if (IsDefault) shown.Include(fsBold);
  if (Selected && Enabled && options_->Highlight() == hiHyperlink) shown.Include(fsUnderline);
  canvas->Font()->SetStyle(shown);
  // Unclipped: a glyph's ink may reach past its advance (the last one of
  // "(1:1)" in Liberation Sans does), and the column is measured by advances.
  UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOCLIP;
  format |= Alignment == taRightJustify ? DT_RIGHT : Alignment == taCenter ? DT_CENTER : DT_LEFT;
  // Draws the text once, moved by Dx both right and down, so the same routine makes the shadow (1)
  // and the text proper (0).
  auto draw = [&](int Dx, TColor Colour) {
    RECT r{X + Dx, Y + Dx, X + Dx + Width, Y + Dx + options_->ItemHeight()};
    canvas->Font()->SetColor(Colour);
    // The text is drawn with a direct API call, so the canvas must first select its font into the
    // device context.
    canvas->RequiredState({csHandleValid, csFontValid});
    canvas->Changing();
    HDC dc = canvas->Handle();
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ColorToRGB(Colour));
    DrawTextA(dc, Text.c_str(), int(Text.size()), &r, format);
    canvas->Changed();
  };
  // The shadow goes first so that the text covers it. A disabled row selected by keyboard has a
  // highlight behind it and gets no shadow.
  if (!Enabled) {
    if (!(Selected && keyboard_)) draw(1, colors->DisabledShadow());
    draw(0, colors->DisabledText());
  } else {
    draw(0, Selected ? colors->HighlightText() : colors->MenuText());
  }
  canvas->Font()->SetStyle(style);
}

void TPopupMenu98Form::Paint() {
  if ((!items_ && !menuHandle_) || !options_ || !HandleAllocated()) return;
  TCanvas* canvas = image_->Canvas();
  const int W = image_->Width(), H = image_->Height();
  if (W <= 0 || H <= 0) return;
  TColors* colors = options_->Colors();
  TBitmap* background = options_->Background();
  const int space = options_->ItemSpace(), indent = options_->Indent();
  // Rows begin below the three-pixel frame and one gap: with a space of 1 the first row starts at
  // y = 4.
  int y = space + 3;
  int left = 0, right = W;
  TTitle* title = options_->Title();
  // Only the root window has a title band, as submenu windows have a parent. The band narrows the
  // range from left to right in which the rows are laid out.
  const bool titled = !parent_ && title->Visible();
  if (titled) {
    if (title->Align() == alLeft) left = title->Width();
    else right = W - title->Width();
  }
  // With a caption column of 80, no title on the left and an indent of 20, shortcuts start at x =
  // 110.
  const int shortcutX = captionColumnWidth_ + left + indent + 10;

  if (fullRepaint_) {
    canvas->SetFont(Font());
    // Styles that fill less than the whole row leave nothing of an earlier
    // image behind.
    Fill(canvas, TRect{0, 0, W, H}, colors->Menu());
    Edge(canvas, TRect{0, 0, W, H}, EDGE_RAISED);
    if (titled) PaintTitle(title, canvas);
  }
  HPALETTE oldPalette = nullptr;
  HPALETTE palette = background->Empty() ? nullptr : background->Palette();
  if (palette) {
    oldPalette = SelectPalette(canvas->Handle(), palette, TRUE);
    RealizePalette(canvas->Handle());
  }
  // Row calls pass the same value for Y and FromY, so each row shows its own slice of the picture
  // and the slices join without a seam.
  auto copyBackground = [&](int X, int Y, int Width, int Height, int FromY) {
    if (Width <= 0 || Height <= 0) return;
    canvas->Changing();
    BitBlt(canvas->Handle(), X, Y, Width, Height, background->Canvas()->Handle(), 0, FromY, canvas->CopyMode());
    canvas->Changed();
  };
  if (fullRepaint_ && space > 0 && !background->Empty()) copyBackground(left + 3, 3, right - left - 6, space, 0);

  // GetMenuItemCount returns -1 on failure, which becomes zero rows here.
  const int count = std::max(GetMenuItemCount(menuHandle_), 0);
  for (int position = 0; position < count; ++position) {
    TMenuEntry entry;
    if (!EntryText(position, entry)) continue;
    ::TMenuItem* item = ItemAt(position);
    std::unique_ptr<::TMenuItem> temporary;
    if (!item) {
      temporary = TemporaryItem(entry);
      item = temporary.get();
    }
    if (!item->Visible()) continue;
    const int h = RowHeight(position);
    TControl* control = ItemControl(entry.Text);
    const int kind = entry.Separator() ? 1 : control ? 2 : 0;
    // A partial repaint touches just the row that lost the selection and the one that gained it.
    // Moving from row 2 to row 3 draws those two; an unchanged selection draws none. Skipped rows
    // still run the height calculation, because y has to advance past them.
    const bool draw = fullRepaint_ || ((position == selected_ || position == previous_) && selected_ != previous_);
    if (draw) {
      const bool selected = position == selected_;
      // A disabled row is highlighted only when the keyboard selected it; separators and embedded
      // controls are never highlighted.
      const bool highlight = selected && kind == 0 && (item->Enabled() || keyboard_);
      // The row: always erased, then marked as the style says.
      if (background->Empty() || highlight) {
        Fill(canvas, TRect{left + 3, y, right - 3, y + h}, colors->Menu());
        if (highlight) {
          // Zero stays in force for styles without a bar, such as hiHyperlink, and Fill then draws
          // nothing.
          int fillEnd = 0;
          if (options_->Highlight() == hiDefault) {
            fillEnd = right - 3;
          } else if (options_->Highlight() == hiRectangle) {
            // A caption 60 pixels wide with an indent of 20 and no left title ends the bar at x =
            // 100, limited below to the row's right edge.
            fillEnd = left + canvas->TextWidth(StripHotkey(item->Caption())) + 2 * indent;
          }
          Fill(canvas, TRect{left + 3, y, std::min(fillEnd, right - 3), y + h}, colors->Highlight());
        }
      } else {
        // The copied strip includes the gap under the row, which the picture must cover as well.
        copyBackground(left + 3, y, right - left - 6, space + h, y);
      }

      if (kind == 1) {
        canvas->Pen()->SetColor(colors->Line());
        canvas->MoveTo(left + 4, y + 3);
        canvas->LineTo(right - 4, y + 3);
        canvas->Pen()->SetColor(colors->LineShadow());
        canvas->MoveTo(left + 4, y + 4);
        canvas->LineTo(right - 4, y + 4);
      } else if (kind == 2) {
        if (control->Parent() == this) control->SetBounds(left + 3, y, right - left - 6, h);
      } else {
        const bool enabled = item->Enabled();
        const std::string captionPart = item->Caption().substr(0, item->Caption().find('\t'));
        DrawItemText(indent + left, y + 2, captionColumnWidth_, captionPart, options_->Alignment(), selected, enabled,
                     item->Default());
        // The item's own shortcut wins; text after a tab in the caption is the fallback.
        std::string shortcut = ShortCutToText(item->ShortCut());
        if (shortcut.empty() && item->Caption().find('\t') != std::string::npos)
          shortcut = item->Caption().substr(item->Caption().find('\t') + 1);
        if (!shortcut.empty())
          DrawItemText(shortcutX, y + 2, std::max(captionColumnWidth_, right - 3 - shortcutX), shortcut, taLeftJustify,
                       selected, enabled, item->Default());

        if (entry.SubMenu) {
          TColor colour = selected ? colors->HighlightText() : colors->MenuText();
          if (!enabled) {
            if (!selected) {
              canvas->Pen()->SetColor(colors->DisabledShadow());
              canvas->Brush()->SetColor(colors->DisabledShadow());
              canvas->Polygon({{right - 13, y + 7}, {right - 13, y + 13}, {right - 10, y + 10}});
            }
            colour = colors->DisabledText();
          }
          canvas->Pen()->SetColor(colour);
          canvas->Brush()->SetBitmap(nullptr);
          canvas->Brush()->SetStyle(bsSolid);
          canvas->Brush()->SetColor(colour);
          // The arrow points right: with right = 200 its corners lie at x = 186, 186 and 189.
          canvas->Polygon({{right - 14, y + 6}, {right - 14, y + 12}, {right - 11, y + 9}});
        }

        HBITMAP checked = entry.Checked, unchecked = entry.Unchecked;
        TOwnedBitmap found;
        // Bitmaps set on the menu entry come first. Otherwise one is looked up by system command
        // name or item name, then by caption, and serves both states. Only this looked-up handle
        // is held in found and deleted after the row; the entry's own handles are left alone.
        if (!checked && !unchecked) {
          std::string name = SystemItemBitmapName(item);
          if (name.empty()) name = item->Name();
          found.handle = LoadItemBitmap(name);
          if (!found.handle) found.handle = LoadItemBitmap(captionPart);
          checked = unchecked = found.handle;
        }
        const bool hasBitmap = !item->IsLine() && (checked || unchecked);
        const bool highlightable = selected && (enabled || keyboard_);
        auto glyph = [&](HBITMAP Bitmap) {
          if (enabled) DrawGlyphTransparent(canvas, left + 5, y + 2, Bitmap);
          else DrawGlyphEmbossed(canvas, left + 5, y + 2, Bitmap);
        };
        if (item->Checked()) {
          // The check box is a square as wide as the row is high. For h = 20 and left = 0 it spans
          // x = 3 to 23, and this fill paints the one-pixel column beside it.
          Fill(canvas, TRect{left + h + 3, y, left + h + 4, y + h}, highlightable ? colors->Highlight() : colors->Menu());
          Edge(canvas, TRect{left + 3, y, left + h + 3, y + h}, BDR_SUNKENOUTER);
          const TRect inside{left + 4, y + 1, left + h + 2, y + h - 1};
          if (highlightable) {
            Fill(canvas, inside, colors->Menu());
          } else {
            canvas->Brush()->SetBitmap(MakeCheckPattern());
            canvas->FillRect(inside);
            // The pattern is detached at once so that later drawing does not pick it up.
            canvas->Brush()->SetBitmap(nullptr);
          }
          // A checked item shows its own checked picture if there is one, otherwise the radio mark
          // or the check mark.
          HBITMAP mark = hasBitmap && checked ? checked
                         : item->RadioItem() ? Unit().RadioItemBitmap
                                             : Unit().CheckMarkBitmap;
          glyph(mark);
        } else if (hasBitmap && unchecked) {
          if (highlightable) {
            Fill(canvas, TRect{left + 3, y, left + h + 4, y + h}, colors->Menu());
            Edge(canvas, TRect{left + 3, y, left + h + 3, y + h}, BDR_RAISEDINNER);
          }
          glyph(unchecked);
        }
      }
    }
    // This must run for every visible row, drawn or not, or later rows would land too high in a
    // partial repaint.
    y += space + h;
  }

  if (fullRepaint_) {
    // With a clear brush the polygon is only an outline. It lies one pixel outside the row area,
    // so no row fill touches it.
    canvas->Brush()->SetStyle(bsClear);
    canvas->Pen()->SetColor(colors->Menu());
    canvas->Polygon({{left + 2, 2}, {left + 2, H - 3}, {right - 3, H - 3}, {right - 3, 2}});
    canvas->Brush()->SetStyle(bsSolid);
    if (y < H && !background->Empty()) copyBackground(left + 3, y, right - left - 6, H - y - 3, y);
  }
  // The earlier palette goes back before the image is copied to the window.
  if (palette) SelectPalette(canvas->Handle(), oldPalette, TRUE);

  // While the window grows down or to the right it shows the bottom or
  // right part of the image, so the menu slides into view.
  const int sourceX = leftward_ ? 0 : W - Width();
  const int sourceY = upward_ ? 0 : H - Height();
  TCanvas* window = Canvas();
  window->Changing();
  BitBlt(window->Handle(), 0, 0, W, H, canvas->Handle(), sourceX, sourceY, window->CopyMode());
  window->Changed();
  // From here on, repaints redraw only changed rows until fullRepaint_ is set again.
  fullRepaint_ = false;
  previous_ = selected_;
}

}  // namespace AnimatedMenus98
