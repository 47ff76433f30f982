// A picture shown smaller than it is: TImage paints a copy made once per
// change with a box filter. Seeded random sequences of changes (drawn
// through the canvas, a scan line or the handle, pictures replaced or taken
// over from another image, the control resized) are checked against what
// the test computes itself: every shown pixel the mean of its block of
// picture pixels. A failure prints the seed and the shortest failing
// sequence.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "extctrls.h"
#include "fixture.h"

using namespace controls_test;

namespace {

constexpr int kLeft = 10, kTop = 10;

// A picture as the test knows it: 0xRRGGBB a pixel, top row first.
struct Model {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t& at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

TColor ToColor(uint32_t Rgb) { return TColor(RGB((Rgb >> 16) & 0xFF, (Rgb >> 8) & 0xFF, Rgb & 0xFF)); }

// What a W x H view of the picture shows: each pixel the rounded mean of
// the picture pixels whose centres fall inside it.
Model Shrunk(const Model& M, int W, int H) {
  Model out{W, H, std::vector<uint32_t>(size_t(W) * size_t(H))};
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      double sum[3] = {0, 0, 0};
      int n = 0;
      // Centre (s + 1/2) * W / width within [x, x + 1), in whole numbers.
      auto inside = [](int S, int Target, int Size, int Place) {
        const int64_t centre = int64_t(2 * S + 1) * Target;
        return centre >= int64_t(2) * Place * Size && centre < int64_t(2) * (Place + 1) * Size;
      };
      for (int sy = 0; sy < M.height; ++sy) {
        if (!inside(sy, H, M.height, y)) continue;
        for (int sx = 0; sx < M.width; ++sx) {
          if (!inside(sx, W, M.width, x)) continue;
          const uint32_t p = M.at(sx, sy);
          sum[0] += (p >> 16) & 0xFF;
          sum[1] += (p >> 8) & 0xFF;
          sum[2] += p & 0xFF;
          ++n;
        }
      }
      uint32_t v = 0;
      for (double s : sum) v = (v << 8) | uint32_t(s / n + 0.5);
      out.at(x, y) = v;
    }
  return out;
}

// A 24-bit picture of a few coloured blocks.
std::unique_ptr<TBitmap> MakePicture(std::mt19937& Random, Model& M) {
  std::uniform_int_distribution<int> side(8, 60), colour(0, 0xFFFFFF);
  M.width = side(Random);
  M.height = side(Random);
  M.pixels.assign(size_t(M.width) * size_t(M.height), 0);
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(pf24bit);
  bitmap->SetSize(M.width, M.height);
  for (int y = 0; y < M.height; ++y) {
    auto* row = static_cast<uint8_t*>(bitmap->ScanLine(y));
    const uint32_t left = uint32_t(colour(Random)), right = uint32_t(colour(Random));
    for (int x = 0; x < M.width; ++x) {
      const uint32_t v = x < M.width / 2 ? left : right;
      M.at(x, y) = v;
      row[3 * x] = uint8_t(v);
      row[3 * x + 1] = uint8_t(v >> 8);
      row[3 * x + 2] = uint8_t(v >> 16);
    }
  }
  return bitmap;
}

enum Kind { kFill, kScanLine, kHandle, kReplace, kTakeOther, kResize, kRepaint };
const char* const kKindNames[] = {"fill through the canvas", "pixel through a scan line", "fill through the handle",
                                  "new picture", "the other image's picture", "resize", "repaint"};

struct Command {
  Kind kind;
  uint32_t seed;  // the command's own choices
};

std::string Describe(const std::vector<Command>& Sequence) {
  std::string text;
  for (const Command& c : Sequence) text += std::string("\n  ") + kKindNames[c.kind] + " (" + std::to_string(c.seed) + ")";
  return text;
}

struct ImageShrink : FormFixture {
  // The shown pixels of an image of W x H at (kLeft, kTop) of the form.
  Model Screen(int W, int H) {
    RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Pump();
    Model out{W, H, std::vector<uint32_t>(size_t(W) * size_t(H))};
    HDC dc = GetDC(form->Handle());
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), W, -H, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP copy = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, copy);
    BitBlt(mem, 0, 0, W, H, dc, kLeft, kTop, SRCCOPY);
    GdiFlush();
    for (int i = 0; i < W * H; ++i) out.pixels[size_t(i)] = static_cast<const uint32_t*>(bits)[i] & 0xFFFFFF;
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(copy);
    ReleaseDC(form->Handle(), dc);
    return out;
  }

  // Runs a sequence on a fresh image; the index of the first command after
  // which the screen differs from the model (with the first difference in
  // Why), or -1.
  int Run(const std::vector<Command>& Sequence, std::string& Why) {
    std::mt19937 start(7);
    Model shown, other;
    auto* image = new TImage(form);
    image->SetParent(form);
    image->SetStretch(true);
    auto* second = new TImage(form);  // not on the form: a picture to take
    std::unique_ptr<TBitmap> first = MakePicture(start, shown);
    image->Picture()->SetGraphic(first.get());
    std::unique_ptr<TBitmap> kept = MakePicture(start, other);
    second->Picture()->SetGraphic(kept.get());
    int w = shown.width / 2, h = shown.height / 2;
    image->SetBounds(kLeft, kTop, w, h);
    int failed = -1;
    for (size_t i = 0; i < Sequence.size() && failed < 0; ++i) {
      std::mt19937 random(Sequence[i].seed);
      auto pick = [&](int Low, int High) { return std::uniform_int_distribution<int>(Low, High)(random); };
      const uint32_t colour = uint32_t(pick(0, 0xFFFFFF));
      TBitmap* bitmap = image->Picture()->Bitmap();
      switch (Sequence[i].kind) {
        case kFill: {
          const int x = pick(0, shown.width - 1), y = pick(0, shown.height - 1);
          const int x2 = pick(x + 1, shown.width), y2 = pick(y + 1, shown.height);
          bitmap->Canvas()->Brush()->SetColor(ToColor(colour));
          bitmap->Canvas()->FillRect(TRect{x, y, x2, y2});
          for (int yy = y; yy < y2; ++yy)
            for (int xx = x; xx < x2; ++xx) shown.at(xx, yy) = colour;
          break;
        }
        case kScanLine: {
          // Writing through a scan line tells no one: the writer repaints.
          const int x = pick(0, shown.width - 1), y = pick(0, shown.height - 1);
          auto* row = static_cast<uint8_t*>(bitmap->ScanLine(y));
          row[3 * x] = uint8_t(colour);
          row[3 * x + 1] = uint8_t(colour >> 8);
          row[3 * x + 2] = uint8_t(colour >> 16);
          shown.at(x, y) = colour;
          image->Invalidate();
          break;
        }
        case kHandle: {
          HBITMAP handle = bitmap->Handle();
          HDC dc = CreateCompatibleDC(nullptr);
          HGDIOBJ old = SelectObject(dc, handle);
          HBRUSH brush = CreateSolidBrush(ToColor(colour));
          RECT all{0, 0, shown.width, 1};
          FillRect(dc, &all, brush);
          DeleteObject(brush);
          SelectObject(dc, old);
          DeleteDC(dc);
          for (int x = 0; x < shown.width; ++x) shown.at(x, 0) = colour;
          image->Invalidate();
          break;
        }
        case kReplace: {
          std::unique_ptr<TBitmap> fresh = MakePicture(random, shown);
          image->Picture()->SetGraphic(fresh.get());
          break;
        }
        case kTakeOther:
          image->Picture()->Assign(second->Picture());
          shown = other;
          break;
        case kResize:
          break;
        case kRepaint:
          image->Invalidate();
          break;
      }
      // Every change of size, and a picture smaller than the view, picks a
      // new view inside the picture (1:1 included).
      if (Sequence[i].kind == kResize || w > shown.width || h > shown.height) {
        w = pick(1, shown.width);
        h = pick(1, shown.height);
        image->SetBounds(kLeft, kTop, w, h);
      }
      const Model expected = Shrunk(shown, w, h);
      const Model seen = Screen(w, h);
      for (int y = 0; y < h && failed < 0; ++y)
        for (int x = 0; x < w && failed < 0; ++x)
          if (seen.at(x, y) != expected.at(x, y)) {
            char text[160];
            std::snprintf(text, sizeof text, "at %d,%d of %d x %d (picture %d x %d): shown %06X, expected %06X", x, y,
                          w, h, shown.width, shown.height, unsigned(seen.at(x, y)), unsigned(expected.at(x, y)));
            Why = text;
            failed = int(i);
          }
    }
    delete second;
    delete image;
    return failed;
  }
};

TEST_F(ImageShrink, AShrunkPictureAlwaysShowsTheImagesOwnPixelsAsTheyAreNow) {
  form->SetColor(clBlack);
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    std::mt19937 random(seed);
    std::vector<Command> sequence;
    for (int i = 0; i < 25; ++i)
      sequence.push_back(Command{Kind(std::uniform_int_distribution<int>(0, 6)(random)), uint32_t(random())});
    std::string why;
    int failed = Run(sequence, why);
    if (failed < 0) continue;
    // The shortest failing sequence: commands dropped while it still fails.
    sequence.resize(size_t(failed) + 1);
    for (size_t i = 0; i < sequence.size();) {
      std::vector<Command> shorter = sequence;
      shorter.erase(shorter.begin() + ptrdiff_t(i));
      std::string shorterWhy;
      const int at = shorter.empty() ? -1 : Run(shorter, shorterWhy);
      if (at >= 0) {
        shorter.resize(size_t(at) + 1);
        sequence = shorter;
        why = shorterWhy;
      } else {
        ++i;
      }
    }
    ADD_FAILURE() << "seed " << seed << ": " << why << "\nshortest failing sequence:" << Describe(sequence);
    return;
  }
}

}  // namespace

// A picture large enough to be shrunk in bands on several threads: every
// pixel of the copy, whatever band made it, is the rounded mean of the
// source pixels whose centres fall in it (worked out here from each source
// pixel to its target), for true-colour sections of both row orders and an
// 8-bit one, at sizes that split the rows unevenly.
TEST(ShrinkBitmapLarge, EveryBandOfALargePictureIsTheMeanOfItsBlocks) {
  constexpr int kW = 2111, kH = 2003;  // above 4 million pixels
  std::mt19937 random(20261215);
  for (int bits : {24, 32, 8}) {
    for (bool topDown : {false, true}) {
      if (bits == 8 && topDown) continue;
      SCOPED_TRACE(std::to_string(bits) + " bits, " + (topDown ? "top-down" : "bottom-up"));
      struct {
        BITMAPINFOHEADER header;
        RGBQUAD colors[256];
      } info{};
      info.header = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), kW, topDown ? -kH : kH, 1, WORD(bits), BI_RGB, 0, 0, 0,
                                     0, 0};
      std::vector<uint32_t> table(256);
      for (int i = 0; i < 256; ++i) {
        table[size_t(i)] = uint32_t(random()) & 0xFFFFFF;
        info.colors[i] = RGBQUAD{BYTE(table[size_t(i)]), BYTE(table[size_t(i)] >> 8), BYTE(table[size_t(i)] >> 16), 0};
      }
      void* pixels = nullptr;
      HBITMAP section =
          CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &pixels, nullptr, 0);
      ASSERT_NE(section, nullptr);
      // Blocks of a colour with a grain, so that every band differs.
      Model m{kW, kH, std::vector<uint32_t>(size_t(kW) * kH)};
      const size_t stride = size_t((kW * bits + 31) / 32) * 4;
      for (int y = 0; y < kH; ++y) {
        auto* row = static_cast<uint8_t*>(pixels) + size_t(topDown ? y : kH - 1 - y) * stride;
        for (int x = 0; x < kW; ++x) {
          const uint32_t noise = uint32_t(random());
          if (bits == 8) {
            const uint8_t index = uint8_t((x / 97 + y / 89 * 7 + (noise & 3)) & 0xFF);
            row[x] = index;
            m.at(x, y) = table[index];
            continue;
          }
          const uint32_t v = ((uint32_t(x / 97) * 0x2F1B3Du + uint32_t(y / 89) * 0x17A5C9u) ^ (noise & 0x0F0F0F)) & 0xFFFFFF;
          uint8_t* p = row + size_t(x) * size_t(bits / 8);
          p[0] = uint8_t(v);
          p[1] = uint8_t(v >> 8);
          p[2] = uint8_t(v >> 16);
          if (bits == 32) p[3] = 0xFF;
          m.at(x, y) = v;
        }
      }
      GdiFlush();
      for (const auto& size : {std::pair{613, 407}, std::pair{1000, 3}, std::pair{7, 1999}}) {
        const int w = size.first, h = size.second;
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        // Source pixel s goes to target pixel floor((2s + 1) * w / (2 * W)).
        std::vector<uint64_t> sums(size_t(w) * h * 3), counts(size_t(w) * h);
        for (int y = 0; y < kH; ++y) {
          const int ty = int(int64_t(2 * y + 1) * h / (2 * int64_t(kH)));
          for (int x = 0; x < kW; ++x) {
            const size_t t = size_t(ty) * w + size_t(int64_t(2 * x + 1) * w / (2 * int64_t(kW)));
            const uint32_t p = m.at(x, y);
            sums[3 * t] += p & 0xFF;
            sums[3 * t + 1] += (p >> 8) & 0xFF;
            sums[3 * t + 2] += (p >> 16) & 0xFF;
            ++counts[t];
          }
        }
        HBITMAP shrunk = ShrinkBitmap(section, w, h);
        ASSERT_NE(shrunk, nullptr);
        DIBSECTION ds{};
        ASSERT_EQ(GetObjectA(shrunk, sizeof ds, &ds), int(sizeof ds));
        const auto* out = static_cast<const uint8_t*>(ds.dsBm.bmBits);
        int wrong = 0;
        for (int t = 0; t < w * h && wrong < 5; ++t)
          for (int c = 0; c < 3; ++c) {
            const uint64_t n = counts[size_t(t)];
            const int expected = int((sums[3 * size_t(t) + size_t(c)] + n / 2) / n);
            if (out[4 * t + c] != expected) {
              ADD_FAILURE() << "pixel " << t % w << "," << t / w << " byte " << c << ": " << int(out[4 * t + c])
                            << ", expected " << expected;
              ++wrong;
            }
          }
        DeleteObject(shrunk);
      }
      DeleteObject(section);
    }
  }
}
