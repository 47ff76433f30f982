// TIniOut: keeps chosen published properties of the components of its form
// in the registry, as described by item lines
//   "Component;Property;Default;Key;Value;1;LoadOnly"
// (the sixth field is not read; LoadOnly "1" keeps the line from being
// saved). Every value is a registry string; the form decides when to load
// and save.
#pragma once
#include <windows.h>

#include <string>

#include "forms.h"
#include "typinfo.h"

// The enumeration lives in a namespace of its own: the system's headers
// have a type called PERFORMANCE_DATA.
namespace RegRoots {
ORVO_ENUM(TRegRoots, CLASSES_ROOT, CURRENT_USER, LOCAL_MACHINE, USERS, PERFORMANCE_DATA, CURRENT_CONFIG, DYN_DATA)
}  // namespace RegRoots
using RegRoots::TRegRoots;
using RegRoots::CLASSES_ROOT;
using RegRoots::CURRENT_USER;
using RegRoots::LOCAL_MACHINE;
using RegRoots::USERS;
using RegRoots::CURRENT_CONFIG;
using RegRoots::DYN_DATA;

// The predefined key of a root: HKEY_CLASSES_ROOT plus its ordinal.
HKEY RegRootsToHKey(TRegRoots Root);

class TIniOut : public TComponent {
  ORVO_CLASS(TIniOut, TComponent)
  // No lines, CURRENT_USER.
  explicit TIniOut(TComponent* AOwner);
  ~TIniOut() override;

  // Owned; SetItems copies the lines.
  TStrings* Items() const { return items_; }
  void SetItems(TStrings* Value) { items_->Assign(Value); }
  TRegRoots RegistryRoot() const { return registryRoot_; }
  void SetRegistryRoot(TRegRoots Value) { registryRoot_ = Value; }
  // Stored with the extension ".INI", upper-cased; nothing reads it.
  const std::string& FileName() const { return fileName_; }
  void SetFileName(const std::string& Value);

  // Each usable line: the stored value (or the line's default when there is
  // none) goes into the property. A line that fails is skipped. The owner
  // must be a form (EInvalidCast otherwise).
  void LoadFromRegistry();
  // Each usable line not marked load-only: the property's text is written.
  // The lines that could not be saved (a key refused, a component or
  // property missing) raise ERegistryException naming them, once all the
  // others are written.
  void SaveToRegistry();

 private:
  template <class Step>
  void ForEachLine(bool Saving, Step Body);

  TStringList* items_;
  TRegRoots registryRoot_ = CURRENT_USER;
  std::string fileName_;
};

// Field Index (from 0) of Text split at Separator, trimmed of characters
// below 33; "" when there is no such field.
std::string ItemField(const std::string& Text, int Index, char Separator);
// At least one of the component, property, key and value fields is there.
bool IsValidItem(const std::string& Line);

// The text of one published property of Instance, or with Property null of
// all of them joined by "|" (a string list: its lines joined by "|").
std::string PropertyToString(TObject* Instance, PPropInfo Property);
// The reverse; a value that does not convert leaves its property alone.
// Components and methods are looked up on the form being loaded; a name
// that matches no component leaves a reference as it is. A set is read
// from "[a,b]" by whole names.
void StringToProperty(TObject* Instance, PPropInfo Property, const std::string& Text);

// The form whose lines are being loaded or saved (null outside).
TForm* IniOutCurrentForm();
