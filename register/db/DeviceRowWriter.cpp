#include "register/db/DeviceRowWriter.h"

#include "register/db/DatabaseConnection.h"
#include "register/db/TaluColumns.h"
#include "shell/ErrorReport.h"

#include <QSqlError>
#include <QSqlRecord>
#include <QStringList>
#include <QVariantList>

namespace {

const QString StarAddress = QStringLiteral("*");

bool isStar(const QString& address) { return address == StarAddress; }

}  // namespace

DeviceRowWriter::DeviceRowWriter(DatabaseConnection& connection) : m_db(connection.database()) {}

std::optional<bool> DeviceRowWriter::exists(const QString& serialNumber)
{
    if (!m_exists) {
        m_exists.emplace(m_db);
        m_exists->setForwardOnly(true);
        if (!m_exists->prepare(QStringLiteral("SELECT 1 FROM TALU WHERE SerialNumber = ? LIMIT 1"))) {
            raiseSqlError(m_exists->lastError());
            m_exists.reset();
            return std::nullopt;
        }
    }
    m_exists->bindValue(0, serialNumber);
    if (!m_exists->exec()) {
        raiseSqlError(m_exists->lastError());
        return std::nullopt;
    }
    const bool found = m_exists->next();
    m_exists->finish();
    return found;
}

DeviceRowWriter::Outcome DeviceRowWriter::update(const DeviceEntry& entry)
{
    QVariantList values;
    QStringList assignments;
    for (const TaluColumn& column : taluColumns()) {
        const QVariant value = column.read(entry);
        if (column.isAddress && value.toString() == StarAddress)
            continue;
        QVariant stored;
        if (!column.accept(value, &stored))
            return Outcome::Refused;
        assignments << QLatin1String(column.name) + QStringLiteral(" = ?");
        values << stored;
    }
    std::optional<QSqlQuery>& query =
        m_updates[(isStar(entry.GprsIpAddress) ? 0 : 1) + (isStar(entry.LanIpAddress) ? 0 : 2)];
    if (!query) {
        query.emplace(m_db);
        if (!query->prepare(QStringLiteral("UPDATE TALU SET ") + assignments.join(QStringLiteral(", "))
                            + QStringLiteral(" WHERE SerialNumber = ?"))) {
            raiseSqlError(query->lastError());
            query.reset();
            return Outcome::Failed;
        }
    }
    int i = 0;
    for (const QVariant& value : values)
        query->bindValue(i++, value);
    query->bindValue(i, entry.SerialNumber);
    if (!query->exec()) {
        raiseSqlError(query->lastError());
        return Outcome::Failed;
    }
    return Outcome::Stored;
}

DeviceRowWriter::Outcome DeviceRowWriter::insert(const DeviceEntry& entry)
{
    if (!m_insert && !prepareInsert())
        return Outcome::Failed;
    int i = 0;
    for (const TaluColumn* column : m_insertColumns) {
        QVariant value = column->read(entry);
        if (column->isAddress && value.toString() == StarAddress)
            value = QStringLiteral("");
        QVariant stored;
        if (!column->accept(value, &stored)) {
            if (column->isKey)
                return Outcome::Refused;
            clearPendingError();
            stored = column->isFirmware ? QVariant(QStringLiteral("?")) : QVariant(QMetaType::fromType<QString>());
        }
        m_insert->bindValue(i++, stored);
    }
    if (!m_insert->exec()) {
        raiseSqlError(m_insert->lastError());
        return Outcome::Failed;
    }
    return Outcome::Stored;
}

bool DeviceRowWriter::prepareInsert()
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
        raisePendingError(0, QStringLiteral("Table TALU has none of the device columns"), QStringLiteral("DeviceDatabase"));
        m_insertColumns.clear();
        return false;
    }
    m_insert.emplace(m_db);
    if (!m_insert->prepare(QStringLiteral("INSERT INTO TALU (") + names.join(QStringLiteral(", "))
                           + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QStringLiteral(")"))) {
        raiseSqlError(m_insert->lastError());
        m_insert.reset();
        m_insertColumns.clear();
        return false;
    }
    return true;
}
