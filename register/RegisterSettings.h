#pragma once

// Settings of the device register: section and key.
struct RegisterSettingKey {
    const char* section;
    const char* key;
};

namespace RegisterSettings {
inline constexpr RegisterSettingKey visibleCols{"Grid", "VisibleCols"};  // default: defaultVisibleCols()
inline constexpr RegisterSettingKey sortOrder{"Grid", "SortOrder"};      // default: empty
inline constexpr RegisterSettingKey UpdateList{"Main", "UpdateList"};    // default: empty
// Rows the database had not taken at the last shutdown, as database-row items.
inline constexpr RegisterSettingKey UnstoredRows{"Main", "UnstoredRows"};  // default: empty
// Milliseconds of each main tick spent applying pending reports (at least
// one); 0 applies one report per tick.
inline constexpr RegisterSettingKey ReportTimeBudget{"Main", "ReportTimeBudget"};  // default: 25
}  // namespace RegisterSettings
