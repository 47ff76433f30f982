// The numeric spin edit: TRxSpinEdit, a one-line edit for an integer or
// real number clamped to a range, with TRxSpinButton inside its right edge
// (one square divided by its diagonal into an upper-left "up" and a
// lower-right "down" half). The spin button repeats after 400 ms and then
// every 100 ms while a half is held; Up and Down keys spin too; the edit
// takes only characters that can form a number.
//
// The glyphs are the bitmap resources "RXSPINUP" and "RXSPINDOWN" (rxspin.rc,
// linked into every program with the kit).
#pragma once
#include <memory>

#include "stdctrls.h"
#include "timer.h"

// The spin unit's value type has the name the component streams' own value
// type has in the class library (classes.h): it lives in the unit's
// namespace; its values are visible everywhere.
namespace RXSpin {
ORVO_ENUM(TValueType, vtInteger, vtFloat)
}  // namespace RXSpin
using RXSpin::vtFloat;
using RXSpin::vtInteger;

ORVO_ENUM(TSpinButtonState, sbNotDown, sbTopDown, sbBottomDown)

class TRxSpinButton : public TGraphicControl {
  ORVO_CLASS(TRxSpinButton, TGraphicControl)
  // 20 x 20 pixels with the resource glyphs.
  explicit TRxSpinButton(TComponent* AOwner);
  ~TRxSpinButton() override;

  // Owned; the setters copy; nil loads the resource glyph again.
  TBitmap* UpGlyph() const { return upGlyph_; }
  void SetUpGlyph(TBitmap* Value);
  TBitmap* DownGlyph() const { return downGlyph_; }
  void SetDownGlyph(TBitmap* Value);

  // The half shown pressed.
  TSpinButtonState Down() const { return down_; }
  // The auto-repeat timer (none before the first press); it runs only while
  // a half is held.
  TTimer* RepeatTimer() const { return repeatTimer_; }
  // The half a point of the control lies in: below the diagonal from the
  // bottom-left to the top-right corner is the down half.
  TSpinButtonState HalfAt(int X, int Y) const;

  // The up half was pressed, or repeats.
  TNotifyEvent OnTopClick;
  TNotifyEvent OnBottomClick;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  virtual void TopClick();
  virtual void BottomClick();
  void Dispatch(TMessage& Message) override;

 private:
  void TimerExpired(TObject* Sender);
  void EndPress();
  void GlyphChanged(TObject* Sender);
  void DrawImage(TBitmap* Image, TSpinButtonState State);
  void SetDown(TSpinButtonState Value);

  TBitmap* upGlyph_;
  TBitmap* downGlyph_;
  TSpinButtonState down_ = sbNotDown;
  TSpinButtonState lastDown_ = sbNotDown;  // the half of the press
  bool tracking_ = false;
  TBitmap* images_[3] = {};  // by state: nothing, up, down pressed
  bool imagesInvalid_ = true;
  TTimer* repeatTimer_ = nullptr;
  // False once freed: the click handlers may free the button.
  std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
};

class TRxSpinEdit : public TCustomEdit {
  ORVO_CLASS(TRxSpinEdit, TCustomEdit)
  explicit TRxSpinEdit(TComponent* AOwner);
  ~TRxSpinEdit() override;

  // The number, read from the text (MinValue, truncated for integers, when
  // the text is none) and written as text.
  double Value() const;
  void SetValue(double X);
  // The bounds; equal bounds mean none.
  double MinValue() const { return minValue_; }
  void SetMinValue(double V) { minValue_ = V; }
  double MaxValue() const { return maxValue_; }
  void SetMaxValue(double V) { maxValue_ = V; }
  double Increment() const { return increment_; }
  void SetIncrement(double V) { increment_ = V; }
  // Decimals shown for real values.
  uint8_t Decimal() const { return decimal_; }
  void SetDecimal(uint8_t V);
  using TValueType = RXSpin::TValueType;
  TValueType ValueType() const { return valueType_; }
  void SetValueType(TValueType V);
  // Typing, cutting and pasting allowed.
  bool EditorEnabled() const { return editorEnabled_; }
  void SetEditorEnabled(bool V) { editorEnabled_ = V; }
  // Changing it makes a new window.
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment V);

  TRxSpinButton* Button() const { return button_; }
  // 4 borders, the font's height and a quarter of the smaller of it and the
  // system font's, and 1.
  int GetMinHeight();

  // X clamped to the bounds (when there are any).
  double CheckValue(double X) const;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void KeyPress(char& Key) override;
  // OnChange, but not while a spin rewrites the text.
  void Change() override;
  void Dispatch(TMessage& Message) override;
  virtual bool IsValidChar(char Key);
  virtual void UpClick(TObject* Sender);
  virtual void DownClick(TObject* Sender);
  // Keeps the text out from under the button.
  void SetEditRect();

 private:
  void Spin(double Step);
  void PlaceButton();
  // The text as a number; false when it is none.
  bool TextValue(double& X) const;

  TWinControl* container_;
  TRxSpinButton* button_;
  double minValue_ = 0;
  double maxValue_ = 0;
  double increment_ = 1.0;
  uint8_t decimal_ = 2;
  TValueType valueType_ = vtInteger;
  bool editorEnabled_ = true;
  TAlignment alignment_ = taLeftJustify;
  bool spinning_ = false;
};

// A number in fixed notation with 15 significant digits and Decimals
// decimals, with Separator as the decimal point (scientific notation from
// 1E15 up, where fixed notation would invent digits).
std::string FormatFixed15(double Value, int Decimals, char Separator = '.');
// The locale's decimal separator.
char LocaleDecimalSeparator();
