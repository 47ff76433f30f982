// COM objects written in C++: one reference count shared by every interface
// an object implements, class factories, and the program's COM server, which
// records each factory's class under HKEY_CLASSES_ROOT\CLSID and registers
// its class object when the program starts.
//
// A class implements its interfaces by deriving from them and from
// TInterfacedObject (or TComObject), puts ORVO_IUNKNOWN in its body and
// answers GetInterface for each interface it has. A new object's count is
// 0: the first interface taken holds it, the last release deletes it.
#pragma once
#include <windows.h>
#include <objbase.h>

#include <string>
#include <vector>

#include "classes.h"

// The IUnknown methods of a class built on TInterfacedObject.
#define ORVO_IUNKNOWN                                                                                       \
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID IID, void** Obj) override { return ObjQueryInterface(IID, Obj); } \
  ULONG STDMETHODCALLTYPE AddRef() override { return ObjAddRef(); }                                         \
  ULONG STDMETHODCALLTYPE Release() override { return ObjRelease(); }

class TInterfacedObject : public TObject {
  ORVO_CLASS(TInterfacedObject, TObject)
  TInterfacedObject() = default;

  ULONG ObjAddRef();
  // Deletes the object when the count reaches 0.
  ULONG ObjRelease();
  // The interface for IID with a reference taken; E_NOINTERFACE and a null
  // pointer when the object has none.
  HRESULT ObjQueryInterface(REFIID IID, void** Obj);
  LONG RefCount() const { return refCount_; }

 protected:
  // The object's pointer for IID (IID_IUnknown included); null when it has
  // no such interface.
  virtual IUnknown* GetInterface(REFIID IID) = 0;

 private:
  volatile LONG refCount_ = 0;
};

class TComObjectFactory;
class TComServer;

// A COM object a class factory can make.
class TComObject : public TInterfacedObject {
  ORVO_CLASS(TComObject, TInterfacedObject)
  // Made by the program itself.
  TComObject() = default;
  // Made by a class factory for a client.
  explicit TComObject(TComObjectFactory* Factory) : factory_(Factory) {}

  // The factory that made the object; null for one the program made.
  TComObjectFactory* Factory() const { return factory_; }

 private:
  TComObjectFactory* factory_ = nullptr;
};

enum TClassInstancing { ciInternal, ciSingleInstance, ciMultiInstance };

// Makes one object of a factory's class.
using TComObjectCreator = TComObject* (*)(TComObjectFactory* Factory);

// The class factory of one COM class. It joins ComServer's list when made
// and leaves it when destroyed; it lives as long as its owner keeps it
// (reference counts only track clients).
class TComObjectFactory : public TObject, public IClassFactory {
  ORVO_CLASS(TComObjectFactory, TObject)
  TComObjectFactory(TComServer* ComServer, TComObjectCreator Creator, const CLSID& ClassID,
                    const std::string& ClassName, const std::string& Description, TClassInstancing Instancing);
  // Revokes the class object and leaves the server's list.
  ~TComObjectFactory() override;

  const CLSID& ClassID() const { return classId_; }
  const std::string& ClassName() const { return className_; }
  const std::string& Description() const { return description_; }
  TClassInstancing Instancing() const { return instancing_; }
  // "Program.ClassName"; empty for a class without a name.
  std::string ProgID() const;
  TComServer* ComServer() const { return server_; }

  // A new object of the class.
  TComObject* CreateComObject();
  // Registers the class object with COM for other programs (nothing for
  // ciInternal); the thread must have COM started. Raises EOleSysError.
  void RegisterClassObject();
  void RevokeClassObject();
  bool ClassObjectRegistered() const { return cookie_ != 0; }
  // Records (or removes) the class under HKEY_CLASSES_ROOT: CLSID\{id} with
  // the description, its LocalServer32 (the program file) and the ProgID.
  // False when the registry refused.
  virtual bool UpdateRegistry(bool Register);

  // IUnknown, IClassFactory.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID IID, void** Obj) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* Outer, REFIID IID, void** Obj) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL Lock) override;

 private:
  TComServer* server_;
  TComObjectCreator creator_;
  CLSID classId_;
  std::string className_;
  std::string description_;
  TClassInstancing instancing_;
  volatile LONG refCount_ = 0;
  DWORD cookie_ = 0;
};

// How COM or the user started the program, from its command line: a
// parameter "AUTOMATION", "EMBEDDING", "REGSERVER" or "UNREGSERVER" after
// "/" or "-", in any case (the first of these that is present, in this
// order); smStandalone without any.
enum TStartMode { smStandalone, smAutomation, smRegServer, smUnregServer, smEmbedding };

// The start mode of the program's command line.
TStartMode CommandLineStartMode();
// Param is one of the four switches: it belongs to the COM start-up, not
// to the program.
bool IsComStartSwitch(const std::string& Param);

// The program's COM server: its factories, and the start-up that records
// them in the registry and registers their class objects.
class TComServer : public TObject {
  ORVO_CLASS(TComServer, TObject)
  TComServer() = default;
  // Finalize.
  ~TComServer() override;

  // Read from the command line on first use; tests set their own.
  TStartMode StartMode();
  void SetStartMode(TStartMode Value) { startMode_ = Value, startModeKnown_ = true; }
  // The start mode only asks to record or remove the classes: after
  // Initialize the program ends without showing anything.
  bool RegistrationOnly() { return StartMode() == smRegServer || StartMode() == smUnregServer; }

  // Starts COM in the calling thread (the GUI thread) and records every
  // factory's class in the registry, or with smUnregServer removes it.
  // Then, unless RegistrationOnly, registers every class object. At a
  // plain start a refusing registry is passed over; with smRegServer or
  // smUnregServer it raises EOleRegistrationError. Nothing the second
  // time.
  void Initialize();
  // Revokes the class objects and ends COM in the thread when Initialize
  // started it.
  void Finalize();
  bool Initialized() const { return initialized_; }

  const std::vector<TComObjectFactory*>& Factories() const { return factories_; }
  TComObjectFactory* FindFactory(const CLSID& ClassID) const;
  // The program file that COM starts for the classes.
  std::string ServerFileName() const;
  // Clients' LockServer calls.
  LONG LockCount() const { return lockCount_; }

 private:
  friend class TComObjectFactory;
  void AddFactory(TComObjectFactory* Factory);
  void RemoveFactory(TComObjectFactory* Factory);

  std::vector<TComObjectFactory*> factories_;
  TStartMode startMode_ = smStandalone;
  bool startModeKnown_ = false;
  bool initialized_ = false;
  bool comStarted_ = false;
  volatile LONG lockCount_ = 0;
};

// The program's COM server, made on first use (and kept to the end).
TComServer* ComServer();

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
std::string GUIDToString(const GUID& Guid);
