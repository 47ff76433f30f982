// COM objects, class factories and the COM server of the class library.
#include "comobj.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// {5E0C2B8A-7F1D-4C3B-9A61-0D2E4F6A8B10}: a class of these tests only.
constexpr CLSID CLSID_Probe = {0x5E0C2B8A, 0x7F1D, 0x4C3B, {0x9A, 0x61, 0x0D, 0x2E, 0x4F, 0x6A, 0x8B, 0x10}};

// Probe objects now in existence. The tests share it, so each one has to bring it back to 0 or the
// exact counts in the next would be off.
int alive = 0;

// An object with one interface of its own (IEnumUnknown, for want of a
// simpler one) that counts its instances.
class Probe : public TComObject, public IEnumUnknown {
 public:
  // For an object made without a factory, as the first test does.
  Probe() { ++alive; }
  explicit Probe(TComObjectFactory* Factory) : TComObject(Factory) { ++alive; }
  ~Probe() override { --alive; }
  // Supplies QueryInterface, AddRef and Release, which IEnumUnknown leaves abstract.
  ORVO_IUNKNOWN
  HRESULT STDMETHODCALLTYPE Next(ULONG, IUnknown**, ULONG*) override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE Skip(ULONG) override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE Reset() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Clone(IEnumUnknown**) override { return E_NOTIMPL; }

 protected:
  // Maps an interface id to a pointer into this object, or null where the class lacks the
  // interface; callers then see E_NOINTERFACE. Both ids give the same pointer, as COM expects one
  // fixed IUnknown address per object.
  IUnknown* GetInterface(REFIID IID) override {
    if (IsEqualIID(IID, IID_IUnknown) || IsEqualIID(IID, IID_IEnumUnknown)) return static_cast<IEnumUnknown*>(this);
    return nullptr;
  }
};

// Passed to the factories below, which call it for each new object.
TComObject* MakeProbe(TComObjectFactory* Factory) { return new Probe(Factory); }

std::string ReadValue(const std::string& Key) {
  char value[MAX_PATH] = {};
  LONG size = sizeof value;
  if (RegQueryValueA(HKEY_CLASSES_ROOT, Key.c_str(), value, &size) != ERROR_SUCCESS) return "<none>";
  return value;
}

}  // namespace

TEST(ComObject, TheLastReleaseFreesTheObject) {
  auto* probe = new Probe;
  // A new object starts at 0, not 1. The first successful query brings it to 1, and from then on
  // its life depends on Release alone.
  EXPECT_EQ(probe->RefCount(), 0);
  EXPECT_EQ(probe->Factory(), nullptr);
  IEnumUnknown* e = nullptr;
  ASSERT_EQ(probe->ObjQueryInterface(IID_IEnumUnknown, reinterpret_cast<void**>(&e)), S_OK);
  IUnknown* u = nullptr;
  ASSERT_EQ(e->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u)), S_OK);
  EXPECT_EQ(probe->RefCount(), 2);
  // A pointer that is not null at the start shows that a failed query really writes null to it.
  IUnknown* none = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(e->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(e->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(u->Release(), 1u);
  EXPECT_EQ(alive, 1);
  // Takes the count from 1 to 0, which deletes the object; probe, e and u must not be used after
  // this.
  EXPECT_EQ(e->Release(), 0u);
  EXPECT_EQ(alive, 0);
}

TEST(ComObject, TheFactoryMakesObjectsForClients) {
  // Belongs to no server and lives on the stack, so the final Release only gives back a reference
  // and must not delete the factory.
  TComObjectFactory factory(nullptr, MakeProbe, CLSID_Probe, "Probe", "Orvo probe", ciMultiInstance);
  IClassFactory* cf = nullptr;
  ASSERT_EQ(factory.QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&cf)), S_OK);
  IEnumUnknown* e = nullptr;
  ASSERT_EQ(cf->CreateInstance(nullptr, IID_IEnumUnknown, reinterpret_cast<void**>(&e)), S_OK);
  EXPECT_EQ(alive, 1);
  EXPECT_EQ(e->Reset(), S_OK);
  // The client got exactly one reference from CreateInstance, so one Release ends the object.
  EXPECT_EQ(e->Release(), 0u);
  EXPECT_EQ(alive, 0);
  // An interface the class lacks: nothing is left behind.
  IUnknown* u = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(cf->CreateInstance(nullptr, IID_IDataObject, reinterpret_cast<void**>(&u)), E_NOINTERFACE);
  EXPECT_EQ(u, nullptr);
  EXPECT_EQ(alive, 0);
  // No aggregation.
  EXPECT_EQ(cf->CreateInstance(reinterpret_cast<IUnknown*>(cf), IID_IUnknown, reinterpret_cast<void**>(&u)),
            CLASS_E_NOAGGREGATION);
  cf->Release();
}

TEST(ComServer, RecordsAndRegistersItsClasses) {
  // Declared outside the block of the factory, so the factory goes first and has to take itself
  // off the list of the server, as the last check confirms.
  TComServer server;
  {
    TComObjectFactory factory(&server, MakeProbe, CLSID_Probe, "Probe", "Orvo probe", ciMultiInstance);
    EXPECT_EQ(server.FindFactory(CLSID_Probe), &factory);
    const std::string program = ExtractFileName(server.ServerFileName());
    // The ProgID is the file name of the program without its extension, then the class name:
    // demo.exe would give "demo.Probe".
    EXPECT_EQ(factory.ProgID(), program.substr(0, program.rfind('.')) + ".Probe");

    // Does both jobs: writes the registry entries and registers the class object with COM.
    server.Initialize();
    EXPECT_TRUE(server.Initialized());
    EXPECT_TRUE(factory.ClassObjectRegistered());
    const std::string key = "CLSID\\" + GUIDToString(CLSID_Probe);
    EXPECT_EQ(key, "CLSID\\{5E0C2B8A-7F1D-4C3B-9A61-0D2E4F6A8B10}");
    EXPECT_EQ(ReadValue(key), "Orvo probe");
    EXPECT_EQ(ReadValue(key + "\\LocalServer32"), server.ServerFileName());
    EXPECT_EQ(ReadValue(key + "\\ProgID"), factory.ProgID());
    EXPECT_EQ(ReadValue(factory.ProgID() + "\\CLSID"), GUIDToString(CLSID_Probe));

    // COM finds the class object of this program.
    IClassFactory* cf = nullptr;
    // Succeeds without starting another process, because Initialize has registered the class
    // object from this one.
    ASSERT_EQ(CoGetClassObject(CLSID_Probe, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&cf)),
              S_OK);
    EXPECT_EQ(cf->LockServer(TRUE), S_OK);
    // The lock is taken through the class object but counted by the server it belongs to.
    EXPECT_EQ(server.LockCount(), 1);
    cf->LockServer(FALSE);
    EXPECT_EQ(server.LockCount(), 0);
    cf->Release();

    // With false the entries are removed, both the CLSID key and the ProgID key, so none stay
    // behind on the machine.
    EXPECT_TRUE(factory.UpdateRegistry(false));
    EXPECT_EQ(ReadValue(key), "<none>");
    EXPECT_EQ(ReadValue(factory.ProgID()), "<none>");
    server.Finalize();
    EXPECT_FALSE(factory.ClassObjectRegistered());
  }
  EXPECT_TRUE(server.Factories().empty());
}

TEST(ComServer, AnInternalClassIsNeitherRecordedNorRegistered) {
  TComServer server;
  TComObjectFactory factory(&server, MakeProbe, CLSID_Probe, "", "hidden", ciInternal);
  server.Initialize();
  EXPECT_FALSE(factory.ClassObjectRegistered());
  // Holds only if earlier tests removed their entries, since they use the same class id and so the
  // same key.
  EXPECT_EQ(ReadValue("CLSID\\" + GUIDToString(CLSID_Probe)), "<none>");
  EXPECT_EQ(factory.ProgID(), "");
  server.Finalize();
}

TEST(ComServer, TheCommandLineSwitchesAreTheComStartUps) {
  struct Case {
    const char* Param;
    bool Switch;
  };
  // A switch starts with one slash or one dash, its case does not matter, and the rest must match
  // as a whole: "/REGSERVER2" and "--regserver" both fail, and so does the bare word.
  const Case cases[] = {{"/REGSERVER", true},   {"-regserver", true},  {"/UnRegServer", true}, {"-UNREGSERVER", true},
                        {"/Automation", true},  {"-embedding", true},  {"REGSERVER", false},   {"/REGSERVER2", false},
                        {"--regserver", false}, {"/", false},          {"", false},            {"C:\\a.bmp", false}};
  for (const Case& c : cases) EXPECT_EQ(IsComStartSwitch(c.Param), c.Switch) << c.Param;
  // This test program is started without any.
  EXPECT_EQ(CommandLineStartMode(), smStandalone);
  TComServer server;
  EXPECT_EQ(server.StartMode(), smStandalone);
  EXPECT_FALSE(server.RegistrationOnly());
}

TEST(ComServer, RegServerRecordsAndUnregServerRemovesWithoutRegisteringTheClassObject) {
  const std::string key = "CLSID\\" + GUIDToString(CLSID_Probe);
  {
    TComServer server;
    // Set before Initialize, which acts according to the mode.
    server.SetStartMode(smRegServer);
    EXPECT_TRUE(server.RegistrationOnly());
    TComObjectFactory factory(&server, MakeProbe, CLSID_Probe, "", "Orvo probe", ciMultiInstance);
    server.Initialize();
    EXPECT_EQ(ReadValue(key + "\\LocalServer32"), server.ServerFileName());
    EXPECT_FALSE(factory.ClassObjectRegistered());
    server.Finalize();
  }
  {
    TComServer server;
    server.SetStartMode(smUnregServer);
    EXPECT_TRUE(server.RegistrationOnly());
    TComObjectFactory factory(&server, MakeProbe, CLSID_Probe, "", "Orvo probe", ciMultiInstance);
    // The block before this one did not remove its entries, so there is something here for
    // Initialize to delete.
    server.Initialize();
    EXPECT_EQ(ReadValue(key), "<none>");
    EXPECT_FALSE(factory.ClassObjectRegistered());
    server.Finalize();
  }
  // Started by COM: recorded and registered like a plain start.
  for (TStartMode mode : {smEmbedding, smAutomation}) {
    TComServer server;
    server.SetStartMode(mode);
    EXPECT_FALSE(server.RegistrationOnly());
    TComObjectFactory factory(&server, MakeProbe, CLSID_Probe, "", "Orvo probe", ciMultiInstance);
    server.Initialize();
    EXPECT_EQ(ReadValue(key), "Orvo probe");
    EXPECT_TRUE(factory.ClassObjectRegistered());
    server.Finalize();
    // Removes the entries, so the second mode has to write them anew and later tests find none.
    factory.UpdateRegistry(false);
  }
}
