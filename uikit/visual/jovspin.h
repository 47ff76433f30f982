// An integer edit box with a built-in up/down button: TJovSpinButton (a
// square split along its diagonal into an upper-left "up" and a lower-right
// "down" half, repeating while held through the kit's timer pool) and
// TJovCustomSpinEdit / TJovSpinEdit (digits, optionally followed by a unit
// text, kept between MinValue and MaxValue when written).
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "controls.h"
#include "graphics.h"
#include "jovctrl.h"
#include "kitapp.h"
#include "stdctrls.h"

class TJovSpinButton : public TGraphicControl {
  ORVO_CLASS(TJovSpinButton, TGraphicControl)
  // 20 x 20. EOutOfResources "Not enough timers available" when the kit's
  // application object has no timer ident left.
  explicit TJovSpinButton(TComponent* AOwner);
  ~TJovSpinButton() override;

  // Repeat period in ms; the first repeat comes 200 ms later than the others.
  // Rounded to the nearest multiple of the timer pool's tick (at least one
  // tick), the steps its timers can keep.
  WORD Interval() const { return interval_; }
  void SetInterval(WORD Value);

  // 0 none pressed, 1 up pressed, 2 down pressed, 3 disabled.
  int State() const { return state_; }
  WORD TimerIdent() const { return timerIdent_; }
  // The half under a client point: 1 up, 2 down.
  int HalfAt(int X, int Y);

  TNotifyEvent OnTopClick;
  TNotifyEvent OnBottomClick;

 protected:
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void Paint() override;
  void Dispatch(TMessage& Message) override;

 private:
  void RepeatTick(TObject* Sender);
  void FireHalf(int Half);
  TJovTimerItem* Timer() const;
  void SetState(int Value);
  // The four images of the button side by side.
  void DrawImages();
  void DrawImage(TCanvas* Canvas, int Kind);

  WORD timerIdent_ = 0;
  TBitmap* cache_ = nullptr;
  int state_ = 0;
  int pressedHalf_ = 0;
  bool tracking_ = false;
  WORD interval_ = 100;
  // False once freed: the click handlers may free the button.
  std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
};

class TJovCustomSpinEdit : public TCustomEdit {
  ORVO_CLASS(TJovCustomSpinEdit, TCustomEdit)
  explicit TJovCustomSpinEdit(TComponent* AOwner);
  ~TJovCustomSpinEdit() override;

  const TJovAboutVar& About() const { return about_; }
  void SetAbout(const TJovAboutVar& Value) { about_ = Value.substr(0, 10); }
  // The number in the text before Suffix (MinValue when there is none).
  // Not clamped; reading leaves the text alone.
  int Value() const;
  // Clamped to MinValue..MaxValue (unless they are equal), then Suffix.
  void SetValue(int Value);
  int MinValue() const { return minValue_; }
  void SetMinValue(int Value);
  int MaxValue() const { return maxValue_; }
  void SetMaxValue(int Value);
  int LineSize() const { return lineSize_; }
  void SetLineSize(int Value) { lineSize_ = Value; }
  int PageSize() const { return pageSize_; }
  void SetPageSize(int Value) { pageSize_ = Value; }
  // False: the text can only change through the button, the keys and the wheel.
  bool EditorEnabled() const { return editorEnabled_; }
  void SetEditorEnabled(bool Value) { editorEnabled_ = Value; }
  const std::string& Suffix() const { return suffix_; }
  void SetSuffix(const std::string& Value);
  WORD Interval() const { return button_->Interval(); }
  void SetInterval(WORD Value) { button_->SetInterval(Value); }
  // The button panel follows the 3D border's inner edge.
  bool Ctl3D() const { return ctl3D_; }
  void SetCtl3D(bool Value);
  bool ParentCtl3D() const { return parentCtl3D_; }
  void SetParentCtl3D(bool Value) { parentCtl3D_ = Value; }

  TJovSpinButton* Button() const { return button_; }
  TWinControl* ButtonPanel() const { return panel_; }
  // MinValue..MaxValue, or Value itself when they are equal.
  int CheckValue(int Value) const;

  TJovMouseWheelEvent OnMouseWheel;

  virtual void DownClick(TObject* Sender);
  virtual bool IsValidChar(char Key);
  virtual void UpClick(TObject* Sender);

 protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void KeyPress(char& Key) override;
  void DoEnter() override;
  void DoExit() override;
  void Dispatch(TMessage& Message) override;

 private:
  // Button panel and text rectangle; false when the height was raised to
  // the minimum instead (the resulting size message lays out again).
  bool Layout();
  // Sets the text only when it differs (no change event otherwise).
  void SetTextIfChanged(const std::string& Text);

  TJovAboutVar about_;
  int minValue_ = 0;
  int maxValue_ = 100;
  int lineSize_ = 1;
  int pageSize_ = 10;
  bool editorEnabled_ = true;
  bool ctl3D_ = true;
  bool parentCtl3D_ = true;
  std::string suffix_;
  TWinControl* panel_;
  TJovSpinButton* button_;
};

class TJovSpinEdit : public TJovCustomSpinEdit {
  ORVO_CLASS(TJovSpinEdit, TJovCustomSpinEdit)
  explicit TJovSpinEdit(TComponent* AOwner) : TJovCustomSpinEdit(AOwner) {}
};
