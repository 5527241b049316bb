#pragma once

#include "shell/Settings.h"

// The stored settings of the device register. Every reader and writer of
// these values goes through these declarations.
namespace RegisterSettings {
// Absent or empty: defaultVisibleCols().
inline constexpr TextKey VisibleCols{"Grid", "VisibleCols"};
// See DeviceTable::setSortOrder; empty: insertion order.
inline constexpr TextKey SortOrder{"Grid", "SortOrder"};
// What a new install starts with: the newest report first.
inline constexpr const char* NewInstallSortOrder = "LastUpdate desc";
// Reports still pending at the last shutdown, in their stored list form.
inline constexpr TextKey UpdateList{"Main", "UpdateList"};
// Rows the database had not taken at the last shutdown, as database-row items,
// as a previous version kept them: read once and moved into their own file
// (UnstoredRowsFile); written only when that file cannot be, and they are few.
inline constexpr TextKey UnstoredRows{"Main", "UnstoredRows"};
// Milliseconds of each main tick spent applying pending reports (at least
// one); 0 applies one report per tick.
inline constexpr IntKey ReportTimeBudget{"Main", "ReportTimeBudget", 25, false, {0, 1000}};
}  // namespace RegisterSettings
