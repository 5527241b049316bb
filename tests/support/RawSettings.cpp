/*
 * Reads and writes single settings whose section and key arrive as strings, by building a typed
 * SettingKey on the spot and passing it to readSetting or writeSetting. The functions differ in
 * the value type they give that key, such as bool, qint16 or qint32. A RawKey holds the characters
 * of both names and lives only for the one store call.
 */
#include "support/RawSettings.h"

#include "shell/Settings.h"

#include <QByteArray>

namespace {
// A key made at run time; it lives as long as the call.
struct RawKey {
    RawKey(const QString& section, const QString& key) : m_section(section.toLatin1()), m_key(key.toLatin1()) {}

    template <typename Value>
    SettingKey<Value> as(Value defaultValue = {}) const
    {
        // constData() points into this RawKey's own arrays, so the pointers are good only while it
        // exists. As a temporary in an argument list it lasts until the whole call expression
        // ends.
        return {m_section.constData(), m_key.constData(), defaultValue};
    }

private:
    QByteArray m_section;
    QByteArray m_key;
};
}  // namespace

QString readRawText(const QString& section, const QString& key, const QString& defaultValue)
{
    return readSetting(RawKey(section, key).as<const char*>(), defaultValue);
}

bool readRawBool(const QString& section, const QString& key, bool defaultValue)
{
    return readSetting(RawKey(section, key).as<bool>(defaultValue));
}

qint16 readRawInt(const QString& section, const QString& key, qint16 defaultValue)
{
    return readSetting(RawKey(section, key).as<qint16>(defaultValue));
}

qint32 readRawHex(const QString& section, const QString& key, qint32 defaultValue)
{
    return readSetting(RawKey(section, key).as<qint32>(defaultValue));
}

void writeRawText(const QString& section, const QString& key, const QString& text)
{
    writeSetting(RawKey(section, key).as<const char*>(), text);
}

void writeRawBool(const QString& section, const QString& key, bool value)
{
    writeSetting(RawKey(section, key).as<bool>(), value);
}

void writeRawInt(const QString& section, const QString& key, qint16 value)
{
    writeSetting(RawKey(section, key).as<qint16>(), value);
}

void writeRawHex(const QString& section, const QString& key, qint32 value)
{
    writeSetting(RawKey(section, key).as<qint32>(), value);
}
