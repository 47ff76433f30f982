// The library units of a program: what their start-up registers, and that
// they end only after the program's forms are gone.
#include <gtest/gtest.h>

#include <string>

#include "comobj.h"
#include "dropsource.h"
#include "formcomponent.h"
#include "forms.h"
#include "gifimage.h"
#include "imagingunits.h"
#include "inistore.h"
#include "jpeg.h"
#include "jpegbitmap.h"
#include "kitunits.h"
#include "minigif.h"
#include "registry.h"
#include "scratch.h"

namespace {

TEST(ImagingUnits, TheGifGraphicServesGifAndTheJpegBitmapJpg) {
  {
    TImagingUnits units;
    EXPECT_EQ(TPicture::FileFormatClass("gif"), TGIFImage::StaticClassType());
    EXPECT_EQ(TPicture::FileFormatClass(".GIF"), TGIFImage::StaticClassType());
    EXPECT_EQ(TPicture::ClipboardFormatClass(CF_GIF()), TGIFImage::StaticClassType());
    EXPECT_EQ(TPicture::FileFormatClass("jpg"), TJPEGBitmap::StaticClassType());
    EXPECT_EQ(TPicture::FileFormatClass("jpeg"), TJPEGBitmap::StaticClassType());
    // The minimal reader was registered before the GIF graphic: without the
    // graphic it is the one left for "gif".
    UnregisterGIFImage();
    EXPECT_EQ(TPicture::FileFormatClass("gif"), TGifBitmap::StaticClassType());
    RegisterGIFImage();
  }
  // The end removes them: the class library's own JPEG class is back.
  EXPECT_EQ(TPicture::FileFormatClass("gif"), nullptr);
  EXPECT_EQ(TPicture::FileFormatClass("jpg"), TJPEGImage::StaticClassType());
}

TEST(KitUnits, StartUpMakesTheKitObjectHintWindowFormatsAndFactory) {
  ASSERT_EQ(TJovApplicationRef::Peek(), nullptr);
  {
    TApplication application(nullptr);
    TKitUnits units;
    EXPECT_EQ(TJovApplicationRef::Peek(), &units.Kit());
    EXPECT_NE(AnimatedMenus98::HintWindow(), nullptr);
    EXPECT_NE(AnimatedMenus98::Unit().CheckMarkBitmap, nullptr);
    EXPECT_NE(DragDrop::RichTextFormat(), 0u);
    EXPECT_EQ(DragDrop::SlotFormat(dsRichText), DragDrop::RichTextFormat());
    for (int i = 0; i < DragDrop::RegisteredFormatCount; ++i) {
      char name[128] = {};
      GetClipboardFormatNameA(DragDrop::RegisteredFormat(i), name, sizeof name);
      EXPECT_STREQ(name, DragDrop::RegisteredFormatNames[i]);
    }
    TComObjectFactory* factory = ComServer()->FindFactory(CLSID_DropSource);
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory, DragDrop::DropSourceFactory());
  }
  // Nothing of the units is left, and nothing made them again.
  EXPECT_EQ(TJovApplicationRef::Peek(), nullptr);
  EXPECT_EQ(AnimatedMenus98::HintWindow(), nullptr);
  EXPECT_FALSE(AnimatedMenus98::Unit().Initialized);
  EXPECT_EQ(ComServer()->FindFactory(CLSID_DropSource), nullptr);
}

// A main window that keeps its placement in the kit's store, and notes
// which kit object its destroy handler found.
class PlacedForm : public TForm {
 public:
  explicit PlacedForm(TComponent* Owner) : TForm(Owner) {
    TReader reader(this);
    SetName("PlacedForm");
    SetBounds(40, 30, 300, 200);
    auto* placement = new TJovForm(this);
    placement->SetName("JovForm1");
    placement->SetIniUse(ioUseGlobal);
    placement->SetIniKey("FrameForm");
    OnDestroy = TNotifyEvent(this, &PlacedForm::FormDestroy);
    reader.Finish();
    DoCreate();
  }
  ~PlacedForm() override { DoDestroy(); }
  void FormDestroy(TObject*) { KitAtDestroy = TJovApplicationRef::Peek(); }
  static inline TJovApplication* KitAtDestroy = nullptr;
};

TEST(KitUnits, FormsEndFirstAndKeepTheirPlacementUnderTheKeyTheyReadItFrom) {
  orvo::test::ScratchRegKey key;
  TJovApplication* kit = nullptr;
  {
    // The programs' order: the application, the units, the forms.
    TApplication application(nullptr);
    TKitUnits units;
    kit = &units.Kit();
    units.Kit().IniCtrl()->SetRegPath(key.Path());
    PlacedForm* form = nullptr;
    application.CreateForm(form);
    ASSERT_NE(form, nullptr);
    form->Show();
    // A title that changes while the program runs names no other key.
    application.SetTitle("PlacedForm elsewhere");
  }
  EXPECT_EQ(PlacedForm::KitAtDestroy, kit);
  EXPECT_EQ(TJovApplicationRef::Peek(), nullptr);
  TRegistry registry;
  registry.SetRootKey(HKEY_CURRENT_USER);
  ASSERT_TRUE(registry.OpenKeyReadOnly(key.Path() + "\\Common"));
  EXPECT_EQ(registry.ReadString("FrameForm").rfind("200,", 0), 0u);
  EXPECT_FALSE(registry.KeyExists("\\Software\\PlacedForm elsewhere"));
}

}  // namespace
