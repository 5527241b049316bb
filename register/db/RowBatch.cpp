#include "register/db/RowBatch.h"

#include "register/db/DatabaseConnection.h"
#include "register/db/DeviceDatabase.h"
#include "register/db/TaluColumns.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

#include <array>
#include <optional>

namespace {

const QString StarAddress = QStringLiteral("*");

void reportFailure(const char* operation)
{
    reportError(QStringLiteral("Can't ") + QLatin1String(operation) + errorSuffix(QStringLiteral(": ")));
}

// Writes rows inside one transaction with statements prepared once: the
// look-up, one update per combination of carried addresses, the insert.
// Each row is written as storeEntry and addNewEntry would write it.
class BatchWriter {
public:
    enum class Outcome { Stored, Refused, Failed };

    explicit BatchWriter(DatabaseConnection& connection) : m_db(connection.database()) {}

    Outcome store(const DeviceEntry& entry)
    {
        const int found = exists(entry.SerialNumber);
        if (found < 0)
            return Outcome::Failed;
        return found ? update(entry) : insert(entry);
    }

private:
    // 1 stored, 0 not stored, -1 failed.
    int exists(const QString& serialNumber)
    {
        if (!m_exists) {
            m_exists.emplace(m_db);
            m_exists->setForwardOnly(true);
            if (!m_exists->prepare(QStringLiteral("SELECT 1 FROM TALU WHERE SerialNumber = ? LIMIT 1"))) {
                failed(*m_exists);
                m_exists.reset();
                return -1;
            }
        }
        m_exists->bindValue(0, serialNumber);
        if (!m_exists->exec())
            return failed(*m_exists);
        const int found = m_exists->next() ? 1 : 0;
        m_exists->finish();
        return found;
    }

    Outcome update(const DeviceEntry& entry)
    {
        const bool gprs = entry.GprsIpAddress != StarAddress;
        const bool lan = entry.LanIpAddress != StarAddress;
        QVariantList values;
        QStringList assignments;
        for (const TaluColumn& column : taluColumns()) {
            const QVariant value = column.read(entry);
            if (column.isAddress && value.toString() == StarAddress)
                continue;
            QVariant stored;
            if (!column.accept(value, &stored)) {
                reportFailure("StoreEntry");
                return Outcome::Refused;
            }
            assignments << QLatin1String(column.name) + QStringLiteral(" = ?");
            values << stored;
        }
        std::optional<QSqlQuery>& query = m_updates[(gprs ? 1 : 0) + (lan ? 2 : 0)];
        if (!query) {
            query.emplace(m_db);
            if (!query->prepare(QStringLiteral("UPDATE TALU SET ") + assignments.join(QStringLiteral(", "))
                                + QStringLiteral(" WHERE SerialNumber = ?"))) {
                failed(*query);
                query.reset();
                return Outcome::Failed;
            }
        }
        int i = 0;
        for (const QVariant& value : values)
            query->bindValue(i++, value);
        query->bindValue(i, entry.SerialNumber);
        if (!query->exec()) {
            failed(*query);
            return Outcome::Failed;
        }
        return Outcome::Stored;
    }

    Outcome insert(const DeviceEntry& entry)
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
                if (column->isKey) {
                    reportFailure("AddNewEntry");
                    return Outcome::Refused;
                }
                clearPendingError();
                // A refused column stays empty; the firmware falls back to "?".
                stored = column->isFirmware ? QVariant(QStringLiteral("?")) : QVariant(QMetaType::fromType<QString>());
            }
            m_insert->bindValue(i++, stored);
        }
        if (!m_insert->exec()) {
            failed(*m_insert);
            return Outcome::Failed;
        }
        return Outcome::Stored;
    }

    bool prepareInsert()
    {
        const QSqlRecord table = m_db.record(DeviceDatabase::tableName());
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
            failed(*m_insert);
            m_insert.reset();
            m_insertColumns.clear();
            return false;
        }
        return true;
    }

    static int failed(const QSqlQuery& query)
    {
        raiseSqlError(query.lastError());
        return -1;
    }

    QSqlDatabase m_db;
    std::optional<QSqlQuery> m_exists;
    std::array<std::optional<QSqlQuery>, 4> m_updates;
    std::optional<QSqlQuery> m_insert;
    std::vector<const TaluColumn*> m_insertColumns;
};

}  // namespace


RowBatchResult writeRowBatch(DatabaseConnection& connection, const std::vector<DeviceEntry>& rows, qint64 budgetMs)
{
    RowBatchResult result;
    auto noteFailure = [&result] {
        if (result.failure.source.isEmpty())
            result.failure = pendingError();
        clearPendingError();
    };
    QSqlDatabase db = connection.database();
    if (!db.transaction()) {
        raiseSqlError(db.lastError());
        noteFailure();
        for (const DeviceEntry& entry : rows)
            result.failed << entry.SerialNumber;
        return result;
    }
    QList<QString> written;
    {
        BatchWriter writer(connection);
        QElapsedTimer spent;
        spent.start();
        for (const DeviceEntry& entry : rows) {
            if (!written.isEmpty() && spent.elapsed() >= budgetMs)
                break;
            switch (writer.store(entry)) {
            case BatchWriter::Outcome::Stored:
                written << entry.SerialNumber;
                break;
            case BatchWriter::Outcome::Refused:
                result.refused << entry.SerialNumber;
                break;
            case BatchWriter::Outcome::Failed:
                noteFailure();
                result.failed << entry.SerialNumber;
                break;
            }
        }
    }
    if (result.failed.isEmpty() && db.commit()) {
        result.committed = true;
        result.stored = written;
        return result;
    }
    if (result.failed.isEmpty()) {
        raiseSqlError(db.lastError());
        noteFailure();
        result.failed = written;
    }
    if (!db.rollback())
        clearPendingError();
    return result;
}

