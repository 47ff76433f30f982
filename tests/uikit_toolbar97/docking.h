// Docks and toolbars for the tests: a form with the programs' four docks,
// fixed-size blocks that stand for a toolbar's controls.
#pragma once
#include <string>
#include <vector>

#include "fixture.h"
#include "toolbar97.h"

namespace tb97test {

// A windowless control of a fixed size, painted in one colour.
class TBlock : public TGraphicControl {
  ORVO_CLASS(TBlock, TGraphicControl)
  explicit TBlock(TComponent* AOwner, int W = 20, int H = 22, TColor Fill = clNavy);
  TColor Fill;

 protected:
  void Paint() override;
};

// A component that is being designed (its designing flag set).
template <class T>
void SetDesigning(T* Component) {
  struct Open : T {
    using T::SetComponentState;
  };
  static_cast<Open*>(Component)->SetComponentState(Component->ComponentState() + TComponentState{csDesigning});
}

struct DockForm {
  TForm* form = nullptr;
  TDock97* top = nullptr;
  TDock97* left = nullptr;
  TDock97* right = nullptr;
  TDock97* bottom = nullptr;
};

// A shown form with a top (bound line at the top, fixed alignment), left,
// right and bottom dock, as the programs have.
DockForm MakeDockForm(TComponent* Owner, int X = 100, int Y = 100, int W = 500, int H = 400);

// A toolbar holding blocks of these widths (a negative width: a separator
// of that size), placed on Parent (a dock or a form).
TToolbar97* MakeToolbar(TComponent* Owner, TWinControl* Parent, const std::vector<int>& Widths, int Height = 22,
                        const std::string& Caption = "Toolbar");

// The bar's bounds relative to the dock's client area.
TRect InDock(TControl* Bar);
// The screen rectangle of a control's window.
TRect ScreenRect(TWinControl* Control);

}  // namespace tb97test
