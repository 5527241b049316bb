#pragma once

#include <span>

// One item of the main menu, in menu order: key, parent key (null at the top
// level), shortcut as virtual key (-1 for none) with its modifiers, and the
// German and English captions.
struct MainMenuItem {
    const char* key;
    const char* parentKey;
    int shortcut;
    bool ctrl;
    bool shift;
    const char* german;
    const char* english;
};

std::span<const MainMenuItem> mainMenuItems();
