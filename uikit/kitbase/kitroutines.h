// The kit's small stateless routines: text tests, joins and splits, the
// directories of the system and the program, the text form of a font, and
// rectangle arithmetic.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "classes.h"
#include "graphics.h"
#include "typinfo.h"

// Where an ini file lives (and which directory PrefixDirectory gives):
// the Windows directory, the system directory, the program's, or no
// directory at all.
ORVO_ENUM(TJovPathPrefix, ppWindows, ppSystem, ppProgram, ppFixed)

// ---------------------------------------------------------------------------
// Texts.

// True for "" and for texts of blanks (character 32) only; a tab is not blank.
bool IsBlank(const std::string& Text);
// Removes the characters up to the blank at both ends.
std::string TrimText(const std::string& Text);
// The texts (the integers' decimal texts) with Separator between them.
std::string JoinTexts(const std::vector<std::string>& Texts, char Separator);
std::string JoinIntegers(const std::vector<int>& Values, char Separator);
// Splits Text at Separator into List, which is cleared first. Empty fields
// between separators and a leading empty field count; a trailing separator
// adds none. Nothing at all (the list is kept) when List is null or Text is
// empty.
void SplitText(const std::string& Text, char Separator, TStrings* List);

// The font as "Name,Size,Colour,Bold,Italic,Underline,StrikeOut" (the colour
// as ColorToString writes it, the styles as 1 or 0).
std::string FontToText(TFont* Font);
// Applies such a text to Font; a text of any other field count leaves the
// font as it is. A size that is no number gives 10; a colour or style field
// that does not convert raises EConvertError.
void TextToFont(const std::string& Text, TFont* Font);

// ---------------------------------------------------------------------------
// Paths.

// Text with a trailing '\' (a blank text always gets one).
std::string AddBackslash(const std::string& Text);
// Text without one trailing '\' (a blank text stays as it is).
std::string RemoveBackslash(const std::string& Text);
// The folder of the program file, with its trailing '\'.
std::string ProgramDirectory();
std::string WindowsDirectory();
std::string SystemDirectory();
// Kind ppWindows, ppSystem or ppProgram: that directory, with or without
// its trailing '\'; any other kind: "".
std::string PrefixDirectory(int Kind, bool WithBackslash);

// ---------------------------------------------------------------------------
// Rectangles and numbers.

void OffsetRectSides(TRect& R, int DLeft, int DTop, int DRight, int DBottom);
void RectExtent(const TRect& R, int& Width, int& Height);
// Source's size scaled to fit Dest (keeping its proportions), at Dest's
// top-left. An empty side of Source does not limit the scale; an empty
// Source gives an empty rectangle.
TRect FitRect(const TRect& Source, const TRect& Dest);
// The bounding box of R turned by Angle degrees about its centre, moved to
// (0, 0). Angle 0 leaves R as it is.
void RotateRect(TRect& R, double Angle);
// The largest or smallest element; 0 for an empty list.
int MaxOfIntegers(const std::vector<int>& Values);
int MinOfIntegers(const std::vector<int>& Values);
double MinOfReals(const std::vector<double>& Values);
