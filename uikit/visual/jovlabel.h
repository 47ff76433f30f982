// The kit's label: a transparent graphic control that draws its caption
// with the kit's 3D text routines, sizes itself to its text, hands the focus
// to a companion control on its accelerator key, and can act as a link that
// the shell opens when clicked (a web or mail address, a file).
#pragma once
#include <windows.h>

#include <functional>
#include <string>

#include "controls.h"
#include "jovctrl.h"
#include "jovtextfx.h"
#include "typinfo.h"

ORVO_ENUM(TJovAlignment, agTopLeft, agTopCenter, agTopRight, agCenterLeft, agCenter, agCenterRight, agBottomLeft,
          agBottomCenter, agBottomRight)
ORVO_ENUM(TJovJumpModes, jmInternet, jmApplication, jmNone, jmCustom)

// DrawText's alignment flags for an alignment.
UINT AlignmentDrawFlags(TJovAlignment Alignment);

// How a link label asks the shell to open its target: ShellExecuteA's
// result (above 32 for success). Tests put their own in its place.
using TJovShellOpen = std::function<INT_PTR(HWND Window, const std::string& Target)>;
TJovShellOpen& JovShellOpen();

class TJovBaseLabel : public TJovBaseGraphicControl {
  ORVO_CLASS(TJovBaseLabel, TJovBaseGraphicControl)
  explicit TJovBaseLabel(TComponent* AOwner);

  bool ShowAccelChar() const { return showAccelChar_; }
  void SetShowAccelChar(bool Value);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool Value);
  bool MultiLine() const { return multiLine_; }
  void SetMultiLine(bool Value);
  TJovAlignment Alignment() const { return alignment_; }
  void SetAlignment(TJovAlignment Value);
  TWinControl* FocusControl() const { return focusControl_; }
  void SetFocusControl(TWinControl* Value);

  // Adjusts the bounds and repaints.
  void Changed(TObject* Sender) override;
  bool NothingToPaint() override;
  void Loaded() override;

  virtual void FontChanged(TObject* Font);
  virtual void AdjustBounds() {}

 protected:
  void Dispatch(TMessage& Message) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  bool showAccelChar_ = true;
  bool autoSize_ = true;
  bool multiLine_ = false;
  TJovAlignment alignment_ = agTopLeft;
  TWinControl* focusControl_ = nullptr;
  bool parentFontChanging_ = false;
};

class TJovCustomSimpleLabel : public TJovBaseLabel {
  ORVO_CLASS(TJovCustomSimpleLabel, TJovBaseLabel)
  explicit TJovCustomSimpleLabel(TComponent* AOwner);
  ~TJovCustomSimpleLabel() override;

  TJov3DCaption* Font3D() const { return font3D_; }
  void SetFont3D(TJov3DCaption* Value) { font3D_->Assign(Value); }
  TColor ActiveColor() const { return activeColor_; }
  void SetActiveColor(TColor Value) { activeColor_ = Value; }
  TColor InActiveColor() const { return inActiveColor_; }
  void SetInActiveColor(TColor Value) { inActiveColor_ = Value; }
  bool JumpUnderline() const { return jumpUnderline_; }
  void SetJumpUnderline(bool Value) { jumpUnderline_ = Value; }
  TJovJumpModes JumpMode() const { return jumpMode_; }
  void SetJumpMode(TJovJumpModes Value);
  const std::string& Jump() const { return jump_; }
  void SetJump(const std::string& Value) { jump_ = Value; }

  // The caption measured with the 3D effect (when AutoSize).
  void AdjustBounds() override;
  void Click() override;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void DefineProperties(TFiler* Filer) override;
  void Loaded() override;

 private:
  void Font3DChanged(TObject* Sender);
  // The target the shell is asked to open.
  std::string Target(bool MailTo) const;

  TJov3DCaption* font3D_;
  TColor activeColor_ = clPurple;
  TColor inActiveColor_ = clBlue;
  bool jumpUnderline_ = true;
  TJovJumpModes jumpMode_ = jmNone;
  std::string jump_;
  bool painting_ = false;
  bool legacyJump_ = false;
};

class TJovSimpleLabel : public TJovCustomSimpleLabel {
  ORVO_CLASS(TJovSimpleLabel, TJovCustomSimpleLabel)
  explicit TJovSimpleLabel(TComponent* AOwner) : TJovCustomSimpleLabel(AOwner) {}
};
