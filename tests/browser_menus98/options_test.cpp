// The look options: their initial values, copies, streams with the form,
// the submenu options' item and font, the item bitmaps component and the
// title band.
#include <gtest/gtest.h>

#include "fixture.h"
#include "responder.h"

using namespace menus98test;

namespace {

// The tests build the option objects bare or inside a menu, set values through their setters and
// read them back from the object, from a stream, from the native menu entry or from painted
// pixels. Two helpers carry the copy and stream tests: Change moves options away from their
// initial state, and SamePublished walks the published properties and names the first that
// differs. The title band tests paint a TTitle on a white bitmap and judge it by pixel colours and
// positions. Components created with an owner are freed with it, unless the test deletes one
// itself to see what it leaves behind.
class OptionsTest : public MenuTest {};

// Every published property of two objects has the same value (nested
// objects property by property, collections item by item).
::testing::AssertionResult SamePublished(TObject* A, TObject* B, const std::string& Path = "") {
  // The list comes from A alone and the same accessors then read B, so both objects must publish
  // the same properties. Path grows with each level, so a failure deep inside reads like
  // "Title.Font.Height".
  for (PPropInfo prop : GetPropList(A)) {
    const std::string name = Path + prop->Name;
    switch (prop->PropType->Kind) {
      case tkInteger:
      case tkChar:
      case tkEnumeration:
      case tkSet:
        if (prop->GetOrd(A) != prop->GetOrd(B))
          return ::testing::AssertionFailure() << name << ": " << prop->GetOrd(A) << " vs " << prop->GetOrd(B);
        break;
      case tkString:
      case tkLString:
        if (prop->GetStr(A) != prop->GetStr(B))
          return ::testing::AssertionFailure() << name << ": " << prop->GetStr(A) << " vs " << prop->GetStr(B);
        break;
      case tkClass: {
        TObject* a = prop->GetObject(A);
        TObject* b = prop->GetObject(B);
        // A component property is a link and not a part of the object, so only its presence is
        // compared. Following it would lead into whatever the linked component publishes. Two null
        // values count as equal here too.
        if (dynamic_cast<TComponent*>(a) || !a || !b) {
          if ((a == nullptr) != (b == nullptr)) return ::testing::AssertionFailure() << name << ": one is empty";
          break;
        }
        if (auto* ca = dynamic_cast<TCollection*>(a)) {
          auto* cb = dynamic_cast<TCollection*>(b);
          // The counts have to agree first, because the loop reads both collections with the same
          // index.
          if (ca->Count() != cb->Count()) return ::testing::AssertionFailure() << name << ": item counts differ";
          for (int i = 0; i < ca->Count(); ++i)
            if (auto r = SamePublished(ca->Items(i), cb->Items(i), name + "[" + std::to_string(i) + "]."); !r) return r;
          break;
        }
        // A picture's content is not reached through published properties, so Equals compares it.
        if (auto* ga = dynamic_cast<TGraphic*>(a)) {
          if (!ga->Equals(dynamic_cast<TGraphic*>(b))) return ::testing::AssertionFailure() << name << ": pictures differ";
          break;
        }
        if (auto r = SamePublished(a, b, name + "."); !r) return r;
        break;
      }
      // Properties of other kinds, events for instance, are passed over and never make two objects
      // differ.
      default:
        break;
    }
  }
  return ::testing::AssertionSuccess();
}

// The caller owns the bitmap. The tests pass get() of a temporary, which is destroyed at the end
// of that statement, so they rely on the setter keeping a copy and not the pointer. The brush
// colour must be set before FillRect, which paints with the brush.
std::unique_ptr<TBitmap> Picture(int W, int H, TColor Colour) {
  auto b = std::make_unique<TBitmap>();
  b->SetSize(W, H);
  b->Canvas()->Brush()->SetColor(Colour);
  b->Canvas()->FillRect(TRect{0, 0, W, H});
  return b;
}

// Options with every value away from its initial one.
void Change(TOptions* O) {
  // A new published option needs a line here as well: left at its initial value, it would be equal
  // in both objects even if Assign or the stream dropped it.
  O->SetItemHeight(23);
  O->SetSeparatorHeight(7);
  O->SetIndent(12);
  O->SetAlignment(taCenter);
  O->Title()->SetAlign(AnimatedMenus98::alRight);
  O->Title()->SetAlignment(taCenter);
  O->Title()->SetText("Title");
  O->Title()->Font()->SetHeight(-32);
  O->Title()->SetColorBegin(clRed);
  O->Title()->SetColorEnd(clYellow);
  O->Title()->SetWidth(40);
  O->Title()->SetDirection(false);
  O->Title()->SetVisible(true);
  O->Title()->SetBitmap(Picture(8, 9, clLime).get());
  O->SetBackground(Picture(30, 40, clTeal).get());
  O->SetHighlight(hiHyperlink);
  O->Colors()->SetBorder(clRed);
  O->Colors()->SetMenu(clWhite);
  O->Colors()->SetMenuText(clNavy);
  O->Colors()->SetMenuShadow(clGray);
  O->Colors()->SetHighlight(clGreen);
  O->Colors()->SetHighlightText(clYellow);
  O->Colors()->SetDisabledText(clSilver);
  O->Colors()->SetDisabledShadow(clBlack);
  O->Colors()->SetLine(clMaroon);
  O->Colors()->SetLineShadow(clAqua);
  O->SetCtl3D(false);
  O->SetFitToBackground(true);
  O->SetItemSpace(2);
  O->SetTireAwayable(true);
  O->SetOpenAnimation(anUnfold);
  O->SetCloseAnimation(anHSlide);
  O->SetTimeout(7);
  O->SetDoubleSpeed(true);
}

}  // namespace

TEST_F(OptionsTest, StartWithTheirInitialValues) {
  TOptions o;
  EXPECT_EQ(o.ItemHeight(), 19);
  EXPECT_EQ(o.SeparatorHeight(), 11);
  EXPECT_EQ(o.Indent(), 27);
  EXPECT_EQ(o.ItemSpace(), 0);
  EXPECT_EQ(o.Highlight(), hiDefault);
  EXPECT_EQ(o.OpenAnimation(), anSmart);
  EXPECT_EQ(o.CloseAnimation(), anSmart);
  EXPECT_EQ(o.Timeout(), 20);
  EXPECT_FALSE(o.Title()->Visible());
  EXPECT_EQ(o.Title()->Width(), 50);
  EXPECT_EQ(o.Title()->ColorEnd(), clNavy);
  EXPECT_EQ(o.Title()->ColorBegin(), clBlack);
  EXPECT_EQ(o.Title()->Font()->Name(), "Arial");
  EXPECT_EQ(o.Title()->Font()->Size(), 24);
  EXPECT_EQ(o.Title()->Font()->Color(), clWhite);
  EXPECT_TRUE(o.Title()->Font()->Style().Contains(fsBold));
  EXPECT_EQ(o.Colors()->Border(), clBtnShadow);
  EXPECT_EQ(o.Colors()->Menu(), clMenu);
  EXPECT_EQ(o.Colors()->DisabledShadow(), clBtnHighlight);
  // A bar's popups are quicker.
  TMainMenu98 bar(nullptr);
  EXPECT_EQ(bar.Options()->Timeout(), 10);
  EXPECT_EQ(bar.Caption(), "Menu Bar");
  EXPECT_TRUE(bar.FullSize());
}

TEST_F(OptionsTest, AssignCopiesEveryValue) {
  TOptions from, to;
  Change(&from);
  // The objects must differ before the copy, or the equality after it would prove nothing.
  EXPECT_FALSE(SamePublished(&from, &to));
  to.Assign(&from);
  EXPECT_TRUE(SamePublished(&from, &to));
  // The base part alone from options of another kind.
  TSubmenuOptions sub;
  sub.Assign(&from);
  EXPECT_EQ(sub.ItemHeight(), 23);
  EXPECT_EQ(sub.Colors()->LineShadow(), clAqua);
  TColors colors;
  colors.Assign(from.Colors());
  EXPECT_TRUE(SamePublished(from.Colors(), &colors));
  // A title is no source for colours, and an unsupported pair of classes must raise an error
  // instead of copying nothing in silence.
  EXPECT_THROW(colors.Assign(from.Title()), EConvertError);
}

TEST_F(OptionsTest, StreamWithTheirMenu) {
  // The streaming system finds classes by name, so those that may occur in the stream are
  // registered first.
  RegisterClasses({TPopupMenu98::StaticClassType(), AnimatedMenus98::TMenuItem::StaticClassType()});
  TComponent root(nullptr);
  auto* source = new TPopupMenu98(&root);
  source->SetName("Menu1");
  Change(source->Options());
  auto* sourceFile = new AnimatedMenus98::TMenuItem(source);
  sourceFile->SetName("File1");
  // The subitem is needed: submenu options refuse an item that has none. The target's File1 gets
  // one for the same reason.
  AddItem(sourceFile, "x");
  source->Items()->Add(sourceFile);
  TSubmenuOptions* sub = source->Submenus()->Add();
  sub->SetItemSpace(4);
  sub->SetMenuItem(sourceFile);
  source->SetShowHint(true);
  TMemoryStream stream;
  stream.WriteComponent(source);

  TComponent other(nullptr);
  auto* target = new TPopupMenu98(&other);
  auto* targetFile = new AnimatedMenus98::TMenuItem(target);
  // A reference to a component is streamed as its name. The target therefore has its own File1,
  // and the options read back must point to that item and not to the source's.
  targetFile->SetName("File1");
  AddItem(targetFile, "y");
  target->Items()->Add(targetFile);
  // Writing left the position at the end of the stream, so it goes back to the start before
  // reading.
  stream.SetPosition(0);
  stream.ReadComponent(target);
  EXPECT_TRUE(SamePublished(source->Options(), target->Options()));
  ASSERT_EQ(target->Submenus()->Count(), 1);
  EXPECT_EQ(target->Submenus()->Items(0)->ItemSpace(), 4);
  EXPECT_EQ(target->Submenus()->Items(0)->MenuItem(), targetFile);
  EXPECT_TRUE(target->ShowHint());
  // Checked apart, because SamePublished would also accept two empty pictures.
  EXPECT_FALSE(target->Options()->Background()->Empty());
}

TEST_F(OptionsTest, SubmenuOptionsNeedAnItemWithSubitems) {
  TComponent owner(nullptr);
  auto* menu = new TPopupMenu98(&owner);
  auto* parent = AddItem(menu->Items(), "&Parent");
  AddItem(parent, "child");
  auto* leaf = AddItem(menu->Items(), "Leaf");
  // The error message names the item by its component name, not by its caption.
  leaf->SetName("Leaf1");
  TSubmenuOptions* sub = menu->Submenus()->Add();
  sub->SetMenuItem(parent);
  // Caught by hand, since the message text is checked as well as the exception type.
  try {
    sub->SetMenuItem(leaf);
    ADD_FAILURE() << "an item without subitems was taken";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Leaf1 doesn't contains any submenu items");
  }
  // The refused item leaves the earlier link in place. The display name is that item's caption
  // without the accelerator mark.
  EXPECT_EQ(sub->MenuItem(), parent);
  EXPECT_EQ(sub->DisplayName(), "Parent");
  // A font raises the row height to what it needs, never lowers it.
  TFont font;
  // A row of 10 is too low for this font, so SetFont lifts it to 19. The smaller font after it
  // would need less, yet the 19 stays.
  font.SetHeight(-11);
  sub->SetItemHeight(10);
  sub->SetFont(&font);
  EXPECT_EQ(sub->ItemHeight(), 19);
  font.SetHeight(-5);
  sub->SetFont(&font);
  EXPECT_EQ(sub->ItemHeight(), 19);
  // The item goes: the options forget it.
  delete parent;
  EXPECT_EQ(sub->MenuItem(), nullptr);
  EXPECT_EQ(sub->DisplayName(), "TSubmenuOptions");
}

TEST_F(OptionsTest, ItemBitmapsReachTheNativeEntryAndLeaveWithTheComponent) {
  TComponent owner(nullptr);
  auto* menu = new TPopupMenu98(&owner);
  auto* item = AddItem(menu->Items(), "Item");
  // Asks Windows for the entry's check mark bitmaps. FALSE means the entry is looked up by its
  // command id and not by its position.
  auto entryBitmaps = [&] {
    MENUITEMINFOA mii{};
    mii.cbSize = sizeof mii;
    mii.fMask = MIIM_CHECKMARKS;
    GetMenuItemInfoA(menu->Items()->Handle(), item->Command(), FALSE, &mii);
    return std::pair{mii.hbmpChecked, mii.hbmpUnchecked};
  };
  auto* bitmaps = new TMenuItemBitmaps(&owner);
  bitmaps->SetMenuItem(item);
  bitmaps->SetSingleBitmap(true);
  bitmaps->SetUncheckedBitmap(Picture(16, 16, clRed).get());
  // One picture for both states.
  EXPECT_FALSE(bitmaps->CheckedBitmap()->Empty());
  EXPECT_TRUE(bitmaps->CheckedBitmap()->Equals(bitmaps->UncheckedBitmap()));
  auto [checked, unchecked] = entryBitmaps();
  // The pictures are equal, but each state of the entry must hold the handle of its own bitmap
  // object.
  EXPECT_EQ(checked, bitmaps->CheckedBitmap()->Handle());
  EXPECT_EQ(unchecked, bitmaps->UncheckedBitmap()->Handle());
  // Switched off: the entry loses them.
  bitmaps->SetEnabled(false);
  EXPECT_EQ(entryBitmaps(), (std::pair<HBITMAP, HBITMAP>{nullptr, nullptr}));
  bitmaps->SetEnabled(true);
  EXPECT_NE(entryBitmaps().first, nullptr);
  // The component goes first: the native entry keeps no handle of it.
  delete bitmaps;
  // Windows does not own check mark bitmaps, so a handle left in the entry would refer to a bitmap
  // deleted with the component.
  EXPECT_EQ(entryBitmaps(), (std::pair<HBITMAP, HBITMAP>{nullptr, nullptr}));
}

TEST_F(OptionsTest, ItemBitmapsFromResources) {
  TComponent owner(nullptr);
  auto* bitmaps = new TMenuItemBitmaps(&owner);
  bitmaps->SetCheckedBmpResource("AM98_COPY");
  EXPECT_EQ(bitmaps->CheckedBitmap()->Width(), 16);
  // A picture set directly forgets the resource name.
  bitmaps->SetCheckedBitmap(Picture(4, 4, clRed).get());
  EXPECT_EQ(bitmaps->CheckedBmpResource(), "");

  // The responder must exist before the setter runs, because the modal error box keeps the call
  // from returning until it is answered.
  ModalResponder responder(IDOK);
  // After "#" Windows expects a decimal resource number, and "12ab" is not one.
  bitmaps->SetUncheckedBmpResource("#12ab");
  ASSERT_EQ(responder.Seen().size(), 1u);
  EXPECT_EQ(responder.Seen()[0].caption, "Error");
  EXPECT_NE(responder.Seen()[0].text.find("'#12ab' is not a valid resource name"), std::string::npos);
  EXPECT_TRUE(bitmaps->UncheckedBitmap()->Empty());
}

namespace {

// The band on a white 120 x 200 picture.
Image Band(TTitle* Title) {
  // The ground is filled white first, so a pixel of another colour can only come from PaintTitle.
  TBitmap target;
  target.SetSize(120, 200);
  target.Canvas()->Brush()->SetColor(clWhite);
  target.Canvas()->FillRect(TRect{0, 0, 120, 200});
  PaintTitle(Title, target.Canvas());
  return ImageFromBitmap(target.Handle());
}

}  // namespace

TEST_F(OptionsTest, TitleBandGradientAndPlace) {
  TTitle title;
  EXPECT_EQ(CountColor(Band(&title), RECT{0, 0, 120, 200}, Rgba{255, 255, 255, 255}), 120 * 200);  // hidden
  title.SetVisible(true);
  // With a margin of 2, a width of 30 covers columns 2 to 31 and rows 2 to 197. The pixels checked
  // below lie just inside and just outside these limits.
  title.SetWidth(30);
  Image left = Band(&title);
  // Navy at the top, nearly black at the bottom, and only in the band.
  EXPECT_EQ(left.at(10, 2), (Rgba{0, 0, 128, 255}));
  // The end colour stands at the top and the begin colour at the bottom, here the initial navy and
  // black.
  EXPECT_LE(left.at(10, 197).b, 2);
  EXPECT_EQ(left.at(1, 100), (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(left.at(32, 100), (Rgba{255, 255, 255, 255}));
  EXPECT_NE(left.at(31, 100), (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(left.at(10, 198), (Rgba{255, 255, 255, 255}));
  // On the right, one colour.
  title.SetAlign(AnimatedMenus98::alRight);
  title.SetColorBegin(clRed);
  title.SetColorEnd(clRed);
  Image right = Band(&title);
  // The band starts at 120 - 2 - 30 = 88 and ends before 118. Equal begin and end colours make it
  // flat, so its pixels can be counted exactly.
  EXPECT_EQ(CountColor(right, RECT{88, 2, 118, 198}, Rgba{255, 0, 0, 255}), 30 * 196);
  EXPECT_EQ(right.at(87, 100), (Rgba{255, 255, 255, 255}));
}

TEST_F(OptionsTest, TitleTextReadsAlongTheBand) {
  TTitle title;
  title.SetVisible(true);
  title.SetText("Menu");
  // A black band leaves the white text as the only white inside it.
  title.SetColorBegin(clBlack);
  title.SetColorEnd(clBlack);
  auto textRows = [](const Image& I) {
    // These starting values survive when no text is found, and the bottom of -1 then fails the
    // ASSERT_GE below. The scan keeps to columns 2 to 51, the band at its initial width of 50, so
    // the white around it is not taken for text.
    int top = 1000, bottom = -1;
    for (int y = 0; y < I.height; ++y)
      for (int x = 0; x < 60; ++x)
        if (I.at(x, y) == Rgba{255, 255, 255, 255} && x >= 2 && x < 52 && y >= 2 && y < 198) {
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    return std::pair{top, bottom};
  };
  // Upward from 10 pixels above the band's bottom...
  auto [top1, bottom1] = textRows(Band(&title));
  ASSERT_GE(bottom1, 0) << "no text drawn";
  // The band ends at 2 + 196 = 198, so the lowest text row may lie from 184 to 188.
  EXPECT_LE(bottom1, 2 + 196 - 10);
  EXPECT_GE(bottom1, 2 + 196 - 10 - 4);
  EXPECT_LT(top1, bottom1 - 20);
  // ...or ending 30 pixels below its top.
  title.SetAlignment(taRightJustify);
  auto [top2, bottom2] = textRows(Band(&title));
  // Text running upward ends at its top, which may lie from 28 to 38.
  EXPECT_GE(top2, 2 + 30 - 4);
  EXPECT_LE(top2, 2 + 30 + 6);
  // Alignment only shifts the text, so its length along the band stays the same.
  EXPECT_EQ(bottom2 - top2, bottom1 - top1);
}
