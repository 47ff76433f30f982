/*
 * Implements the run-time descriptions of types and classes, and access to properties and methods
 * by name. Type descriptions are stored once and then compared by address. Each class reference
 * holds only its own members and links to its parent; lookups walk that chain, or use a merged
 * property list built at first use. The property functions find a TPropInfo and call the accessor
 * stored in it, raising EPropertyError when that accessor is empty. Static tables shared between
 * threads are guarded by mutexes.
 */
#include "typinfo.h"

#include <deque>
#include <map>
#include <mutex>

// Splits the enumeration's source text at commas. "a = 0, b, c" gives the names a, b and c with
// the range 0 to 2. Text after "=" is dropped, not evaluated, so values must run 0, 1, 2 in order.
// Empty pieces, such as one after a trailing comma, are skipped; with no names at all MaxValue is
// -1.
TTypeInfo TTypeInfo::Enumeration(const char* Name, const char* Identifiers) {
  TTypeInfo t;
  t.Kind = tkEnumeration;
  t.Name = Name;
  std::string list = Identifiers;
  size_t at = 0;
  while (at <= list.size()) {
    size_t comma = list.find(',', at);
    if (comma == std::string::npos) comma = list.size();
    std::string id = Trim(list.substr(at, comma - at));
    size_t eq = id.find('=');  // "a = 0" spelled out in the enumeration
    if (eq != std::string::npos) id = Trim(id.substr(0, eq));
    if (!id.empty()) t.Names.push_back(id);
    at = comma + 1;
  }
  t.MinValue = 0;
  t.MaxValue = int(t.Names.size()) - 1;
  return t;
}

namespace typinfo_detail {

PTypeInfo Make(TTypeInfo Info) {
  // Each call site keeps its result in a function-local static, so one
  // object per type; the deque keeps addresses stable.
  static std::mutex lock;
  static std::deque<TTypeInfo> store;
  std::lock_guard<std::mutex> guard(lock);
  store.push_back(std::move(Info));
  return &store.back();
}

void WrongMethod(const std::string& name) {
  throw EPropertyError("Invalid method for property " + name);
}

void OutOfRange(PTypeInfo type, int value) {
  throw EPropertyError("Value " + IntToStr(value) + " out of range for " + type->Name);
}

// One bit for each value of the element type: a MaxValue of 2 gives (2 << 2) - 1 = 7, bits 0 to 2.
// Shifting 2 rather than 1 makes the bit of MaxValue itself part of the mask. From 31 on the whole
// word is used, as it is when the element is not a described enumeration.
uint32_t SetMembers(PTypeInfo setType) {
  PTypeInfo element = setType ? setType->CompType : nullptr;
  if (!element || element->Kind != tkEnumeration || element->MaxValue < 0) return ~uint32_t(0);
  if (element->MaxValue >= 31) return ~uint32_t(0);
  return (uint32_t(2) << element->MaxValue) - 1;
}

// The search starts at the object's actual class, so methods published by a derived class are
// found too.
const TMethodEntry* MethodByCode(TObject* Data, const TMethod& Method) {
  return Data ? Data->ClassType()->FindMethodByCode(Method) : nullptr;
}

}  // namespace typinfo_detail

std::string GetEnumName(PTypeInfo TypeInfo, int Value) {
  if (!TypeInfo || TypeInfo->Kind != tkEnumeration || Value < TypeInfo->MinValue || Value > TypeInfo->MaxValue)
    return "";
  // Names is indexed from zero, so the value is taken relative to MinValue; the range check above
  // keeps the index valid.
  return TypeInfo->Names[size_t(Value - TypeInfo->MinValue)];
}

int GetEnumValue(PTypeInfo TypeInfo, const std::string& Name) {
  if (!TypeInfo || TypeInfo->Kind != tkEnumeration) return -1;
  for (size_t i = 0; i < TypeInfo->Names.size(); ++i)
    if (SameText(TypeInfo->Names[i], Name)) return TypeInfo->MinValue + int(i);
  return -1;
}

namespace {
std::mutex registryLock;
struct IntegerConsts {
  TIdentToInt identToInt;
  TIntToIdent intToIdent;
};
// Built at first use, so registrations made while other static objects are being constructed find
// it ready. Callers hold registryLock.
std::map<PTypeInfo, IntegerConsts>& ConstRegistry() {
  static std::map<PTypeInfo, IntegerConsts> registry;
  return registry;
}
}  // namespace

// The name is the identity: asking again for "TColor" returns the same pointer, which is also the
// key for its registered constants. Make takes its own lock inside registryLock, so code under
// Make's lock must not call back here.
PTypeInfo IntegerTypeInfo(const char* Name) {
  static std::map<std::string, PTypeInfo> types;
  std::lock_guard<std::mutex> guard(registryLock);
  PTypeInfo& t = types[Name];
  if (!t) t = typinfo_detail::Make(TTypeInfo::Of(tkInteger, Name));
  return t;
}

void RegisterIntegerConsts(PTypeInfo IntegerType, TIdentToInt IdentToInt, TIntToIdent IntToIdent) {
  std::lock_guard<std::mutex> guard(registryLock);
  // Registering a type again replaces both of its functions.
  ConstRegistry()[IntegerType] = {std::move(IdentToInt), std::move(IntToIdent)};
}

TIdentToInt FindIdentToInt(PTypeInfo IntegerType) {
  std::lock_guard<std::mutex> guard(registryLock);
  auto it = ConstRegistry().find(IntegerType);
  // Returns a copy, so the caller runs the function after the lock is released, and it may use the
  // registry itself.
  return it == ConstRegistry().end() ? TIdentToInt() : it->second.identToInt;
}

TIntToIdent FindIntToIdent(PTypeInfo IntegerType) {
  std::lock_guard<std::mutex> guard(registryLock);
  auto it = ConstRegistry().find(IntegerType);
  return it == ConstRegistry().end() ? TIntToIdent() : it->second.intToIdent;
}

// ---------------------------------------------------------------------------

TClassInfo::TClassInfo(const char* Name, TClass Parent, TClassFactory Factory, std::vector<TPropInfo> Properties,
                       std::vector<TMethodEntry> Methods)
    : name_(Name), parent_(Parent), factory_(Factory), own_(std::move(Properties)), methods_(std::move(Methods)) {}

// A class counts as inheriting from itself; a null Class gives false.
bool TClassInfo::InheritsFrom(TClass Class) const {
  for (TClass c = this; c; c = c->parent_)
    if (c == Class) return true;
  return false;
}

TComponent* TClassInfo::CreateComponent(TComponent* Owner) const {
  // The ancestry check is what makes the static_cast below valid, since the factory returns a
  // plain TObject.
  if (!factory_ || !InheritsFrom(TComponent::StaticClassType()))
    throw EInvalidOperation("Cannot create an instance of " + name_);
  return static_cast<TComponent*>(factory_(Owner));
}

// A class whose constructor takes an owner is created here with a null one.
TObject* TClassInfo::CreateObject() const {
  if (!factory_) throw EInvalidOperation("Cannot create an instance of " + name_);
  return factory_(nullptr);
}

const std::vector<PPropInfo>& TClassInfo::Properties() const {
  // Made once, at first use, and never changed after. The parent's list is
  // made outside the lock: the lock is shared by every class, so holding it
  // while the parent takes it would deadlock.
  static std::mutex lock;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (allMade_) return all_;
  }
  std::vector<PPropInfo> inherited;
  if (parent_) inherited = parent_->Properties();
  std::lock_guard<std::mutex> guard(lock);
  // Checked again because another thread may have built the list while the lock was free; the
  // later one then discards its inherited copy.
  if (!allMade_) {
    all_ = std::move(inherited);
    for (const TPropInfo& p : own_) {
      // A redeclared property keeps its place and takes the new accessors.
      bool replaced = false;
      for (PPropInfo& q : all_)
        if (SameText(q->Name, p.Name)) {
          // The entry points into own_, so the class reference must stay where it is once the list
          // is made. If the parent lists A, B and this class declares B, C, the result is A, the
          // new B, C.
          q = &p;
          replaced = true;
        }
      if (!replaced) all_.push_back(&p);
    }
    allMade_ = true;
  }
  return all_;
}

PPropInfo TClassInfo::FindProperty(const std::string& Name) const {
  for (PPropInfo p : Properties())
    if (SameText(p->Name, Name)) return p;
  return nullptr;
}

// Searches from the class towards its root, so a method published again in a derived class hides
// the ancestor's entry of that name.
const TMethodEntry* TClassInfo::FindMethod(const std::string& Name) const {
  for (TClass c = this; c; c = c->parent_)
    for (const TMethodEntry& m : c->methods_)
      if (SameText(m.Name, Name)) return &m;
  return nullptr;
}

const TMethodEntry* TClassInfo::FindMethodByCode(const TMethod& Method) const {
  for (TClass c = this; c; c = c->parent_)
    for (const TMethodEntry& m : c->methods_)
      if (m.Code.SameCode(Method)) return &m;
  return nullptr;
}

// ---------------------------------------------------------------------------

PPropInfo GetPropInfo(TClass Class, const std::string& PropName) {
  return Class ? Class->FindProperty(PropName) : nullptr;
}

PPropInfo GetPropInfo(TObject* Instance, const std::string& PropName) {
  return Instance ? GetPropInfo(Instance->ClassType(), PropName) : nullptr;
}

const std::vector<PPropInfo>& GetPropList(TObject* Instance) { return Instance->ClassType()->Properties(); }

namespace {

// A null Instance ends in the same exception as an unknown name, because GetPropInfo returns null
// for both.
PPropInfo Require(TObject* Instance, const std::string& PropName) {
  PPropInfo p = GetPropInfo(Instance, PropName);
  if (!p) throw EPropertyError("Unknown property: " + PropName);
  return p;
}

// An accessor is empty when the property is of another kind or, for a setter, read-only. Checking
// here turns what would be std::bad_function_call into an EPropertyError naming the property.
template <class F>
const F& Accessor(const F& f, PPropInfo p) {
  if (!f) throw EPropertyError("Invalid property type or access: " + p->Name);
  return f;
}

}  // namespace

TTypeKind PropType(TObject* Instance, const std::string& PropName) {
  return Require(Instance, PropName)->PropType->Kind;
}

// These overloads trust that P belongs to the class of I, as the stored accessors cast the object
// without a check.
int GetOrdProp(TObject* I, PPropInfo P) { return Accessor(P->GetOrd, P)(I); }
void SetOrdProp(TObject* I, PPropInfo P, int V) { Accessor(P->SetOrd, P)(I, V); }
double GetFloatProp(TObject* I, PPropInfo P) { return Accessor(P->GetFloat, P)(I); }
void SetFloatProp(TObject* I, PPropInfo P, double V) { Accessor(P->SetFloat, P)(I, V); }
std::string GetStrProp(TObject* I, PPropInfo P) { return Accessor(P->GetStr, P)(I); }
void SetStrProp(TObject* I, PPropInfo P, const std::string& V) { Accessor(P->SetStr, P)(I, V); }
TObject* GetObjectProp(TObject* I, PPropInfo P) { return Accessor(P->GetObject, P)(I); }
void SetObjectProp(TObject* I, PPropInfo P, TObject* V) { Accessor(P->SetObject, P)(I, V); }
TMethod GetMethodProp(TObject* I, PPropInfo P) { return Accessor(P->GetMethod, P)(I); }
void SetMethodProp(TObject* I, PPropInfo P, const TMethod& V) { Accessor(P->SetMethod, P)(I, V); }

// The overloads by name search the property list on each call; code that repeats an access can
// keep the PPropInfo and use the ones above.
int GetOrdProp(TObject* I, const std::string& N) { return GetOrdProp(I, Require(I, N)); }
void SetOrdProp(TObject* I, const std::string& N, int V) { SetOrdProp(I, Require(I, N), V); }
std::string GetStrProp(TObject* I, const std::string& N) { return GetStrProp(I, Require(I, N)); }
void SetStrProp(TObject* I, const std::string& N, const std::string& V) { SetStrProp(I, Require(I, N), V); }
double GetFloatProp(TObject* I, const std::string& N) { return GetFloatProp(I, Require(I, N)); }
void SetFloatProp(TObject* I, const std::string& N, double V) { SetFloatProp(I, Require(I, N), V); }
TObject* GetObjectProp(TObject* I, const std::string& N) { return GetObjectProp(I, Require(I, N)); }
void SetObjectProp(TObject* I, const std::string& N, TObject* V) { SetObjectProp(I, Require(I, N), V); }
TMethod GetMethodProp(TObject* I, const std::string& N) { return GetMethodProp(I, Require(I, N)); }
void SetMethodProp(TObject* I, const std::string& N, const TMethod& V) { SetMethodProp(I, Require(I, N), V); }

TMethod MethodAddress(TObject* Instance, const std::string& Name) {
  if (!Instance) return {};
  const TMethodEntry* entry = Instance->ClassType()->FindMethod(Name);
  if (!entry) return {};
  TMethod m = entry->Code;
  // The class's entry is shared by all instances and carries no object, so a copy is bound to this
  // one.
  m.Data = Instance;
  return m;
}

std::string MethodName(const TMethod& Method) {
  // The object is needed to know which class to search, so a method without Data has no name here.
  const TMethodEntry* entry = typinfo_detail::MethodByCode(Method.Data, Method);
  return entry ? entry->Name : std::string();
}
