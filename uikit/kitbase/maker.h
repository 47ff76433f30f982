// The maker of the programs: the web address of their home-page commands
// and about boxes, and the notice their about boxes show. Both programs
// take them from here, so that they name the same.
#pragma once

inline constexpr const char* kMakerHomePage = "http://www.velmora.example/orvoviewer/";
inline constexpr const char* kMakerNotice = "Velmora Sorel Software";
