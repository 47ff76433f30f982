/*
 * Implements the base classes for owned components, their loading, class lookup by name, and lists
 * and collections. A component owns those inserted into it, announces arrivals and departures
 * through Notification, and frees what it still owns when it is destroyed. While a TReader is at
 * work on a root, new components are collected and marked as loading; Finish then announces them,
 * lets them read their state and calls Loaded. Components and reader share raw pointers, so
 * whoever goes away must be taken out of the owner's list, the free-notification lists and the
 * reader. Collections own their items in a similar way and merge change reports between
 * BeginUpdate and EndUpdate.
 */
#include "classes.h"

#include <algorithm>
#include <map>

#include "typinfo.h"

// ---------------------------------------------------------------------------
// TObject, TPersistent

TClass TObject::StaticClassType() {
  static const TClassInfo info("TObject", nullptr, nullptr);
  return &info;
}

std::string TObject::ClassName() const { return ClassType()->ClassName(); }

bool TObject::InheritsFrom(TClass Class) const { return ClassType()->InheritsFrom(Class); }

ORVO_CLASS_INFO(TPersistent)

void TPersistent::Assign(TPersistent* Source) {
  // The source is asked to copy itself into this object, so a class can support a copy from either
  // side: by overriding Assign in the target or AssignTo in the source.
  if (Source) Source->AssignTo(this);
  else AssignError(nullptr);
}

// Reached when neither side knows the other. The error is raised on Dest, so that the message
// names this object as the source and Dest as the target.
void TPersistent::AssignTo(TPersistent* Dest) { Dest->AssignError(this); }

void TPersistent::DefineProperties(TFiler*) {}

void TPersistent::AssignError(TPersistent* Source) {
  std::string source = Source ? Source->ClassName() : "nil";
  throw EConvertError("Cannot assign a " + source + " to a " + ClassName());
}

// ---------------------------------------------------------------------------
// TComponent

TClass TComponent::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TComponent>(
      "TComponent", {Published("Name", &TComponent::Name, &TComponent::SetName),
                     Published("Tag", &TComponent::Tag, &TComponent::SetTag)});
  return &info;
}

TComponent::TComponent(TComponent* AOwner) {
  if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  // Marks this component and all it owns before anyone is notified, so receivers can already see
  // csDestroying.
  Destroying();
  // Tell everyone who asked, then free what we own, then leave the owner.
  while (!freeNotifies_.empty()) {
    // The list is read afresh on each turn because a receiver may change it. Both directions of
    // the link are cut before the call, so other holds no link back to this component afterwards.
    TComponent* other = freeNotifies_.back();
    freeNotifies_.pop_back();
    auto& back = other->freeNotifies_;
    back.erase(std::remove(back.begin(), back.end(), this), back.end());
    other->Notification(this, opRemove);
  }
  DestroyComponents();
  // Null when the owner itself is deleting this component, since DestroyComponents detaches it
  // first.
  if (owner_) owner_->RemoveComponent(this);
  // The reader must forget a component that points to it, or Release would later write through a
  // dead pointer.
  if (reader_) reader_->Drop(this);
}

TComponent* TComponent::Components(int Index) const {
  if (Index < 0 || Index >= ComponentCount()) throw EListError(Format("List index out of bounds (%d)", Index));
  return components_[size_t(Index)];
}

int TComponent::ComponentIndex() const {
  if (!owner_) return -1;
  auto& list = owner_->components_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : int(it - list.begin());
}

TComponent* TComponent::FindComponent(const std::string& AName) const {
  // Components may be unnamed, so an empty name must not match the first of them.
  if (AName.empty()) return nullptr;
  for (TComponent* c : components_)
    if (SameText(c->name_, AName)) return c;
  return nullptr;
}

namespace {
// Accepts ASCII letters, digits and underscores, with no digit in front: Button1 passes, 1Button
// does not. The ranges are spelled out, so the locale has no influence.
bool IsValidIdent(const std::string& S) {
  if (S.empty()) return false;
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!alpha(S[0])) return false;
  return std::all_of(S.begin(), S.end(), [&](char c) { return alpha(c) || (c >= '0' && c <= '9'); });
}
}  // namespace

void TComponent::ValidateRename(TComponent* AComponent, const std::string& CurName,
                                const std::string& NewName) const {
  // An empty name never clashes, and neither does a name that SameText takes for the current one.
  // InsertComponent passes an empty current name so that the newcomer's name is checked in full.
  if (!NewName.empty() && !SameText(CurName, NewName)) {
    TComponent* existing = FindComponent(NewName);
    if (existing && existing != AComponent)
      throw EComponentError("A component named " + NewName + " already exists");
  }
}

// Both checks come before the assignment, so after an exception the old name still stands.
void TComponent::SetName(const std::string& NewName) {
  if (name_ == NewName) return;
  if (!NewName.empty() && !IsValidIdent(NewName))
    throw EComponentError("'" + NewName + "' is not a valid component name");
  if (owner_) owner_->ValidateRename(this, name_, NewName);
  name_ = NewName;
}

void TComponent::InsertComponent(TComponent* AComponent) {
  if (!AComponent) return;
  // Checked before the list changes: a name clash leaves the component outside this owner.
  ValidateRename(AComponent, "", AComponent->name_);
  Insert(AComponent);
  // While loading, the newcomer is announced once it is fully built (see
  // TReader::Finish); otherwise from its TComponent constructor, where the
  // receivers can only compare it.
  if (reader_ && !reader_->finished_) reader_->Add(AComponent);
  else AnnounceInsert(AComponent);
}

void TComponent::AnnounceInsert(TComponent* AComponent) {
  // The components owned when it arrived (itself included) hear of it, the
  // owner last. A receiver may free components: walk a copy, skip the gone.
  std::vector<TComponent*> hearers = components_;
  auto self = std::find(hearers.begin(), hearers.end(), AComponent);
  if (self == hearers.end()) return;
  // Cuts off those that arrived later. With A, B and C in the list, announcing B reaches A, B and
  // then the owner, but not C.
  hearers.erase(self + 1, hearers.end());
  for (TComponent* c : hearers)
    if (std::find(components_.begin(), components_.end(), c) != components_.end())
      c->Notification(AComponent, opInsert);
  if (AComponent->owner_ == this) Notification(AComponent, opInsert);
}

// Siblings and owner are told while the component is still in the list and still has its owner;
// only then is it detached. The loop reads the size on every turn because a receiver may change
// the list. The component is not deleted.
void TComponent::RemoveComponent(TComponent* AComponent) {
  if (!AComponent || AComponent->owner_ != this) return;
  for (size_t i = 0; i < components_.size(); ++i)
    if (components_[i] != AComponent) components_[i]->Notification(AComponent, opRemove);
  Notification(AComponent, opRemove);
  if (reader_) reader_->Drop(AComponent);
  Remove(AComponent);
}

// Together with Remove, the bare change of list and owner pointer. Neither notifies anyone; that
// is up to the callers.
void TComponent::Insert(TComponent* AComponent) {
  components_.push_back(AComponent);
  AComponent->owner_ = this;
}

void TComponent::Remove(TComponent* AComponent) {
  components_.erase(std::remove(components_.begin(), components_.end(), AComponent), components_.end());
  AComponent->owner_ = nullptr;
}

void TComponent::DestroyComponents() {
  // Last created, first freed; each removes itself from the list.
  while (!components_.empty()) {
    TComponent* c = components_.back();
    // Detaching first clears owner_, so the child's destructor does not call RemoveComponent on
    // this object. For the same reason the reader has to be told here.
    Remove(c);
    if (reader_) reader_->Drop(c);
    delete c;
  }
}

void TComponent::Destroying() {
  // Ends the recursion early for a branch that is already marked.
  if (state_.Contains(csDestroying)) return;
  state_.Include(csDestroying);
  for (TComponent* c : components_) c->Destroying();
}

// The link is stored on both sides, so whichever of the two dies first can tell the other and
// strike itself from its list. Adding twice has no effect.
void TComponent::FreeNotification(TComponent* AComponent) {
  if (!AComponent || AComponent == this) return;
  auto add = [](std::vector<TComponent*>& list, TComponent* c) {
    if (std::find(list.begin(), list.end(), c) == list.end()) list.push_back(c);
  };
  add(freeNotifies_, AComponent);
  add(AComponent->freeNotifies_, this);
  state_.Include(csFreeNotification);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (!AComponent) return;
  freeNotifies_.erase(std::remove(freeNotifies_.begin(), freeNotifies_.end(), AComponent), freeNotifies_.end());
  auto& other = AComponent->freeNotifies_;
  other.erase(std::remove(other.begin(), other.end(), this), other.end());
}

void TComponent::ReadState(TReader*) {}

void TComponent::Loaded() { state_.Exclude(csLoading); }

void TComponent::GetChildren(const std::function<void(TComponent*)>&, TComponent*) {}

TComponent* TComponent::GetChildOwner() { return nullptr; }

void TComponent::SetParentComponent(TComponent*) {}

// Once a component has left, the link is cut on both sides, so neither will notify the other
// later.
void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  if (Operation == opRemove && AComponent) RemoveFreeNotification(AComponent);
}

// ---------------------------------------------------------------------------
// TReader

TReader::TReader(TComponent* Root) : root_(Root) {
  if (!root_) throw EInvalidOperation("A reader needs a root component");
  // A component has room for one reader pointer. Both checks come before the pointer is set, so a
  // refused reader leaves the root unchanged.
  if (root_->reader_) throw EInvalidOperation("Component " + root_->Name() + " is already being read");
  root_->reader_ = this;
  // The root becomes the first entry of loaded_, which is why Finish starts its announcements at
  // index 1.
  Add(root_);
}

TReader::~TReader() {
  // A load given up before Finish must not leave its components marked as loading.
  if (!finished_) ClearFlags();
  Release();
}

// Cuts the pointers from the components back to this reader. It may run twice, as after Finish and
// again in the destructor, and the root may have been dropped by then.
void TReader::Release() {
  if (root_) root_->reader_ = nullptr;
  for (TComponent* c : owners_) c->reader_ = nullptr;
  owners_.clear();
}

void TReader::Add(TComponent* Component) {
  Component->state_ += {csLoading, csReading};
  loaded_.push_back(Component);
}

// Called when a component leaves or dies. Removing it from every list keeps the later phases of
// Finish from touching it.
void TReader::Drop(TComponent* Component) {
  loaded_.erase(std::remove(loaded_.begin(), loaded_.end(), Component), loaded_.end());
  owners_.erase(std::remove(owners_.begin(), owners_.end(), Component), owners_.end());
  if (Component == root_) root_ = nullptr;
}

// Compares pointers only, so it can be asked about a component that has been freed in the
// meantime.
bool TReader::Contains(TComponent* Component) const {
  return std::find(loaded_.begin(), loaded_.end(), Component) != loaded_.end();
}

void TReader::ClearFlags() {
  for (TComponent* c : loaded_) c->state_ -= {csLoading, csReading};
}

// Works in phases over all components: announce insertions, clear csReading, call ReadState, call
// Loaded. Each phase is completed for all before the next begins, so a component in Loaded can
// count on the others having read their state.
void TReader::Finish() {
  if (finished_) return;
  // From here on new components are not part of this load, but the reader
  // still hears of the ones freed, so none is called after it is gone.
  finished_ = true;
  try {
    // Insertions, now that every component is built, while still reading.
    std::vector<TComponent*> loaded = loaded_;
    // Each to its owner: children read from a stream may have their own.
    for (size_t i = 1; i < loaded.size(); ++i)
      if (Contains(loaded[i]) && loaded[i]->owner_) loaded[i]->owner_->AnnounceInsert(loaded[i]);
    // Each phase walks a fresh copy, since calls may free components and so shorten loaded_.
    // Contains then skips those that went during the phase itself.
    loaded = loaded_;
    for (TComponent* c : loaded) c->state_.Exclude(csReading);
    for (TComponent* c : loaded)
      if (Contains(c)) c->ReadState(this);
    loaded = loaded_;
    for (TComponent* c : loaded)
      if (Contains(c)) c->Loaded();
  } catch (...) {
    // Flags and pointers are reset before the exception goes on, so the surviving components do
    // not look as if they were still loading.
    ClearFlags();
    Release();
    throw;
  }
  ClearFlags();  // also for a Loaded that did not call the inherited one
  Release();
}

// ---------------------------------------------------------------------------
// Class registration

namespace {
// The map is created on first use, so classes can be registered during static initialisation in
// whatever order.
std::map<std::string, TClass>& ClassRegistry() {
  static std::map<std::string, TClass> registry;
  return registry;
}
}  // namespace

void RegisterClass(TClass Class) {
  // The upper-case key makes lookup independent of case. A second class of the same name replaces
  // the first.
  if (Class) ClassRegistry()[UpperCase(Class->ClassName())] = Class;
}

void RegisterClasses(std::initializer_list<TClass> Classes) {
  for (TClass c : Classes) RegisterClass(c);
}

TClass GetClass(const std::string& ClassName) {
  auto& registry = ClassRegistry();
  auto it = registry.find(UpperCase(ClassName));
  return it == registry.end() ? nullptr : it->second;
}

TClass FindClass(const std::string& ClassName) {
  TClass c = GetClass(ClassName);
  if (!c) throw EClassNotFound("Class " + ClassName + " not found");
  return c;
}

// ---------------------------------------------------------------------------
// TList, TThreadList, TBits

ORVO_CLASS_INFO(TList)

TList::~TList() = default;

void TList::CheckIndex(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(Format("List index out of bounds (%d)", Index));
}

void* TList::Items(int Index) const {
  CheckIndex(Index);
  return items_[size_t(Index)];
}

void TList::SetItems(int Index, void* Item) {
  CheckIndex(Index);
  items_[size_t(Index)] = Item;
}

int TList::Add(void* Item) {
  items_.push_back(Item);
  return Count() - 1;
}

void TList::Insert(int Index, void* Item) {
  // Count itself is allowed here, unlike in CheckIndex, and appends the item.
  if (Index < 0 || Index > Count()) throw EListError(Format("List index out of bounds (%d)", Index));
  items_.insert(items_.begin() + Index, Item);
}

void TList::Delete(int Index) {
  CheckIndex(Index);
  items_.erase(items_.begin() + Index);
}

// Takes out the first match only and returns the index it had, or -1 if there was none.
int TList::Remove(void* Item) {
  int i = IndexOf(Item);
  if (i >= 0) Delete(i);
  return i;
}

int TList::IndexOf(void* Item) const {
  auto it = std::find(items_.begin(), items_.end(), Item);
  return it == items_.end() ? -1 : int(it - items_.begin());
}

void TList::Exchange(int Index1, int Index2) {
  CheckIndex(Index1);
  CheckIndex(Index2);
  std::swap(items_[size_t(Index1)], items_[size_t(Index2)]);
}

// NewIndex is the position in the finished list. Moving 0 to 2 in A, B, C, D first leaves B, C, D
// and then gives B, C, A, D.
void TList::Move(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex) return;
  CheckIndex(CurIndex);
  CheckIndex(NewIndex);
  void* item = items_[size_t(CurIndex)];
  items_.erase(items_.begin() + CurIndex);
  items_.insert(items_.begin() + NewIndex, item);
}

void TList::Pack() { items_.erase(std::remove(items_.begin(), items_.end(), nullptr), items_.end()); }

void TList::Sort(int (*Compare)(void*, void*)) {
  // The sort is stable, so items that Compare calls equal keep their order.
  std::stable_sort(items_.begin(), items_.end(), [Compare](void* a, void* b) { return Compare(a, b) < 0; });
}

void TList::Clear() { items_.clear(); }

ORVO_CLASS_INFO(TThreadList)

TThreadList::TThreadList() { InitializeCriticalSection(&lock_); }

TThreadList::~TThreadList() { DeleteCriticalSection(&lock_); }

void TThreadList::Add(void* Item) {
  TList* list = LockList();
  try {
    // A duplicate is added under dupAccept, raises an error under dupError and is otherwise
    // dropped silently. The catch block releases the lock, which would otherwise stay held after
    // an exception.
    if (duplicates_ == dupAccept || list->IndexOf(Item) < 0) list->Add(Item);
    else if (duplicates_ == dupError) throw EListError("List does not allow duplicates");
  } catch (...) {
    UnlockList();
    throw;
  }
  UnlockList();
}

void TThreadList::Remove(void* Item) {
  LockList()->Remove(Item);
  UnlockList();
}

void TThreadList::Clear() {
  LockList()->Clear();
  UnlockList();
}

// Returns with the lock held, so each call needs a matching UnlockList. The thread that holds a
// critical section may enter it again, so it can still call Add or Remove in between.
TList* TThreadList::LockList() {
  EnterCriticalSection(&lock_);
  return &list_;
}

void TThreadList::UnlockList() { LeaveCriticalSection(&lock_); }

ORVO_CLASS_INFO(TBits)

void TBits::SetSize(int Value) {
  if (Value < 0) throw EBitsError("Bits index out of range");
  bits_.resize(size_t(Value));
}

bool TBits::Bits(int Index) const {
  if (Index < 0 || Index >= Size()) throw EBitsError("Bits index out of range");
  return bits_[size_t(Index)];
}

void TBits::SetBits(int Index, bool Value) {
  if (Index < 0) throw EBitsError("Bits index out of range");
  // Writing past the end enlarges the set, while reading there is an error. Setting bit 7 in a set
  // of 3 makes its size 8, with bits 3 to 6 false.
  if (Index >= Size()) SetSize(Index + 1);
  bits_[size_t(Index)] = Value;
}

int TBits::OpenBit() const {
  for (int i = 0; i < Size(); ++i)
    if (!bits_[size_t(i)]) return i;
  // With no free bit the result is one past the end, an index that SetBits accepts by growing.
  return Size();
}

// ---------------------------------------------------------------------------
// TCollectionItem, TCollection

ORVO_CLASS_INFO(TCollectionItem)

TCollectionItem::TCollectionItem(TCollection* Collection) { SetCollection(Collection); }

TCollectionItem::~TCollectionItem() {
  if (collection_) collection_->RemoveItem(this);
}

// RemoveItem and InsertItem maintain collection_ themselves. On joining, the item goes to the end
// and gets a new ID from its new collection.
void TCollectionItem::SetCollection(TCollection* Value) {
  if (collection_ == Value) return;
  if (collection_) collection_->RemoveItem(this);
  if (Value) Value->InsertItem(this, Value->Count());
}

int TCollectionItem::Index() const {
  if (!collection_) return -1;
  auto& items = collection_->items_;
  return int(std::find(items.begin(), items.end(), this) - items.begin());
}

void TCollectionItem::SetIndex(int Value) {
  const int current = Index();
  if (current < 0 || Value == current) return;
  auto& items = collection_->items_;
  // Positions out of range are moved to the nearest end instead of raising an error. As in
  // TList::Move, the value is the index after the move.
  Value = std::clamp(Value, 0, int(items.size()) - 1);
  items.erase(items.begin() + current);
  items.insert(items.begin() + Value, this);
  Changed(true);
}

std::string TCollectionItem::DisplayName() { return ClassName(); }

void TCollectionItem::Changed(bool AllItems) {
  if (collection_) collection_->Changed(AllItems ? nullptr : this);
}

ORVO_CLASS_INFO(TCollection)

TCollection::TCollection(TClass ItemClass) : itemClass_(ItemClass) {
  // Checked once here, so that an unsuitable class is refused before Insert ever creates an object
  // of it.
  if (!ItemClass || !ItemClass->InheritsFrom(TCollectionItem::StaticClassType()))
    throw EInvalidOperation("A collection holds collection items only");
}

TCollection::~TCollection() {
  ++updateCount_;  // nobody hears of the items going
  while (!items_.empty()) delete items_.back();
}

TCollectionItem* TCollection::Items(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(Format("List index out of bounds (%d)", Index));
  return items_[size_t(Index)];
}

TCollectionItem* TCollection::Add() { return Insert(Count()); }

TCollectionItem* TCollection::Insert(int Index) {
  // The index is tested before the object is created, so a bad one leaves nothing behind to free.
  if (Index < 0 || Index > Count()) throw EListError(Format("List index out of bounds (%d)", Index));
  auto* item = dynamic_cast<TCollectionItem*>(itemClass_->CreateObject());
  if (!item) throw EInvalidOperation("A collection holds collection items only");
  InsertItem(item, Index);
  return item;
}

// The item's destructor takes it out of items_ through RemoveItem. The loops that delete the last
// item until the list is empty depend on this too.
void TCollection::Delete(int Index) { delete Items(Index); }

void TCollection::Clear() {
  if (items_.empty()) return;
  // Each deletion would report a change of its own; the bracket turns them into one.
  BeginUpdate();
  try {
    while (!items_.empty()) delete items_.back();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

TCollectionItem* TCollection::FindItemID(int ID) const {
  for (TCollectionItem* item : items_)
    if (item->id_ == ID) return item;
  return nullptr;
}

void TCollection::BeginUpdate() { ++updateCount_; }

void TCollection::EndUpdate() {
  // Only the outermost of nested calls reports, with nullptr for the whole collection. A surplus
  // call is ignored, so the counter cannot go below zero.
  if (updateCount_ > 0 && --updateCount_ == 0) Changed(nullptr);
}

void TCollection::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TCollection*>(Source);
  if (!source) {
    TPersistent::Assign(Source);
    return;
  }
  // Without this test Clear would delete the very items that are to be copied.
  if (source == this) return;
  BeginUpdate();
  try {
    Clear();
    // Items are created in this collection's own item class and then filled from the source's
    // items, so the two classes must be able to assign to each other.
    for (TCollectionItem* item : source->items_) Add()->Assign(item);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TCollection::InsertItem(TCollectionItem* Item, int Index) {
  items_.insert(items_.begin() + Index, Item);
  Item->collection_ = this;
  // IDs count upwards and are not given out again by this collection, so an ID still identifies
  // its item after indexes have shifted.
  Item->id_ = nextId_++;
  Changed(nullptr);
}

void TCollection::RemoveItem(TCollectionItem* Item) {
  items_.erase(std::remove(items_.begin(), items_.end(), Item), items_.end());
  Item->collection_ = nullptr;
  // Sent after the item is detached, so Update sees a list without it. The item is not deleted
  // here.
  Changed(nullptr);
}

void TCollection::Changed(TCollectionItem* Item) {
  // Changes made while updateCount_ is above zero are not recorded one by one; EndUpdate reports
  // them together.
  if (updateCount_ == 0) Update(Item);
}

ORVO_CLASS_INFO(TOwnedCollection)
