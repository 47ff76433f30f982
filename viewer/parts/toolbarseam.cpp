/*
 * Lays the toolbar's buttons out in one row or one column and keeps that layout in step with the
 * docked side. DockTo and AddButton both call Arrange, which reads dockedTo_ and places the
 * buttons in the order they were added.
 */
#include "toolbarseam.h"

#include "typinfo.h"

ORVO_CLASS_INFO(TViewerToolButton)
ORVO_CLASS_INFO(TViewerToolbar)

namespace {
constexpr int kButtonSize = 28;
}

TViewerToolbar::TViewerToolbar(TComponent* AOwner) : TPanel(AOwner) {
  SetBevelOuter(bvNone);
  SetCaption("");
  SetHeight(kButtonSize + 4);
  SetWidth(kButtonSize + 4);
}

void TViewerToolbar::DockTo(int Dock) {
  if (Dock < 1 || Dock > 4 || Dock == dockedTo_) return;
  // Runs before dockedTo_ changes, so a handler that asks DockedTo still gets the old side.
  if (OnDockChanging) OnDockChanging(this);
  dockedTo_ = Dock;
  static const TAlign aligns[] = {alNone, alTop, alLeft, alRight, alBottom};
  SetAlign(aligns[Dock]);
  Arrange();
  if (OnDockChanged) OnDockChanged(this);
}

TViewerToolButton* TViewerToolbar::AddButton(const std::string& Name, const std::string& Text,
                                             const std::string& Hint, TNotifyEvent OnClick) {
  auto* button = new TViewerToolButton(Owner());
  button->SetName(Name);
  button->SetCaption(Text);
  button->SetHint(Hint);
  button->SetShowHint(true);
  button->OnClick = std::move(OnClick);
  button->SetParent(this);
  buttons_.push_back(button);
  Arrange();
  return button;
}

void TViewerToolbar::Arrange() {
  // Sides 2 and 3 stack the buttons with tops at 2, 32, 62; otherwise they run across with left
  // edges at 2, 48, 94.
  const bool vertical = dockedTo_ == 2 || dockedTo_ == 3;
  int pos = 2;
  for (TViewerToolButton* b : buttons_) {
    const int width = vertical ? kButtonSize : 44;
    if (vertical)
      b->SetBounds(2, pos, width, kButtonSize);
    else
      b->SetBounds(pos, 2, width, kButtonSize);
    pos += (vertical ? kButtonSize : width) + 2;
  }
  if (vertical)
    SetWidth(kButtonSize + 4);
  else
    SetHeight(kButtonSize + 4);
}
