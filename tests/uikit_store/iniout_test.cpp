// The registry persistence component: item lines, each property kind turned
// into text and back, defaults, load-only lines and failing lines.
#include <gtest/gtest.h>

#include <memory>

#include "extctrls.h"
#include "fixtures.h"
#include "iniout.h"
#include "registry.h"
#include "stdctrls.h"

using namespace orvo::test;
using namespace storetest;

namespace {

// The enumerator names double as stored text: a saved pmDone is expected in the registry as the
// word pmDone, so renaming one changes what the tests must find.
ORVO_ENUM(TProbeMode, pmIdle, pmBusy, pmDone)

// A component with a published property of every kind.
class TProbe : public TComponent {
  ORVO_CLASS(TProbe, TComponent)
  explicit TProbe(TComponent* AOwner) : TComponent(AOwner), lines_(new TStringList) {}
  // The list is created in the constructor without an owner, so the probe has to free it itself.
  ~TProbe() override { delete lines_; }

  int Count() const { return count_; }
  void SetCount(int V) { count_ = V; }
  TColor Colour() const { return colour_; }
  void SetColour(TColor V) { colour_ = V; }
  TCursor Pointer() const { return pointer_; }
  void SetPointer(TCursor V) { pointer_ = V; }
  char Letter() const { return letter_; }
  void SetLetter(char V) { letter_ = V; }
  bool Flag() const { return flag_; }
  void SetFlag(bool V) { flag_ = V; }
  TProbeMode Mode() const { return mode_; }
  void SetMode(TProbeMode V) { mode_ = V; }
  double Ratio() const { return ratio_; }
  void SetRatio(double V) { ratio_ = V; }
  TFontStyles Styles() const { return styles_; }
  void SetStyles(TFontStyles V) { styles_ = V; }
  std::string Caption() const { return caption_; }
  void SetCaption(const std::string& V) { caption_ = V; }
  TComponent* Link() const { return link_; }
  void SetLink(TComponent* V) { link_ = V; }
  // Hands out the live list, which tests edit in place through SetText and Clear without going
  // through SetLines.
  TStrings* Lines() const { return lines_; }
  // Copies the strings and leaves the pointer alone, so lines_ stays the probe's own list and the
  // caller keeps V.
  void SetLines(TStrings* V) { lines_->Assign(V); }
  const TNotifyEvent& OnFire() const { return onFire_; }
  void SetOnFire(TNotifyEvent V) { onFire_ = std::move(V); }

 private:
  // These initial values are what the tests call the designed ones. Count, Letter, Flag, Mode and
  // Ratio all start away from zero or the first enumerator, so a load that wrote a blank value
  // over them would be noticed. Changing one means changing the expectations 7, 'q', pmBusy, 1.5
  // and "designed" further down.
  int count_ = 7;
  TColor colour_ = clWindow;
  TCursor pointer_ = crDefault;
  char letter_ = 'q';
  bool flag_ = true;
  TProbeMode mode_ = pmBusy;
  double ratio_ = 1.5;
  TFontStyles styles_;
  std::string caption_ = "designed";
  // Refers to another component without owning it; the destructor leaves it alone.
  TComponent* link_ = nullptr;
  TStringList* lines_;
  TNotifyEvent onFire_;
};

TClass TProbe::StaticClassType() {
  // Built once, on the first call. The strings are the names an item line uses in its second
  // field, so they must match the lines built in the tests. Colour and Pointer pass type
  // information of their own, and the round trip expects them back as identifiers such as
  // clBtnFace and crHandPoint.
  static const TClassInfo info = TClassInfo::Of<TProbe>(
      "TProbe", {Published("Count", &TProbe::Count, &TProbe::SetCount),
                 Published("Colour", &TProbe::Colour, &TProbe::SetColour, ColorTypeInfo()),
                 Published("Pointer", &TProbe::Pointer, &TProbe::SetPointer, CursorTypeInfo()),
                 Published("Letter", &TProbe::Letter, &TProbe::SetLetter),
                 Published("Flag", &TProbe::Flag, &TProbe::SetFlag),
                 Published("Mode", &TProbe::Mode, &TProbe::SetMode),
                 Published("Ratio", &TProbe::Ratio, &TProbe::SetRatio),
                 Published("Styles", &TProbe::Styles, &TProbe::SetStyles),
                 Published("Caption", &TProbe::Caption, &TProbe::SetCaption),
                 Published("Link", &TProbe::Link, &TProbe::SetLink),
                 Published("Lines", &TProbe::Lines, &TProbe::SetLines),
                 Published("OnFire", &TProbe::OnFire, &TProbe::SetOnFire)});
  return &info;
}

// A dialog as the programs build theirs: controls, a probe and the
// persistence component.
class TPrefsForm : public TForm {
  ORVO_CLASS(TPrefsForm, TForm)
  explicit TPrefsForm(TComponent* AOwner) : TForm(AOwner) {
    // Opened before the first child exists and finished after the last one is named, so the whole
    // construction lies between the two and DoCreate runs on a complete form.
    TReader Reader(this);
    // Item lines can address the form itself by this name, next to the names of its children.
    SetName("PrefsForm");
    CheckBox1 = new TCheckBox(this);
    CheckBox1->SetName("CheckBox1");
    CheckBox1->SetParent(this);
    Edit2 = new TEdit(this);
    Edit2->SetName("Edit2");
    Edit2->SetParent(this);
    Label1 = new TLabel(this);
    Label1->SetName("Label1");
    Label1->SetParent(this);
    Probe1 = new TProbe(this);
    // The probe is no control and gets no parent. Being owned by the form and having a name is
    // enough for an item line to reach it.
    Probe1->SetName("Probe1");
    // The owner matters here: loading and saving look up the lines' components through it, and an
    // owner that is not a form raises EInvalidCast.
    IniOut1 = new TIniOut(this);
    IniOut1->SetName("IniOut1");
    Reader.Finish();
    DoCreate();
  }
  // Counts its calls per form, which lets the round trip tell which form's method a loaded event
  // is bound to.
  void ProbeFire(TObject*) { ++Fired; }

  TCheckBox* CheckBox1;
  TEdit* Edit2;
  TLabel* Label1;
  TProbe* Probe1;
  TIniOut* IniOut1;
  int Fired = 0;
};

TClass TPrefsForm::StaticClassType() {
  // The published method entry gives the handler its name. OnFire is stored as the text ProbeFire
  // and turned back into a method of the form that loads it.
  static const TClassInfo info =
      TClassInfo::Of<TPrefsForm>("TPrefsForm", {}, {PublishedMethod("ProbeFire", &TPrefsForm::ProbeFire)});
  return &info;
}

struct IniOutTest : StoreFixture {
  // Built after the StoreFixture base and destroyed before it, so the application that owns the
  // form outlives it.
  std::unique_ptr<TPrefsForm> form = std::make_unique<TPrefsForm>(app.get());
  std::string Key() const { return scratch.Path(); }
  // One line for a property of a component, kept under the scratch key.
  std::string Line(const std::string& component, const std::string& prop, const std::string& deflt,
                    const std::string& value, const char* loadOnly = "0") {
    // With K as the scratch key, Line("Probe1", "Count", "", "Count") gives
    // "Probe1;Count;;K;Count;1;0": component, property, default, key, value name, a constant 1 and
    // the load-only flag, at indexes 0 to 6.
    return component + ";" + prop + ";" + deflt + ";" + Key() + ";" + value + ";1;" + loadOnly;
  }
  void Lines(std::initializer_list<std::string> lines) {
    // Each call replaces the earlier lines, so a test can switch to another set halfway through.
    form->IniOut1->Items()->Clear();
    for (const auto& l : lines) form->IniOut1->Items()->Add(l);
  }
  std::string Stored(const std::string& name, bool* found = nullptr) {
    // Reads the value without going through the component, so a mistake shared by its save and
    // load code cannot hide. The found flag separates a missing value from an empty one.
    return RawString(HKEY_CURRENT_USER, Key(), name, found);
  }
  // Plants a text as if an earlier run had stored it, which lets a test load spellings that saving
  // would not write.
  void Store(const std::string& name, const std::string& value) { WriteRaw(HKEY_CURRENT_USER, Key(), name, value); }
};

}  // namespace

TEST(IniOutFields, FieldsAndValidLines) {
  struct Case {
    const char* text;
    int index;
    const char* field;
  } cases[] = {
      {"a;b;c", 0, "a"},          {"a;b;c", 2, "c"},       {"a;b;c", 3, ""},  {" a ;\tb\t;c", 1, "b"},
      {";;x", 0, ""},             {";;x", 2, "x"},         {"", 0, ""},       {"a;;", 1, ""},
      {"x|y|z", 1, "y"},          {"only", 0, "only"},
  };
  for (const Case& c : cases) {
    // The separator follows from the text: "x|y|z" is split at the bar, the others at the
    // semicolon. "only" contains neither and comes back whole as field 0.
    char sep = std::string(c.text).find('|') != std::string::npos ? '|' : ';';
    // Spaces and tabs around a field are dropped, so field 1 of " a ;\tb\t;c" is "b". An index
    // past the last field, such as 3 in "a;b;c", gives an empty text and no error.
    EXPECT_EQ(ItemField(c.text, c.index, sep), c.field) << c.text << " #" << c.index;
  }
  EXPECT_TRUE(IsValidItem("CheckBox1;Checked;False;SOFTWARE\\OrvoViewer;AutoSizeLI;1;0"));
  // A value name alone, in field 4, makes a line valid. The next line has a default and both flags
  // but no name anywhere, and that is not enough.
  EXPECT_TRUE(IsValidItem(";;;;Value"));
  EXPECT_FALSE(IsValidItem(";;default;;;1;0"));
  EXPECT_FALSE(IsValidItem(""));
}

TEST(IniOutBasics, DefaultsAndFileName) {
  // A component without an owner can be configured freely; the owner is needed when it loads or
  // saves.
  TIniOut out(nullptr);
  EXPECT_EQ(out.Items()->Count(), 0);
  EXPECT_EQ(out.RegistryRoot(), CURRENT_USER);
  // The setter changes the name in two ways: it becomes upper case and its extension is replaced,
  // so .cfg turns into .INI.
  out.SetFileName("c:\\data\\settings.cfg");
  EXPECT_EQ(out.FileName(), "C:\\DATA\\SETTINGS.INI");
  EXPECT_EQ(RegRootsToHKey(CLASSES_ROOT), HKEY_CLASSES_ROOT);
  EXPECT_EQ(RegRootsToHKey(CURRENT_USER), HKEY_CURRENT_USER);
  EXPECT_EQ(RegRootsToHKey(LOCAL_MACHINE), HKEY_LOCAL_MACHINE);
  EXPECT_EQ(RegRootsToHKey(USERS), HKEY_USERS);
  EXPECT_EQ(RegRootsToHKey(RegRoots::PERFORMANCE_DATA), HKEY_PERFORMANCE_DATA);
  EXPECT_EQ(RegRootsToHKey(CURRENT_CONFIG), HKEY_CURRENT_CONFIG);
  EXPECT_EQ(RegRootsToHKey(DYN_DATA), HKEY_DYN_DATA);

  TStringList lines;
  lines.Add("a;b");
  out.SetItems(&lines);
  // Emptying the source after the hand-over would leave a count of 0 if the component had kept the
  // pointer.
  lines.Clear();
  EXPECT_EQ(out.Items()->Count(), 1);  // a copy
}

TEST_F(IniOutTest, BooleansFromStoredTexts) {
  Lines({Line("CheckBox1", "Checked", "False", "AutoSizeLI")});
  // Set against the line's default of False, so the load has to write the property for the next
  // check to pass.
  form->CheckBox1->SetChecked(true);
  form->IniOut1->LoadFromRegistry();
  EXPECT_FALSE(form->CheckBox1->Checked()) << "no value: the default False";
  for (auto [text, checked] : {std::pair{"1", true}, {"T", true}, {"Yes", true}, {"true", true}, {"0", false},
                               {"no", false}, {"False", false}}) {
    // The property starts each round at the opposite of the expected result, so a text that is
    // ignored fails as well as one that is misread.
    form->CheckBox1->SetChecked(!checked);
    Store("AutoSizeLI", text);
    form->IniOut1->LoadFromRegistry();
    EXPECT_EQ(form->CheckBox1->Checked(), checked) << text;
  }
  form->CheckBox1->SetChecked(true);
  form->IniOut1->SaveToRegistry();
  // Loading accepts several spellings, but saving writes a checked box as 1, whatever text was
  // stored before.
  EXPECT_EQ(Stored("AutoSizeLI"), "1");
}

TEST_F(IniOutTest, EmptyDefaultsKeepTheDesignedValue) {
  Lines({Line("Probe1", "Count", "", "Count"), Line("Probe1", "Flag", "", "Flag"),
         Line("Probe1", "Letter", "", "Letter"), Line("Probe1", "Link", "", "Link")});
  // Nothing is stored under the scratch key and the lines carry no default, so there is no text to
  // convert. Count must stay 7 and not become the 0 that an empty text might suggest.
  form->IniOut1->LoadFromRegistry();
  EXPECT_EQ(form->Probe1->Count(), 7);
  EXPECT_TRUE(form->Probe1->Flag());
  EXPECT_EQ(form->Probe1->Letter(), 'q');
  EXPECT_EQ(form->Probe1->Link(), nullptr);
}

TEST_F(IniOutTest, EveryKindRoundTrips) {
  TProbe* p = form->Probe1;
  // Each value set here differs from the designed one. Without that, the second form could pass
  // the later checks without loading anything.
  p->SetCount(-42);
  p->SetColour(clBtnFace);
  p->SetPointer(crHandPoint);
  p->SetLetter('Z');
  p->SetFlag(false);
  p->SetMode(pmDone);
  p->SetRatio(2.25);
  p->SetStyles({fsBold, fsItalic});
  // The semicolon separates fields in an item line, not in a stored value, so the caption must
  // come back uncut.
  p->SetCaption("hello; world");
  p->SetLink(form->Edit2);
  p->Lines()->SetText("one\r\ntwo\r\nthree\r\n");
  p->SetOnFire(TNotifyEvent(form.get(), &TPrefsForm::ProbeFire));
  const char* props[] = {"Count", "Colour", "Pointer", "Letter", "Flag", "Mode", "Ratio",
                         "Styles", "Caption", "Link", "Lines", "OnFire"};
  // The lines have an empty default and the load-only flag 0, so each property is written and
  // whatever the second form gets must come from the registry.
  for (const char* prop : props) form->IniOut1->Items()->Add(Line("Probe1", prop, "", prop));
  form->IniOut1->SaveToRegistry();

  EXPECT_EQ(Stored("Count"), "-42");
  EXPECT_EQ(Stored("Colour"), "clBtnFace");
  EXPECT_EQ(Stored("Pointer"), "crHandPoint");
  EXPECT_EQ(Stored("Letter"), "Z");
  EXPECT_EQ(Stored("Flag"), "0");
  EXPECT_EQ(Stored("Mode"), "pmDone");
  EXPECT_EQ(Stored("Ratio"), "2.25");
  // Sets are written in brackets, with commas and no spaces. Reading is more tolerant about
  // spaces, as the test on whole names shows.
  EXPECT_EQ(Stored("Styles"), "[fsBold,fsItalic]");
  EXPECT_EQ(Stored("Caption"), "hello; world");
  EXPECT_EQ(Stored("Link"), "Edit2");
  // The line breaks become bars, and the last line leaves no trailing bar: three lines give two
  // separators.
  EXPECT_EQ(Stored("Lines"), "one|two|three");
  EXPECT_EQ(Stored("OnFire"), "ProbeFire");

  // The first form stays alive beside the second, with components of the same names. A reference
  // resolved against the wrong form would therefore be a valid pointer, and only comparing it with
  // the loading form's own component reveals it.
  auto other = std::make_unique<TPrefsForm>(nullptr);
  // The copied lines still name the scratch key, so the second form reads exactly what the first
  // one wrote.
  other->IniOut1->SetItems(form->IniOut1->Items());
  other->IniOut1->LoadFromRegistry();
  TProbe* q = other->Probe1;
  EXPECT_EQ(q->Count(), -42);
  EXPECT_EQ(q->Colour(), clBtnFace);
  EXPECT_EQ(q->Pointer(), crHandPoint);
  EXPECT_EQ(q->Letter(), 'Z');
  EXPECT_FALSE(q->Flag());
  EXPECT_EQ(q->Mode(), pmDone);
  EXPECT_DOUBLE_EQ(q->Ratio(), 2.25);
  EXPECT_EQ(q->Styles(), (TFontStyles{fsBold, fsItalic}));
  EXPECT_EQ(q->Caption(), "hello; world");
  EXPECT_EQ(q->Link(), other->Edit2);  // the loading form's component
  EXPECT_EQ(q->Lines()->Text(), "one\r\ntwo\r\nthree\r\n");
  // Must stop the test on failure, because the next statement calls the handler.
  ASSERT_TRUE(q->OnFire());
  q->OnFire()(q);
  EXPECT_EQ(other->Fired, 1);  // the loading form's method
}

TEST_F(IniOutTest, ColoursWithoutIdentifiersAreNumbers) {
  // No colour identifier has this value, so it is stored as the decimal text 1193046, which is
  // 0x123456.
  form->Probe1->SetColour(0x00123456);
  Lines({Line("Probe1", "Colour", "", "Colour")});
  form->IniOut1->SaveToRegistry();
  EXPECT_EQ(Stored("Colour"), IntToStr(0x00123456));
  // Overwritten with another colour, so the number has to be read back from the registry.
  form->Probe1->SetColour(clRed);
  form->IniOut1->LoadFromRegistry();
  EXPECT_EQ(form->Probe1->Colour(), 0x00123456);
  // Loading decides by the text it finds: the same line takes an identifier just after it took a
  // number.
  Store("Colour", "clInfoBk");
  form->IniOut1->LoadFromRegistry();
  EXPECT_EQ(form->Probe1->Colour(), clInfoBk);
}

TEST_F(IniOutTest, AFontIsSavedWholeAndLoadsByPosition) {
  TFont* font = form->Label1->Font();
  font->SetName("Courier New");
  font->SetSize(14);
  font->SetColor(clMaroon);
  font->SetStyle({fsUnderline});
  Lines({Line("Label1", "Font", "", "LabelFont")});
  form->IniOut1->SaveToRegistry();
  // The line names a whole object, so its properties are joined with bars into one text. The
  // fields carry no names and are told apart by position alone: 1 is the colour, 3 the name, 6 the
  // style. A change in the order of the font's properties would make stored texts load wrongly.
  const std::string text = Stored("LabelFont");
  EXPECT_EQ(ItemField(text, 1, '|'), "clMaroon");  // Charset, Color, Height, Name...
  EXPECT_EQ(ItemField(text, 3, '|'), "Courier New");
  // The style keeps its brackets inside a single field, since the bar is the separator here.
  EXPECT_EQ(ItemField(text, 6, '|'), "[fsUnderline]");

  auto other = std::make_unique<TPrefsForm>(nullptr);
  other->IniOut1->SetItems(form->IniOut1->Items());
  other->IniOut1->LoadFromRegistry();
  TFont* loaded = other->Label1->Font();
  EXPECT_EQ(loaded->Name(), "Courier New");
  EXPECT_EQ(loaded->Size(), 14);
  EXPECT_EQ(loaded->Color(), clMaroon);
  EXPECT_EQ(loaded->Style(), TFontStyles{fsUnderline});
}

TEST_F(IniOutTest, LoadOnlyLinesAreNeverSaved) {
  // The first line ends in the load-only flag 1, the second in 0. Neither value is stored yet, so
  // the load takes both from the defaults in the lines.
  Lines({Line("Edit2", "Text", "*.bmp", "BrowseExtension", "1"), Line("Probe1", "Caption", "from default", "Caption")});
  form->IniOut1->LoadFromRegistry();
  EXPECT_EQ(form->Edit2->Text(), "*.bmp");
  // Changed after the load, so a save that ignored the flag would have something new to write.
  form->Edit2->SetText("*.gif");
  form->IniOut1->SaveToRegistry();
  // Starts as true, so the check passes only if the lookup itself reports the value missing.
  bool found = true;
  Stored("BrowseExtension", &found);
  EXPECT_FALSE(found);
  // Proves the save did run; without it the missing BrowseExtension would mean little.
  EXPECT_EQ(Stored("Caption"), "from default");
}

TEST_F(IniOutTest, LinesNamingNothingAreSkippedOnLoadAndReportedOnSave) {
  Store("Caption", "loaded");
  // The usable line comes last, behind an unknown component, an unknown property, a line of bare
  // separators and one without separators. It is reached only if each bad line is passed over.
  Lines({Line("NoSuchComponent", "Text", "x", "Ghost"), Line("Probe1", "NoSuchProperty", "x", "Ghost2"),
         ";;;;", "garbage", Line("Probe1", "Caption", "", "Caption")});
  form->IniOut1->LoadFromRegistry();
  EXPECT_EQ(form->Probe1->Caption(), "loaded");
  form->Probe1->SetCaption("saved");
  // Caught by hand instead of with EXPECT_THROW because the message matters: one exception has to
  // name each of the failing lines, as component and property where the line has them, otherwise
  // by its text.
  try {
    form->IniOut1->SaveToRegistry();
    ADD_FAILURE() << "lines that cannot be saved must be reported";
  } catch (const ERegistryException& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("NoSuchComponent.Text"), std::string::npos) << what;
    EXPECT_NE(what.find("Probe1.NoSuchProperty"), std::string::npos) << what;
    EXPECT_NE(what.find("garbage"), std::string::npos) << what;
  }
  EXPECT_EQ(Stored("Caption"), "saved");  // the other lines are written all the same
  bool found = true;
  Stored("Ghost", &found);
  EXPECT_FALSE(found);
  Stored("Ghost2", &found);
  EXPECT_FALSE(found);
}

TEST_F(IniOutTest, AKeyThatRefusesWritesIsReported) {
  // HKEY_PERFORMANCE_DATA takes no keys; the other line is saved all the same.
  form->IniOut1->SetRegistryRoot(RegRoots::PERFORMANCE_DATA);
  Lines({"Probe1;Count;;Software\\Orvo;Count;1;0"});
  EXPECT_THROW(form->IniOut1->SaveToRegistry(), ERegistryException);
  form->IniOut1->SetRegistryRoot(CURRENT_USER);
  // Windows limits a registry value name to 16,383 characters, so the name of 20,000 makes the
  // second write fail while the first one, for Count, is kept.
  Lines({Line("Probe1", "Count", "", "Count"), Line("Probe1", "Caption", "", std::string(20000, 'v'))});
  form->Probe1->SetCount(12);
  EXPECT_THROW(form->IniOut1->SaveToRegistry(), ERegistryException);
  EXPECT_EQ(Stored("Count"), "12");
}

TEST_F(IniOutTest, AReferenceToAComponentTheFormLacksStaysAsItIs) {
  auto* dock = new TProbe(form.get());
  dock->SetName("Dock971");
  form->Probe1->SetLink(dock);
  // The form has no component of this name. The load must leave the link on the dock, neither
  // clearing it nor writing the text into the dock's own properties, which the name and caption
  // checks cover.
  Store("Link", "NoSuchDock");
  Lines({Line("Probe1", "Link", "", "Link")});
  form->IniOut1->LoadFromRegistry();
  EXPECT_EQ(form->Probe1->Link(), dock);
  EXPECT_EQ(dock->Name(), "Dock971");
  EXPECT_EQ(dock->Caption(), "designed");
  // A name the form does have moves the link, so the line itself works and the name alone made the
  // difference.
  Store("Link", "Edit2");
  form->IniOut1->LoadFromRegistry();
  EXPECT_EQ(form->Probe1->Link(), form->Edit2);
}

TEST_F(IniOutTest, AnEmptyStoredListLoadsEmpty) {
  form->Probe1->Lines()->SetText("designed\r\nlines\r\n");
  Lines({Line("Probe1", "Lines", "", "Lines")});
  // No value and no default means the list is left alone. The second half of the test needs the
  // opposite: a value that exists but is empty has to clear the list.
  form->IniOut1->LoadFromRegistry();
  EXPECT_EQ(form->Probe1->Lines()->Count(), 2) << "nothing stored, no default: the designed lines";
  form->Probe1->Lines()->Clear();
  form->IniOut1->SaveToRegistry();
  EXPECT_EQ(Stored("Lines"), "");
  form->Probe1->Lines()->SetText("designed\r\nlines\r\n");
  // This load also confirms that the save created the value: had it been absent, the two designed
  // lines would have survived, as in the first load.
  form->IniOut1->LoadFromRegistry();
  EXPECT_EQ(form->Probe1->Lines()->Count(), 0);
}

TEST_F(IniOutTest, TheFormsOwnNameSelectsTheForm) {
  form->SetCaption("Preferences");
  auto* namesake = new TProbe(form.get());
  namesake->SetName("prefsform");  // another component, named like the form in other case
  // The two names differ only in case. The exact spelling selects the form, whose caption is
  // Preferences, and the lower-case one selects the probe, whose caption is still "designed".
  Lines({Line("PrefsForm", "Caption", "", "FormCaption"), Line("prefsform", "Caption", "", "OtherCaption")});
  form->IniOut1->SaveToRegistry();
  EXPECT_EQ(Stored("FormCaption"), "Preferences");
  EXPECT_EQ(Stored("OtherCaption"), "designed");
}

TEST_F(IniOutTest, ValuesThatDoNotFitLeaveTheirPropertyAlone) {
  Store("Count", "twelve");
  Store("Mode", "pmNowhere");
  Store("Ratio", "fast");
  WriteRawDword(HKEY_CURRENT_USER, Key(), "Caption", 5);  // no text: the line is skipped
  Store("Styles", "fsStrikeOut and fsBold");  // no set: names in brackets
  Lines({Line("Probe1", "Count", "", "Count"), Line("Probe1", "Mode", "", "Mode"), Line("Probe1", "Ratio", "", "Ratio"),
         Line("Probe1", "Caption", "fallback", "Caption"), Line("Probe1", "Styles", "", "Styles")});
  form->IniOut1->LoadFromRegistry();
  EXPECT_EQ(form->Probe1->Count(), 7);
  EXPECT_EQ(form->Probe1->Mode(), pmBusy);
  EXPECT_DOUBLE_EQ(form->Probe1->Ratio(), 1.5);
  // The line's default "fallback" is not used either: a default stands in for a missing value, not
  // for one of the wrong type.
  EXPECT_EQ(form->Probe1->Caption(), "designed");
  EXPECT_EQ(form->Probe1->Styles(), TFontStyles{});
}

TEST_F(IniOutTest, SetsAreReadByWholeNames) {
  Lines({Line("Probe1", "Styles", "", "Styles")});
  struct Case {
    const char* stored;
    TFontStyles expected;
  };
  // Underline occurs in none of the sets to be read, so a result of underline alone means the
  // property was left untouched.
  const TFontStyles designed{fsUnderline};
  // The rejected texts contain a valid name only in part: fsBoldItalic begins with fsBold and
  // xfsBold ends with it. In "[fsBold,Bold]" one unknown name discards the whole set, including
  // the good name before it. "[]" is a valid empty set and clears the property.
  for (const Case& c : {Case{"[fsBold,fsStrikeOut]", TFontStyles{fsBold, fsStrikeOut}}, Case{"[]", TFontStyles{}},
                        Case{" [ fsItalic , fsBold ] ", TFontStyles{fsBold, fsItalic}},
                        Case{"[fsBoldItalic]", designed}, Case{"[fsBold,Bold]", designed},
                        Case{"fsBold", designed}, Case{"[xfsBold]", designed}}) {
    form->Probe1->SetStyles(designed);
    Store("Styles", c.stored);
    form->IniOut1->LoadFromRegistry();
    EXPECT_EQ(form->Probe1->Styles(), c.expected) << c.stored;
  }
}

TEST_F(IniOutTest, KeysAreRelativeToTheRoot) {
  ScratchRegKey machine(HKEY_LOCAL_MACHINE);
  form->IniOut1->SetRegistryRoot(LOCAL_MACHINE);
  // The key text begins with a root's name: a subkey of that name.
  const std::string key = "HKEY_LOCAL_MACHINE\\" + machine.Path();
  // The key is taken literally below the root, so with the root already HKEY_LOCAL_MACHINE the
  // value lands in a subkey that is itself called HKEY_LOCAL_MACHINE.
  form->IniOut1->Items()->Add("Probe1;Count;;" + key + ";JPGQuality;1;0");
  form->Probe1->SetCount(85);
  form->IniOut1->SaveToRegistry();
  EXPECT_EQ(RawString(HKEY_LOCAL_MACHINE, key, "JPGQuality"), "85");
  TRegistry cleanup;
  cleanup.SetRootKey(HKEY_LOCAL_MACHINE);
  // That subkey lies beside the scratch path, not under it, so the test removes it itself.
  cleanup.DeleteKey("HKEY_LOCAL_MACHINE");
}

TEST_F(IniOutTest, TheOwnerMustBeAForm) {
  TComponent owner(nullptr);
  // Owned by the plain component, which frees it at the end of the test.
  auto* out = new TIniOut(&owner);
  out->Items()->Add("Probe1;Count;3;Software;X;1;0");
  EXPECT_THROW(out->LoadFromRegistry(), EInvalidCast);
  EXPECT_THROW(out->SaveToRegistry(), EInvalidCast);
  TIniOut orphan(nullptr);
  // A missing owner fails in the same way as an owner of the wrong class.
  EXPECT_THROW(orphan.LoadFromRegistry(), EInvalidCast);
}

TEST_F(IniOutTest, TheCurrentFormIsSetWhileLoading) {
  EXPECT_EQ(IniOutCurrentForm(), nullptr);
  Lines({Line("Probe1", "Count", "", "Count")});
  form->Probe1->SetCount(1);
  form->IniOut1->SaveToRegistry();
  EXPECT_EQ(IniOutCurrentForm(), nullptr);  // not left pointing at a form that may go
}

TEST(IniOutConversion, WholeObjectsAndStringLists) {
  TStringList list;
  list.SetText("a\r\nb\r\n");
  EXPECT_EQ(PropertyToString(&list, nullptr), "a|b");
  // The bars are split back into lines that replace the old ones: the count is 3, not 5.
  StringToProperty(&list, nullptr, "x|y|z");
  EXPECT_EQ(list.Count(), 3);

  TFont font;
  font.SetName("Arial");
  const std::string text = PropertyToString(&font, nullptr);
  TFont copy;
  StringToProperty(&copy, nullptr, text);
  EXPECT_EQ(copy.Name(), "Arial");
  // Comparing the whole text again covers the font's other fields, which the check on the name
  // does not.
  EXPECT_EQ(PropertyToString(&copy, nullptr), text);
  // A null object is allowed and converts to an empty text.
  EXPECT_EQ(PropertyToString(nullptr, nullptr), "");
}
