// The 3D caption effect values: defaults, change notifications, the angle's
// range, the position set quietly, and Assign between the two kinds.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "jovtextfx.h"

namespace {

// Takes over the object's OnChange. The handler holds this counter's address, so the counter must
// stay where it was made for as long as the object can still report changes.
struct Counted {
  explicit Counted(TJovObject& o) {
    o.OnChange = [this](TObject*) { ++changes; };
  }
  int changes = 0;
};

TEST(TextEffect, Defaults) {
  TJovFxCaption fx;
  EXPECT_EQ(fx.DisabledStyle(), dsAuto);
  EXPECT_EQ(fx.LightDepth(), 1);
  EXPECT_EQ(fx.ShadowDepth(), 1);
  EXPECT_EQ(fx.LightColor(), TColor(0x80000014));
  EXPECT_EQ(fx.ShadowColor(), TColor(0x80000010));
  EXPECT_EQ(fx.Style(), tdNone);
  EXPECT_EQ(fx.Tracing(), 0);
  EXPECT_EQ(fx.Angle(), 0);
  EXPECT_EQ(fx.PosX(), 0);
  EXPECT_EQ(fx.PosY(), 0);
}

// Every setter runs through the same three checks: a new value is told once, the same value again
// is not told, and nothing is told inside an update block. A new property needs only one more row.
TEST(TextEffect, SettersNotifyOnlyChanges) {
  struct Case {
    const char* name;
    std::function<void(TJovFxCaption&)> set;
    std::function<bool(const TJovFxCaption&)> check;
  };
  const Case cases[] = {
      {"DisabledStyle", [](auto& f) { f.SetDisabledStyle(ds3d); }, [](auto& f) { return f.DisabledStyle() == ds3d; }},
      {"LightDepth", [](auto& f) { f.SetLightDepth(3); }, [](auto& f) { return f.LightDepth() == 3; }},
      {"ShadowDepth", [](auto& f) { f.SetShadowDepth(4); }, [](auto& f) { return f.ShadowDepth() == 4; }},
      {"LightColor", [](auto& f) { f.SetLightColor(clRed); }, [](auto& f) { return f.LightColor() == clRed; }},
      {"ShadowColor", [](auto& f) { f.SetShadowColor(clLime); }, [](auto& f) { return f.ShadowColor() == clLime; }},
      {"Style", [](auto& f) { f.SetStyle(tdRaisedShadow); }, [](auto& f) { return f.Style() == tdRaisedShadow; }},
      {"Tracing", [](auto& f) { f.SetTracing(-2); }, [](auto& f) { return f.Tracing() == -2; }},
      {"Angle", [](auto& f) { f.SetAngle(45); }, [](auto& f) { return f.Angle() == 45; }},
      {"PosX", [](auto& f) { f.SetPosX(7); }, [](auto& f) { return f.PosX() == 7; }},
      {"PosY", [](auto& f) { f.SetPosY(9); }, [](auto& f) { return f.PosY() == 9; }},
  };
  for (const Case& c : cases) {
    // Each row gets a fresh object, so the row's value differs from the default and the first call
    // is a real change.
    TJovFxCaption fx;
    Counted count(fx);
    c.set(fx);
    EXPECT_TRUE(c.check(fx)) << c.name;
    EXPECT_EQ(count.changes, 1) << c.name;
    c.set(fx);  // the same value again
    EXPECT_EQ(count.changes, 1) << c.name;
    // Inside an update block nothing is told.
    TJovFxCaption quiet;
    Counted none(quiet);
    // The block is left open on purpose of the check: what might be told when it ends is not
    // looked at here.
    quiet.BeginUpdate();
    c.set(quiet);
    EXPECT_EQ(none.changes, 0) << c.name;
  }
}

TEST(TextEffect, AngleRange) {
  TJovFxCaption fx;
  Counted count(fx);
  fx.SetAngle(90);
  fx.SetAngle(360);
  // A full turn is stored as 0, which is a change from 90 and the second notification. The values
  // 361 and -1 are ignored: wrapped round they would have given 1 and 359 and two more
  // notifications.
  EXPECT_EQ(fx.Angle(), 0);
  EXPECT_EQ(count.changes, 2);
  fx.SetAngle(361);
  fx.SetAngle(-1);
  EXPECT_EQ(fx.Angle(), 0);
  EXPECT_EQ(count.changes, 2);
}

TEST(TextEffect, SetPositionIsQuiet) {
  TJovFxCaption fx;
  Counted count(fx);
  // Both coordinates change and the counter stays at 0, unlike with SetPosX and SetPosY, which
  // each report their change.
  fx.SetPosition(10, 20);
  EXPECT_EQ(fx.PosX(), 10);
  EXPECT_EQ(fx.PosY(), 20);
  EXPECT_EQ(count.changes, 0);
  // And the object reports changes again afterwards.
  fx.SetStyle(tdShadow);
  EXPECT_EQ(count.changes, 1);
}

TEST(TextEffect, Assign) {
  TJovFxCaption source;
  // Every value set here differs from its default, so a value that Assign left out would show up
  // below.
  source.SetStyle(tdSunkenShadow);
  source.SetLightDepth(2);
  source.SetShadowDepth(3);
  source.SetLightColor(clYellow);
  source.SetShadowColor(clNavy);
  source.SetDisabledStyle(dsNone);
  source.SetTracing(4);
  source.SetAngle(30);
  source.SetPosition(5, 6);

  TJovFxCaption fx;
  Counted count(fx);
  fx.Assign(&source);
  // Ten values arrive, but the change is told once for the whole assignment.
  EXPECT_EQ(count.changes, 1);
  EXPECT_EQ(fx.Style(), tdSunkenShadow);
  EXPECT_EQ(fx.LightDepth(), 2);
  EXPECT_EQ(fx.ShadowDepth(), 3);
  EXPECT_EQ(fx.LightColor(), clYellow);
  EXPECT_EQ(fx.ShadowColor(), clNavy);
  EXPECT_EQ(fx.DisabledStyle(), dsNone);
  EXPECT_EQ(fx.Tracing(), 4);
  EXPECT_EQ(fx.Angle(), 30);
  EXPECT_EQ(fx.PosX(), 5);
  EXPECT_EQ(fx.PosY(), 6);

  // Assigning an object to itself changes nothing and so tells nothing.
  fx.Assign(&fx);
  EXPECT_EQ(count.changes, 1);

  // A plain 3D effect gives its own values only.
  TJov3DCaption plain;
  plain.SetStyle(tdRaised);
  fx.Assign(&plain);
  EXPECT_EQ(count.changes, 2);
  EXPECT_EQ(fx.Style(), tdRaised);
  // The light depth falls back from 2 to 1, the plain effect's default, because that value exists
  // in both kinds. Angle and position exist only in the larger kind and keep 30 and 5.
  EXPECT_EQ(fx.LightDepth(), 1);
  EXPECT_EQ(fx.Angle(), 30);
  EXPECT_EQ(fx.PosX(), 5);

  // A plain one takes the 3D values of an Fx one.
  TJov3DCaption into;
  into.Assign(&source);
  EXPECT_EQ(into.Style(), tdSunkenShadow);

  TFont font;
  // A source of an unrelated class is refused with an exception and not silently skipped.
  EXPECT_THROW(fx.Assign(&font), EConvertError);
}

}  // namespace
