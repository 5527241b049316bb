#include "shell/Settings.h"

#include "shell/ControlCharNames.h"
#include "shell/CurrentFrontend.h"
#include "shell/ErrorReport.h"
#include "shell/FileReplace.h"
#include "shell/Files.h"
#include "shell/IniText.h"
#include "shell/Instance.h"
#include "shell/Language.h"
#include "shell/Paths.h"
#include "shell/ShellKeys.h"
#include "shell/TimeText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSettings>
#include <QStandardPaths>

#include <cctype>
#include <cfenv>
#include <cmath>
#include <cerrno>
#include <sys/stat.h>

namespace {
// Passed as the default by the typed getters to tell a missing value from a stored one. A stored
// text with exactly these words therefore reads as missing.
const QString kNotFound = QStringLiteral("Not found");
const QString kCompany = QStringLiteral("Kestrova GmbH");

QString g_suffix;
SettingsState g_state = SettingsState::Closed;
// The values as the file holds them, or would once the last failed write
// has gone through; keys "Section/Key", the general group's without a section.
QMap<QString, QString> g_values;
// The file as last read or written, to notice an edit made beside the program.
struct FileStamp {
    qint64 size = -1;
    qint64 modified = 0;
    quint64 inode = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp g_stamp;
bool g_unwritten = false;
QString g_shownProblem;
int g_batchDepth = 0;
bool g_batchChanged = false;

// Section "Paths" and key "Log" give "Paths/Log"; without a section the key lands in the general
// group.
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

FileStamp stampOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {static_cast<qint64>(info.st_size),
            static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
            static_cast<quint64>(info.st_ino)};
}

QMap<QString, QString> readValues(const QString& path, bool* formatError = nullptr)
{
    QMap<QString, QString> values;
    const QSettings file(path, QSettings::IniFormat);
    if (formatError != nullptr)
        *formatError = file.status() == QSettings::FormatError;
    for (const QString& key : file.allKeys())
        values.insert(key, textOf(file.value(key)));
    return values;
}

// The file's bytes, at most one past the cap. A read sized by the cap would
// take a buffer of the cap's size for every read, whatever the file's size.
QByteArray readWithinCap(QFile& file)
{
    return file.read(qBound(qint64(0), file.size(), MaxSettingsFileBytes) + 1);
}

// What a file that cannot be taken as it is shows the user, in the language
// it chose if that can be read, else in the system's.
bool englishForDamage(const QMap<QString, QString>& values)
{
    const auto language = values.constFind(keyOf(QString::fromLatin1(ShellKeys::Language.section),
                                                 QString::fromLatin1(ShellKeys::Language.key)));
    if (language != values.cend())
        return language.value().trimmed() == QLatin1String("1");
    return systemLanguage() == Language::English;
}

void showDamage(const QString& path, const QString& copy, bool nothingRead, bool english)
{
    QString text;
    if (english) {
        text = QStringLiteral("The settings file %1 cannot be read completely. ").arg(path)
               + (nothingRead ? QStringLiteral("Its values are not used: TALU starts with the default settings.")
                              : QStringLiteral("The values that can be read are used, default settings for the rest."))
               + QStringLiteral("\r\n\r\nThe file as it was is kept as %1. Check the settings (network ports!).")
                     .arg(copy);
    } else {
        text = QStringLiteral("Die Einstellungsdatei %1 kann nicht vollständig gelesen werden. ").arg(path)
               + (nothingRead
                      ? QStringLiteral("Ihre Werte werden nicht verwendet: TALU startet mit den Standardeinstellungen.")
                      : QStringLiteral("Die lesbaren Werte werden verwendet, für den Rest die Standardeinstellungen."))
               + QStringLiteral("\r\n\r\nDie Datei ist unverändert als %1 aufbewahrt. Bitte prüfen Sie die "
                                "Einstellungen (Netzwerk-Ports!).")
                     .arg(copy);
    }
    showMessage(text, MessageStyle::Warning, QStringLiteral("TALU"));
}

// Reads the file within its bound. A file that is not one (too large, not
// text, lines that are none) is moved aside as ".damaged" for the operator;
// what can still be read of a text file is used.
void loadFile(const QString& path)
{
    g_values.clear();
    const QFileInfo info(path);
    // Something else in the file's place is left to the write test, which fails.
    if (!info.exists() || !info.isFile())
        return;
    // Nothing is read of a file that is too large or not text.
    IniText::Soundness soundness = IniText::Soundness::Binary;
    if (info.size() <= MaxSettingsFileBytes) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            soundness = IniText::check(readWithinCap(file));
    }
    bool formatError = false;
    if (soundness != IniText::Soundness::Binary)
        g_values = readValues(path, &formatError);
    if (soundness == IniText::Soundness::Sound && !formatError)
        return;
    const QString copy = path + QStringLiteral(".damaged");
    QFile::remove(copy);
    // What was read is written back at once; a file of which nothing was read moves.
    const bool kept =
        soundness == IniText::Soundness::Binary ? QFile::rename(path, copy) : QFile::copy(path, copy);
    showDamage(path, kept ? copy : path, g_values.isEmpty(), englishForDamage(g_values));
}

// quiet: the caller says what failed (the write test at the start).
Status writeFile(bool quiet = false)
{
    const QString path = settingsFilePath();
    const QByteArray bytes = IniText::encode(g_values);
    Status status = bytes.size() > MaxSettingsFileBytes
                        ? Status(Error{static_cast<qint32>(EFBIG),
                                       QStringLiteral("the settings would be larger than %1 bytes").arg(MaxSettingsFileBytes),
                                       QStringLiteral("Settings")})
                        : replaceFile(path, bytes, FileAccess::OwnerOnly);
    g_unwritten = !status.ok();
    if (status) {
        g_stamp = stampOf(path);
        g_shownProblem.clear();
        fileWritten(path);
        return status;
    }
    // The old file stays whole; the values stay in memory and go with the next write.
    const QString problem = status.error().describe();
    if (!quiet && problem != g_shownProblem) {
        g_shownProblem = problem;
        reportFailure(QStringLiteral("Can't SaveSetting ") + path, status.error());
        reportFileProblem(path, status.error().message);
    }
    return status;
}

// An edit made to the file beside the running program is taken in before
// the next write, so that write does not undo it.
void takeInOutsideEdit()
{
    const QString path = settingsFilePath();
    // Values not yet written (a failed write, an open batch) must not be read over.
    if (g_unwritten || g_batchChanged || stampOf(path) == g_stamp)
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxSettingsFileBytes
        || IniText::check(readWithinCap(file)) != IniText::Soundness::Sound)
        return;
    g_values = readValues(path);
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
    g_values.clear();
    g_suffix = instanceSuffix;
    g_state = SettingsState::Closed;
    g_unwritten = false;
    g_shownProblem.clear();
}

SettingsState settingsStoreState() { return g_state; }

QString settingsFilePath() { return settingsFilePathOf(g_suffix); }

bool openSettingsStore()
{
    QDir().mkpath(settingsFolder());
    loadFile(settingsFilePath());
    const QString written = renderRegional(QDateTime::currentDateTime());
    g_values.insert(ShellKeys::LastStart.keyName(), written);
    const QByteArray expected = IniText::encode(g_values);
    // Read back from the disk, so the test sees the file and not what was meant.
    QFile check(settingsFilePath());
    if (writeFile(true) && check.open(QIODevice::ReadOnly) && check.readAll() == expected) {
        g_state = SettingsState::Open;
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

SettingsWriteBatch::SettingsWriteBatch() { ++g_batchDepth; }

SettingsWriteBatch::~SettingsWriteBatch()
{
    if (--g_batchDepth > 0 || !g_batchChanged)
        return;
    g_batchChanged = false;
    if (g_state == SettingsState::Open)
        (void)writeFile();
}

void closeSettingsStore()
{
    // A write that failed (a full disk) gets its last chance.
    if (g_state == SettingsState::Open && g_unwritten)
        (void)writeFile();
    g_values.clear();
    g_state = SettingsState::Closed;
}

namespace {

QString readText(const QString& section, const QString& key, const QString& defaultValue)
{
    if (g_state != SettingsState::Open)
        return defaultValue;
    const auto found = g_values.constFind(keyOf(section, key));
    return found == g_values.cend() ? defaultValue : found.value();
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
    takeInOutsideEdit();
    const QString fullKey = keyOf(section, key);
    const auto found = g_values.find(fullKey);
    if (text.isEmpty()) {
        if (found == g_values.end() && !g_unwritten)
            return;
        g_values.remove(fullKey);
    } else {
        if (found != g_values.end() && found.value() == text && !g_unwritten)
            return;  // the file holds it already
        g_values.insert(fullKey, text);
    }
    if (g_batchDepth > 0) {
        g_batchChanged = true;
        return;
    }
    (void)writeFile();  // reported once per problem; the caller goes on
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

// The match is exact and case-sensitive, unlike ParseBool: "true" and "On" both give false.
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

// The unsigned cast writes a negative value as its bit pattern without a minus sign: -1 gives
// "FFFFFFFF".
QString fromHex(qint32 value) { return QString::number(static_cast<quint32>(value), 16).toUpper(); }

bool toHex(const QString& text, qint32* value)
{
    const QString trimmed = text.trimmed();
    // Eight digits fill 32 bits, so a longer text is refused even if it begins with zeros.
    if (trimmed.isEmpty() || trimmed.size() > 8)
        return false;
    for (const QChar ch : trimmed) {
        // Each character must be a plain hexadecimal digit. This refuses "0x1F", whose prefix
        // toUInt would accept with base 16.
        if (!std::isxdigit(static_cast<unsigned char>(ch.toLatin1())) || ch.unicode() > 127)
            return false;
    }
    bool ok = false;
    // Parsed as unsigned so that the upper half of the range fits; the cast back turns "FFFFFFFF"
    // into -1, which makes fromHex and toHex a round trip.
    const quint32 number = trimmed.toUInt(&ok, 16);
    if (!ok)
        return false;
    *value = static_cast<qint32>(number);
    return true;
}

}  // namespace SettingText
