/*
 * Keeps the settings of the two caption effects and tells their owner about changes. Single
 * properties go through Store, so setting an equal value causes no notification, while Assign and
 * SetPosition write the fields directly inside an update block. The argument of EndUpdate decides
 * whether that block ends with a notification. The derived class handles only angle and position
 * itself and leaves the 3D values to its base.
 */
#include "jovtextfx.h"

TClass TJov3DCaption::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TJov3DCaption>(
      "TJov3DCaption",
      {Published("DisabledStyle", &TJov3DCaption::DisabledStyle, &TJov3DCaption::SetDisabledStyle),
       Published("LightDepth", &TJov3DCaption::LightDepth, &TJov3DCaption::SetLightDepth),
       Published("ShadowDepth", &TJov3DCaption::ShadowDepth, &TJov3DCaption::SetShadowDepth),
       Published("LightColor", &TJov3DCaption::LightColor, &TJov3DCaption::SetLightColor, ColorTypeInfo()),
       Published("ShadowColor", &TJov3DCaption::ShadowColor, &TJov3DCaption::SetShadowColor, ColorTypeInfo()),
       Published("Style", &TJov3DCaption::Style, &TJov3DCaption::SetStyle),
       Published("Tracing", &TJov3DCaption::Tracing, &TJov3DCaption::SetTracing)});
  return &info;
}

void TJov3DCaption::SetDisabledStyle(TJovDisabledStyle Value) { Store(disabledStyle_, Value); }
void TJov3DCaption::SetLightDepth(uint8_t Value) { Store(lightDepth_, Value); }
void TJov3DCaption::SetShadowDepth(uint8_t Value) { Store(shadowDepth_, Value); }
void TJov3DCaption::SetLightColor(TColor Value) { Store(lightColor_, Value); }
void TJov3DCaption::SetShadowColor(TColor Value) { Store(shadowColor_, Value); }
void TJov3DCaption::SetStyle(TJovThreeDStyle Value) { Store(style_, Value); }
void TJov3DCaption::SetTracing(int Value) { Store(tracing_, Value); }

void TJov3DCaption::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TJov3DCaption*>(Source);
  // A null source or one of another type is left to the base class. A TJovFxCaption passes the
  // cast, but only its seven 3D values are copied here.
  if (!source) return TJovObject::Assign(Source);
  if (source == this) return;
  BeginUpdate();
  disabledStyle_ = source->disabledStyle_;
  lightDepth_ = source->lightDepth_;
  shadowDepth_ = source->shadowDepth_;
  lightColor_ = source->lightColor_;
  shadowColor_ = source->shadowColor_;
  style_ = source->style_;
  tracing_ = source->tracing_;
  // The direct writes above skip Store's comparison, so this is where the one notification comes
  // from.
  EndUpdate(true);
}

TClass TJovFxCaption::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TJovFxCaption>(
      "TJovFxCaption", {Published("Angle", &TJovFxCaption::Angle, &TJovFxCaption::SetAngle),
                        Published("PosX", &TJovFxCaption::PosX, &TJovFxCaption::SetPosX),
                        Published("PosY", &TJovFxCaption::PosY, &TJovFxCaption::SetPosY)});
  return &info;
}

void TJovFxCaption::SetAngle(TJovAngle Value) {
  if (Value < 0 || Value > 360) return;
  // 360 is mapped before Store compares, so setting 360 on an angle of 0 counts as no change and
  // stays silent.
  Store(angle_, Value == 360 ? 0 : Value);
}

void TJovFxCaption::SetPosX(uint16_t Value) { Store(posX_, Value); }
void TJovFxCaption::SetPosY(uint16_t Value) { Store(posY_, Value); }

void TJovFxCaption::SetPosition(uint16_t X, uint16_t Y) {
  BeginUpdate();
  posX_ = X;
  posY_ = Y;
  // False ends the block quietly; calling SetPosX and SetPosY instead could notify for each.
  EndUpdate(false);
}

void TJovFxCaption::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TJovFxCaption*>(Source);
  // The base class then sorts out the rest: a plain TJov3DCaption gives its 3D values and leaves
  // angle and position alone.
  if (!source) return TJov3DCaption::Assign(Source);
  if (source == this) return;
  // One notification for everything: the 3D values are copied inside the
  // same update block.
  BeginUpdate();
  posX_ = source->posX_;
  posY_ = source->posY_;
  angle_ = source->angle_;
  TJov3DCaption::Assign(source);
}
