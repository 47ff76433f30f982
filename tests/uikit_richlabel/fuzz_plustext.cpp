// Lays arbitrary captions out at arbitrary widths and walks every line: the
// lines must stay inside the caption, in order, and every walk must end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "plustext.h"

namespace {

// Turns each input into layout settings and a caption, lays it out with made-up glyph widths, and
// walks each line as it is reported. A broken rule aborts the process.
class Measure : public plustext::TTextMeasure {
 public:
  void SelectStyle(uint8_t Style) override { style = Style; }
  int TextWidth(const char* Text, int Length) override {
    int w = 0;
    // The unsigned cast keeps bytes above 127 from giving negative widths; 'b' (98) measures 0, or
    // 1 when the style is odd.
    for (int i = 0; i < Length; ++i) w += (static_cast<unsigned char>(Text[i]) % 7) + (style & 1);
    return w;
  }
  uint8_t style = 0;
};

class Visitor : public plustext::TLineVisitor {
 public:
  void StyleChanged(uint8_t, uint8_t) override {}
  void Text(const char* T, int N) override {
    if (N <= 0) std::abort();
    // The volatile read forces a load of the run's last byte, so a memory checker can catch an
    // overrun.
    volatile char c = T[N - 1];
    (void)c;
  }
  void Tab() override {}
  void Dashes() override {}
  void AccelChar(const char* C) override {
    volatile char c = *C;
    (void)c;
  }
  void Justify() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 3) return 0;
  plustext::TLayoutInput in;
  in.WrapWidth = Data[0] == 255 ? INT32_MAX : Data[0];
  // Gives -2 to 9, so zero and negative tab stops are tried too.
  in.TabStops = int(Data[1] % 12) - 2;
  in.ShowAccelChar = Data[2] & 1;
  in.FontStyle = Data[2] >> 4;
  const std::string caption(reinterpret_cast<const char*>(Data + 3), Size - 3);
  in.Caption = caption;
  Measure m;
  int previousEnd = 0;
  const int length = int(caption.size());
  std::string_view view(caption);
  plustext::TLayoutResult r = plustext::LayoutCaption(in, m, [&](const plustext::TLineRec& line) {
    // Gaps between lines are allowed, since a line break belongs to neither neighbour.
    if (line.Start < previousEnd || line.End < line.Start || line.End > length || line.Width < 0) std::abort();
    previousEnd = line.End;
    Visitor v;
    plustext::WalkLine(view, line, plustext::AccelPosition(view, in.ShowAccelChar), true, line.Style, v);
  });
  if (r.LineCount < 1) std::abort();
  return 0;
}
