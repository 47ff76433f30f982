// The object model: ownership, names, notifications, the loading protocol,
// class references, lists and bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "classes.h"
#include "typinfo.h"

namespace {

// Null except while a Traced test runs. TTraced is also made by tests outside that fixture, and
// their lines are dropped.
std::vector<std::string>* trace = nullptr;
void Trace(const std::string& line) {
  if (trace) trace->push_back(line);
}

// A component that writes down what happens to it. The state is sampled at the moment of each
// call, so the suffix " loading" shows whether csLoading was still set then.
class TTraced : public TComponent {
  ORVO_CLASS(TTraced, TComponent)
  explicit TTraced(TComponent* AOwner) : TComponent(AOwner) {}
  // The body runs before the base destructor, so a component's "free" line comes ahead of those of
  // the components it owns and of the notices sent to others.
  ~TTraced() override { Trace("free " + Name()); }
  void ReadState(TReader* Reader) override {
    TComponent::ReadState(Reader);
    Trace("ReadState " + Name() + (ComponentState().Contains(csLoading) ? " loading" : ""));
  }
  void Loaded() override {
    TComponent::Loaded();
    Trace("Loaded " + Name() + (ComponentState().Contains(csLoading) ? " loading" : ""));
  }
  // An arrival shows the newcomer's class as the receiver sees it.
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    // A component reports its own arrival as "self", but its own removal is left out. ClassName is
    // asked of the newcomer at that moment: it gives TTraced once the object is built, and
    // TComponent while only the base constructor is running.
    if (Operation == opInsert)
      Trace(Name() + " +" + (AComponent == this ? std::string("self") : AComponent->Name()) + ":" +
            AComponent->ClassName());
    else if (AComponent != this)
      Trace(Name() + " -" + AComponent->Name());
  }
  int Value() const { return value_; }
  // The line is written before the value is stored, and it carries the loading state, so the tests
  // can tell a setter called during loading from a later one.
  void SetValue(int Value) {
    Trace("set " + Name() + (ComponentState().Contains(csLoading) ? " loading" : ""));
    value_ = Value;
  }

 private:
  int value_ = 0;
};

// The class information is built on the first call and then shared; its address identifies the
// class, so there must be just one.
TClass TTraced::StaticClassType() {
  static const TClassInfo info =
      TClassInfo::Of<TTraced>("TTraced", {Published("Value", &TTraced::Value, &TTraced::SetValue)});
  return &info;
}

// A form-like root that builds its components in code and then loads.
class TTracedForm : public TTraced {
 public:
  // Components made while the reader lives are in the loading state. Finish ends it: it announces
  // the arrivals, then runs the ReadState calls and the Loaded calls. OnCreate is traced after
  // that, as the last step.
  explicit TTracedForm(TComponent* AOwner, bool failHalfway = false) : TTraced(AOwner) {
    SetName("Form1");
    TReader reader(this);
    Button1 = new TTraced(this);
    Button1->SetName("Button1");
    Button1->SetValue(1);
    // Leaving before Finish destroys the reader by unwinding, and then the TTraced base, which
    // frees Button1. The destructor of TTracedForm itself does not run, as its constructor never
    // ended.
    if (failHalfway) throw EInvalidOperation("halfway");
    Label1 = new TTraced(this);
    Label1->SetName("Label1");
    Label1->SetValue(2);
    reader.Finish();
    Trace("OnCreate");
  }
  TTraced* Button1;
  TTraced* Label1;
};

// The trace points into the fixture, so TearDown must clear it before the vector goes away.
struct Traced : ::testing::Test {
  std::vector<std::string> lines;
  void SetUp() override { trace = &lines; }
  void TearDown() override { trace = nullptr; }
};

}  // namespace

TEST_F(Traced, LoadingRunsInOrderThenClearsTheFlags) {
  auto form = std::make_unique<TTracedForm>(nullptr);
  // The setters come first because arrivals are held back until Finish. Then Button1 is told of
  // itself and the form of Button1; for Label1, Button1 hears first, then Label1, then the form.
  // ReadState reaches each component before the first Loaded, and by then the loading flag is
  // gone.
  const std::vector<std::string> expected = {
      "set Button1 loading",
      "set Label1 loading",
      // Arrivals, once built: those owned so far (the newcomer too), then the owner.
      "Button1 +self:TTraced", "Form1 +Button1:TTraced",
      "Button1 +Label1:TTraced", "Label1 +self:TTraced", "Form1 +Label1:TTraced",
      "ReadState Form1 loading", "ReadState Button1 loading", "ReadState Label1 loading",
      "Loaded Form1", "Loaded Button1", "Loaded Label1",
      "OnCreate",
  };
  EXPECT_EQ(lines, expected);
  EXPECT_TRUE(form->Label1->ComponentState().Empty());
  EXPECT_TRUE(form->ComponentState().Empty());
  // Made after loading: no loading flag, announced from its constructor.
  lines.clear();
  auto* late = new TTraced(form.get());
  EXPECT_FALSE(late->ComponentState().Contains(csLoading));
  // With no reader at work the constructor of TComponent announces the newcomer. It has no name
  // yet, its class still reads as TComponent, and it can't trace its own arrival, as its overrides
  // are not in force so early.
  EXPECT_EQ(lines, (std::vector<std::string>{"Button1 +:TComponent", "Label1 +:TComponent", "Form1 +:TComponent"}));
}

namespace {
// Loaded frees a component loaded after it and makes a new one.
class TPruning : public TTraced {
 public:
  using TTraced::TTraced;
  TComponent* victim = nullptr;
  TComponent* made = nullptr;
  // Runs in the middle of the Loaded calls and changes the owner's list at both ends: one
  // component disappears and another is added while the loading is still under way.
  void Loaded() override {
    TTraced::Loaded();
    delete victim;
    made = new TTraced(Owner());
    static_cast<TTraced*>(made)->SetName("Made");
  }
};
}  // namespace

TEST_F(Traced, AComponentFreedWhileLoadingIsSkippedAndLateOnesAreNotLoaded) {
  TTraced form(nullptr);
  form.SetName("Form1");
  TReader reader(&form);
  // The pruner is made before its victim, so its Loaded runs first, while the victim is still
  // waiting for its own.
  auto* pruner = new TPruning(&form);
  pruner->SetName("Bar");
  auto* victim = new TTraced(&form);
  victim->SetName("Victim");
  pruner->victim = victim;
  reader.Finish();
  for (const auto& line : lines) EXPECT_EQ(line.find("Loaded Victim"), std::string::npos) << line;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Loaded Bar"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "free Victim"), lines.end());
  ASSERT_NE(pruner->made, nullptr);
  // The late component was made when the loading flags had already been cleared, so it neither
  // carries the flag nor gets a Loaded call.
  EXPECT_FALSE(pruner->made->ComponentState().Contains(csLoading));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Loaded Made"), 0);
  // Bar and Made remain; Victim has left the list.
  EXPECT_EQ(form.ComponentCount(), 2);
  EXPECT_TRUE(form.ComponentState().Empty());
}

TEST_F(Traced, AFailedLoadClearsTheFlagsWithoutLoaded) {
  // The exception leaves the constructor itself, so there is no form to inspect: the trace is the
  // sole evidence. Button1 must still be freed, by the base part of the form.
  EXPECT_THROW(TTracedForm(nullptr, true), EInvalidOperation);
  for (const auto& line : lines) EXPECT_EQ(line.find("Loaded"), std::string::npos) << line;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "free Button1"), lines.end());
}

TEST_F(Traced, OwnerFreesItsComponentsLastFirstAndTellsTheOthers) {
  {
    TTraced owner(nullptr);
    owner.SetName("Owner");
    for (const char* n : {"A", "B", "C"}) (new TTraced(&owner))->SetName(n);
    ASSERT_EQ(owner.ComponentCount(), 3);
    // The search ignores case, so "b" finds the component named B.
    EXPECT_EQ(owner.FindComponent("b"), owner.Components(1));
    EXPECT_EQ(owner.FindComponent("nope"), nullptr);
    EXPECT_EQ(owner.Components(2)->ComponentIndex(), 2);
    lines.clear();
    delete owner.Components(1);
    // A component deleted on its own is reported to its remaining siblings in order and then to
    // the owner. B itself traces nothing more, because its derived part is already gone.
    EXPECT_EQ(lines, (std::vector<std::string>{"free B", "A -B", "C -B", "Owner -B"}));
    lines.clear();
  }
  // When the owner goes, its components are freed from the last to the first, C before A, and no
  // removal is reported among them.
  EXPECT_EQ(lines, (std::vector<std::string>{"free Owner", "free C", "free A"}));
}

TEST_F(Traced, FreeNotificationReachesAComponentOfAnotherOwner) {
  auto a = std::make_unique<TTraced>(nullptr);
  a->SetName("A");
  auto* b = new TTraced(nullptr);
  b->SetName("B");
  // The two have no owner in common, so without this request A would not hear of the end of B and
  // could keep a dead pointer.
  a->FreeNotification(b);
  lines.clear();
  delete b;
  EXPECT_EQ(lines, (std::vector<std::string>{"free B", "A -B"}));
}

TEST(Component, NamesAreIdentifiersAndUniquePerOwner) {
  TComponent owner(nullptr);
  auto* a = new TComponent(&owner);
  a->SetName("Button1");
  auto* b = new TComponent(&owner);
  // Names are compared without regard to case, so this clashes with Button1. The next two break
  // the identifier rule: a leading digit and a space.
  EXPECT_THROW(b->SetName("BUTTON1"), EComponentError);
  EXPECT_THROW(b->SetName("1abc"), EComponentError);
  EXPECT_THROW(b->SetName("a b"), EComponentError);
  b->SetName("Button2");
  a->SetName("button1");  // its own name in another case is fine
  EXPECT_EQ(a->Name(), "button1");
  b->SetTag(-3);
  EXPECT_EQ(b->Tag(), -3);
}

TEST(ClassReferences, VirtualConstructorsByNameAndClassTests) {
  // Lookup by name finds registered classes, so both have to be registered before FindClass and
  // GetClass are asked.
  RegisterClasses({TTraced::StaticClassType(), TStringList::StaticClassType()});
  TComponent owner(nullptr);
  // The name is found in any case, and the object made is a full TTraced with the given owner,
  // which will free it.
  TComponent* made = FindClass("ttraced")->CreateComponent(&owner);
  EXPECT_EQ(made->ClassName(), "TTraced");
  EXPECT_EQ(made->Owner(), &owner);
  EXPECT_TRUE(made->InheritsFrom(TComponent::StaticClassType()));
  EXPECT_FALSE(made->InheritsFrom(TStrings::StaticClassType()));
  EXPECT_TRUE(made->Is<TPersistent>());
  // Without an owner the object belongs to the caller, hence the smart pointer.
  std::unique_ptr<TObject> list(GetClass("TStringList")->CreateObject());
  EXPECT_TRUE(list->Is<TStringList>());
  // The two lookups differ on an unknown name: GetClass answers null, FindClass raises.
  EXPECT_EQ(GetClass("TNothing"), nullptr);
  EXPECT_THROW(FindClass("TNothing"), EClassNotFound);
  EXPECT_THROW(TStrings::StaticClassType()->CreateObject(), EInvalidOperation);  // abstract
  EXPECT_THROW(As<TStrings>(made), EInvalidCast);
}

TEST(Persistent, AssignWithoutAConversionRaises) {
  TStringList list;
  TComponent c(nullptr);
  EXPECT_THROW(list.Assign(&c), EConvertError);
  EXPECT_THROW(c.Assign(&list), EConvertError);
  try {
    list.Assign(&c);
  } catch (const EConvertError& e) {
    // The message names the source first and the destination second.
    EXPECT_EQ(e.Message(), "Cannot assign a TComponent to a TStringList");
  }
}

TEST(Lists, IndexErrorsAndEditing) {
  TList list;
  int a = 1, b = 2, c = 3;
  list.Add(&a);
  list.Add(&b);
  list.Insert(0, &c);
  EXPECT_EQ(list.IndexOf(&a), 1);
  // The order was c, a, b; moving the first to index 2 gives a, b, c.
  list.Move(0, 2);
  EXPECT_EQ(list[2], &c);
  // Remove answers the index at which the item stood, or -1 when it is not in the list.
  EXPECT_EQ(list.Remove(&a), 0);
  EXPECT_EQ(list.Remove(&a), -1);
  EXPECT_THROW(list.Items(2), EListError);
  EXPECT_THROW(list.Delete(-1), EListError);
  // b and c are left. Pack drops the null entry just added, so the count goes from 3 back to 2.
  list.Add(nullptr);
  list.Pack();
  EXPECT_EQ(list.Count(), 2);

  TThreadList shared;
  shared.Add(&a);
  shared.Add(&a);  // ignored by default
  // LockList hands out the inner list with the lock held, so each call needs its UnlockList.
  EXPECT_EQ(shared.LockList()->Count(), 1);
  shared.UnlockList();
  shared.SetDuplicates(dupError);
  EXPECT_THROW(shared.Add(&a), EListError);
  EXPECT_EQ(shared.LockList()->Count(), 1);  // the lock was given back
  shared.UnlockList();
}

TEST(Bits, GrowOnWriteAndFindTheFirstClearBit) {
  TBits bits;
  // With no clear bit inside, the answer is the size, here 0.
  EXPECT_EQ(bits.OpenBit(), 0);
  bits.SetBits(0, true);
  bits.SetBits(1, true);
  // Writing bit 5 grows the size to 6 and leaves bits 2 to 4 clear, so 2 is the first open one.
  // Reading never grows: bit 6 raises.
  bits.SetBits(5, true);
  EXPECT_EQ(bits.Size(), 6);
  EXPECT_EQ(bits.OpenBit(), 2);
  EXPECT_FALSE(bits.Bits(4));
  EXPECT_THROW(bits.Bits(6), EBitsError);
  EXPECT_THROW(bits.SetBits(-1, true), EBitsError);
}

TEST(Events, HoldCallablesOrNamedMethods) {
  int calls = 0;
  TNotifyEvent e = [&](TObject*) { ++calls; };
  TNotifyEvent copy = e;
  copy(nullptr);
  EXPECT_EQ(calls, 1);
  // A lambda has no object and method name behind it, so Method is unassigned. An event built from
  // an object and a published method has one, and that is what lets a stream store it by name.
  EXPECT_FALSE(copy.Method().Assigned());
  TNotifyEvent none;
  EXPECT_FALSE(none);
}

namespace {

// An item with one value, counting the changes its collection reports.
class TNote : public TCollectionItem {
  ORVO_CLASS(TNote, TCollectionItem)
  explicit TNote(TCollection* Collection = nullptr) : TCollectionItem(Collection) {}
  int Value() const { return value_; }
  // Passing false reports a change of this one item, so the collection's Update receives the item
  // and not null.
  void SetValue(int Value) {
    value_ = Value;
    Changed(false);
  }
  // Copies through the setter, so an assignment is reported like any other change. A source of
  // another class goes to the base.
  void Assign(TPersistent* Source) override {
    if (auto* note = dynamic_cast<TNote*>(Source)) SetValue(note->value_);
    else TCollectionItem::Assign(Source);
  }

 private:
  int value_ = 0;
};

ORVO_CLASS_INFO(TNote)

class TNotes : public TCollection {
  ORVO_CLASS(TNotes, TCollection)
  TNotes() : TCollection(TNote::StaticClassType()) {}
  // Records what each Update call was given: the changed item, or null for a change of the
  // collection as a whole.
  std::vector<TCollectionItem*> updates;

 protected:
  void Update(TCollectionItem* Item) override { updates.push_back(Item); }
};

ORVO_CLASS_INFO(TNotes)

}  // namespace

TEST(Collection, ItemsMadeByClassWithUniqueIdsAndIndices) {
  TNotes notes;
  auto* a = static_cast<TNote*>(notes.Add());
  auto* b = static_cast<TNote*>(notes.Add());
  // Inserting at the front gives c, a, b. Moving b to index 0 below makes it b, c, a, so Delete(0)
  // removes b.
  auto* c = static_cast<TNote*>(notes.Insert(0));
  EXPECT_EQ(notes.Count(), 3);
  EXPECT_EQ(c->Index(), 0);
  EXPECT_EQ(a->Index(), 1);
  EXPECT_EQ(a->Collection(), &notes);
  EXPECT_NE(a->ID(), b->ID());
  EXPECT_EQ(notes.FindItemID(b->ID()), b);
  b->SetIndex(0);
  EXPECT_EQ(notes.Items(0), b);
  notes.Delete(0);
  EXPECT_EQ(notes.Count(), 2);
  EXPECT_EQ(notes.FindItemID(-5), nullptr);
  // A new item never takes the number of a gone one.
  auto* d = notes.Add();
  EXPECT_GT(d->ID(), c->ID());
  EXPECT_THROW(notes.Items(9), EListError);
  delete a;  // an item freed on its own leaves the list
  // c and d are left.
  EXPECT_EQ(notes.Count(), 2);
  // The item class has to be a collection item, and a list is not one.
  EXPECT_THROW(TCollection c{TList::StaticClassType()}, EInvalidOperation);
}

TEST(Collection, ChangesAreReportedOnceOutsideUpdates) {
  TNotes notes;
  auto* a = static_cast<TNote*>(notes.Add());
  // Adding an item is reported too, so those entries are dropped before the change under test.
  notes.updates.clear();
  a->SetValue(3);
  ASSERT_EQ(notes.updates.size(), 1u);
  EXPECT_EQ(notes.updates[0], a);
  notes.updates.clear();
  notes.BeginUpdate();
  notes.Add();
  a->SetValue(4);
  // The items are destroyed here, so a must not be used after this line, and the report at the end
  // can't name it: three changes are merged into a single call with null.
  notes.Clear();
  EXPECT_TRUE(notes.updates.empty());
  notes.EndUpdate();
  EXPECT_EQ(notes.updates, std::vector<TCollectionItem*>{nullptr});
}

TEST(Collection, AssignCopiesEveryItem) {
  TNotes from, to;
  for (int v : {5, 6, 7}) static_cast<TNote*>(from.Add())->SetValue(v);
  // The target already holds an item. Assign replaces and does not append, so the count is 3 and
  // not 4.
  to.Add();
  to.Assign(&from);
  ASSERT_EQ(to.Count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(static_cast<TNote*>(to.Items(i))->Value(), 5 + i);
  TStringList other;
  EXPECT_THROW(to.Assign(&other), EConvertError);
}
