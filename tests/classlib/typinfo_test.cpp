// Published-property type information: every kind set and read back by
// name, declaration order with inherited properties first, type identity.
#include <gtest/gtest.h>

#include <memory>

#include "classes.h"
#include "typinfo.h"

namespace {

// Besides the enumeration itself, the macro makes its names and range known to the type
// information: the tests read 0 to 2 and "taCenter" from it.
ORVO_ENUM(TAlignment, taLeftJustify, taRightJustify, taCenter)
ORVO_ENUM(TFontStyle, fsBold, fsItalic, fsUnderline, fsStrikeOut)
using TFontStyles = TSet<TFontStyle>;
using TColor = int;
using TCursor = int;

// The component the tests inspect, with properties of many kinds: ordinals, a float, a set, a
// string, objects and an event. It owns lines_ and frees it, while buddy_ only points to a
// component that belongs to someone else.
class TSample : public TComponent {
  // Declares StaticClassType, which is defined after the class, and leaves the access public for
  // the members that follow.
  ORVO_CLASS(TSample, TComponent)
  explicit TSample(TComponent* AOwner) : TComponent(AOwner), lines_(new TStringList) {}
  ~TSample() override { delete lines_; }

  int Count() const { return count_; }
  void SetCount(int Value) { count_ = Value; }
  TColor Color() const { return color_; }
  void SetColor(TColor Value) { color_ = Value; }
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor Value) { cursor_ = Value; }
  char Accel() const { return accel_; }
  void SetAccel(char Value) { accel_ = Value; }
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment Value) { alignment_ = Value; }
  bool Checked() const { return checked_; }
  void SetChecked(bool Value) { checked_ = Value; }
  double Ratio() const { return ratio_; }
  void SetRatio(double Value) { ratio_ = Value; }
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles Value) { style_ = Value; }
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& Value) { caption_ = Value; }
  TStrings* Lines() const { return lines_; }
  // Copies the contents into the list the object owns; the caller keeps its own list, and the
  // pointer Lines returns stays the same.
  void SetLines(TStrings* Value) { lines_->Assign(Value); }
  TComponent* Buddy() const { return buddy_; }
  void SetBuddy(TComponent* Value) { buddy_ = Value; }
  // Published without a setter, to serve as the read-only property.
  int Handle() const { return 7; }

  TNotifyEvent OnClick;

  void Button1Click(TObject* Sender) { clickedBy = Sender; }
  // Has the signature of an event handler but is not published, so looking up its name must give
  // an empty string.
  void Other(TObject*) {}
  TObject* clickedBy = nullptr;

 private:
  int count_ = 0;
  TColor color_ = 0;
  TCursor cursor_ = 0;
  char accel_ = 'a';
  TAlignment alignment_ = taLeftJustify;
  bool checked_ = false;
  double ratio_ = 0;
  TFontStyles style_;
  std::string caption_;
  TStringList* lines_;
  TComponent* buddy_ = nullptr;
};

// GetPropList follows the order of this table, so moving an entry changes its result. TColor and
// TCursor are both plain int to the compiler, hence the named type information passed for them;
// Count passes none and gets that of int. The null setter makes Handle read-only.
TClass TSample::StaticClassType() {
  // Built on the first call and kept, so each call returns the same address and classes can be
  // compared by pointer.
  static const TClassInfo info = TClassInfo::Of<TSample>(
      "TSample",
      {Published("Count", &TSample::Count, &TSample::SetCount),
       Published("Color", &TSample::Color, &TSample::SetColor, IntegerTypeInfo("TColor")),
       Published("Cursor", &TSample::Cursor, &TSample::SetCursor, IntegerTypeInfo("TCursor")),
       Published("Accel", &TSample::Accel, &TSample::SetAccel),
       Published("Alignment", &TSample::Alignment, &TSample::SetAlignment),
       Published("Checked", &TSample::Checked, &TSample::SetChecked),
       Published("Ratio", &TSample::Ratio, &TSample::SetRatio),
       Published("Style", &TSample::Style, &TSample::SetStyle),
       Published("Caption", &TSample::Caption, &TSample::SetCaption),
       Published("Lines", &TSample::Lines, &TSample::SetLines),
       Published("Buddy", &TSample::Buddy, &TSample::SetBuddy),
       Published("Handle", &TSample::Handle, nullptr),
       PublishedField("OnClick", &TSample::OnClick)},
      {PublishedMethod("Button1Click", &TSample::Button1Click)});
  return &info;
}

// Redeclares nothing, adds one property: it comes after the inherited ones.
class TDerived : public TSample {
  ORVO_CLASS(TDerived, TSample)
  using TSample::TSample;
  int Extra() const { return extra_; }
  void SetExtra(int Value) { extra_ = Value; }

 private:
  int extra_ = 0;
};

// Lists only the property this class adds. Those of TSample are found through the parent class and
// need no entry here.
TClass TDerived::StaticClassType() {
  static const TClassInfo info =
      TClassInfo::Of<TDerived>("TDerived", {Published("Extra", &TDerived::Extra, &TDerived::SetExtra)});
  return &info;
}

}  // namespace

TEST(TypeInfo, PropertiesInDeclarationOrderInheritedFirst) {
  TDerived d(nullptr);
  std::vector<std::string> names;
  for (PPropInfo p : GetPropList(&d)) names.push_back(p->Name);
  // Name and Tag come from TComponent, the oldest ancestor with properties here, then those of
  // TSample, then Extra.
  const std::vector<std::string> expected = {"Name", "Tag",     "Count", "Color", "Cursor", "Accel",  "Alignment",
                                             "Checked", "Ratio", "Style", "Caption", "Lines", "Buddy", "Handle",
                                             "OnClick", "Extra"};
  EXPECT_EQ(names, expected);
  // Lookup ignores case, and both spellings give the same entry, not just equal ones.
  EXPECT_EQ(GetPropInfo(&d, "cAPTION"), GetPropInfo(&d, "Caption"));
  EXPECT_EQ(GetPropInfo(&d, "Nope"), nullptr);
  // Asking for the entry of an unknown name gives null, but reading a value through such a name
  // throws.
  EXPECT_THROW(GetOrdProp(&d, "Nope"), EPropertyError);
}

TEST(TypeInfo, KindsAndTypeIdentity) {
  TSample s(nullptr);
  // A bool counts as an enumeration, not as an integer, while Color and Cursor keep the integer
  // kind in spite of their own type names.
  const struct { const char* name; TTypeKind kind; } cases[] = {
      {"Count", tkInteger},     {"Color", tkInteger},  {"Cursor", tkInteger}, {"Accel", tkChar},
      {"Alignment", tkEnumeration}, {"Checked", tkEnumeration}, {"Ratio", tkFloat}, {"Style", tkSet},
      {"Caption", tkLString},   {"Lines", tkClass},    {"Buddy", tkClass},    {"OnClick", tkMethod},
  };
  for (const auto& c : cases) EXPECT_EQ(PropType(&s, c.name), c.kind) << c.name;

  PTypeInfo color = GetPropInfo(&s, "Color")->PropType;
  PTypeInfo cursor = GetPropInfo(&s, "Cursor")->PropType;
  PTypeInfo count = GetPropInfo(&s, "Count")->PropType;
  // Type identity is a matter of pointers: the same name gives the same pointer again. Color,
  // Cursor and Count all hold an int and share tkInteger, yet they have three different type
  // infos.
  EXPECT_EQ(color, IntegerTypeInfo("TColor"));
  EXPECT_NE(color, cursor);
  EXPECT_NE(color, count);
  EXPECT_EQ(count, TypeInfo<int>());
  EXPECT_EQ(color->Name, "TColor");
  EXPECT_EQ(cursor->Name, "TCursor");
  PTypeInfo checked = GetPropInfo(&s, "Checked")->PropType;
  EXPECT_EQ(checked, TypeInfo<bool>());
  EXPECT_EQ(checked->Name, "Boolean");
  EXPECT_NE(checked, GetPropInfo(&s, "Alignment")->PropType);

  PTypeInfo alignment = GetPropInfo(&s, "Alignment")->PropType;
  EXPECT_EQ(alignment->Name, "TAlignment");
  EXPECT_EQ(alignment->MinValue, 0);
  EXPECT_EQ(alignment->MaxValue, 2);
  EXPECT_EQ(GetEnumName(alignment, 2), "taCenter");
  // One past the last value gives an empty name instead of an error.
  EXPECT_EQ(GetEnumName(alignment, 3), "");
  EXPECT_EQ(GetEnumValue(alignment, "TARIGHTJUSTIFY"), 1);
  // An unknown identifier gives -1, which lies outside the range of the enumeration and so cannot
  // be taken for a member.
  EXPECT_EQ(GetEnumValue(alignment, "taNone"), -1);
  EXPECT_EQ(GetEnumName(checked, 1), "True");

  PTypeInfo style = GetPropInfo(&s, "Style")->PropType;
  // Stops the test on null, since the lines after it read through the pointer.
  ASSERT_NE(style->CompType, nullptr);
  EXPECT_EQ(style->CompType, TypeInfo<TFontStyle>());
  EXPECT_EQ(GetEnumName(style->CompType, 1), "fsItalic");

  // The class is the one the getter declares, TStrings, and not the TStringList the object really
  // holds.
  EXPECT_EQ(GetPropInfo(&s, "Lines")->PropType->ClassType, TStrings::StaticClassType());
  EXPECT_EQ(GetPropInfo(&s, "Buddy")->PropType->ClassType, TComponent::StaticClassType());
}

TEST(TypeInfo, SetAndReadBackEveryKindByName) {
  TSample s(nullptr);
  SetOrdProp(&s, "Count", -12);
  // The top bit is set, so the value is negative as an int; it must come back with all its 32
  // bits.
  SetOrdProp(&s, "Color", int(0x8000000F));
  SetOrdProp(&s, "Accel", 'Q');
  SetOrdProp(&s, "Alignment", taCenter);
  SetOrdProp(&s, "Checked", 1);
  SetFloatProp(&s, "Ratio", 2.5);
  // A set travels as a bit mask, one bit per member: fsBold is bit 0 and fsUnderline bit 2, so 1 +
  // 4 = 5, read back below as 0b101.
  SetOrdProp(&s, "Style", int(TFontStyles{fsBold, fsUnderline}.Mask()));
  SetStrProp(&s, "Caption", "Hello");
  // Name is inherited from TComponent and is reached by the same call as the properties of the
  // class itself.
  SetStrProp(&s, "Name", "Sample1");
  TComponent buddy(nullptr);
  SetObjectProp(&s, "Buddy", &buddy);

  EXPECT_EQ(s.Count(), -12);
  EXPECT_EQ(GetOrdProp(&s, "Count"), -12);
  EXPECT_EQ(GetOrdProp(&s, "Color"), int(0x8000000F));
  EXPECT_EQ(s.Accel(), 'Q');
  EXPECT_EQ(s.Alignment(), taCenter);
  EXPECT_TRUE(s.Checked());
  EXPECT_DOUBLE_EQ(GetFloatProp(&s, "Ratio"), 2.5);
  EXPECT_EQ(s.Style(), (TFontStyles{fsBold, fsUnderline}));
  EXPECT_EQ(GetOrdProp(&s, "Style"), 0b101);
  EXPECT_EQ(GetStrProp(&s, "Caption"), "Hello");
  EXPECT_EQ(s.Name(), "Sample1");
  EXPECT_EQ(GetObjectProp(&s, "Buddy"), &buddy);
  EXPECT_EQ(GetObjectProp(&s, "Lines"), s.Lines());

  // A wrong class for an object property, a wrong kind, a read-only one.
  TStringList other;
  // The value is an object, so the kind fits, but a TStringList is not a TComponent. That is a
  // cast error, unlike the property errors below.
  EXPECT_THROW(SetObjectProp(&s, "Buddy", &other), EInvalidCast);
  EXPECT_THROW(SetStrProp(&s, "Count", "1"), EPropertyError);
  EXPECT_THROW(SetOrdProp(&s, "Handle", 1), EPropertyError);
  EXPECT_EQ(GetOrdProp(&s, "Handle"), 7);

  // An identifier the enumeration lacks looks up as -1; values outside the
  // range leave the property as it was. A set keeps only its own members.
  PTypeInfo alignment = GetPropInfo(&s, "Alignment")->PropType;
  // The last member is taCenter with 2, so 3 is the first value above the range, as -1 is the
  // first below it.
  for (int bad : {GetEnumValue(alignment, "taNowhere"), 3})
    EXPECT_THROW(SetOrdProp(&s, "Alignment", bad), EPropertyError) << bad;
  EXPECT_EQ(s.Alignment(), taCenter);
  // Boolean has the range 0 to 1, so 2 is refused and not taken as true.
  EXPECT_THROW(SetOrdProp(&s, "Checked", 2), EPropertyError);
  EXPECT_TRUE(s.Checked());
  // -1 has all bits set. TFontStyle has four members, so only bits 0 to 3 remain: 0b1111. Unlike
  // an enumeration, a set drops the excess without throwing.
  SetOrdProp(&s, "Style", -1);
  EXPECT_EQ(GetOrdProp(&s, "Style"), 0b1111);
}

TEST(TypeInfo, MethodsByNameAndBack) {
  TSample s(nullptr);
  PPropInfo onClick = GetPropInfo(&s, "OnClick");
  EXPECT_FALSE(GetMethodProp(&s, onClick).Assigned());
  EXPECT_EQ(MethodName(GetMethodProp(&s, onClick)), "");

  // The result joins the code of the method with &s, so it can be set on an event and called
  // without naming the object again.
  TMethod m = MethodAddress(&s, "button1click");
  ASSERT_TRUE(m.Assigned());
  SetMethodProp(&s, onClick, m);
  ASSERT_TRUE(s.OnClick);
  s.OnClick(&s);
  EXPECT_EQ(s.clickedBy, &s);
  EXPECT_EQ(MethodName(GetMethodProp(&s, onClick)), "Button1Click");

  // A handler bound in code to a published method is named too; others not.
  s.OnClick = TNotifyEvent(&s, &TSample::Button1Click);
  EXPECT_EQ(MethodName(GetMethodProp(&s, onClick)), "Button1Click");
  s.OnClick = TNotifyEvent(&s, &TSample::Other);
  EXPECT_EQ(MethodName(GetMethodProp(&s, onClick)), "");
  EXPECT_FALSE(MethodAddress(&s, "Missing").Assigned());

  // An empty method clears the event.
  SetMethodProp(&s, onClick, TMethod());
  EXPECT_FALSE(s.OnClick);

  // A form's published method set, by name, on another component's event.
  TSample button(nullptr);
  SetMethodProp(&button, "onclick", MethodAddress(&s, "Button1Click"));
  ASSERT_TRUE(button.OnClick);
  // The handler still runs on s, because the method carries its own object; button is only the
  // sender.
  button.OnClick(&button);
  EXPECT_EQ(s.clickedBy, &button);
  EXPECT_EQ(GetMethodProp(&button, "OnClick").Data, &s);
  EXPECT_EQ(MethodName(GetMethodProp(&button, "OnClick")), "Button1Click");
  // Only published methods can be set by their identity.
  EXPECT_THROW(SetMethodProp(&button, "OnClick", TNotifyEvent(&s, &TSample::Other).Method()), EPropertyError);
}

TEST(TypeInfo, IntegerIdentifiersRegisteredPerType) {
  PTypeInfo color = IntegerTypeInfo("TColor");
  // A type without registered identifiers gives an empty function, so a caller has to test the
  // result before calling it.
  EXPECT_FALSE(FindIdentToInt(IntegerTypeInfo("TNoConsts")));
  RegisterIntegerConsts(
      color,
      [](const std::string& id, int& v) {
        // Returning false tells the caller that the identifier is unknown; v is left as it was.
        if (!SameText(id, "clRed")) return false;
        v = 0xFF;
        return true;
      },
      [](int v, std::string& id) {
        if (v != 0xFF) return false;
        id = "clRed";
        return true;
      });
  int v = 0;
  // The lookup returns the registered function itself, which is then called. Ignoring case is the
  // work of SameText in that function.
  EXPECT_TRUE(FindIdentToInt(color)("CLRED", v));
  EXPECT_EQ(v, 0xFF);
  std::string id;
  // The way back gives the spelling the function chose, clRed, whatever spelling was used to look
  // it up.
  EXPECT_TRUE(FindIntToIdent(color)(0xFF, id));
  EXPECT_EQ(id, "clRed");
}
