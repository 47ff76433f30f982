// The frame's toolbar. Until the docking toolbar library is linked, a panel
// of push buttons stands in for it: docked by alignment at one of the four
// sides (1 top, 2 left, 3 right, 4 bottom), hidden or shown, each button
// with its hint and click handler. The frame only uses this interface.
#pragma once
#include <string>
#include <vector>

#include "extctrls.h"
#include "stdctrls.h"

class TViewerToolButton : public TButton {
  ORVO_CLASS(TViewerToolButton, TButton)
  explicit TViewerToolButton(TComponent* AOwner) : TButton(AOwner) {}
  // Shown pressed (the fit and select-area buttons set it before acting).
  bool Down() const { return down_; }
  void SetDown(bool Value) { down_ = Value; }

 private:
  bool down_ = false;
};

class TViewerToolbar : public TPanel {
  ORVO_CLASS(TViewerToolbar, TPanel)
  explicit TViewerToolbar(TComponent* AOwner);

  const std::string& Caption() const { return caption_; }
  void SetToolbarCaption(const std::string& Value) { caption_ = Value; }
  // 0: not docked (floating); 1 to 4 the docks.
  int DockedTo() const { return dockedTo_; }
  // Docks at side 1 to 4 (anything else: nothing); OnDockChanging before,
  // OnDockChanged after a change.
  void DockTo(int Dock);
  // Adds a button of the given name, short text and hint.
  TViewerToolButton* AddButton(const std::string& Name, const std::string& Text, const std::string& Hint,
                               TNotifyEvent OnClick);

  TNotifyEvent OnClose;
  TNotifyEvent OnDockChanging;
  TNotifyEvent OnDockChanged;

 private:
  void Arrange();
  std::string caption_;
  int dockedTo_ = 0;
  std::vector<TViewerToolButton*> buttons_;
};
