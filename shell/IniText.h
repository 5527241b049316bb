#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// The text of the settings file, made here rather than by Qt's settings
// class so that every byte of it can be checked on its way to the disk. That
// class reads it back (INI format) as the same texts: keys are "Section/Key",
// or "Key" in the general group, values are texts.
namespace IniText {

QByteArray encode(const QMap<QString, QString>& values);

// Whether the bytes are a settings file: Binary holds a NUL or is not
// UTF-8; BadLines has a line that is neither blank, a comment, a section nor
// a key=value line.
enum class Soundness { Sound, BadLines, Binary };
Soundness check(const QByteArray& bytes);

}  // namespace IniText
