/*
 * Small helpers for texts, paths, rectangles and lists of numbers, free of shared state. The text
 * functions build on each other: fonts are saved through JoinTexts and read back through
 * SplitText, and the path functions use IsBlank to sort out empty texts before looking at the last
 * character. Most of the others stand alone, and empty input gives a plain result such as 0 or an
 * empty text.
 */
#include "kitroutines.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// ---------------------------------------------------------------------------
// Texts.

bool IsBlank(const std::string& Text) {
  // An empty text counts as blank, while a tab or a line break does not.
  return std::all_of(Text.begin(), Text.end(), [](char c) { return c == ' '; });
}

std::string TrimText(const std::string& Text) { return Trim(Text); }

std::string JoinTexts(const std::vector<std::string>& Texts, char Separator) {
  std::string result;
  for (size_t i = 0; i < Texts.size(); ++i) {
    if (i > 0) result += Separator;
    result += Texts[i];
  }
  return result;
}

std::string JoinIntegers(const std::vector<int>& Values, char Separator) {
  std::vector<std::string> texts;
  texts.reserve(Values.size());
  for (int v : Values) texts.push_back(IntToStr(v));
  return JoinTexts(texts, Separator);
}

void SplitText(const std::string& Text, char Separator, TStrings* List) {
  // An empty text leaves the list as it was; it is not cleared.
  if (!List || Text.empty()) return;
  List->BeginUpdate();
  // BeginUpdate must be matched even when adding fails, so both ways out call EndUpdate.
  try {
    List->Clear();
    size_t start = 0;
    for (size_t i = 0; i < Text.size(); ++i) {
      if (Text[i] == Separator) {
        List->Add(Text.substr(start, i - start));
        start = i + 1;
      }
    }
    // A separator at the very end adds no empty last item, though empty items elsewhere are kept:
    // "a,,b," gives "a", "" and "b".
    if (start < Text.size()) List->Add(Text.substr(start));
  } catch (...) {
    List->EndUpdate();
    throw;
  }
  List->EndUpdate();
}

std::string FontToText(TFont* Font) {
  const TFontStyles style = Font->Style();
  auto bit = [&](TFontStyle s) { return std::string(style.Contains(s) ? "1" : "0"); };
  // TextToFont reads these seven fields by position, so both functions must change together. A
  // bold, underlined font ends in "1,0,1,0".
  return JoinTexts({Font->Name(), IntToStr(Font->Size()), ColorToString(Font->Color()), bit(fsBold),
                    bit(fsItalic), bit(fsUnderline), bit(fsStrikeOut)},
                   ',');
}

void TextToFont(const std::string& Text, TFont* Font) {
  if (!Font) return;
  TStringList fields;
  SplitText(Text, ',', &fields);
  // Nothing is escaped when a font is written, so a font name with a comma yields eight fields and
  // the text is ignored, leaving the font unchanged.
  if (fields.Count() != 7) return;
  Font->SetName(fields[0]);
  Font->SetSize(StrToIntDef(fields[1], 10));
  Font->SetColor(StringToColor(fields[2]));
  // Collected first and assigned once, so styles the font had before do not survive.
  TFontStyles style;
  const TFontStyle order[] = {fsBold, fsItalic, fsUnderline, fsStrikeOut};
  for (int i = 0; i < 4; ++i)
    if (StrToInt(fields[3 + i]) != 0) style.Include(order[i]);
  Font->SetStyle(style);
}

// ---------------------------------------------------------------------------
// Paths.

std::string AddBackslash(const std::string& Text) {
  // The blank test comes first because back() needs a character. An empty text therefore becomes a
  // single backslash.
  if (!IsBlank(Text) && Text.back() == '\\') return Text;
  return Text + "\\";
}

std::string RemoveBackslash(const std::string& Text) {
  if (IsBlank(Text)) return Text;
  if (Text.back() == '\\') return Text.substr(0, Text.size() - 1);
  return Text;
}

std::string ProgramDirectory() { return ExtractFilePath(ParamStr(0)); }

std::string WindowsDirectory() {
  char buffer[MAX_PATH] = {};
  UINT n = GetWindowsDirectoryA(buffer, sizeof buffer);
  // When the buffer is too small the function returns the size it needs, which is not below the
  // buffer size, and on failure it returns 0. Both end as an empty text.
  return std::string(buffer, n < sizeof buffer ? n : 0);
}

std::string SystemDirectory() {
  char buffer[MAX_PATH] = {};
  UINT n = GetSystemDirectoryA(buffer, sizeof buffer);
  return std::string(buffer, n < sizeof buffer ? n : 0);
}

std::string PrefixDirectory(int Kind, bool WithBackslash) {
  std::string dir;
  switch (Kind) {
    case ppWindows: dir = WindowsDirectory(); break;
    case ppSystem: dir = SystemDirectory(); break;
    case ppProgram: dir = ProgramDirectory(); break;
    // Returned directly, so an unknown kind stays empty even when a backslash is asked for.
    default: return "";
  }
  return WithBackslash ? AddBackslash(dir) : RemoveBackslash(dir);
}

// ---------------------------------------------------------------------------
// Rectangles and numbers.

void OffsetRectSides(TRect& R, int DLeft, int DTop, int DRight, int DBottom) {
  R.left += DLeft;
  R.top += DTop;
  R.right += DRight;
  R.bottom += DBottom;
}

void RectExtent(const TRect& R, int& Width, int& Height) {
  Width = R.right - R.left;
  Height = R.bottom - R.top;
}

TRect FitRect(const TRect& Source, const TRect& Dest) {
  int sw, sh, dw, dh;
  RectExtent(Source, sw, sh);
  RectExtent(Dest, dw, dh);
  // A side of no extent puts no limit on the scale (and stays empty).
  double scale = 0;
  // Tells "no limit yet" apart from a real scale of 0, which an empty Dest produces.
  bool limited = false;
  if (sw != 0) {
    scale = double(dw) / sw;
    limited = true;
  }
  if (sh != 0) {
    double s = double(dh) / sh;
    scale = limited ? std::min(scale, s) : s;
  }
  // The smaller scale keeps the proportions: 200 x 100 into 100 x 80 gives scales of 0.5 and 0.8,
  // hence 100 x 50. The result sits in Dest's top left corner, not centred. When both source sides
  // are 0 it is empty.
  return Bounds(Dest.left, Dest.top, int(Trunc(sw * scale)), int(Trunc(sh * scale)));
}

void RotateRect(TRect& R, double Angle) {
  // Here R keeps its position, whereas any other angle moves the result to 0, 0.
  if (Angle == 0) return;
  const double a = Angle * std::numbers::pi / 180.0;
  // Whole halves are used, so an odd side loses a pixel: 41 counts as 40.
  const int hw = (R.right - R.left) / 2;
  const int hh = (R.bottom - R.top) / 2;
  const int cx = R.left + hw;
  const int cy = R.top + hh;
  const double c = std::cos(a);
  const double s = std::sin(a);
  auto r = [](double v) { return int(Round(v)); };
  const int xs[4] = {cx - r(hw * c - hh * s), cx - r(hw * c + hh * s), cx + r(hw * c + hh * s),
                     cx + r(hw * c - hh * s)};
  const int ys[4] = {cy + r(hw * s - hh * c), cy + r(hw * s + hh * c), cy - r(hw * s + hh * c),
                     cy - r(hw * s - hh * c)};
  // The result is the upright box around the turned rectangle. For 40 x 20 at 90 degrees the x
  // values run from 10 to 30 and the y values from -10 to 30, giving 20 x 40.
  const int left = *std::min_element(xs, xs + 4);
  const int top = *std::min_element(ys, ys + 4);
  const int right = *std::max_element(xs, xs + 4);
  const int bottom = *std::max_element(ys, ys + 4);
  R = Rect(0, 0, right - left, bottom - top);
}

int MaxOfIntegers(const std::vector<int>& Values) {
  // An empty list has to be caught, since max_element would return the end, which must not be
  // read. Callers cannot tell this 0 from a real maximum of 0.
  return Values.empty() ? 0 : *std::max_element(Values.begin(), Values.end());
}

int MinOfIntegers(const std::vector<int>& Values) {
  return Values.empty() ? 0 : *std::min_element(Values.begin(), Values.end());
}

double MinOfReals(const std::vector<double>& Values) {
  return Values.empty() ? 0 : *std::min_element(Values.begin(), Values.end());
}
