#pragma once

#include <QString>

// Settings by a section and key written out, as an older version, another
// program or a hand edit left them: the tests' way to prepare a settings
// file and to look at what was stored, independent of the declarations. The
// values are read and written in the store's encodings, through the store.
QString readRawText(const QString& section, const QString& key, const QString& defaultValue);
bool readRawBool(const QString& section, const QString& key, bool defaultValue);
qint16 readRawInt(const QString& section, const QString& key, qint16 defaultValue);
qint32 readRawHex(const QString& section, const QString& key, qint32 defaultValue);

// An empty text deletes the value.
void writeRawText(const QString& section, const QString& key, const QString& text);
void writeRawBool(const QString& section, const QString& key, bool value);
void writeRawInt(const QString& section, const QString& key, qint16 value);
void writeRawHex(const QString& section, const QString& key, qint32 value);
