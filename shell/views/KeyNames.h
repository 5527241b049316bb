#pragma once

#include <QString>

// Menu shortcuts are numbered as the platform's virtual keys: modifiers × 256
// + key code, with Shift = 1, Ctrl = 2, Alt = 4.
namespace ShiftState {
inline constexpr int Shift = 1;
inline constexpr int Ctrl = 2;
inline constexpr int Alt = 4;
}  // namespace ShiftState

// Virtual-key code of a Qt key (0 for keys without one) and back.
int virtualKeyOf(int qtKey);
int qtKeyOf(int virtualKey);
// Shift state of Qt keyboard modifiers.
int shiftStateOf(Qt::KeyboardModifiers modifiers);

// The key's name as a caption shows it: "Entf." for Delete, else the key's
// name in proper case ("F1", "Q", "Bild Auf" ...).
QString keyTextName(int virtualKey);
// "Strg-", "Shift-", "Alt-" in this order for the modifiers held.
QString shortcutCaption(int virtualKey, bool ctrl, bool shift, bool alt);
