// The kit's base classes, the one-instance check and the kit application
// object: default registry path, timer idents, the hand cursor.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>

#include "forms.h"
#include "inistore.h"
#include "kitapp.h"
#include "sysutils.h"

namespace {

// Exercises the kit's change notification, owner checks, instance detection and timer idents.
// TCountingObject counts the calls that reach its Changed override and passes them on to the base,
// so one object shows both the virtual dispatch and the OnChange event. The fixture holds an
// application and a kit object on top of it; tests that need a different lifetime, such as a kit
// made after a foreign mutex, build their own pair.
class TCountingObject : public TJovObject {
  ORVO_CLASS(TCountingObject, TJovObject)
  int Overridden = 0;
  void Changed() override {
    ++Overridden;
    TJovObject::Changed();
  }
};
ORVO_CLASS_INFO(TCountingObject)

struct KitAppTest : ::testing::Test {
  // Member order matters: the application is built before the kit and, as members die in reverse,
  // destroyed after it.
  std::unique_ptr<TApplication> app = std::make_unique<TApplication>(nullptr);
  std::unique_ptr<TJovApplication> kit = std::make_unique<TJovApplication>();
};

}  // namespace

TEST(JovObject, ChangeNotificationWithUpdateBlocks) {
  TCountingObject object;
  std::vector<TObject*> senders;
  object.OnChange = [&](TObject* Sender) { senders.push_back(Sender); };

  object.Changed();
  ASSERT_EQ(senders.size(), 1u);
  EXPECT_EQ(senders[0], &object);

  object.BeginUpdate();
  object.BeginUpdate();  // no nesting count
  object.Changed();
  EXPECT_EQ(senders.size(), 1u);
  // False drops the change made inside the block. Had it been reported late, the count checked
  // after the next Changed would be 3, not 2.
  object.EndUpdate(false);
  EXPECT_FALSE(object.Updating());
  object.Changed();
  EXPECT_EQ(senders.size(), 2u);

  object.BeginUpdate();
  // True notifies even though nothing changed inside this block, which takes the count from 2 to
  // 3.
  object.EndUpdate(true);
  EXPECT_EQ(senders.size(), 3u);

  // Change goes through the overridable Changed.
  object.Overridden = 0;
  object.Change();
  EXPECT_EQ(object.Overridden, 1);
  EXPECT_EQ(senders.size(), 4u);

  object.OnChange = nullptr;
  object.Change();  // no handler: nothing
}

TEST(JovObject, ClassReferenceCreatesDescendants) {
  TClass cls = TCountingObject::StaticClassType();
  EXPECT_TRUE(cls->InheritsFrom(TJovObject::StaticClassType()));
  std::unique_ptr<TObject> made(cls->CreateObject());
  EXPECT_TRUE(made->Is<TCountingObject>());
}

TEST(JovComponent, ChangesAndPublishedAbout) {
  TJovComponent component(nullptr);
  int calls = 0;
  component.OnChange = [&](TObject* Sender) {
    EXPECT_EQ(Sender, &component);
    ++calls;
  };
  component.BeginUpdate();
  component.Change();
  EXPECT_EQ(calls, 0);
  component.EndUpdate(true);
  EXPECT_EQ(calls, 1);
  component.Changed();
  EXPECT_EQ(calls, 2);

  SetStrProp(&component, "About", "design text");
  EXPECT_EQ(component.About(), "design text");
}

TEST(JovOneInstance, ErrorMessagesByMode) {
  EXPECT_EQ(JovEOneInstError("TJovForm", 0).Message(),
            "TJovForm:\rInvalid owner (<>TForm) or second instance on a form");
  EXPECT_EQ(JovEOneInstError("TJovFormStyler", 1).Message(),
            "TJovFormStyler:\rAlready one TJovFormStyler control in this project!");
  // Mode 2 has no text, and the class name is left out as well.
  EXPECT_EQ(JovEOneInstError("TJovForm", 2).Message(), "");
}

TEST_F(KitAppTest, InvalidOwners) {
  EXPECT_TRUE(IsInvalidOwner(nullptr, nullptr, false));
  TComponent plain(nullptr);
  // A component that is not a form is refused as owner, whatever the last argument says.
  EXPECT_TRUE(IsInvalidOwner(&plain, nullptr, true));

  auto* form = new TForm(app.get());
  EXPECT_FALSE(IsInvalidOwner(form, nullptr, false));
  new TJovTimerPool(form);
  new TJovComponent(form);  // another class does not count
  // One instance on the form is still accepted; the second one, added below, makes the owner
  // invalid.
  EXPECT_FALSE(IsInvalidOwner(form, TJovTimerPool::StaticClassType(), false));
  new TJovTimerPool(form);
  EXPECT_TRUE(IsInvalidOwner(form, TJovTimerPool::StaticClassType(), false));
  // Without a class there is nothing to count, so the same form is valid again.
  EXPECT_FALSE(IsInvalidOwner(form, nullptr, false));
}

TEST_F(KitAppTest, DefaultRegistryPathFollowsTheTitle) {
  EXPECT_EQ(kit->ExplodeDelay(), 3);
  EXPECT_EQ(kit->Company(), "");
  EXPECT_EQ(kit->Version(), "");

  app->SetTitle("OrvoViewer");
  EXPECT_EQ(kit->GetDefaultRegPath(), "Software\\OrvoViewer\\");
  // A title that already ends in a backslash gets no second one.
  app->SetTitle("OrvoBrowser - C:\\Pictures\\");
  EXPECT_EQ(kit->GetDefaultRegPath(), "Software\\OrvoBrowser - C:\\Pictures\\");

  app->SetTitle("");
  EXPECT_EQ(kit->GetDefaultRegPath(), "Software\\" + ParamStr(0) + "\\");
  // A title of spaces counts as empty, and the program's own path from ParamStr(0) takes its
  // place.
  app->SetTitle("   ");
  EXPECT_EQ(kit->GetDefaultRegPath(), "Software\\" + ParamStr(0) + "\\");

  app->SetTitle("OrvoViewer");
  kit->SetCompany("Velmora");
  // Company goes before the title and version after it. The backslash at the end of the version is
  // not doubled, and blank parts, as set further down, vanish together with their separator.
  kit->SetVersion("2.1\\");
  EXPECT_EQ(kit->GetDefaultRegPath(), "Software\\Velmora\\OrvoViewer\\2.1\\");
  kit->SetCompany("  ");
  kit->SetVersion("");
  EXPECT_EQ(kit->GetDefaultRegPath(), "Software\\OrvoViewer\\");
}

TEST_F(KitAppTest, OwnsADefaultStoreAndA50msPool) {
  ASSERT_NE(kit->IniCtrl(), nullptr);
  EXPECT_EQ(kit->IniCtrl()->Target(), itAuto);
  EXPECT_EQ(kit->IniCtrl()->RegPath(), "");
  ASSERT_NE(kit->TimerPool(), nullptr);
  EXPECT_EQ(kit->TimerPool()->MinInterval(), 50);
  EXPECT_EQ(kit->TimerPool()->Count(), 0);
}

TEST_F(KitAppTest, TheLatestObjectIsTheCurrentOne) {
  EXPECT_EQ(TJovApplicationRef::Peek(), kit.get());
  EXPECT_EQ(static_cast<TJovApplication*>(JovApplication), kit.get());
  {
    TJovApplication inner;
    EXPECT_EQ(TJovApplicationRef::Peek(), &inner);
    // The same program file already holds the mutex.
    EXPECT_TRUE(inner.EarlierInstance());
  }
  // Destroying the inner object makes the outer one current again, rather than leaving none.
  EXPECT_EQ(TJovApplicationRef::Peek(), kit.get());
}

TEST(KitAppInstance, TheProgramFileIsKnownWhateverTheSpellingOfItsName) {
  // Windows file names are case-blind: "orvobrowse.exe" started from
  // another program is the program "OrvoBrowse.exe".
  EXPECT_EQ(JovInstanceMutexName("C:\\Orvo\\OrvoBrowse.exe"), JovInstanceMutexName("c:\\orvo\\orvobrowse.exe"));
  // The directory plays no part in the name, only the file name does, so copies in different
  // folders count as the same program.
  EXPECT_EQ(JovInstanceMutexName("OrvoBrowse.exe"), JovInstanceMutexName("C:\\Other\\ORVOBROWSE.EXE"));
  EXPECT_NE(JovInstanceMutexName("C:\\Orvo\\OrvoBrowse.exe"), JovInstanceMutexName("C:\\Orvo\\OrvoView.exe"));

  // An instance started under another spelling of this program's name.
  std::string shouted = ParamStr(0);
  // The cast matters: toupper is undefined for negative values, which a plain char can hold for
  // non-ASCII letters in the path.
  for (char& c : shouted) c = char(std::toupper(static_cast<unsigned char>(c)));
  // This handle plays the earlier instance. A named mutex that exists is reported as existing even
  // to the process that made it, so no second program is needed, but the handle must stay open
  // until the kit has looked.
  HANDLE other = CreateMutexA(nullptr, FALSE, JovInstanceMutexName(shouted).c_str());
  ASSERT_NE(other, nullptr);
  {
    TApplication app(nullptr);
    TJovApplication kit;
    EXPECT_TRUE(kit.EarlierInstance());
  }
  CloseHandle(other);
}

TEST_F(KitAppTest, RegistersTheHandCursor) {
  HCURSOR hand = Screen->Cursors(crJovHand);
  ASSERT_NE(hand, nullptr);
  // LoadCursor returns a shared handle, so loading the same resource again yields an equal one.
  EXPECT_EQ(hand, LoadCursorA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kJovHandCursorResource)));
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(hand, &info));
  EXPECT_FALSE(info.fIcon);
  EXPECT_EQ(info.xHotspot, 0u);
  EXPECT_EQ(info.yHotspot, 0u);
  BITMAP mask{};
  GetObjectA(info.hbmMask, sizeof mask, &mask);
  EXPECT_EQ(mask.bmWidth, 32);
  EXPECT_EQ(mask.bmHeight, 64);  // monochrome: AND and XOR masks stacked
  EXPECT_EQ(info.hbmColor, nullptr);
  // GetIconInfo hands out bitmap copies that the caller must delete. There is no colour bitmap
  // here, so the mask is the only one.
  DeleteObject(info.hbmMask);
}

TEST_F(KitAppTest, TimerIdentsAreTheLowestFreeSlots) {
  auto nothing = [](TObject*) {};
  EXPECT_EQ(kit->AllocTimer(300, nothing), 0xFD01);
  EXPECT_EQ(kit->AllocTimer(300, nothing), 0xFD02);
  EXPECT_EQ(kit->AllocTimer(50, nothing), 0xFD03);
  kit->ReleaseTimer(0xFD01);
  EXPECT_EQ(kit->FindTimer(0xFD01), nullptr);
  // The gap left by the first timer is filled before a fourth slot is opened.
  EXPECT_EQ(kit->AllocTimer(300, nothing), 0xFD01);

  // Only idents the object hands out are released.
  kit->ReleaseTimer(0xFD00);
  // Idents run from 0xFD01 to 0xFDFA, which is 0xFD00 + 250. The values tried here lie just below,
  // just above and far outside that range, and the three live timers stay.
  kit->ReleaseTimer(0xFDFB);
  kit->ReleaseTimer(7);
  EXPECT_EQ(kit->TimerPool()->Count(), 3);

  TJovTimerItem* item = kit->FindTimer(0xFD02);
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->Active());
  EXPECT_EQ(item->CallLimit(), -1);
  EXPECT_EQ(item->Counter(), 0);
  EXPECT_EQ(item->Interval(), 300);
  // 300 ms at the pool's 50 ms minimum interval gives 6 ticks per call.
  EXPECT_EQ(item->TicksPerCall(), 6);
}

TEST_F(KitAppTest, TwoHundredFiftyIdentsAtMost) {
  for (int i = 1; i <= 250; ++i) ASSERT_EQ(kit->AllocTimer(100, nullptr), 0xFD00 + i);
  // The request after the 250th returns 0 instead of raising, so callers have to test the result.
  EXPECT_EQ(kit->AllocTimer(100, nullptr), 0);
  EXPECT_EQ(kit->TimerPool()->Count(), 250);
  kit->ReleaseTimer(0xFD00 + 137);
  EXPECT_EQ(kit->AllocTimer(100, nullptr), 0xFD00 + 137);
}

TEST_F(KitAppTest, BadIntervalsRaiseAndLeaveTheIdentFree) {
  // 30, 0 and 49 lie below the 50 ms minimum, and 75 is no multiple of it.
  for (WORD interval : {WORD(30), WORD(75), WORD(0), WORD(49)}) {
    try {
      kit->AllocTimer(interval, nullptr);
      // Reached only if nothing was thrown. It records the failure and lets the loop try the
      // remaining intervals.
      ADD_FAILURE() << interval << " was taken";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Interval does'nt fit to given MinInterval!") << interval;
    }
  }
  EXPECT_EQ(kit->TimerPool()->Count(), 0);
  // Four failed attempts have used up no slot, so the first ident is still the next one given.
  EXPECT_EQ(kit->AllocTimer(100, nullptr), 0xFD01);
}
