// The animated menu library (unit AnimatedMenus98): what a program that
// uses the animated menus includes. Its forms derive from
// AnimatedMenus98::TForm and make their menu items as
// AnimatedMenus98::TMenuItem; the program holds an AnimatedMenus98::TUnit
// in its main function (menuunit.h).
#pragma once
#include "mainmenu98.h"
#include "menubutton98.h"
#include "menuglyphs.h"
#include "menuhook.h"
#include "menuoptions.h"
#include "menustate.h"
#include "menuunit.h"
#include "popupform98.h"
#include "popupmenu98.h"
