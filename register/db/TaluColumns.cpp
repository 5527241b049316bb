/*
 * Describes the table TALU in one array and converts values between a DeviceEntry and its columns.
 * The field list is built from that array, and callers walk the same array to read a field, have
 * it checked by accept() and bind the result, or to load() a stored value back. Both directions
 * pass date-times through normalizeDateTime, so they take the same text form. Writing is strict
 * and returns an error for a refused value, while loading never fails and falls back to 0 or the
 * stored text.
 */
#include "register/db/TaluColumns.h"

#include <QDateTime>
#include <QStringList>

#include <array>
#include <limits>

namespace {

using Kind = TaluColumn::Kind;

// The order here is the column order of the table. A text width stands twice, in the SQL type and
// as the number accept() checks, and both must change together. A column without a DeviceEntry
// member must be of kind Integer, because the other kinds use that member pointer unchecked.
const std::array<TaluColumn, 14> Columns = {{
    {"SerialNumber", "TEXT(9)", Kind::Text, 9, &DeviceEntry::serialNumber, true, false, false},
    {"TargetName", "TEXT(32)", Kind::Text, 32, &DeviceEntry::targetName},
    {"DeviceName", "TEXT(64)", Kind::Text, 64, &DeviceEntry::deviceName},
    {"LastNetwork", "TEXT(4)", Kind::Text, 4, &DeviceEntry::lastNetwork},
    {"GprsIpAddress", "TEXT(15)", Kind::Text, 15, &DeviceEntry::gprsIpAddress, false, true, false},
    {"LanIpAddress", "TEXT(15)", Kind::Text, 15, &DeviceEntry::lanIpAddress, false, true, false},
    {"LastUpdate", "DATETIME", Kind::DateTime, 0, &DeviceEntry::lastUpdate},
    {"FirmwareVersion", "TEXT(5)", Kind::Text, 5, &DeviceEntry::firmwareVersion, false, false, true},
    {"RemotePort", "TEXT(5)", Kind::Text, 5, &DeviceEntry::remotePort},
    {"RemotePhrase", "TEXT(32)", Kind::Text, 32, &DeviceEntry::remotePhrase},
    {"VdSGprsPort", "TEXT(5)", Kind::Text, 5, &DeviceEntry::vdsGprsPort},
    {"VdSLanPort", "TEXT(5)", Kind::Text, 5, &DeviceEntry::vdsLanPort},
    {"RemoteProt", "INTEGER", Kind::Integer, 0, nullptr},
    {"GsmNumber", "TEXT(20)", Kind::Text, 20, &DeviceEntry::gsmNumber},
}};

const QString DateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

Error refused(const TaluColumn& column, const QString& why)
{
    return Error{3421, QStringLiteral("Column ") + QLatin1String(column.name) + QStringLiteral(" refuses the value: ") + why,
                 QStringLiteral("DeviceDatabase")};
}

// Empty text that the drivers bind as '' rather than NULL.
QString nonNullText(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

}  // namespace

std::span<const TaluColumn> taluColumns()
{
    return Columns;
}

QString taluTableName()
{
    return QStringLiteral("TALU");
}

QString taluSerialKeyName()
{
    return QStringLiteral("TALU_SerialKey");
}

QString taluFieldList()
{
    QStringList definitions;
    for (const TaluColumn& column : Columns)
        definitions << QLatin1String(column.name) + QLatin1Char(' ') + QLatin1String(column.type);
    return definitions.join(QStringLiteral(", "));
}

namespace {

// The program's own form, checked by hand: it is what almost every stored
// value looks like, and parsing through QDateTime costs far more per row.
bool isProgramForm(const QString& text)
{
    // The fixed length also bounds the loop below: five separators keep field at 5 or less, and no
    // number has more than four digits.
    if (text.size() != 19)
        return false;
    int numbers[6] = {};
    int field = 0;
    for (qsizetype i = 0; i < 19; ++i) {
        const QChar c = text.at(i);
        const char expected = i == 4 || i == 7 ? '-' : i == 10 ? ' ' : i == 13 || i == 16 ? ':' : 0;
        if (expected) {
            if (c != QLatin1Char(expected))
                return false;
            ++field;
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            // "2024-03-05 07:08:09" ends as 2024, 3, 5, 7, 8, 9: each separator moves on to the
            // next number. Only the digits 0 to 9 count, not those of other scripts.
            numbers[field] = numbers[field] * 10 + (c.unicode() - '0');
        } else {
            return false;
        }
    }
    // Right shape is not enough: "2024-02-30 10:00:00" fails on its date and "2024-03-05 10:61:00"
    // on its time.
    return QDate::isValid(numbers[0], numbers[1], numbers[2]) && QTime::isValid(numbers[3], numbers[4], numbers[5]);
}

}  // namespace

// Writes to text only when it returns true, so a caller's earlier value survives a refusal.
bool normalizeDateTime(const QVariant& value, QString* text)
{
    const int type = value.metaType().id();
    if (type == QMetaType::QDateTime || type == QMetaType::QDate) {
        // A date alone stands for the first moment of its day, normally 00:00:00.
        const QDateTime when = type == QMetaType::QDate ? value.toDate().startOfDay() : value.toDateTime();
        if (!when.isValid())
            return false;
        *text = when.toString(DateTimeFormat);
        return true;
    }
    // Texts are checked field by field, never through a time zone, so a
    // local time in a daylight-saving gap stays what it was.
    QString raw = value.toString().trimmed();
    // The steps from here on depend on their order: a date alone is completed first, then "T"
    // becomes a blank, then the tail is cut, and only the result is checked.
    // "2024-03-05T07:08:09.123+02:00" becomes "2024-03-05 07:08:09"; the offset is dropped, not
    // applied.
    if (raw.size() == 10 && QDate::fromString(raw, QStringLiteral("yyyy-MM-dd")).isValid())
        raw += QStringLiteral(" 00:00:00");
    if (raw.size() > 10 && raw.at(10) == QLatin1Char('T'))
        raw[10] = QLatin1Char(' ');
    // Fractions of a second and a zone suffix (ISO forms) are dropped.
    if (raw.size() > 19 && QStringLiteral(".Z+-").contains(raw.at(19)))
        raw.truncate(19);
    // Also catches what the steps above let through, such as a time without seconds, which has 16
    // characters.
    if (!isProgramForm(raw))
        return false;
    *text = raw;
    return true;
}

QVariant TaluColumn::read(const DeviceEntry& entry) const
{
    // Decided by kind before the member pointer is used, as that pointer is null for RemoteProt.
    if (kind == Kind::Integer)
        return QVariant(int(entry.remoteProt));
    return QVariant(entry.*text);
}

Result<QVariant> TaluColumn::accept(const QVariant& value) const
{
    switch (kind) {
    case Kind::Integer:
        // A value that does not convert to a number is bound as 0 and not refused.
        return QVariant(value.toInt());
    case Kind::DateTime: {
        const QString raw = value.toString();
        // A blank date-time is bound as NULL through a null string, whereas blank text in a Text
        // column is bound as ''.
        if (raw.trimmed().isEmpty())
            return QVariant(QMetaType::fromType<QString>());
        QString normal;
        if (!normalizeDateTime(value, &normal))
            return refused(*this, QStringLiteral("not a date and time"));
        return QVariant(normal);
    }
    case Kind::Text: {
        const QString textValue = value.toString();
        // Counts UTF-16 units, so a character outside the basic plane takes two. With width 5,
        // "65535" passes and a sixth character is refused, never cut off.
        if (textValue.size() > width)
            return refused(*this, QStringLiteral("longer than %1 characters").arg(width));
        return QVariant(nonNullText(textValue));
    }
    }
    // Reached only when kind holds none of the enum's values.
    return refused(*this, QStringLiteral("unknown kind"));
}

void TaluColumn::load(DeviceEntry& entry, const QVariant& stored) const
{
    switch (kind) {
    case Kind::Integer: {
        bool ok = false;
        // For null, ok stays false and the field becomes 0. A stored 40000 also gives 0; a plain
        // cast would have turned it into -25536.
        const qlonglong number = stored.isNull() ? 0 : stored.toLongLong(&ok);
        // A value that cannot be read as a 16-bit code counts as 0.
        entry.remoteProt = ok && number >= std::numeric_limits<qint16>::min()
                && number <= std::numeric_limits<qint16>::max()
            ? qint16(number)
            : qint16(0);
        return;
    }
    case Kind::DateTime: {
        QString normal;
        // Three outcomes: null gives empty text, a readable value gives the program's form, and
        // anything else keeps its stored text so that it is not lost on loading.
        if (stored.isNull())
            entry.*text = QString();
        else if (normalizeDateTime(stored, &normal))
            entry.*text = normal;
        else
            entry.*text = stored.toString();
        return;
    }
    case Kind::Text:
        entry.*text = stored.isNull() ? QString() : stored.toString();
        return;
    }
}
