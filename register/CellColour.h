#pragma once

#include <QtGlobal>

// A cell background as a Windows colour value (0x00BBGGRR), which is how
// the supervision names its colours. NoCellColour is the view's default.
using CellColour = quint32;
inline constexpr CellColour NoCellColour = 0xFFFFFFFFu;

// Light red (0xC0C0FF): the LastUpdate cell of a row that has been reported
// overdue. The mark is the only overdue state, so views and counts read it.
inline constexpr CellColour OverdueColour = 12632319;
