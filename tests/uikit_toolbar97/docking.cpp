/*
 * Builds the windows the docking tests act on: a shown form with a dock on each side, and toolbars
 * filled with plain blocks and separators. Each component gets an owner, so callers hold plain
 * pointers and delete nothing themselves. Both builders pump messages before they return, so that
 * pending window work is handled before the test goes on.
 */
#include "docking.h"

namespace tb97test {

ORVO_CLASS_INFO(TBlock)

TBlock::TBlock(TComponent* AOwner, int W, int H, TColor AFill) : TGraphicControl(AOwner), Fill(AFill) {
  SetBounds(0, 0, W, H);
}

void TBlock::Paint() {
  Canvas()->Brush()->SetColor(Fill);
  Canvas()->FillRect(TRect{0, 0, Width(), Height()});
}

DockForm MakeDockForm(TComponent* Owner, int X, int Y, int W, int H) {
  DockForm d;
  d.form = new TForm(Owner);
  d.form->SetBounds(X, Y, W, H);
  d.top = new TDock97(d.form);
  d.top->SetName("Dock971");
  d.top->SetBoundLines({blTop});
  d.top->SetFixAlign(true);
  d.top->SetParent(d.form);
  d.left = new TDock97(d.form);
  d.left->SetName("Dock972");
  d.left->SetPosition(dpLeft);
  d.left->SetBoundLines({blLeft});
  d.left->SetParent(d.form);
  d.right = new TDock97(d.form);
  d.right->SetName("Dock973");
  d.right->SetPosition(dpRight);
  d.right->SetBoundLines({blRight});
  d.right->SetParent(d.form);
  d.bottom = new TDock97(d.form);
  d.bottom->SetName("Dock974");
  d.bottom->SetPosition(dpBottom);
  d.bottom->SetBoundLines({blBottom});
  d.bottom->SetParent(d.form);
  d.form->Show();
  PumpUntil([&] { return IsWindowVisible(d.form->Handle()) != 0; });
  SetForegroundWindow(d.form->Handle());
  SetActiveWindow(d.form->Handle());
  // Windows may refuse the foreground to this process, so the wait ends after a second and the
  // form is returned either way.
  PumpUntil([&] { return GetActiveWindow() == d.form->Handle(); }, 1000);
  return d;
}

TToolbar97* MakeToolbar(TComponent* Owner, TWinControl* Parent, const std::vector<int>& Widths, int Height,
                        const std::string& Caption) {
  auto* bar = new TToolbar97(Owner);
  bar->SetCaption(Caption);
  for (int w : Widths) {
    // A width of -6 makes a separator of size 6 both ways; 0 still makes a block.
    if (w < 0) {
      auto* sep = new TToolbarSep97(Owner);
      sep->SetSizeHorz(-w);
      sep->SetSizeVert(-w);
      sep->SetParent(bar);
    } else {
      auto* block = new TBlock(Owner, w, Height);
      block->SetParent(bar);
    }
  }
  // The bar is parented after it is filled, so the dock first meets it with its content. With a
  // null Parent the test places it later.
  if (Parent) bar->SetParent(Parent);
  Pump(20);
  return bar;
}

TRect InDock(TControl* Bar) { return Bar->BoundsRect(); }

TRect ScreenRect(TWinControl* Control) {
  RECT r{};
  GetWindowRect(Control->Handle(), &r);
  return r;
}

}  // namespace tb97test
