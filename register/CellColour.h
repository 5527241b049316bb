#pragma once

#include <QtGlobal>

// A cell background as a Windows colour value (0x00BBGGRR), which is how
// the supervision names its colours. NoCellColour is the view's default.
using CellColour = quint32;
inline constexpr CellColour NoCellColour = 0xFFFFFFFFu;
