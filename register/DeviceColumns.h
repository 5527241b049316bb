#pragma once

#include "shell/Language.h"

#include <QString>

// The columns of the device table in display order. The key of a column is
// the field name of DeviceEntry (plus "Synced").
enum class DeviceColumn {
    SerialNumber = 0,
    TargetName,
    DeviceName,
    LastNetwork,
    GsmNumber,
    GprsIpAddress,
    LanIpAddress,
    LastUpdate,
    FirmwareVersion,
    RemotePort,
    RemoteProt,
    RemotePhrase,
    VdSGprsPort,
    VdSLanPort,
    Synced,
};
inline constexpr int DeviceColumnCount = 15;

inline constexpr int columnIndex(DeviceColumn column) { return static_cast<int>(column); }

// Everything the table and its view need to know about one column. Texts are
// German/English pairs; an empty copy description means "nothing to copy".
struct DeviceColumnInfo {
    const char* key;
    int widthTwips;
    const char* captionGerman;
    const char* captionEnglish;
    bool visibleByDefault;
    const char* copyGerman;
    const char* copyEnglish;
    const char* tooltipGerman;
    const char* tooltipEnglish;
    bool textsOnlyWhenNotEmpty;  // the port columns
};

const DeviceColumnInfo& columnInfo(DeviceColumn column);
QString columnKey(DeviceColumn column);
// -1 for an unknown key (exact, case-sensitive).
int columnByKey(const QString& key);

QString columnCaption(DeviceColumn column, Language language);

// The keys of the default-visible columns, each followed by one blank.
QString defaultVisibleCols();

// Copy description and tooltip object for a cell; empty when the column (or
// a port column with an empty cell) offers none.
QString copyDescription(DeviceColumn column, const QString& cellText, Language language);
QString tooltipObject(DeviceColumn column, const QString& cellText, Language language);

// The cell text in double quotes unless it already begins or ends with one.
QString doubleQuoted(const QString& text);

// Status text after a successful copy, message text after a failed one, and
// the tooltip; empty when the column offers no text.
QString copyConfirmationText(DeviceColumn column, const QString& cellText, Language language);
QString copyFailureText(DeviceColumn column, const QString& cellText, Language language);
QString cellTooltipText(DeviceColumn column, const QString& cellText, Language language);
