#pragma once

#include "shell/Result.h"
#include "shell/SettingKey.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// Pending items kept over a stop in a file of their own in the data folder:
// at a large fleet they are far more than the settings file may hold (the
// reports still pending, the rows the database has not taken). Each item is
// its stored text (PendingItemText.h) in UTF-8, followed by code 0 and a line
// feed, so the file is read in blocks and shows one item per line. It is for
// the owner only: an item carries the device's remote phrase.
namespace KeptItemsFile {

void appendItem(QByteArray& bytes, const QString& item);

// Takes one item of the file; false when the text is no item of its kind.
using Take = std::function<bool(const QString& item)>;

struct Reading {
    qint64 items = 0;
    // Entries that are no item (cut, not UTF-8, refused by take): left out.
    qint64 damaged = 0;
    // Set when the file could not be opened or read to its end.
    std::optional<Error> error;

    bool isSound() const { return damaged == 0 && !error; }
};
// Hands each item of the file over in the file's order; a missing file holds none.
Reading read(const QString& path, const Take& take);

// One kind of kept items.
struct Kind {
    // Where a previous version kept them, in the settings. Its key names the
    // file ("<key>.txt") and the lines "Can't Read<key> <file>" and
    // "Can't Save<key> <file>".
    const TextKey& previousKey;
    // What the file holds, and what becomes of the readable items of a
    // damaged one: German and English.
    QString holdsGerman, holdsEnglish, readableGerman, readableEnglish;
};

// "<key>.txt" in the data folder.
QString path(const Kind& kind);

// The items kept at the last stop. A file that cannot be read completely does
// not stop the start: its readable items are handed over, it is moved aside
// as "<file>.damaged" and the user is told. Returns how many items came.
qint64 restore(const QString& path, const Take& take, const Kind& kind);

// Replaces the file by the bytes, or removes it when there are none. A
// failure is reported once per problem; the old file stays as it was.
bool save(const QString& path, const QByteArray& bytes, const Kind& kind);

// Saves the items at a stop. The key where a previous version kept them is
// emptied; only when the file cannot be written do a few items still go
// there (they fit in the settings file), so they are not lost. Returns
// whether they are kept.
bool saveAtStop(const QString& path, const QByteArray& bytes, const Kind& kind);

}  // namespace KeptItemsFile
