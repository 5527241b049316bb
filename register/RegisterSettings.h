#pragma once

// Settings of the device register: section and key.
struct RegisterSettingKey {
    const char* section;
    const char* key;
};

namespace RegisterSettings {
inline constexpr RegisterSettingKey VisibleCols{"Grid", "VisibleCols"};  // default: DefaultVisibleCols()
inline constexpr RegisterSettingKey SortOrder{"Grid", "SortOrder"};      // default: empty
inline constexpr RegisterSettingKey UpdateList{"Main", "UpdateList"};    // default: empty
}  // namespace RegisterSettings
