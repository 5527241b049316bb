#include "shell/Settings.h"

#include "shell/ControlCharNames.h"
#include "shell/CurrentFrontend.h"
#include "shell/ErrorReport.h"
#include "shell/Files.h"
#include "shell/Instance.h"
#include "shell/Language.h"
#include "shell/Paths.h"
#include "shell/ShellKeys.h"
#include "shell/TimeText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <cctype>
#include <cfenv>
#include <cmath>
#include <memory>

namespace {
const QString kNotFound = QStringLiteral("Not found");
const QString kCompany = QStringLiteral("Kestrova GmbH");

QString g_suffix;
SettingsState g_state = SettingsState::Closed;
std::unique_ptr<QSettings> g_settings;

QString keyOf(const QString& section, const QString& key)
{
    return section.isEmpty() ? key : section + QLatin1Char('/') + key;
}

// A hand-edited value with commas comes back from QSettings as a list.
QString textOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

// A file with malformed lines still reads what it can and is written back
// whole; only a file that cannot be written is a failure.
bool commit()
{
    g_settings->sync();
    return g_settings->status() != QSettings::AccessError;
}
}  // namespace

QString settingsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + kCompany;
}

QString settingsFilePathOf(const QString& instanceSuffix)
{
    return settingsFolder() + QStringLiteral("/TALU") + instanceSuffix + QStringLiteral(".conf");
}

void initSettingsStore(const QString& instanceSuffix)
{
    g_settings.reset();
    g_suffix = instanceSuffix;
    g_state = SettingsState::Closed;
}

SettingsState settingsStoreState() { return g_state; }

QString settingsFilePath() { return settingsFilePathOf(g_suffix); }

bool openSettingsStore()
{
    QString damagedCopy;
    QDir().mkpath(settingsFolder());
    g_settings = std::make_unique<QSettings>(settingsFilePath(), QSettings::IniFormat);
    if (g_settings->status() == QSettings::FormatError) {
        // Keep the damaged file for the operator before it is rewritten.
        const QString copy = settingsFilePath() + QStringLiteral(".damaged");
        QFile::remove(copy);
        QFile::copy(settingsFilePath(), copy);
        damagedCopy = copy;
    }
    const QString written = renderRegional(QDateTime::currentDateTime());
    g_settings->setValue(ShellKeys::LastStart.keyName(), written);
    const bool stored = commit();
    // Read back through a second object, so the test sees the file and not the cache.
    QSettings check(settingsFilePath(), QSettings::IniFormat);
    if (stored && g_settings->isWritable() && textOf(check.value(ShellKeys::LastStart.keyName())) == written) {
        g_state = SettingsState::Open;
        if (!damagedCopy.isEmpty())
            reportError(QStringLiteral("Settings file ") + settingsFilePath()
                        + QStringLiteral(" has lines that cannot be read; they were skipped and the file is kept as ")
                        + damagedCopy);
        return true;
    }
    g_state = SettingsState::Disabled;
    showMessage(translated(QStringLiteral("Die Einstellungsdatei %1 kann nicht geschrieben werden !\r\n\r\n"
                                          "TALU benötigt Schreibrechte darauf, um Programmeinstellungen speichern zu "
                                          "können.\r\n\r\nBitte geben Sie TALU die Schreibrechte und starten Sie "
                                          "es erneut !"),
                           QStringLiteral("The settings file %1 cannot be written !\r\n\r\n"
                                          "TALU needs write access to it to keep its settings.\r\n\r\n"
                                          "Please give TALU write access and start it again !"))
                    .arg(settingsFilePath()),
                MessageStyle::Critical, QStringLiteral("TALU"));
    return false;
}

void closeSettingsStore()
{
    if (g_settings)
        g_settings->sync();
    g_settings.reset();
    g_state = SettingsState::Closed;
}

namespace {

QString readText(const QString& section, const QString& key, const QString& defaultValue)
{
    if (g_state != SettingsState::Open)
        return defaultValue;
    const QVariant value = g_settings->value(keyOf(section, key));
    if (!value.isValid())
        return defaultValue;
    return textOf(value);
}

bool readBool(const QString& section, const QString& key, bool defaultValue)
{
    const QString text = readText(section, key, kNotFound);
    return text == kNotFound ? defaultValue : SettingText::toBool(text);
}

NumberReading readNumberIn(const QString& section, const QString& key, qint32 defaultValue, const SettingRange& range,
                           bool hexForm)
{
    NumberReading reading;
    reading.used = defaultValue;
    const QString text = readText(section, key, kNotFound);
    if (text == kNotFound)
        return reading;
    reading.text = text;
    if (hexForm) {
        qint32 value = 0;
        if (!SettingText::toHex(text, &value)) {
            reading.problem = NumberReading::Problem::NotANumber;
            reportFailure(QStringLiteral("Can't GetSettingHex ") + keyOf(section, key),
                          Error{13, QStringLiteral("Type mismatch"), QStringLiteral("Settings")});
            return reading;
        }
        reading.readAs = value;
    } else {
        const double number = SettingText::leadingNumber(text);
        reading.readAs = static_cast<qint64>(qBound(-9.0e18, number, 9.0e18));
        qint16 value = 0;
        if (!SettingText::toInt(text, &value)) {
            reportFailure(QStringLiteral("Can't GetSettingInt ") + keyOf(section, key),
                          Error{6, QStringLiteral("Overflow"), QStringLiteral("Settings")});
            reading.problem = NumberReading::Problem::OutOfRange;
            return reading;
        }
    }
    if (range.contains(reading.readAs)) {
        reading.used = static_cast<qint32>(reading.readAs);
        return reading;
    }
    // "63001" where the store keeps hexadecimal: the user meant the decimal port.
    const QString trimmed = text.trimmed();
    bool decimal = false;
    const qint64 asDecimal = trimmed.toLongLong(&decimal, 10);
    if (range.port && hexForm && decimal && trimmed.front().isDigit() && range.contains(asDecimal)) {
        reading.problem = NumberReading::Problem::DecimalPort;
        reading.used = static_cast<qint32>(asDecimal);
        return reading;
    }
    reading.problem = NumberReading::Problem::OutOfRange;
    return reading;
}

void writeText(const QString& section, const QString& key, const QString& text)
{
    if (g_state != SettingsState::Open)
        return;
    if (text.isEmpty())
        g_settings->remove(keyOf(section, key));
    else
        g_settings->setValue(keyOf(section, key), text);
    commit();  // failures are ignored, as for every settings write
}

void writeBool(const QString& section, const QString& key, bool value)
{
    writeText(section, key, SettingText::fromBool(value));
}

void writeInt(const QString& section, const QString& key, qint16 value)
{
    writeText(section, key, SettingText::fromInt(value));
}

void writeHex(const QString& section, const QString& key, qint32 value)
{
    writeText(section, key, SettingText::fromHex(value));
}

}  // namespace

QString readSetting(const TextKey& key)
{
    return readText(key.sectionName(), key.keyName(), QString::fromLatin1(key.defaultValue));
}

QString readSetting(const TextKey& key, const QString& defaultValue)
{
    return readText(key.sectionName(), key.keyName(), defaultValue);
}

bool readSetting(const BoolKey& key) { return readBool(key.sectionName(), key.keyName(), key.defaultValue); }

qint32 defaultOf(const HexKey& key) { return key.defaultValue + (key.plusInstance ? instanceNumber() : 0); }

qint16 defaultOf(const IntKey& key) { return static_cast<qint16>(key.defaultValue + (key.plusInstance ? instanceNumber() : 0)); }

NumberReading readNumber(const IntKey& key)
{
    return readNumberIn(key.sectionName(), key.keyName(), defaultOf(key), key.range, false);
}

NumberReading readNumber(const HexKey& key)
{
    return readNumberIn(key.sectionName(), key.keyName(), defaultOf(key), key.range, true);
}

qint16 readSetting(const IntKey& key) { return static_cast<qint16>(readNumber(key).used); }

qint32 readSetting(const HexKey& key) { return readNumber(key).used; }

void writeSetting(const TextKey& key, const QString& text) { writeText(key.sectionName(), key.keyName(), text); }

void writeSetting(const BoolKey& key, bool value) { writeBool(key.sectionName(), key.keyName(), value); }

void writeSetting(const IntKey& key, qint16 value) { writeInt(key.sectionName(), key.keyName(), value); }

void writeSetting(const HexKey& key, qint32 value) { writeHex(key.sectionName(), key.keyName(), value); }

QString readSettingIn(const QString& section, const TextKey& key)
{
    return readText(section, key.keyName(), QString::fromLatin1(key.defaultValue));
}

bool readSettingIn(const QString& section, const BoolKey& key)
{
    return readBool(section, key.keyName(), key.defaultValue);
}

void writeSettingIn(const QString& section, const TextKey& key, const QString& text)
{
    writeText(section, key.keyName(), text);
}

void writeSettingIn(const QString& section, const BoolKey& key, bool value)
{
    writeBool(section, key.keyName(), value);
}

QString readPathSetting(const TextKey& key, const QString& defaultFolder)
{
    const QString stored = readText(key.sectionName(), key.keyName(), kNotFound);
    if (stored != kNotFound) {
        const QString folder = folderOf(stored);
        if (folderExists(folder))
            return folder;
        return folderExists(defaultFolder) ? defaultFolder : programDataFolder();
    }
    return defaultFolder.isEmpty() ? programDataFolder() : defaultFolder;
}


OtherInstanceSetting readOtherInstanceSetting(const QString& fullPath)
{
    QStringList parts = fullPath.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (parts.size() < 4)
        return {};
    const QString hive = parts.takeFirst().toUpper();
    if (hive != QLatin1String("HKCU") && hive != QLatin1String("HKEY_CURRENT_USER"))
        return {};
    if (parts.takeFirst().compare(QLatin1String("Software"), Qt::CaseInsensitive) != 0
        || parts.takeFirst().compare(kCompany, Qt::CaseInsensitive) != 0)
        return {};
    const QString programKey = parts.takeFirst();
    if (!programKey.startsWith(QLatin1String("TALU"), Qt::CaseInsensitive) || parts.isEmpty() || parts.size() > 2)
        return {};
    const QString file = settingsFilePathOf(programKey.mid(4));
    if (!QFileInfo::exists(file))
        return {};
    const QString valueName = parts.takeLast();
    const QString section = parts.isEmpty() ? QString() : parts.first();
    QSettings other(file, QSettings::IniFormat);
    const QVariant value = other.value(keyOf(section, valueName));
    if (!value.isValid())
        return {};
    return {true, textOf(value)};
}

bool parseBool(const QString& text)
{
    qsizetype start = 0;
    while (start < text.size() && text.at(start) == QLatin1Char(' '))
        ++start;
    qsizetype end = start;
    while (end < text.size() && text.at(end) != QLatin1Char(' ') && text.at(end) != QLatin1Char('\r')
           && text.at(end) != QLatin1Char('\n'))
        ++end;
    const QString word = text.mid(start, end - start).toUpper();
    // "WAHR"/"FALSCH" are the German words for true and false; the English
    // ones are the words of every other language setting.
    if (word == QLatin1String("TRUE") || word == QLatin1String("WAHR") || word == QLatin1String("ON"))
        return true;
    if (word.isEmpty() || word == QLatin1String("FALSE") || word == QLatin1String("FALSCH")
        || word == QLatin1String("OFF"))
        return false;
    reportError(QStringLiteral("Invalid Boolean string: ") + singleQuoted(controlCharNames(word)));
    return false;
}

namespace SettingText {

QString fromBool(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

bool toBool(const QString& text) { return text == QLatin1String("True"); }

QString fromInt(qint16 value) { return QString::number(value); }

bool toInt(const QString& text, qint16* value)
{
    const double rounded = leadingNumber(text);
    if (!std::isfinite(rounded) || rounded < -32768.0 || rounded > 32767.0)
        return false;
    *value = static_cast<qint16>(rounded);
    return true;
}

double leadingNumber(const QString& text)
{
    // The longest leading decimal number: blanks, sign, digits, fraction, exponent.
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
        ++i;
    const qsizetype start = i;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    qsizetype digits = 0;
    while (i < n && text.at(i).isDigit() && text.at(i).unicode() < 128) { ++i; ++digits; }
    if (i < n && text.at(i) == QLatin1Char('.')) {
        ++i;
        while (i < n && text.at(i).isDigit() && text.at(i).unicode() < 128) { ++i; ++digits; }
    }
    qsizetype end = i;
    if (digits > 0 && i < n && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        if (j < n && (text.at(j) == QLatin1Char('+') || text.at(j) == QLatin1Char('-')))
            ++j;
        const qsizetype expStart = j;
        while (j < n && text.at(j).isDigit() && text.at(j).unicode() < 128)
            ++j;
        if (j > expStart)
            end = j;
    }
    double number = 0.0;
    if (digits > 0) {
        bool ok = false;
        number = QStringView(text).mid(start, end - start).toDouble(&ok);
        if (!ok)
            number = 0.0;
    }
    const int previous = std::fegetround();
    std::fesetround(FE_TONEAREST);  // halves to even
    const double rounded = std::nearbyint(number);
    std::fesetround(previous);
    return rounded;
}

QString fromHex(qint32 value) { return QString::number(static_cast<quint32>(value), 16).toUpper(); }

bool toHex(const QString& text, qint32* value)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > 8)
        return false;
    for (const QChar ch : trimmed) {
        if (!std::isxdigit(static_cast<unsigned char>(ch.toLatin1())) || ch.unicode() > 127)
            return false;
    }
    bool ok = false;
    const quint32 number = trimmed.toUInt(&ok, 16);
    if (!ok)
        return false;
    *value = static_cast<qint32>(number);
    return true;
}

}  // namespace SettingText
