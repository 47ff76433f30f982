#include "iniout.h"

#include <memory>

#include "graphics.h"
#include "kitroutines.h"
#include "registry.h"

namespace {

TForm*& CurrentForm() {
  static TForm* form = nullptr;
  return form;
}

// The current form for the length of one load or save.
struct CurrentFormScope {
  TForm* previous;
  explicit CurrentFormScope(TForm* Form) : previous(CurrentForm()) { CurrentForm() = Form; }
  ~CurrentFormScope() { CurrentForm() = previous; }
};

std::string JoinLines(TStrings* Lines) {
  std::string text = StringReplaceAll(Lines->Text(), "\r\n", "|");
  if (!text.empty() && text.back() == '|') text.pop_back();
  return text;
}

std::string OrdinalText(PTypeInfo Type, int Value) {
  if (Type == TypeInfo<bool>()) return Value ? "1" : "0";
  std::string name = GetEnumName(Type, Value);
  return name.empty() ? GetEnumName(Type, Type->MinValue) : name;
}

std::string OneProperty(TObject* Instance, PPropInfo Prop);

std::string AllProperties(TObject* Instance) {
  std::string text;
  for (PPropInfo prop : GetPropList(Instance)) text += OneProperty(Instance, prop) + "|";
  if (!text.empty()) text.pop_back();
  return text;
}

std::string OneProperty(TObject* Instance, PPropInfo Prop) {
  PTypeInfo type = Prop->PropType;
  switch (type->Kind) {
    case tkInteger: {
      const int value = GetOrdProp(Instance, Prop);
      std::string ident;
      if (type == ColorTypeInfo() && ColorToIdent(value, ident)) return ident;
      if (type == CursorTypeInfo() && CursorToIdent(value, ident)) return ident;
      return IntToStr(value);
    }
    case tkChar: return std::string(1, char(GetOrdProp(Instance, Prop)));
    case tkEnumeration: return OrdinalText(type, GetOrdProp(Instance, Prop));
    case tkFloat: return FloatToStr(GetFloatProp(Instance, Prop));
    case tkSet: {
      const uint32_t mask = uint32_t(GetOrdProp(Instance, Prop));
      PTypeInfo element = type->CompType;
      std::string text = "[";
      bool first = true;
      for (int v = element->MinValue; v <= element->MaxValue && v < 32; ++v) {
        if (!(mask & (uint32_t(1) << v))) continue;
        if (!first) text += ",";
        text += GetEnumName(element, v);
        first = false;
      }
      return text + "]";
    }
    case tkString:
    case tkLString: return GetStrProp(Instance, Prop);
    case tkClass: {
      TObject* object = GetObjectProp(Instance, Prop);
      if (!object) return "";
      if (auto* component = dynamic_cast<TComponent*>(object)) return component->Name();
      return PropertyToString(object, nullptr);
    }
    case tkMethod: return MethodName(GetMethodProp(Instance, Prop));
    default: return "";
  }
}

// The elements of a set from its text "[a,b]": whole names only; a name
// the set does not have makes the text no value of it.
uint32_t SetFromText(PTypeInfo Element, const std::string& Text) {
  std::string inner = Trim(Text);
  if (inner.size() < 2 || inner.front() != '[' || inner.back() != ']')
    throw EConvertError("'" + Text + "' is not a set value");
  inner = inner.substr(1, inner.size() - 2);
  uint32_t mask = 0;
  if (Trim(inner).empty()) return mask;
  TStringList names;
  SplitText(inner, ',', &names);
  for (int i = 0; i < names.Count(); ++i) {
    const int v = GetEnumValue(Element, Trim(names[i]));  // an unknown name is refused
    if (v < 0 || v >= 32) throw EConvertError("'" + Text + "' is not a set value");
    mask |= uint32_t(1) << v;
  }
  return mask;
}

bool IsBooleanTrue(const std::string& Text) {
  if (Text.empty()) throw EConvertError("'' is not a valid Boolean value");
  const char c = Text[0];
  return c == '1' || c == 'T' || c == 'Y' || c == 't' || c == 'y';
}

// Assigns one property; true when a nested assignment must end here.
bool AssignProperty(TObject* Instance, PPropInfo Prop, const std::string& Text, bool Nested) {
  PTypeInfo type = Prop->PropType;
  switch (type->Kind) {
    case tkInteger: {
      if (Text.empty()) return false;
      int value;
      if (type == ColorTypeInfo() && IdentToColor(Text, value)) {
      } else if (type == CursorTypeInfo() && IdentToCursor(Text, value)) {
      } else {
        value = StrToInt(Text);
      }
      SetOrdProp(Instance, Prop, value);
      return false;
    }
    case tkChar:
      if (Text.empty()) throw EConvertError("'' is not a valid character");
      SetOrdProp(Instance, Prop, (unsigned char)Text[0]);
      return false;
    case tkEnumeration:
      if (type == TypeInfo<bool>()) SetOrdProp(Instance, Prop, IsBooleanTrue(Text) ? 1 : 0);
      else SetOrdProp(Instance, Prop, GetEnumValue(type, Text));  // an unknown name is refused
      return false;
    case tkFloat: SetFloatProp(Instance, Prop, StrToFloat(Text)); return false;
    case tkSet: SetOrdProp(Instance, Prop, int(SetFromText(type->CompType, Text))); return false;
    case tkString:
    case tkLString: SetStrProp(Instance, Prop, Text); return false;
    case tkClass: {
      if (Nested) return true;
      TObject* object = GetObjectProp(Instance, Prop);
      // An object of the component's own (a font, a list of lines) takes
      // the text; a reference to a component is looked up by name, and a
      // name that matches none leaves the reference alone.
      if (object && !dynamic_cast<TComponent*>(object)) {
        // An empty list is a value; an empty font is none.
        if (!Text.empty() || dynamic_cast<TStrings*>(object)) StringToProperty(object, nullptr, Text);
        return false;
      }
      TForm* form = CurrentForm();
      if (TComponent* component = form && !Text.empty() ? form->FindComponent(Text) : nullptr)
        SetObjectProp(Instance, Prop, component);
      return false;
    }
    case tkMethod: {
      if (Nested) return true;
      TForm* form = CurrentForm();
      if (!form) return false;
      TMethod method = MethodAddress(form, Text);
      if (method.Assigned()) SetMethodProp(Instance, Prop, method);
      return false;
    }
    default: return false;
  }
}

}  // namespace

// ---------------------------------------------------------------------------

TForm* IniOutCurrentForm() { return CurrentForm(); }

HKEY RegRootsToHKey(TRegRoots Root) {
  return reinterpret_cast<HKEY>(reinterpret_cast<ULONG_PTR>(HKEY_CLASSES_ROOT) + ULONG_PTR(Root));
}

std::string ItemField(const std::string& Text, int Index, char Separator) {
  size_t start = 0;
  for (int k = 0; k < Index; ++k) {
    size_t next = Text.find(Separator, start);
    if (next == std::string::npos) return "";
    start = next + 1;
  }
  size_t end = Text.find(Separator, start);
  return Trim(Text.substr(start, end == std::string::npos ? std::string::npos : end - start));
}

bool IsValidItem(const std::string& Line) {
  for (int i : {0, 1, 3, 4})
    if (!ItemField(Line, i, ';').empty()) return true;
  return false;
}

std::string PropertyToString(TObject* Instance, PPropInfo Property) {
  if (!Instance) return "";
  if (auto* lines = dynamic_cast<TStrings*>(Instance)) return JoinLines(lines);
  if (Property) return OneProperty(Instance, Property);
  return AllProperties(Instance);
}

void StringToProperty(TObject* Instance, PPropInfo Property, const std::string& Text) {
  if (!Instance) return;
  if (auto* lines = dynamic_cast<TStrings*>(Instance)) {
    lines->SetText(StringReplaceAll(Text, "|", "\r\n"));
    return;
  }
  if (Property) {
    try {
      AssignProperty(Instance, Property, Text, false);
    } catch (const std::exception&) {
      // A value that does not fit leaves the property as it was.
    }
    return;
  }
  const std::vector<PPropInfo>& props = GetPropList(Instance);
  for (size_t i = 0; i < props.size(); ++i) {
    try {
      if (AssignProperty(Instance, props[i], ItemField(Text, int(i), '|'), true)) return;
    } catch (const std::exception&) {
    }
  }
}

// ---------------------------------------------------------------------------
// TIniOut

TClass TIniOut::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TIniOut>(
      "TIniOut", {Published("Items", &TIniOut::Items, &TIniOut::SetItems),
                  Published("RegistryRoot", &TIniOut::RegistryRoot, &TIniOut::SetRegistryRoot),
                  Published("FileName", &TIniOut::FileName, &TIniOut::SetFileName)});
  return &info;
}

TIniOut::TIniOut(TComponent* AOwner) : TComponent(AOwner), items_(new TStringList) {}

TIniOut::~TIniOut() { delete items_; }

void TIniOut::SetFileName(const std::string& Value) { fileName_ = AnsiUpperCase(ChangeFileExt(Value, ".INI")); }

// Runs Body (registry, target, property, fields) for every usable line
// whose component and property exist; a line that fails does not stop the
// others. Loading skips it (its value stays as designed); saving gathers
// what could not be saved, and once every line has run raises
// ERegistryException naming them, so that no setting is lost unseen.
template <class Step>
void TIniOut::ForEachLine(bool Saving, Step Body) {
  TForm* form = As<TForm>(Owner());
  if (!form) throw EInvalidCast("Invalid class typecast");
  CurrentFormScope scope(form);
  TRegistry reg;
  reg.SetRootKey(RegRootsToHKey(registryRoot_));
  std::string failures;
  auto fail = [&](const std::string* Field, const std::string& Why) {
    failures += "\r\n" + Field[0] + "." + Field[1] + " (" + Field[3] + "\\" + Field[4] + "): " + Why;
  };
  for (int i = 0; i < items_->Count(); ++i) {
    const std::string line = items_->Strings(i);
    if (!IsValidItem(line)) continue;
    if (Saving && ItemField(line, 6, ';') == "1") continue;
    std::string fields[5];
    for (int f = 0; f < 5; ++f) fields[f] = ItemField(line, f, ';');
    TComponent* target = fields[0] == form->Name() ? form : form->FindComponent(fields[0]);
    PPropInfo prop = target ? GetPropInfo(target, fields[1]) : nullptr;
    if (!prop) {
      if (Saving) fail(fields, target ? "no such property" : "no such component");
      continue;
    }
    try {
      reg.CloseKey();
      Body(reg, target, prop, fields);
    } catch (const std::exception& e) {
      if (Saving) fail(fields, e.what());
    }
  }
  if (!failures.empty()) throw ERegistryException("Some settings could not be saved:" + failures);
}

void TIniOut::LoadFromRegistry() {
  ForEachLine(false, [](TRegistry& Reg, TComponent* Target, PPropInfo Prop, const std::string* Field) {
    // Read access is enough, and all that a user may have on some keys.
    if (Reg.OpenKeyReadOnly(Field[3]) && Reg.ValueExists(Field[4]))
      StringToProperty(Target, Prop, Reg.ReadString(Field[4]));
    else if (!Field[2].empty() || Prop->PropType->Kind != tkClass)
      StringToProperty(Target, Prop, Field[2]);  // an object with no default keeps its designed value
  });
}

void TIniOut::SaveToRegistry() {
  ForEachLine(true, [](TRegistry& Reg, TComponent* Target, PPropInfo Prop, const std::string* Field) {
    if (!Reg.OpenKey(Field[3], true)) throw ERegistryException("Failed to create key " + Field[3]);
    Reg.WriteString(Field[4], PropertyToString(Target, Prop));
  });
}
