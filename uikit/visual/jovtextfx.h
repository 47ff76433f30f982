// How the kit draws a caption with a three-dimensional effect: TJov3DCaption
// (style, depths, colours, tracing, the look of disabled text) and
// TJovFxCaption, which adds a rotation and a position. The objects draw
// nothing; the kit's 3D text routines (jovdraw.h) read them, and the
// controls that own one repaint on its change notification.
#pragma once
#include <cstdint>

#include "graphics.h"
#include "kitapp.h"
#include "typinfo.h"

ORVO_ENUM(TJovDisabledStyle, dsAuto, dsStandard, ds3d, dsNone)
ORVO_ENUM(TJovThreeDStyle, tdNone, tdSunken, tdRaised, tdSunkenShadow, tdRaisedShadow, tdPColorSunken,
          tdPColorRaised, tdShadow)
// Degrees, 0 to 360 (360 is kept as 0).
using TJovAngle = int;

class TJov3DCaption : public TJovObject {
  ORVO_CLASS(TJov3DCaption, TJovObject)
  TJov3DCaption() = default;

  TJovDisabledStyle DisabledStyle() const { return disabledStyle_; }
  void SetDisabledStyle(TJovDisabledStyle Value);
  uint8_t LightDepth() const { return lightDepth_; }
  void SetLightDepth(uint8_t Value);
  uint8_t ShadowDepth() const { return shadowDepth_; }
  void SetShadowDepth(uint8_t Value);
  TColor LightColor() const { return lightColor_; }
  void SetLightColor(TColor Value);
  TColor ShadowColor() const { return shadowColor_; }
  void SetShadowColor(TColor Value);
  TJovThreeDStyle Style() const { return style_; }
  void SetStyle(TJovThreeDStyle Value);
  // Extra space between characters, in pixels.
  int Tracing() const { return tracing_; }
  void SetTracing(int Value);

  // From another caption effect: every value, then one change notification.
  void Assign(TPersistent* Source) override;

 protected:
  // Stores Value in Field when it differs and notifies.
  template <class T>
  void Store(T& Field, T Value) {
    if (Field == Value) return;
    Field = Value;
    Changed();
  }

 private:
  TJovDisabledStyle disabledStyle_ = dsAuto;
  uint8_t lightDepth_ = 1;
  uint8_t shadowDepth_ = 1;
  TColor lightColor_ = clBtnHighlight;
  TColor shadowColor_ = clBtnShadow;
  TJovThreeDStyle style_ = tdNone;
  int tracing_ = 0;
};

class TJovFxCaption : public TJov3DCaption {
  ORVO_CLASS(TJovFxCaption, TJov3DCaption)
  TJovFxCaption() = default;

  // Values outside 0 to 360 are ignored.
  TJovAngle Angle() const { return angle_; }
  void SetAngle(TJovAngle Value);
  uint16_t PosX() const { return posX_; }
  void SetPosX(uint16_t Value);
  uint16_t PosY() const { return posY_; }
  void SetPosY(uint16_t Value);
  // Both at once, without a change notification.
  void SetPosition(uint16_t X, uint16_t Y);

  // From a TJovFxCaption also the angle and position; from a plain
  // TJov3DCaption the 3D values only.
  void Assign(TPersistent* Source) override;

 private:
  TJovAngle angle_ = 0;
  uint16_t posX_ = 0;
  uint16_t posY_ = 0;
};
