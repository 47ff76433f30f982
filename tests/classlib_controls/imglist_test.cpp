// Image lists: masked images, replacing, drawing, change links.
#include <gtest/gtest.h>

#include <memory>

#include "imglist.h"

namespace {

// A strip of 16 x 16 images: image i is filled with colours[i] and has a
// magenta square in its corner (the key colour of AddMasked).
std::unique_ptr<TBitmap> Strip(std::vector<TColor> colours) {
  auto b = std::make_unique<TBitmap>();
  b->SetSize(16 * int(colours.size()), 16);
  TCanvas* c = b->Canvas();
  for (size_t i = 0; i < colours.size(); ++i) {
    c->Brush()->SetColor(colours[i]);
    c->FillRect(TRect{int(i) * 16, 0, int(i) * 16 + 16, 16});
    c->Brush()->SetColor(clFuchsia);
    c->FillRect(TRect{int(i) * 16, 8, int(i) * 16 + 8, 16});
  }
  return b;
}

// Draws image Index on white and reads two pixels: inside the image and
// in its masked corner.
std::pair<COLORREF, COLORREF> Drawn(TCustomImageList& list, int Index) {
  TBitmap target;
  target.SetSize(16, 16);
  target.Canvas()->Brush()->SetColor(clWhite);
  target.Canvas()->FillRect(TRect{0, 0, 16, 16});
  list.Draw(target.Canvas(), 0, 0, Index);
  return {ColorToRGB(target.Canvas()->Pixels(12, 4)), ColorToRGB(target.Canvas()->Pixels(2, 12))};
}

}  // namespace

TEST(ImageList, AddMaskedDrawsWithTheKeyColourTransparent) {
  TImageList list(nullptr);
  EXPECT_EQ(list.Width(), 16);
  EXPECT_EQ(list.Count(), 0);
  auto strip = Strip({clRed, clLime});
  EXPECT_EQ(list.AddMasked(strip.get(), clFuchsia), 0);  // one call, two images
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(Drawn(list, 0), std::make_pair(RGB(255, 0, 0), RGB(255, 255, 255)));
  EXPECT_EQ(Drawn(list, 1), std::make_pair(RGB(0, 255, 0), RGB(255, 255, 255)));

  // clDefault: the bottom-left pixel is the key (magenta here).
  auto blue = Strip({clBlue});
  EXPECT_EQ(list.AddMasked(blue.get(), clDefault), 2);
  EXPECT_EQ(Drawn(list, 2), std::make_pair(RGB(0, 0, 255), RGB(255, 255, 255)));

  auto yellow = Strip({clYellow});
  list.ReplaceMasked(0, yellow.get(), clFuchsia);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(Drawn(list, 0).first, RGB(255, 255, 0));
  list.Delete(1);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(Drawn(list, 1).first, RGB(0, 0, 255));
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(ImageList, RefusesImagesSmallerThanItsSizeAndBadIndexes) {
  TImageList list(nullptr, 24, 24);
  auto small = Strip({clRed});
  EXPECT_THROW(list.AddMasked(small.get(), clFuchsia), EInvalidOperation);
  TBitmap empty;
  EXPECT_THROW(list.Add(&empty, nullptr), EInvalidOperation);
  auto big = std::make_unique<TBitmap>();
  big->SetSize(24, 24);
  EXPECT_EQ(list.Add(big.get(), nullptr), 0);
  EXPECT_THROW(list.Replace(5, big.get(), nullptr), EInvalidOperation);
  EXPECT_THROW(list.Delete(3), EInvalidOperation);
  // A new size empties the list.
  list.SetWidth(32);
  EXPECT_EQ(list.Count(), 0);
  int w = 0, h = 0;
  ImageList_GetIconSize(list.Handle(), &w, &h);
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 24);
}

TEST(ImageList, ChangeLinksHearEveryChangeAndLeaveCleanly) {
  auto* list = new TImageList(nullptr);
  TChangeLink a, b;
  int heardA = 0, heardB = 0;
  a.OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, list);
    ++heardA;
  };
  b.OnChange = [&](TObject*) { ++heardB; };
  list->RegisterChanges(&a);
  list->RegisterChanges(&b);
  auto strip = Strip({clRed});
  list->AddMasked(strip.get(), clFuchsia);
  EXPECT_EQ(heardA, 1);
  EXPECT_EQ(heardB, 1);
  list->UnRegisterChanges(&b);
  list->Clear();
  EXPECT_EQ(heardA, 2);
  EXPECT_EQ(heardB, 1);
  {
    TChangeLink gone;
    list->RegisterChanges(&gone);
  }  // a freed link leaves the list
  list->SetHeight(20);
  EXPECT_EQ(heardA, 3);
  delete list;  // the links are let go
  EXPECT_EQ(a.Sender(), nullptr);
}

TEST(ImageList, SharedSystemListIsNeverDestroyed) {
  HIMAGELIST system = SystemImageList(true);
  ASSERT_TRUE(system);
  const int count = ImageList_GetImageCount(system);
  {
    TImageList list(nullptr);
    list.SetShareImages(true);
    list.SetHandle(system);
    EXPECT_EQ(list.Count(), count);
    int w = 0, h = 0;
    ImageList_GetIconSize(system, &w, &h);
    EXPECT_EQ(list.Width(), w);
    EXPECT_EQ(list.Height(), h);
  }
  EXPECT_EQ(ImageList_GetImageCount(system), count);
}
