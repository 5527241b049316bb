#pragma once

#include "register/DeviceTableImage.h"
#include "shell/Language.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

class DeviceTable;

// The cells an export shows, copied out of the table so that the files can be
// built and written away from the main thread while the table changes.
struct ExportSnapshot {
    Language language = Language::German;
    QStringList captions;  // the visible columns in display order
    // Their cells; a visible LastUpdate column keeps its times as values,
    // written out as text with the files.
    DeviceTableImage rows;
    int lastUpdateColumn = -1;
};
ExportSnapshot takeExportSnapshot(const DeviceTable& table, Language language);
// The same into a snapshot taken before, reusing its memory.
void takeExportSnapshot(const DeviceTable& table, Language language, ExportSnapshot& snapshot);
// The same spread over several calls (DeviceTable::beginCopy): continue
// until it returns true; the snapshot then shows the table as it is at that
// moment. A change of the visible columns or of the language meanwhile
// starts it over.
void beginExportSnapshot(const DeviceTable& table, Language language, ExportSnapshot& snapshot);
bool continueExportSnapshot(const DeviceTable& table, Language language, ExportSnapshot& snapshot, int maxRows,
                            std::chrono::nanoseconds maxTime);

// The device table as the grid shows it: the visible columns in display
// order with their captions, one line per row in row order, UTF-8.
//
// CSV follows RFC 4180: comma separated, CR LF after every record, a field
// with a comma, a double quote or a line break in double quotes with inner
// quotes doubled. HTML is one self-contained HTML5 document with one table;
// every cell is escaped. A NUL in a cell becomes U+FFFD in both (it is no
// character a text reader expects), and so does any other control character
// but TAB, CR and LF in HTML, where they are not allowed.
QByteArray deviceTableCsv(const ExportSnapshot& snapshot);
QByteArray deviceTableHtml(const ExportSnapshot& snapshot);
QByteArray deviceTableCsv(const DeviceTable& table, Language language);
QByteArray deviceTableHtml(const DeviceTable& table, Language language);

// The same bytes handed on in pieces of a few MiB as they are made, so a
// file of a large table is never held whole: write returns whether it took
// the piece, and the building stops at the first it refuses. True when
// every piece was taken.
using PieceWriter = std::function<bool(const QByteArray& piece)>;
bool writeDeviceTableCsv(const ExportSnapshot& snapshot, const PieceWriter& write);
bool writeDeviceTableHtml(const ExportSnapshot& snapshot, const PieceWriter& write);

// Replaces the file by the bytes that build hands to its writer piece by
// piece: written beside it, flushed and renamed, so a reader never sees half
// a file. On failure the old file stays and errorText (when given) says why.
bool replaceFileByPieces(const QString& path, const std::function<bool(const PieceWriter& write)>& build,
                         QString* errorText);
