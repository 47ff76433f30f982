/*
 * Gives C++ objects COM identity and makes the program a local COM server. Objects count their own
 * references and hand out interfaces through GetInterface; a TComObjectFactory creates them for
 * clients in CreateInstance. Each factory adds itself to the TComServer given to its constructor,
 * and that list drives everything else: Initialize starts COM, writes or removes the registry
 * entries, then registers the class objects, and Finalize undoes the COM part in reverse.
 * Factories therefore have to exist before Initialize runs, since one added later is neither
 * recorded nor registered by it.
 */
#include "comobj.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "sysutils.h"
#include "typinfo.h"

// ---------------------------------------------------------------------------
// TInterfacedObject, TComObject

ORVO_CLASS_INFO(TInterfacedObject)
ORVO_CLASS_INFO(TComObject)

ULONG TInterfacedObject::ObjAddRef() { return ULONG(InterlockedIncrement(&refCount_)); }

ULONG TInterfacedObject::ObjRelease() {
  // The count is kept in a local because the object, refCount_ included, may be gone by the time
  // it is returned.
  const LONG count = InterlockedDecrement(&refCount_);
  if (count == 0) delete this;
  return ULONG(count);
}

HRESULT TInterfacedObject::ObjQueryInterface(REFIID IID, void** Obj) {
  if (!Obj) return E_POINTER;
  IUnknown* unknown = nullptr;
  try {
    unknown = GetInterface(IID);
  } catch (...) {
    // A C++ exception must not cross the COM boundary. It is reported here, unknown stays null,
    // and the caller gets E_NOINTERFACE.
    ApplicationHandleException(this);
  }
  *Obj = unknown;
  if (!unknown) return E_NOINTERFACE;
  unknown->AddRef();
  return S_OK;
}

// ---------------------------------------------------------------------------
// TComObjectFactory

ORVO_CLASS_INFO(TComObjectFactory)

TComObjectFactory::TComObjectFactory(TComServer* ComServer, TComObjectCreator Creator, const CLSID& ClassID,
                                     const std::string& ClassName, const std::string& Description,
                                     TClassInstancing Instancing)
    : server_(ComServer),
      creator_(Creator),
      classId_(ClassID),
      className_(ClassName),
      description_(Description),
      instancing_(Instancing) {
  if (server_) server_->AddFactory(this);
}

TComObjectFactory::~TComObjectFactory() {
  // COM holds a pointer to this factory while the cookie is live, so the class object is revoked
  // before the object goes away.
  RevokeClassObject();
  if (server_) server_->RemoveFactory(this);
}

std::string TComObjectFactory::ProgID() const {
  if (className_.empty()) return {};
  std::string program = server_ ? ExtractFileName(server_->ServerFileName()) : std::string();
  // Cuts the extension at the last dot: "Paint.exe" with class name "Canvas" gives "Paint.Canvas".
  // A file name without a dot is kept whole, because rfind then returns npos.
  program = program.substr(0, program.rfind('.'));
  return program + "." + className_;
}

TComObject* TComObjectFactory::CreateComObject() { return creator_ ? creator_(this) : nullptr; }

void TComObjectFactory::RegisterClassObject() {
  // A non-zero cookie means the class is already registered. Registering again would overwrite the
  // cookie and leave the first registration with no way to revoke it.
  if (instancing_ == ciInternal || cookie_) return;
  const DWORD flags = instancing_ == ciSingleInstance ? REGCLS_SINGLEUSE : REGCLS_MULTIPLEUSE;
  OleCheck(CoRegisterClassObject(classId_, static_cast<IClassFactory*>(this), CLSCTX_LOCAL_SERVER, flags, &cookie_));
}

void TComObjectFactory::RevokeClassObject() {
  if (!cookie_) return;
  CoRevokeClassObject(cookie_);
  cookie_ = 0;
}

namespace {

bool SetKeyValue(const std::string& Key, const std::string& Value) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CLASSES_ROOT, Key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  // The length of a REG_SZ value includes the terminating null, hence size() + 1.
  const LONG result =
      RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(Value.c_str()), DWORD(Value.size() + 1));
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

void DeleteKeyTree(const std::string& Key) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, Key.c_str(), 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS) return;
  char name[256];
  for (;;) {
    DWORD length = sizeof name;
    if (RegEnumKeyExA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    DeleteKeyTree(Key + "\\" + name);
  }
  RegCloseKey(key);
  // RegDeleteKeyA refuses a key that still has subkeys, so the children are removed first and the
  // key itself last.
  RegDeleteKeyA(HKEY_CLASSES_ROOT, Key.c_str());
}

}  // namespace

bool TComObjectFactory::UpdateRegistry(bool Register) {
  if (instancing_ == ciInternal) return true;
  const std::string classKey = "CLSID\\" + GUIDToString(classId_);
  const std::string progId = ProgID();
  if (!Register) {
    DeleteKeyTree(classKey);
    // The check matters: an empty name would open HKEY_CLASSES_ROOT itself, and the deletion would
    // start from there.
    if (!progId.empty()) DeleteKeyTree(progId);
    return true;
  }
  // The && chain stops at the first refused write; entries written before it stay in the registry.
  bool ok = SetKeyValue(classKey, description_) &&
            SetKeyValue(classKey + "\\LocalServer32", server_ ? server_->ServerFileName() : std::string());
  if (ok && !progId.empty())
    ok = SetKeyValue(classKey + "\\ProgID", progId) && SetKeyValue(progId, description_) &&
         SetKeyValue(progId + "\\CLSID", GUIDToString(classId_));
  return ok;
}

HRESULT TComObjectFactory::QueryInterface(REFIID IID, void** Obj) {
  if (!Obj) return E_POINTER;
  if (IsEqualIID(IID, IID_IUnknown) || IsEqualIID(IID, IID_IClassFactory)) {
    *Obj = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *Obj = nullptr;
  return E_NOINTERFACE;
}

ULONG TComObjectFactory::AddRef() { return ULONG(InterlockedIncrement(&refCount_)); }

// Unlike ObjRelease, reaching 0 deletes nothing here; the owner destroys the factory.
ULONG TComObjectFactory::Release() { return ULONG(InterlockedDecrement(&refCount_)); }

HRESULT TComObjectFactory::CreateInstance(IUnknown* Outer, REFIID IID, void** Obj) {
  if (!Obj) return E_POINTER;
  *Obj = nullptr;
  if (Outer) return CLASS_E_NOAGGREGATION;
  try {
    TComObject* object = CreateComObject();
    if (!object) return E_UNEXPECTED;
    // Held while asked, so a refused interface frees the object.
    object->ObjAddRef();
    // A new object goes 0, 1 with the hold, 2 when the interface is granted, and back to 1 for the
    // client. When it is refused the count goes 1 to 0, and ObjRelease deletes the object.
    const HRESULT result = object->ObjQueryInterface(IID, Obj);
    object->ObjRelease();
    return result;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    ApplicationHandleException(this);
    return E_UNEXPECTED;
  }
}

HRESULT TComObjectFactory::LockServer(BOOL Lock) {
  if (server_) {
    if (Lock) InterlockedIncrement(&server_->lockCount_);
    else InterlockedDecrement(&server_->lockCount_);
  }
  return S_OK;
}

// ---------------------------------------------------------------------------
// TComServer

ORVO_CLASS_INFO(TComServer)

TComServer::~TComServer() { Finalize(); }

void TComServer::AddFactory(TComObjectFactory* Factory) { factories_.push_back(Factory); }

void TComServer::RemoveFactory(TComObjectFactory* Factory) {
  factories_.erase(std::remove(factories_.begin(), factories_.end(), Factory), factories_.end());
}

TComObjectFactory* TComServer::FindFactory(const CLSID& ClassID) const {
  for (TComObjectFactory* f : factories_)
    if (IsEqualCLSID(f->ClassID(), ClassID)) return f;
  return nullptr;
}

std::string TComServer::ServerFileName() const {
  char name[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, name, sizeof name);
  return name;
}

bool IsComStartSwitch(const std::string& Param) {
  // A switch needs its prefix and at least one more character, so "-" alone is rejected while
  // "/Embedding" is accepted.
  if (Param.size() < 2 || (Param[0] != '/' && Param[0] != '-')) return false;
  const std::string name = Param.substr(1);
  for (const char* s : {"AUTOMATION", "EMBEDDING", "REGSERVER", "UNREGSERVER"})
    if (CompareText(name, s) == 0) return true;
  return false;
}

TStartMode CommandLineStartMode() {
  if (FindCmdLineSwitch("AUTOMATION")) return smAutomation;
  if (FindCmdLineSwitch("EMBEDDING")) return smEmbedding;
  if (FindCmdLineSwitch("REGSERVER")) return smRegServer;
  if (FindCmdLineSwitch("UNREGSERVER")) return smUnregServer;
  return smStandalone;
}

TStartMode TComServer::StartMode() {
  if (!startModeKnown_) SetStartMode(CommandLineStartMode());
  return startMode_;
}

void TComServer::Initialize() {
  if (initialized_) return;
  const HRESULT started = CoInitialize(nullptr);
  // S_FALSE, returned when the thread already had COM started, also counts as success and needs
  // its own CoUninitialize. A failed call must not be balanced, which is why the outcome is
  // remembered for Finalize.
  comStarted_ = SUCCEEDED(started);
  initialized_ = true;
  const bool registering = StartMode() != smUnregServer;
  bool recorded = true;
  // UpdateRegistry stands before && so that each factory is still tried after an earlier one has
  // failed.
  for (TComObjectFactory* f : factories_) recorded = f->UpdateRegistry(registering) && recorded;
  if (RegistrationOnly()) {
    // Asked for explicitly: a registry that refuses is an error the user
    // must see.
    if (!recorded)
      throw EOleRegistrationError(registering ? "The COM classes could not be recorded in the registry"
                                              : "The COM classes could not be removed from the registry");
    return;
  }
  for (TComObjectFactory* f : factories_) f->RegisterClassObject();
}

void TComServer::Finalize() {
  if (!initialized_) return;
  // The class objects are revoked while COM is still running in the thread; CoUninitialize has to
  // come after them.
  for (TComObjectFactory* f : factories_) f->RevokeClassObject();
  if (comStarted_) CoUninitialize();
  comStarted_ = false;
  initialized_ = false;
}

// The server is built during the first call. A static factory that passes ComServer() to its
// constructor is therefore completed after the server and destroyed before it, so it can still
// leave the list.
TComServer* ComServer() {
  static TComServer server;
  return &server;
}

std::string GUIDToString(const GUID& Guid) {
  // The text takes 38 characters, 32 digits with 4 hyphens and 2 braces, plus the null: 39 of the
  // 40 bytes.
  char text[40];
  std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned long>(Guid.Data1), Guid.Data2, Guid.Data3, Guid.Data4[0], Guid.Data4[1],
                Guid.Data4[2], Guid.Data4[3], Guid.Data4[4], Guid.Data4[5], Guid.Data4[6], Guid.Data4[7]);
  return text;
}
