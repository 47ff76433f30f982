// Component streams: every kind of published property, defined properties,
// nested objects, references and methods, children with their own owner,
// the loading protocol while reading, and streams that cannot be read.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "classes.h"
#include "typinfo.h"

namespace {

ORVO_ENUM(TShapeKind, skCircle, skSquare, skTriangle)
using TShapeKinds = TSet<TShapeKind>;

// The list outlives the single tests, so the fixture's SetUp empties it. Being local to the
// function, it is created before its first use.
std::vector<std::string>& Trace() {
  static std::vector<std::string> lines;
  return lines;
}

// An object nested in the box as its Pen property. It is a TPersistent and not a component, so it
// has no name or owner of its own and is streamed as part of the object that holds it.
class TPen2 : public TPersistent {
  ORVO_CLASS(TPen2, TPersistent)
  int Width() const { return width_; }
  void SetWidth(int Value) { width_ = Value; }
  const std::string& Tip() const { return tip_; }
  void SetTip(const std::string& Value) { tip_ = Value; }

 protected:
  // A value that is no published property, nested in its owner's name.
  void DefineProperties(TFiler* Filer) override {
    // The last argument says whether there is something to write: an ink of 0 is left out of the
    // stream. When it is written, its name is prefixed with the property that holds the pen,
    // giving "Pen.Ink".
    Filer->DefineProperty(
        "Ink", [this](TReader* R) { ink = R->ReadInteger(); }, [this](TWriter* W) { W->WriteInteger(ink); },
        ink != 0);
  }

 public:
  int ink = 0;

 private:
  int width_ = 1;
  std::string tip_;
};

TClass TPen2::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TPen2>(
      "TPen2", {Published("Width", &TPen2::Width, &TPen2::SetWidth), Published("Tip", &TPen2::Tip, &TPen2::SetTip)});
  return &info;
}

// The part points to its box and the box lists its parts, so one has to be declared ahead. The
// members of TPart that touch the box are defined after TBox, where its layout is known.
class TBox;

class TPart : public TComponent {
  ORVO_CLASS(TPart, TComponent)
  explicit TPart(TComponent* AOwner) : TComponent(AOwner) {}
  ~TPart() override;
  int Size() const { return size_; }
  void SetSize(int Value) { size_ = Value; }
  void SetParentComponent(TComponent* Value) override;
  // The size is traced to show that the properties were in place before Loaded ran.
  void Loaded() override {
    TComponent::Loaded();
    Trace().push_back("Loaded " + Name() + " size " + std::to_string(size_));
  }
  // The box this part is listed in, not owned through this pointer. While it is set, the
  // destructor takes the part out of that list.
  TBox* box = nullptr;
  bool parentSetBeforeProperties = false;

 private:
  int size_ = 0;
};

class TBox : public TComponent {
  ORVO_CLASS(TBox, TComponent)
  explicit TBox(TComponent* AOwner) : TComponent(AOwner), lines_(new TStringList), pen_(new TPen2) {}
  // Each part's destructor writes to the list of its box. Left to the base destructor, the parts
  // would be freed after the vector member had already been destroyed.
  ~TBox() override {
    DestroyComponents();  // the parts leave the list while it exists
    delete lines_;
    delete pen_;
  }

  int Count() const { return count_; }
  void SetCount(int Value) { count_ = Value; }
  int Color() const { return color_; }
  void SetColor(int Value) { color_ = Value; }
  char Accel() const { return accel_; }
  void SetAccel(char Value) { accel_ = Value; }
  TShapeKind Kind() const { return kind_; }
  void SetKind(TShapeKind Value) { kind_ = Value; }
  TShapeKinds Kinds() const { return kinds_; }
  void SetKinds(TShapeKinds Value) { kinds_ = Value; }
  bool Flag() const { return flag_; }
  void SetFlag(bool Value) { flag_ = Value; }
  double Ratio() const { return ratio_; }
  void SetRatio(double Value) { ratio_ = Value; }
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& Value) { caption_ = Value; }
  TStrings* Lines() const { return lines_; }
  // Copies the text and leaves the argument to its caller. The box keeps the list it made in its
  // constructor and frees that one alone.
  void SetLines(TStrings* Value) { lines_->Assign(Value); }
  TPen2* Pen() const { return pen_; }
  // Copies the two published values into the box's own pen; the ink is not carried over.
  void SetPen(TPen2* Value) {
    pen_->SetWidth(Value->Width());
    pen_->SetTip(Value->Tip());
  }
  TComponent* Link() const { return link_; }
  void SetLink(TComponent* Value) { link_ = Value; }
  // Published without a setter, so it must be left out when writing and refused when a stream
  // holds it.
  int Handle() const { return 99; }
  TNotifyEvent OnThing;

  // The box offers its parts as children in list order, which is also the order in which they are
  // written and read back.
  void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent*) override {
    for (TPart* p : parts) Proc(p);
  }
  // Makes the box, and not the root of the stream, the owner of the children read for it.
  TComponent* GetChildOwner() override { return this; }

  std::vector<TPart*> parts;
  std::string secret;
  std::string blob;
  bool legacy = false;

 protected:
  void DefineProperties(TFiler* Filer) override {
    // The base class defines properties of its own, so it has to be called as well.
    TComponent::DefineProperties(Filer);
    Filer->DefineProperty(
        "Secret", [this](TReader* R) { secret = R->ReadString(); },
        [this](TWriter* W) { W->WriteString(secret); }, !secret.empty());
    // The value travels as raw bytes through a stream of its own. The string is first given the
    // stream's full size, because ReadBuffer fills memory that must already be there; zero bytes
    // inside the data survive, as the length never depends on a terminator.
    Filer->DefineBinaryProperty(
        "Blob",
        [this](TStream* S) {
          blob.assign(size_t(S->Size()), '\0');
          S->ReadBuffer(blob.data(), int(blob.size()));
        },
        [this](TStream* S) { S->WriteBuffer(blob.data(), int(blob.size())); }, !blob.empty());
    // Read only: older streams carry it.
    Filer->DefineProperty("Legacy", [this](TReader* R) { legacy = R->ReadBoolean(); }, nullptr, false);
  }

 private:
  int count_ = 0;
  int color_ = 0;
  char accel_ = 'a';
  TShapeKind kind_ = skCircle;
  TShapeKinds kinds_;
  bool flag_ = false;
  double ratio_ = 0;
  std::string caption_;
  TStringList* lines_;
  TPen2* pen_;
  TComponent* link_ = nullptr;
};

// Takes the part out of its box's list so that no dead pointer stays behind. A part that was never
// given a box has nothing to undo.
TPart::~TPart() {
  if (box) box->parts.erase(std::remove(box->parts.begin(), box->parts.end(), this), box->parts.end());
}

// A parent that is not a box leaves the pointer null, and the part is then in no list.
void TPart::SetParentComponent(TComponent* Value) {
  box = dynamic_cast<TBox*>(Value);
  if (box) box->parts.push_back(this);
  // Size is still 0 if the parent arrives before the properties. The sizes 10 and 20 in the source
  // make this a valid sign; a streamed size of 0 would prove nothing.
  parentSetBeforeProperties = size_ == 0;
}

// An integer type whose values may have names. The first function turns a name into a number, the
// second a number into a name, and each answers false for what it does not know: clTest and
// 0x123456 stand for each other.
PTypeInfo NamedColor() {
  // The static is initialised by the lambda, so the type is made and its names registered once,
  // however often the function is called.
  static PTypeInfo type = [] {
    PTypeInfo t = IntegerTypeInfo("TFilerColor");
    RegisterIntegerConsts(
        t,
        [](const std::string& s, int& v) {
          if (s != "clTest") return false;
          v = 0x123456;
          return true;
        },
        [](int v, std::string& s) {
          if (v != 0x123456) return false;
          s = "clTest";
          return true;
        });
    return t;
  }();
  return type;
}

// Three entries differ from the plain getter and setter pairs. Color is given its own type so that
// names are accepted for it, Handle has a null setter and so is read-only, and OnThing is
// published straight from its field.
TClass TBox::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TBox>(
      "TBox", {Published("Count", &TBox::Count, &TBox::SetCount),
               Published("Color", &TBox::Color, &TBox::SetColor, NamedColor()),
               Published("Accel", &TBox::Accel, &TBox::SetAccel), Published("Kind", &TBox::Kind, &TBox::SetKind),
               Published("Kinds", &TBox::Kinds, &TBox::SetKinds), Published("Flag", &TBox::Flag, &TBox::SetFlag),
               Published("Ratio", &TBox::Ratio, &TBox::SetRatio),
               Published("Caption", &TBox::Caption, &TBox::SetCaption),
               Published("Lines", &TBox::Lines, &TBox::SetLines), Published("Pen", &TBox::Pen, &TBox::SetPen),
               Published("Link", &TBox::Link, &TBox::SetLink), Published("Handle", &TBox::Handle, nullptr),
               PublishedField("OnThing", &TBox::OnThing)});
  return &info;
}

TClass TPart::StaticClassType() {
  static const TClassInfo info =
      TClassInfo::Of<TPart>("TPart", {Published("Size", &TPart::Size, &TPart::SetSize)});
  return &info;
}

class TRootForm : public TComponent {
  ORVO_CLASS(TRootForm, TComponent)
  explicit TRootForm(TComponent* AOwner) : TComponent(AOwner) {}
  // Like a form: what it owns is written with it.
  void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent*) override {
    // Offers each component the root owns, so Other and Box1 are written with it. The parts belong
    // to the box and are offered by the box instead, which keeps them from being written twice.
    for (int i = 0; i < ComponentCount(); ++i) Proc(Components(i));
  }
  // Remembers who called, so a test can prove that an event read from a stream reaches this very
  // root.
  void BoxThing(TObject* Sender) { thingFrom = Sender; }
  TObject* thingFrom = nullptr;
};

// The second list publishes a method by name. A stream stores an event as such a name, and reading
// looks it up in the root being read.
TClass TRootForm::StaticClassType() {
  static const TClassInfo info =
      TClassInfo::Of<TRootForm>("TRootForm", {}, {PublishedMethod("BoxThing", &TRootForm::BoxThing)});
  return &info;
}

// Children are made from the class name found in the stream, so their classes have to be
// registered before a test reads one.
struct Registered {
  Registered() {
    RegisterClasses({TComponent::StaticClassType(), TBox::StaticClassType(), TPart::StaticClassType(),
                     TRootForm::StaticClassType()});
  }
};

class Filer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Static, so the registration happens in the first test that runs and is not repeated; the
    // trace is emptied for each test.
    static Registered once;
    Trace().clear();
  }
};

// A root holding a box with every kind of value, and two parts owned by the
// box.
std::unique_ptr<TRootForm> MakeSource() {
  // The values differ from the defaults set in the classes, so a property that was skipped when
  // writing or reading shows up in the comparison.
  auto root = std::make_unique<TRootForm>(nullptr);
  root->SetName("Form1");
  auto* other = new TComponent(root.get());
  other->SetName("Other");
  auto* box = new TBox(root.get());
  box->SetName("Box1");
  box->SetCount(-42);
  box->SetColor(0x123456);
  box->SetAccel('Q');
  box->SetKind(skTriangle);
  box->SetKinds({skCircle, skTriangle});
  box->SetFlag(true);
  box->SetRatio(2.5);
  box->SetCaption("Hello, world");
  box->Lines()->Add("one");
  // An empty line in the middle shows that lines are kept one by one and that an empty text does
  // not end the list.
  box->Lines()->Add("");
  box->Lines()->Add("three");
  box->Pen()->SetWidth(7);
  box->Pen()->SetTip("fine");
  box->Pen()->ink = 5;
  // The link points to a sibling under the same root, so it can be written as a name and found
  // again in the tree that is read.
  box->SetLink(other);
  // Built from the root and one of its published methods, which gives the event a name to be
  // written under. A lambda would have none.
  box->OnThing = TNotifyEvent(root.get(), &TRootForm::BoxThing);
  box->secret = "hidden";
  // The length is given because the data starts with a zero byte: without it the string would end
  // there and be empty, and the property would not be written.
  box->blob = std::string("\0\1\2\3zz", 6);
  for (int i = 1; i <= 2; ++i) {
    auto* part = new TPart(box);
    part->SetName("Part" + std::to_string(i));
    part->SetSize(i * 10);
    // Both directions are set by hand, since parts made in code do not pass through
    // SetParentComponent. The list makes the box write the part, and the back pointer lets the
    // part leave the list when it is freed.
    box->parts.push_back(part);
    part->box = box;
  }
  return root;
}

TEST_F(Filer, RoundTripOfEveryKind) {
  auto source = MakeSource();
  TMemoryStream stream;
  stream.WriteComponent(source.get());

  TRootForm target(nullptr);
  stream.SetPosition(0);
  stream.ReadComponent(&target);
  // Nothing may be left unread: a remainder would mean that reader and writer disagree about where
  // the data ends.
  EXPECT_EQ(stream.Position(), stream.Size());
  EXPECT_EQ(target.Name(), "Form1");
  auto* box = dynamic_cast<TBox*>(target.FindComponent("Box1"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Count(), -42);
  EXPECT_EQ(box->Color(), 0x123456);
  EXPECT_EQ(box->Accel(), 'Q');
  EXPECT_EQ(box->Kind(), skTriangle);
  EXPECT_EQ(box->Kinds(), (TShapeKinds{skCircle, skTriangle}));
  EXPECT_TRUE(box->Flag());
  EXPECT_DOUBLE_EQ(box->Ratio(), 2.5);
  EXPECT_EQ(box->Caption(), "Hello, world");
  // Each line is followed by a carriage return and a line feed, so the empty second line shows as
  // two pairs in a row.
  EXPECT_EQ(box->Lines()->Text(), "one\r\n\r\nthree\r\n");
  EXPECT_EQ(box->Pen()->Width(), 7);
  EXPECT_EQ(box->Pen()->Tip(), "fine");
  EXPECT_EQ(box->Pen()->ink, 5);
  EXPECT_EQ(box->secret, "hidden");
  EXPECT_EQ(box->blob, std::string("\0\1\2\3zz", 6));
  // The reference was written by name and finds the Other read with it.
  ASSERT_NE(target.FindComponent("Other"), nullptr);
  EXPECT_EQ(box->Link(), target.FindComponent("Other"));
  // The method is the target root's.
  ASSERT_TRUE(box->OnThing);
  // Calling the event proves more than that it is set: the sender has to arrive in the target, not
  // in the source root whose method was written.
  box->OnThing(box);
  EXPECT_EQ(target.thingFrom, box);
  // The parts: made by their class, owned by the box, in order, their
  // parent set before their properties, and loaded once the stream was read.
  ASSERT_EQ(box->parts.size(), 2u);
  EXPECT_EQ(box->parts[0]->Name(), "Part1");
  EXPECT_EQ(box->parts[0]->Owner(), box);
  EXPECT_EQ(box->parts[1]->Size(), 20);
  EXPECT_TRUE(box->parts[0]->parentSetBeforeProperties);
  // The parts of the source were made in code and never loaded, so the two lines come from the
  // target. The sizes 10 and 20 in them show that the properties were set before Loaded.
  EXPECT_EQ(Trace(), (std::vector<std::string>{"Loaded Part1 size 10", "Loaded Part2 size 20"}));
  // The loading state must be gone at each depth: the root, its child and a part owned by that
  // child.
  for (TComponent* c : {static_cast<TComponent*>(&target), static_cast<TComponent*>(box),
                        static_cast<TComponent*>(box->parts[0])})
    EXPECT_TRUE(c->ComponentState().Empty()) << c->Name();
}

TEST_F(Filer, ReferenceToAnotherRootIsNotWritten) {
  auto source = MakeSource();
  TRootForm stranger(nullptr);
  stranger.SetName("Stranger");
  auto* box = dynamic_cast<TBox*>(source->FindComponent("Box1"));
  // The stranger has a name but lies outside the tree being written, so a name in the stream could
  // not be found again; the link is dropped and reads back as null.
  box->SetLink(&stranger);
  TMemoryStream stream;
  stream.WriteComponent(source.get());
  stream.SetPosition(0);
  TRootForm target(nullptr);
  stream.ReadComponent(&target);
  auto* read = dynamic_cast<TBox*>(target.FindComponent("Box1"));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->Link(), nullptr);
}

TEST_F(Filer, ReferenceToANameTheStreamDoesNotHoldIsLeft) {
  // A box read as a root of its own: its link names a component of its
  // former root.
  auto source = MakeSource();
  TMemoryStream stream;
  stream.WriteComponent(source->FindComponent("Box1"));
  stream.SetPosition(0);
  TRootForm other(nullptr);
  TBox loose(nullptr);
  // Set beforehand as a marker. If a name that can't be found cleared the property, the link would
  // be null after the read; finding the old value shows that the property was not touched.
  loose.SetLink(&other);
  stream.ReadComponent(&loose);
  EXPECT_EQ(loose.Link(), &other);
}

TEST_F(Filer, DefinedPropertiesOnlyWithData) {
  TRootForm root(nullptr);
  TBox box(nullptr);
  box.SetName("Box");
  TMemoryStream empty, full;
  // This box has its default values, so the stream shows what is left out when there is no data.
  empty.WriteComponent(&box);
  box.secret = "x";
  full.WriteComponent(&box);
  // Property names stand in the stream as plain text, so a search of the bytes is enough. The
  // string is made with an explicit size because the data holds zero bytes.
  auto has = [](TMemoryStream& s, const std::string& text) {
    const char* p = static_cast<const char*>(s.Memory());
    return std::string(p, size_t(s.Size())).find(text) != std::string::npos;
  };
  EXPECT_FALSE(has(empty, "Secret"));
  EXPECT_FALSE(has(empty, "Blob"));
  EXPECT_FALSE(has(empty, "Pen.Ink"));
  EXPECT_FALSE(has(empty, "Legacy"));
  EXPECT_FALSE(has(empty, "Handle"));  // read only
  EXPECT_FALSE(has(empty, "Lines.Strings"));
  // The counterpart to the checks above: it proves that the search does find a name that was
  // written.
  EXPECT_TRUE(has(full, "Secret"));
}

// Builds a stream by hand: signature, a TBox named Box with the properties
// given as (name, writer of its value), no children.
std::string BoxStream(const std::vector<std::pair<std::string, std::function<void(TWriter&)>>>& props,
                      const std::string& cls = "TBox") {
  TMemoryStream s;
  // Serves the writer as its root and is not written itself.
  TBox scratch(nullptr);
  TWriter w(&s, &scratch);
  // The raw writes and the writer's calls go to the same stream in turn, so their order here is
  // the layout: signature, class, name, the properties, then the two ends.
  s.WriteBuffer("OCF1", 4);
  // A text is a 32-bit length followed by its bytes, with no terminator: "Box" takes 4 + 3 = 7
  // bytes, and an empty text is four zero bytes.
  auto str = [&](const std::string& v) {
    int32_t n = int32_t(v.size());
    s.WriteBuffer(&n, 4);
    s.WriteBuffer(v.data(), n);
  };
  str(cls);
  str("Box");
  for (const auto& [name, value] : props) {
    str(name);
    value(w);
  }
  // An empty text where a property name is due ends the properties; the next one, where a child's
  // class is due, ends the children.
  str("");
  str("");
  return std::string(static_cast<const char*>(s.Memory()), size_t(s.Size()));
}

TEST_F(Filer, LegacyPropertyIsRead) {
  // The box defines no writer for Legacy, so it can't produce such a stream itself and the data
  // has to be built by hand.
  TStringStream s(BoxStream({{"Legacy", [](TWriter& w) { w.WriteBoolean(true); }}}));
  TBox box(nullptr);
  s.ReadComponent(&box);
  EXPECT_TRUE(box.legacy);
}

TEST_F(Filer, StreamsThatCannotBeRead) {
  struct Case {
    const char* name;
    std::string data;
  };
  // The valid stream is used in two ways: damaged, for the first two cases, and whole, to show
  // afterwards that the box can still be read into.
  std::string good = BoxStream({{"Count", [](TWriter& w) { w.WriteInteger(3); }}});
  // Each case breaks one thing and leaves the rest well formed, so the error comes from the point
  // named. Cutting 3 bytes leaves one byte of the last 4-byte length, so the stream ends inside
  // the final mark. In the last case, the class name's length is given as 0x7FFFFFFF with nothing
  // behind it; that too has to end as a read error and not as a failed allocation.
  const Case cases[] = {
      {"no signature", "XXXX" + good.substr(4)},
      {"cut short", good.substr(0, good.size() - 3)},
      {"another class", BoxStream({}, "TPart")},
      {"no such property", BoxStream({{"Nothing", [](TWriter& w) { w.WriteInteger(1); }}})},
      {"text for a number", BoxStream({{"Count", [](TWriter& w) { w.WriteString("1"); }}})},
      {"unknown identifier", BoxStream({{"Kind", [](TWriter& w) { w.WriteIdent("skHexagon"); }}})},
      {"unknown colour name", BoxStream({{"Color", [](TWriter& w) { w.WriteIdent("clNothing"); }}})},
      {"read-only property", BoxStream({{"Handle", [](TWriter& w) { w.WriteInteger(1); }}})},
      {"unknown method", BoxStream({{"OnThing", [](TWriter& w) { w.WriteIdent("Nope"); }}})},
      {"nested in a number", BoxStream({{"Count.Width", [](TWriter& w) { w.WriteInteger(1); }}})},
      {"huge text length", [] {
         std::string s = "OCF1";
         s += std::string("\xFF\xFF\xFF\x7F", 4);
         return s;
       }()},
  };
  // The same box is used for the failed read and for the good one, so a state left over from the
  // failure would show in the second.
  for (const Case& c : cases) {
    TStringStream s(c.data);
    TBox box(nullptr);
    EXPECT_THROW(s.ReadComponent(&box), EReadError) << c.name;
    // The failed read leaves the box out of the loading state, ready for
    // another read.
    EXPECT_TRUE(box.ComponentState().Empty()) << c.name;
    // Reading 3 from an intact stream proves that the box has recovered, beyond its flags being
    // empty.
    TStringStream ok(good);
    ok.ReadComponent(&box);
    EXPECT_EQ(box.Count(), 3) << c.name;
  }
}

TEST_F(Filer, UnknownChildClass) {
  TMemoryStream s;
  TBox box(nullptr);
  box.SetName("Box");
  auto* part = new TPart(&box);
  part->SetName("P");
  // Linked from both sides by hand, as in MakeSource, so that the box writes the part and the part
  // can leave the list later.
  box.parts.push_back(part);
  part->box = &box;
  s.WriteComponent(&box);
  std::string data(static_cast<const char*>(s.Memory()), size_t(s.Size()));
  // The first match is the child's class name: neither the class nor the name of the box contains
  // this text, and the part itself is called P.
  const size_t at = data.find("TPart");
  ASSERT_NE(at, std::string::npos);
  // One letter is replaced and the length stays at 5, so the length in front still fits. The
  // stream remains well formed, and the one thing wrong is a class nobody registered.
  data[at + 1] = 'X';
  TStringStream bad(data);
  TBox target(nullptr);
  EXPECT_THROW(bad.ReadComponent(&target), EReadError);
  EXPECT_TRUE(target.ComponentState().Empty());
}

TEST_F(Filer, ReadIntoNothingMakesTheComponent) {
  auto source = MakeSource();
  TMemoryStream s;
  s.WriteComponent(source->FindComponent("Box1"));
  s.SetPosition(0);
  // With no component given, the class named in the stream is looked up and created. The result
  // has no owner, so the caller has to free it.
  std::unique_ptr<TComponent> made(s.ReadComponent(nullptr));
  auto* box = dynamic_cast<TBox*>(made.get());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Name(), "Box1");
  EXPECT_EQ(box->Owner(), nullptr);
  // The parts come with the box, since it is the box that offers them as children, not the form it
  // used to belong to.
  EXPECT_EQ(box->parts.size(), 2u);
  // Its method was the source root's, which this root does not publish.
  EXPECT_EQ(box->Caption(), "Hello, world");
}

}  // namespace

namespace {

// A collection item with a value, a nested object and a reference.
class TShelfBook : public TCollectionItem {
  ORVO_CLASS(TShelfBook, TCollectionItem)
  explicit TShelfBook(TCollection* Collection = nullptr) : TCollectionItem(Collection), pen_(new TPen2) {}
  // The pen is made in the constructor and belongs to the book; the link does not, and is left
  // alone here.
  ~TShelfBook() override { delete pen_; }
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& Value) { title_ = Value; }
  TPen2* Pen() const { return pen_; }
  // Copies the width into the book's own pen and leaves the tip as it is.
  void SetPen(TPen2* Value) { pen_->SetWidth(Value->Width()); }
  TComponent* Link() const { return link_; }
  void SetLink(TComponent* Value) { link_ = Value; }

 private:
  std::string title_;
  TPen2* pen_;
  TComponent* link_ = nullptr;
};

TClass TShelfBook::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TShelfBook>(
      "TShelfBook", {Published("Title", &TShelfBook::Title, &TShelfBook::SetTitle),
                     Published("Pen", &TShelfBook::Pen, &TShelfBook::SetPen),
                     Published("Link", &TShelfBook::Link, &TShelfBook::SetLink)});
  return &info;
}

// A component with a collection as a published property. Its items are neither components nor
// children: they are written inside the property, one after the other.
class TShelf : public TComponent {
  ORVO_CLASS(TShelf, TComponent)
  explicit TShelf(TComponent* AOwner)
      : TComponent(AOwner), books_(new TOwnedCollection(this, TShelfBook::StaticClassType())) {}
  // The collection is not in the list of owned components, so it has to be freed here.
  ~TShelf() override { delete books_; }
  TOwnedCollection* Books() const { return books_; }
  // Takes over the contents and not the pointer, so the shelf keeps the collection it made and
  // frees that one.
  void SetBooks(TOwnedCollection* Value) { books_->Assign(Value); }
  // The cast holds because the collection makes its items from the class it was given in the
  // constructor.
  TShelfBook* Book(int I) const { return static_cast<TShelfBook*>(books_->Items(I)); }
  int Count() const { return count_; }
  void SetCount(int Value) { count_ = Value; }

 private:
  TOwnedCollection* books_;
  int count_ = 0;
};

TClass TShelf::StaticClassType() {
  // Count is published after Books on purpose of order: it can be read correctly only if the
  // reader stops exactly at the collection's end.
  static const TClassInfo info = TClassInfo::Of<TShelf>(
      "TShelf", {Published("Books", &TShelf::Books, &TShelf::SetBooks),
                 Published("Count", &TShelf::Count, &TShelf::SetCount)});
  return &info;
}

TEST_F(Filer, CollectionsRoundTripItemByItem) {
  // The fixture's registration does not include this class, and the shelf is read as a child
  // below, so it has to be found by name.
  RegisterClass(TShelf::StaticClassType());
  TRootForm root(nullptr);
  root.SetName("Form1");
  auto* other = new TComponent(&root);
  other->SetName("Other");
  auto* shelf = new TShelf(&root);
  shelf->SetName("Shelf1");
  shelf->SetCount(4);
  // The empty title in the middle must come back as an item with an empty text and must not be
  // taken for the end of the collection.
  for (const char* title : {"Emma", "", "Ulysses"}) {
    auto* book = static_cast<TShelfBook*>(shelf->Books()->Add());
    book->SetTitle(title);
    // The width is the length of the title, giving 4, 0 and 7, none of which is the default width
    // of 1.
    book->Pen()->SetWidth(int(std::string(title).size()));
  }
  // A reference held by an item and not by a component; it has to be resolved against the root
  // just the same.
  shelf->Book(2)->SetLink(other);
  TMemoryStream stream;
  stream.WriteComponent(&root);

  TRootForm target(nullptr);
  stream.SetPosition(0);
  stream.ReadComponent(&target);
  EXPECT_EQ(stream.Position(), stream.Size());
  auto* read = dynamic_cast<TShelf*>(target.FindComponent("Shelf1"));
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->Books()->Count(), 3);
  EXPECT_EQ(read->Book(0)->Title(), "Emma");
  EXPECT_EQ(read->Book(1)->Title(), "");
  EXPECT_EQ(read->Book(2)->Pen()->Width(), 7);
  EXPECT_EQ(read->Book(2)->Link(), target.FindComponent("Other"));
  EXPECT_EQ(read->Book(0)->Link(), nullptr);
  // The properties after the collection are read too.
  EXPECT_EQ(read->Count(), 4);

  // Read into a shelf that holds books already: the stream's replace them.
  TMemoryStream alone;
  alone.WriteComponent(shelf);
  TShelf other2(nullptr);
  // Five old items against three in the stream: merging by position would leave a count of 5, and
  // appending would give 8.
  for (int i = 0; i < 5; ++i) static_cast<TShelfBook*>(other2.Books()->Add())->SetTitle("old");
  alone.SetPosition(0);
  alone.ReadComponent(&other2);
  ASSERT_EQ(other2.Books()->Count(), 3);
  EXPECT_EQ(other2.Book(2)->Title(), "Ulysses");
}

TEST_F(Filer, CollectionsThatCannotBeRead) {
  TMemoryStream s;
  TShelf shelf(nullptr);
  shelf.SetName("Box");
  static_cast<TShelfBook*>(shelf.Books()->Add())->SetTitle("A");
  s.WriteComponent(&shelf);
  const std::string good(static_cast<const char*>(s.Memory()), size_t(s.Size()));
  std::string unknownItemProperty = good;
  // The replacement is as long as the original, so the length stored before the name stays right
  // and the error is the unknown name alone.
  unknownItemProperty.replace(unknownItemProperty.find("Title"), 5, "Tixle");
  // The second case ends after "Tit", three bytes into a name announced as five, so the stream
  // breaks off inside an item.
  const std::string cases[] = {unknownItemProperty, good.substr(0, good.find("Title") + 3)};
  for (const std::string& data : cases) {
    TStringStream bad(data);
    TShelf target(nullptr);
    EXPECT_THROW(bad.ReadComponent(&target), EReadError);
    EXPECT_TRUE(target.ComponentState().Empty());
    // An update still open after the failure would silence the collection's change reports for
    // good, so the count has to be back at 0 even when the read ends with an exception.
    EXPECT_EQ(target.Books()->UpdateCount(), 0);
  }
}

}  // namespace
