#include "register/db/DeviceRowWriter.h"

#include "register/db/DatabaseConnection.h"
#include "register/db/TaluColumns.h"

#include <QSqlError>
#include <QSqlRecord>
#include <QStringList>
#include <QVariantList>

namespace {

const QString StarAddress = QStringLiteral("*");

bool isStar(const QString& address) { return address == StarAddress; }

DeviceRowWriter::Written failed(const QSqlQuery& query)
{
    return {DeviceRowWriter::Outcome::Failed, sqlError(query.lastError())};
}

}  // namespace

DeviceRowWriter::DeviceRowWriter(DatabaseConnection& connection) : m_db(connection.database()) {}

Result<bool> DeviceRowWriter::exists(const QString& serialNumber)
{
    if (!m_exists) {
        m_exists.emplace(m_db);
        m_exists->setForwardOnly(true);
        if (!m_exists->prepare(QStringLiteral("SELECT 1 FROM TALU WHERE SerialNumber = ? LIMIT 1"))) {
            Error failure = sqlError(m_exists->lastError());
            m_exists.reset();
            return failure;
        }
    }
    m_exists->bindValue(0, serialNumber);
    if (!m_exists->exec())
        return sqlError(m_exists->lastError());
    const bool found = m_exists->next();
    m_exists->finish();
    return found;
}

DeviceRowWriter::Written DeviceRowWriter::update(const DeviceEntry& entry)
{
    // One prepared statement per kind of address the entry carries; its text
    // is made only when it is prepared.
    std::optional<QSqlQuery>& query =
        m_updates[(isStar(entry.gprsIpAddress) ? 0 : 1) + (isStar(entry.lanIpAddress) ? 0 : 2)];
    const bool preparing = !query;
    QVariantList values;
    QStringList assignments;
    for (const TaluColumn& column : taluColumns()) {
        const QVariant value = column.read(entry);
        if (column.isAddress && value.toString() == StarAddress)
            continue;
        Result<QVariant> stored = column.accept(value);
        if (!stored)
            return {Outcome::Refused, stored.error()};
        if (preparing)
            assignments << QLatin1String(column.name) + QStringLiteral(" = ?");
        values << std::move(*stored);
    }
    if (preparing) {
        query.emplace(m_db);
        if (!query->prepare(QStringLiteral("UPDATE TALU SET ") + assignments.join(QStringLiteral(", "))
                            + QStringLiteral(" WHERE SerialNumber = ?"))) {
            Written failure = failed(*query);
            query.reset();
            return failure;
        }
    }
    int i = 0;
    for (const QVariant& value : values)
        query->bindValue(i++, value);
    query->bindValue(i, entry.serialNumber);
    if (!query->exec())
        return failed(*query);
    return {};
}

DeviceRowWriter::Written DeviceRowWriter::insert(const DeviceEntry& entry)
{
    if (!m_insert) {
        if (const Status prepared = prepareInsert(); !prepared)
            return {Outcome::Failed, prepared.error()};
    }
    int i = 0;
    for (const TaluColumn* column : m_insertColumns) {
        QVariant value = column->read(entry);
        if (column->isAddress && value.toString() == StarAddress)
            value = QStringLiteral("");
        Result<QVariant> stored = column->accept(value);
        if (stored) {
            m_insert->bindValue(i++, std::move(*stored));
            continue;
        }
        if (column->isKey)
            return {Outcome::Refused, stored.error()};
        m_insert->bindValue(i++, column->isFirmware ? QVariant(QStringLiteral("?")) : QVariant(QMetaType::fromType<QString>()));
    }
    if (!m_insert->exec())
        return failed(*m_insert);
    return {};
}

Status DeviceRowWriter::prepareInsert()
{
    // A column the table lacks is left out, as a refused assignment would be.
    const QSqlRecord table = m_db.record(taluTableName());
    QStringList names;
    QStringList marks;
    for (const TaluColumn& column : taluColumns()) {
        if (!table.contains(QLatin1String(column.name)))
            continue;
        m_insertColumns.push_back(&column);
        names << QLatin1String(column.name);
        marks << QStringLiteral("?");
    }
    if (names.isEmpty()) {
        m_insertColumns.clear();
        return Error{0, QStringLiteral("Table TALU has none of the device columns"), QStringLiteral("DeviceDatabase")};
    }
    m_insert.emplace(m_db);
    if (!m_insert->prepare(QStringLiteral("INSERT INTO TALU (") + names.join(QStringLiteral(", "))
                           + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QStringLiteral(")"))) {
        Error failure = sqlError(m_insert->lastError());
        m_insert.reset();
        m_insertColumns.clear();
        return failure;
    }
    return {};
}
