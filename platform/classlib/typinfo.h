// Run-time type information: class references with virtual constructors and
// the published properties and methods of each class.
//
// A class declares ORVO_CLASS(TFoo, TBase) in its body and defines its class
// reference once, in its .cpp, listing its own published properties in
// declaration order (the inherited ones come first by themselves):
//
//   TClass TFoo::StaticClassType() {
//     static const TClassInfo info = TClassInfo::Of<TFoo>("TFoo",
//         {Published("Count", &TFoo::Count, &TFoo::SetCount),
//          Published("Color", &TFoo::Color, &TFoo::SetColor, IntegerTypeInfo("TColor"))},
//         {PublishedMethod("Button1Click", &TFoo::Button1Click)});
//     return &info;
//   }
//
// Enumerations that are published are declared with ORVO_ENUM (or described
// with ORVO_ENUM_INFO), which gives them their identifiers.
#pragma once
#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "classes.h"

enum TTypeKind { tkUnknown, tkInteger, tkChar, tkEnumeration, tkFloat, tkString, tkSet, tkClass, tkMethod, tkLString };

// The description of a type; one object per type, so types are told apart
// by pointer (TypeInfo<bool>() is "Boolean", IntegerTypeInfo("TColor") is not
// TypeInfo<int>()).
struct TTypeInfo {
  TTypeKind Kind = tkUnknown;
  std::string Name;
  // Enumerations: identifiers of the values MinValue..MaxValue.
  int MinValue = 0;
  int MaxValue = 0;
  std::vector<std::string> Names;
  // Sets: the element type.
  const TTypeInfo* CompType = nullptr;
  // Classes: the class.
  TClass ClassType = nullptr;
  // Methods: the signature.
  const std::type_info* Signature = nullptr;

  static TTypeInfo Of(TTypeKind Kind, std::string Name) {
    TTypeInfo t;
    t.Kind = Kind;
    t.Name = std::move(Name);
    return t;
  }
  // An enumeration from its identifiers as written: "a, b, c".
  static TTypeInfo Enumeration(const char* Name, const char* Identifiers);
};
using PTypeInfo = const TTypeInfo*;

// The identifier of an enumeration value ("" out of range) and the value of
// an identifier, ignoring case (-1 when none).
std::string GetEnumName(PTypeInfo TypeInfo, int Value);
int GetEnumValue(PTypeInfo TypeInfo, const std::string& Name);

// A named integer type told apart from plain integers (TColor, TCursor).
// One object per name.
PTypeInfo IntegerTypeInfo(const char* Name);

// Identifiers of integer values, registered per type (the graphics unit
// registers the colour names for TColor, the controls the cursor names).
using TIdentToInt = std::function<bool(const std::string& Ident, int& Value)>;
using TIntToIdent = std::function<bool(int Value, std::string& Ident)>;
void RegisterIntegerConsts(PTypeInfo IntegerType, TIdentToInt IdentToInt, TIntToIdent IntToIdent);
TIdentToInt FindIdentToInt(PTypeInfo IntegerType);  // empty when none
TIntToIdent FindIntToIdent(PTypeInfo IntegerType);

template <class T>
PTypeInfo TypeInfo();

namespace typinfo_detail {
template <class T>
struct IsSet : std::false_type {};
template <class E>
struct IsSet<TSet<E>> : std::true_type {
  using Element = E;
};
template <class T>
struct IsEvent : std::false_type {};
template <class Sig>
struct IsEvent<TEvent<Sig>> : std::true_type {
  using Signature = Sig;
};
template <class T>
struct Unregistered : std::false_type {};
PTypeInfo Make(TTypeInfo Info);  // keeps one object per distinct description
}  // namespace typinfo_detail

template <class T>
PTypeInfo TypeInfo() {
  using namespace typinfo_detail;
  if constexpr (std::is_same_v<T, bool>) {
    static const PTypeInfo info = Make(TTypeInfo::Enumeration("Boolean", "False, True"));
    return info;
  } else if constexpr (std::is_same_v<T, char>) {
    static const PTypeInfo info = Make(TTypeInfo::Of(tkChar, "Char"));
    return info;
  } else if constexpr (std::is_integral_v<T>) {
    static const PTypeInfo info = Make(TTypeInfo::Of(tkInteger, "Integer"));
    return info;
  } else if constexpr (std::is_floating_point_v<T>) {
    static const PTypeInfo info = Make(TTypeInfo::Of(tkFloat, std::is_same_v<T, float> ? "Single" : "Double"));
    return info;
  } else if constexpr (std::is_same_v<T, std::string>) {
    static const PTypeInfo info = Make(TTypeInfo::Of(tkLString, "AnsiString"));
    return info;
  } else if constexpr (IsSet<T>::value) {
    static const PTypeInfo info = [] {
      TTypeInfo t = TTypeInfo::Of(tkSet, "");
      t.CompType = TypeInfo<typename IsSet<T>::Element>();
      t.Name = "set of " + t.CompType->Name;
      return Make(t);
    }();
    return info;
  } else if constexpr (std::is_enum_v<T>) {
    // Found by argument-dependent lookup next to the enumeration.
    return OrvoEnumTypeInfo(static_cast<T*>(nullptr));
  } else if constexpr (std::is_pointer_v<T> && std::is_base_of_v<TObject, std::remove_pointer_t<T>>) {
    static const PTypeInfo info = [] {
      TTypeInfo t = TTypeInfo::Of(tkClass, "");
      t.ClassType = std::remove_pointer_t<T>::StaticClassType();
      t.Name = "class";
      return Make(t);
    }();
    return info;
  } else if constexpr (IsEvent<T>::value) {
    static const PTypeInfo info = [] {
      TTypeInfo t = TTypeInfo::Of(tkMethod, "method");
      t.Signature = &typeid(typename IsEvent<T>::Signature);
      return Make(t);
    }();
    return info;
  } else {
    static_assert(Unregistered<T>::value, "no type information for this type");
    return nullptr;
  }
}

// Type information for an enumeration declared elsewhere (its values 0, 1...
// in order), in the enumeration's own namespace: TypeInfo<E>() finds it there.
#define ORVO_ENUM_INFO(Name, ...)                                                                        \
  [[maybe_unused]] inline PTypeInfo OrvoEnumTypeInfo(Name*) {                                           \
    static const PTypeInfo info = ::typinfo_detail::Make(::TTypeInfo::Enumeration(#Name, #__VA_ARGS__)); \
    return info;                                                                                         \
  }

// Declares an enumeration together with its type information.
#define ORVO_ENUM(Name, ...)   \
  enum Name { __VA_ARGS__ };   \
  ORVO_ENUM_INFO(Name, __VA_ARGS__)

// ---------------------------------------------------------------------------
// Published properties.

struct TPropInfo {
  std::string Name;
  PTypeInfo PropType = nullptr;
  // Only the accessors of the property's kind are set; a read-only
  // property has no setter.
  std::function<int(TObject*)> GetOrd;  // integer, char, enumeration, set (mask)
  std::function<void(TObject*, int)> SetOrd;
  std::function<double(TObject*)> GetFloat;
  std::function<void(TObject*, double)> SetFloat;
  std::function<std::string(TObject*)> GetStr;
  std::function<void(TObject*, const std::string&)> SetStr;
  std::function<TObject*(TObject*)> GetObject;
  std::function<void(TObject*, TObject*)> SetObject;
  std::function<TMethod(TObject*)> GetMethod;
  std::function<void(TObject*, const TMethod&)> SetMethod;
};
using PPropInfo = const TPropInfo*;

// A published method: its name and how to bind it to an instance.
struct TMethodEntry {
  std::string Name;
  TMethod Code;  // Data is null
  std::function<std::any(TObject*)> Bind;  // gives the TEvent<Sig> bound to the instance
};

namespace typinfo_detail {
template <class G>
struct Getter;
template <class C, class R>
struct Getter<R (C::*)() const> {
  using Class = C;
  using Value = std::remove_cvref_t<R>;
};
template <class C, class R>
struct Getter<R (C::*)() const noexcept> : Getter<R (C::*)() const> {};

template <class C, class V, class S>
void CallSetter(S setter, TObject* instance, V value) {
  (static_cast<C*>(instance)->*setter)(std::move(value));
}
[[noreturn]] void WrongMethod(const std::string& name);
[[noreturn]] void OutOfRange(PTypeInfo type, int value);
uint32_t SetMembers(PTypeInfo setType);  // the mask of the element type's values
const TMethodEntry* MethodByCode(TObject* Data, const TMethod& Method);
}  // namespace typinfo_detail

// A published property from its getter (a const member function) and setter
// (a member function taking the value, or nullptr for a read-only property).
// Type is the property's type when it differs from the C++ one (TColor).
template <class G, class S>
TPropInfo Published(const char* Name, G GetterFn, S SetterFn, PTypeInfo Type = nullptr) {
  using namespace typinfo_detail;
  using C = typename Getter<G>::Class;
  using V = typename Getter<G>::Value;
  TPropInfo p;
  p.Name = Name;
  p.PropType = Type ? Type : TypeInfo<V>();
  constexpr bool writable = !std::is_same_v<S, std::nullptr_t>;
  auto self = [](TObject* o) { return static_cast<const C*>(o); };
  if constexpr (IsSet<V>::value) {
    p.GetOrd = [=](TObject* o) { return int((self(o)->*GetterFn)().Mask()); };
    if constexpr (writable) {
      const uint32_t members = SetMembers(p.PropType);
      p.SetOrd = [=](TObject* o, int v) { CallSetter<C, V>(SetterFn, o, V::FromMask(uint32_t(v) & members)); };
    }
  } else if constexpr (std::is_integral_v<V> || std::is_enum_v<V>) {
    p.GetOrd = [=](TObject* o) { return int((self(o)->*GetterFn)()); };
    if constexpr (writable) {
      PTypeInfo type = p.PropType;
      p.SetOrd = [=](TObject* o, int v) {
        // An enumeration takes only its own values (an unknown identifier
        // looks up as -1): the property keeps its value.
        if (type->Kind == tkEnumeration && (v < type->MinValue || v > type->MaxValue)) OutOfRange(type, v);
        CallSetter<C, V>(SetterFn, o, V(v));
      };
    }
  } else if constexpr (std::is_floating_point_v<V>) {
    p.GetFloat = [=](TObject* o) { return double((self(o)->*GetterFn)()); };
    if constexpr (writable) p.SetFloat = [=](TObject* o, double v) { CallSetter<C, V>(SetterFn, o, V(v)); };
  } else if constexpr (std::is_same_v<V, std::string>) {
    p.GetStr = [=](TObject* o) { return std::string((self(o)->*GetterFn)()); };
    if constexpr (writable)
      p.SetStr = [=](TObject* o, const std::string& v) { CallSetter<C, V>(SetterFn, o, v); };
  } else if constexpr (std::is_pointer_v<V>) {
    using T = std::remove_pointer_t<V>;
    p.GetObject = [=](TObject* o) -> TObject* { return (self(o)->*GetterFn)(); };
    if constexpr (writable)
      p.SetObject = [=](TObject* o, TObject* v) { CallSetter<C, V>(SetterFn, o, As<T>(v)); };
  } else if constexpr (IsEvent<V>::value) {
    std::string name = Name;
    p.GetMethod = [=](TObject* o) { return (self(o)->*GetterFn)().Method(); };
    if constexpr (writable)
      p.SetMethod = [=](TObject* o, const TMethod& m) {
        if (!m.Assigned()) return CallSetter<C, V>(SetterFn, o, V());
        const TMethodEntry* entry = MethodByCode(m.Data, m);
        if (!entry) WrongMethod(name);
        std::any bound = entry->Bind(m.Data);
        V* event = std::any_cast<V>(&bound);
        if (!event) WrongMethod(name);
        CallSetter<C, V>(SetterFn, o, *event);
      };
  }
  return p;
}

// A published event or property stored in a public data member (OnClick).
template <class C, class V>
TPropInfo PublishedField(const char* Name, V C::*Field, PTypeInfo Type = nullptr) {
  using namespace typinfo_detail;
  static_assert(IsEvent<V>::value, "data members are published for events only");
  TPropInfo p;
  p.Name = Name;
  p.PropType = Type ? Type : TypeInfo<V>();
  std::string name = Name;
  p.GetMethod = [=](TObject* o) { return (static_cast<C*>(o)->*Field).Method(); };
  p.SetMethod = [=](TObject* o, const TMethod& m) {
    if (!m.Assigned()) {
      static_cast<C*>(o)->*Field = V();
      return;
    }
    const TMethodEntry* entry = MethodByCode(m.Data, m);
    if (!entry) WrongMethod(name);
    std::any bound = entry->Bind(m.Data);
    V* event = std::any_cast<V>(&bound);
    if (!event) WrongMethod(name);
    static_cast<C*>(o)->*Field = *event;
  };
  return p;
}

template <class C, class R, class... A>
TMethodEntry PublishedMethod(const char* Name, R (C::*Method)(A...)) {
  TMethodEntry e;
  e.Name = Name;
  e.Code = TMethod::Of(nullptr, Method);
  e.Bind = [Method](TObject* o) -> std::any {
    C* c = dynamic_cast<C*>(o);
    if (!c) return {};
    return TEvent<R(A...)>(c, Method);
  };
  return e;
}

// ---------------------------------------------------------------------------
// Class references.

using TClassFactory = TObject* (*)(TComponent* Owner);

class TClassInfo {
 public:
  TClassInfo(const char* Name, TClass Parent, TClassFactory Factory, std::vector<TPropInfo> Properties = {},
             std::vector<TMethodEntry> Methods = {});
  TClassInfo(const TClassInfo&) = delete;
  TClassInfo& operator=(const TClassInfo&) = delete;

  // The class reference of T, whose parent is T::inherited.
  template <class T>
  static TClassInfo Of(const char* Name, std::vector<TPropInfo> Properties = {},
                       std::vector<TMethodEntry> Methods = {}) {
    return TClassInfo(Name, T::inherited::StaticClassType(), FactoryOf<T>(), std::move(Properties),
                      std::move(Methods));
  }
  TClassInfo(TClassInfo&&) = default;

  const std::string& ClassName() const { return name_; }
  TClass ClassParent() const { return parent_; }
  bool InheritsFrom(TClass Class) const;

  // Virtual constructors: a component with its owner, or any other object.
  // Raise EInvalidOperation for an abstract class.
  TComponent* CreateComponent(TComponent* Owner) const;
  TObject* CreateObject() const;

  // Published properties, inherited ones first, each in declaration order.
  const std::vector<PPropInfo>& Properties() const;
  PPropInfo FindProperty(const std::string& Name) const;  // ignoring case; null when none
  // Published methods of this class and its ancestors.
  const TMethodEntry* FindMethod(const std::string& Name) const;  // ignoring case
  const TMethodEntry* FindMethodByCode(const TMethod& Method) const;

 private:
  template <class T>
  static TClassFactory FactoryOf() {
    if constexpr (std::is_abstract_v<T>) return nullptr;
    else if constexpr (std::is_constructible_v<T, TComponent*>)
      return [](TComponent* Owner) -> TObject* { return new T(Owner); };
    else if constexpr (std::is_default_constructible_v<T>)
      return [](TComponent*) -> TObject* { return new T(); };
    else return nullptr;
  }

  std::string name_;
  TClass parent_;
  TClassFactory factory_;
  std::vector<TPropInfo> own_;
  std::vector<TMethodEntry> methods_;
  mutable std::vector<PPropInfo> all_;
  mutable bool allMade_ = false;
};

// A class with no published members of its own.
#define ORVO_CLASS_INFO(Cls)                                        \
  TClass Cls::StaticClassType() {                                   \
    static const TClassInfo info = TClassInfo::Of<Cls>(#Cls);       \
    return &info;                                                   \
  }

// ---------------------------------------------------------------------------
// Access by name and by property.

PPropInfo GetPropInfo(TObject* Instance, const std::string& PropName);
PPropInfo GetPropInfo(TClass Class, const std::string& PropName);
const std::vector<PPropInfo>& GetPropList(TObject* Instance);
TTypeKind PropType(TObject* Instance, const std::string& PropName);  // raises EPropertyError when absent

// The accessors raise EPropertyError for a property of another kind or a
// read-only one, and for an ordinal value outside an enumeration's range.
int GetOrdProp(TObject* Instance, PPropInfo PropInfo);
void SetOrdProp(TObject* Instance, PPropInfo PropInfo, int Value);
double GetFloatProp(TObject* Instance, PPropInfo PropInfo);
void SetFloatProp(TObject* Instance, PPropInfo PropInfo, double Value);
std::string GetStrProp(TObject* Instance, PPropInfo PropInfo);
void SetStrProp(TObject* Instance, PPropInfo PropInfo, const std::string& Value);
TObject* GetObjectProp(TObject* Instance, PPropInfo PropInfo);
void SetObjectProp(TObject* Instance, PPropInfo PropInfo, TObject* Value);
TMethod GetMethodProp(TObject* Instance, PPropInfo PropInfo);
// Value must be unassigned or a published method of its object (see
// MethodAddress); anything else raises EPropertyError.
void SetMethodProp(TObject* Instance, PPropInfo PropInfo, const TMethod& Value);

// By name (EPropertyError when there is no such property).
int GetOrdProp(TObject* Instance, const std::string& PropName);
void SetOrdProp(TObject* Instance, const std::string& PropName, int Value);
std::string GetStrProp(TObject* Instance, const std::string& PropName);
void SetStrProp(TObject* Instance, const std::string& PropName, const std::string& Value);
double GetFloatProp(TObject* Instance, const std::string& PropName);
void SetFloatProp(TObject* Instance, const std::string& PropName, double Value);
TObject* GetObjectProp(TObject* Instance, const std::string& PropName);
void SetObjectProp(TObject* Instance, const std::string& PropName, TObject* Value);
TMethod GetMethodProp(TObject* Instance, const std::string& PropName);
void SetMethodProp(TObject* Instance, const std::string& PropName, const TMethod& Value);

// Published methods: the method of that name bound to Instance (unassigned
// when none), and the name of a bound method ("" when none).
TMethod MethodAddress(TObject* Instance, const std::string& Name);
std::string MethodName(const TMethod& Method);
