#include "register/db/DeviceRowWriter.h"

#include "register/db/DatabaseConnection.h"
#include "register/db/RowidHints.h"
#include "register/db/SqliteStatement.h"
#include "register/db/StoreSession.h"
#include "register/db/TaluColumns.h"

#include <QSqlError>
#include <QSqlRecord>
#include <QStringList>
#include <QVariantList>

#include <sqlite3.h>

#include <algorithm>
#include <string_view>

namespace {

const QString StarAddress = QStringLiteral("*");

bool isStar(const QString& address) { return address == StarAddress; }

// An address the rows do not carry ("*"): the stored one stays.
bool keptBy(const TaluColumn& column, int carried)
{
    return column.isAddress && !(carried & (column.text == &DeviceEntry::gprsIpAddress ? 1 : 2));
}

DeviceRowWriter::Written failed(const QSqlQuery& query)
{
    return {DeviceRowWriter::Outcome::Failed, sqlError(query.lastError())};
}

// The unique key on the serial number that upserts need; a database whose
// rows hold a serial number twice cannot have it.
bool hasSerialKey(const QSqlDatabase& db, bool server)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (server) {
        if (!query.exec(QStringLiteral("SHOW INDEX FROM TALU WHERE Key_name = '") + taluSerialKeyName()
                        + QStringLiteral("'")))
            return false;
        return query.next() && query.value(1).toInt() == 0;  // Non_unique
    }
    if (!query.exec(QStringLiteral("PRAGMA index_list(TALU)")))
        return false;
    while (query.next()) {
        if (query.value(1).toString() == taluSerialKeyName())
            return query.value(2).toInt() == 1;
    }
    return false;
}

// A statement on the file, prepared on first use with the text made then.
template <typename MakeText>
Result<SqliteStatement*> preparedOnFile(std::unique_ptr<SqliteStatement>& statement, const QSqlDatabase& db,
                                        MakeText makeText)
{
    if (!statement) {
        sqlite3* handle = SqliteStatement::handleOf(db);
        if (!handle)
            return Error{0, QStringLiteral("The database file is not open"), QStringLiteral("DeviceDatabase")};
        statement = std::make_unique<SqliteStatement>(handle, makeText());
    }
    if (const Status& prepared = statement->prepared(); !prepared) {
        const Error failure = prepared.error();
        statement.reset();
        return failure;
    }
    return statement.get();
}

// An upsert can name the row it wrote (RETURNING) from SQLite 3.35 on;
// older libraries store the same, without learning hints.
bool canReturnRowids()
{
    return sqlite3_libversion_number() >= 3035000;
}

// Every stored serial number's rowid, read from the serial number's index
// (a few thousand pages at a million rows). What cannot be read is learnt
// by the stores.
void loadHints(sqlite3* handle, RowidHints& hints)
{
    hints.setLoaded();
    if (!handle)
        return;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle, "SELECT max(rowid) FROM TALU", -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW)
        hints.reserve(std::size_t(std::clamp<sqlite3_int64>(sqlite3_column_int64(statement, 0), 0, 1 << 26)));
    sqlite3_finalize(statement);
    statement = nullptr;
    if (sqlite3_prepare_v2(handle, "SELECT SerialNumber, rowid FROM TALU", -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        if (sqlite3_column_type(statement, 0) != SQLITE_TEXT)
            continue;
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        hints.remember(std::string_view(text, std::size_t(sqlite3_column_bytes(statement, 0))),
                       sqlite3_column_int64(statement, 1));
    }
    sqlite3_finalize(statement);
}

// The row's values as they are bound, column by column (1 to 14): a text
// column's own text ("*" addresses and null texts as empty text), without a
// copy, and any other value as its column accepts it. False, with no further
// columns, when a column refuses its value.
template <typename Text, typename Other>
bool forEachValue(const DeviceEntry& entry, Text text, Other other)
{
    static const QString emptyText = QStringLiteral("");
    int mark = 0;
    for (const TaluColumn& column : taluColumns()) {
        ++mark;
        if (column.kind == TaluColumn::Kind::Text) {
            const QString& value = entry.*column.text;
            if (column.isAddress && isStar(value)) {
                text(mark, emptyText);
                continue;
            }
            if (value.size() > column.width)
                return false;
            text(mark, value.isNull() ? emptyText : value);
            continue;
        }
        Result<QVariant> stored = column.accept(column.read(entry));
        if (!stored)
            return false;
        other(mark, std::move(*stored));
    }
    return true;
}

// The entry's values bound to the placeholders 1 to 14, read where they lie:
// the store thread then only reads the entry's texts, which it shares with
// the main thread.
void bindRow(SqliteStatement& statement, const DeviceEntry& entry)
{
    forEachValue(
        entry, [&](int mark, const QString& text) { statement.bind(mark, text); },
        [&](int mark, QVariant&& value) { statement.bind(mark, value); });
}

// An entry's texts lie in heap blocks of their own, last touched by the
// main thread: asked for ahead, they come in while SQLite writes the rows
// before, instead of one cache miss after another as they are bound.
void prefetchTexts(const DeviceEntry& entry)
{
    for (const TaluColumn& column : taluColumns()) {
        if (column.text)
            __builtin_prefetch((entry.*column.text).constData());
    }
}

}  // namespace

DeviceRowWriter::DeviceRowWriter(DatabaseConnection& connection)
    : m_db(connection.database()), m_server(connection.isServer())
{
}

DeviceRowWriter::~DeviceRowWriter() = default;

bool DeviceRowWriter::canUpsert()
{
    if (m_canUpsert)
        return *m_canUpsert;
    const QSqlRecord table = m_db.record(taluTableName());
    bool ok = true;
    for (const TaluColumn& column : taluColumns())
        ok = ok && table.contains(QLatin1String(column.name));
    m_canUpsert = ok && hasSerialKey(m_db, m_server);
    return *m_canUpsert;
}

bool DeviceRowWriter::accepts(const DeviceEntry& entry)
{
    return forEachValue(entry, [](int, const QString&) {}, [](int, QVariant&&) {});
}

std::optional<DeviceRowWriter::Values> DeviceRowWriter::acceptedValues(const DeviceEntry& entry)
{
    Values values;
    const bool accepted = forEachValue(
        entry, [&](int mark, const QString& text) { values[std::size_t(mark) - 1] = text; },
        [&](int mark, QVariant&& value) { values[std::size_t(mark) - 1] = std::move(value); });
    if (!accepted)
        return std::nullopt;
    return values;
}

int DeviceRowWriter::carriedAddresses(const DeviceEntry& entry)
{
    return (isStar(entry.gprsIpAddress) ? 0 : 1) | (isStar(entry.lanIpAddress) ? 0 : 2);
}

// The statement text is made once per kind and size, when it is prepared.
// On a file the serial number is no assignment: the conflict found the row by
// its very value, and an assignment would rewrite the key's index entry of
// every updated row (twice the pages written per store).
QString DeviceRowWriter::upsertText(int carried, int rows) const
{
    QStringList names;
    QStringList assignments;
    for (const TaluColumn& column : taluColumns()) {
        const QString name = QLatin1String(column.name);
        names << name;
        if (keptBy(column, carried) || (column.isKey && !m_server))
            continue;
        assignments << (m_server ? name + QStringLiteral(" = VALUES(") + name + QStringLiteral(")")
                                 : name + QStringLiteral(" = excluded.") + name);
    }
    const QString row = QStringLiteral("(") + QStringLiteral("?, ").repeated(names.size() - 1) + QStringLiteral("?)");
    QString text = QStringLiteral("INSERT INTO TALU (") + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES ");
    for (int i = 0; i < rows; ++i)
        text += i == 0 ? row : QStringLiteral(", ") + row;
    text += m_server ? QStringLiteral(" ON DUPLICATE KEY UPDATE ")
                     : QStringLiteral(" ON CONFLICT(SerialNumber) DO UPDATE SET ");
    text += assignments.join(QStringLiteral(", "));
    return text;
}

Result<QSqlQuery*> DeviceRowWriter::upsertStatement(int carried, int rows)
{
    const auto key = std::make_pair(carried, rows);
    if (const auto found = m_upserts.find(key); found != m_upserts.end())
        return &found->second;
    QSqlQuery query(m_db);
    if (!query.prepare(upsertText(carried, rows)))
        return sqlError(query.lastError());
    return &m_upserts.emplace(key, std::move(query)).first->second;
}

Result<SqliteStatement*> DeviceRowWriter::fileUpsertStatement(int carried)
{
    return preparedOnFile(m_fileUpserts[carried], m_db, [&] {
        return upsertText(carried, 1) + (m_hints && canReturnRowids() ? QStringLiteral(" RETURNING rowid") : QString());
    });
}

// The values bind as the upsert's do, by column number; the rowid after them.
QString DeviceRowWriter::hintedUpdateText(int carried) const
{
    QStringList assignments;
    int mark = 0;
    for (const TaluColumn& column : taluColumns()) {
        ++mark;
        if (!keptBy(column, carried) && !column.isKey)
            assignments << QLatin1String(column.name) + QStringLiteral(" = ?") + QString::number(mark);
    }
    return QStringLiteral("UPDATE TALU SET ") + assignments.join(QStringLiteral(", ")) + QStringLiteral(" WHERE rowid = ?")
        + QString::number(mark + 1) + QStringLiteral(" AND SerialNumber = ?1");
}

Result<SqliteStatement*> DeviceRowWriter::hintedUpdateStatement(int carried)
{
    return preparedOnFile(m_hintedUpdates[carried], m_db, [&] { return hintedUpdateText(carried); });
}

DeviceRowWriter& DeviceRowWriter::of(StoreSession& session)
{
    DeviceRowWriter& writer = session.cached<DeviceRowWriter>();
    if (!session.connection().isServer())
        writer.useHints(RowidHints::isEnabled() ? &session.lasting<RowidHints>() : nullptr);
    return writer;
}

void DeviceRowWriter::prepareHints()
{
    if (!m_server && m_hints && !m_hints->isLoaded() && canUpsert())
        loadHints(SqliteStatement::handleOf(m_db), *m_hints);
}

Status DeviceRowWriter::upsertFile(std::span<const DeviceEntry* const> rows, int carried)
{
    prepareHints();
    const Result<SqliteStatement*> upsert = fileUpsertStatement(carried);
    if (!upsert)
        return upsert.error();
    const bool learning = m_hints && canReturnRowids();
    // All look-ups first: each is a read far apart in memory, and these
    // wait for them side by side.
    m_rowids.assign(rows.size(), 0);
    for (std::size_t i = 0; m_hints && i < rows.size(); ++i)
        m_rowids[i] = m_hints->find(rows[i]->serialNumber);
    constexpr std::size_t Ahead = 8;
    for (std::size_t i = 0; i < Ahead && i < rows.size(); ++i)
        prefetchTexts(*rows[i]);
    constexpr int RowidMark = int(std::tuple_size_v<Values>) + 1;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i + Ahead < rows.size())
            prefetchTexts(*rows[i + Ahead]);
        const DeviceEntry& entry = *rows[i];
        if (const qint64 rowid = m_rowids[i]) {
            const Result<SqliteStatement*> update = hintedUpdateStatement(carried);
            if (!update)
                return update.error();
            bindRow(**update, entry);
            (*update)->bind(RowidMark, rowid);
            if (const Status written = (*update)->execute(); !written)
                return written;
            if ((*update)->changedRows() > 0)
                continue;
            // Not that row any more: the ordinary store finds it.
        }
        bindRow(**upsert, entry);
        if (const Status written = (*upsert)->execute(); !written)
            return written;
        if (learning)
            m_hints->remember(entry.serialNumber, (*upsert)->returned());
    }
    return {};
}

Status DeviceRowWriter::upsert(std::span<const DeviceEntry* const> rows, int carried)
{
    if (rows.empty())
        return {};
    if (!m_server)
        return upsertFile(rows, carried);
    std::vector<Values> values;
    values.reserve(rows.size());
    for (const DeviceEntry* entry : rows) {
        std::optional<Values> accepted = acceptedValues(*entry);
        if (!accepted)
            return Error{0, QStringLiteral("A column refuses a value of ") + entry->serialNumber, QStringLiteral("DeviceDatabase")};
        values.push_back(std::move(*accepted));
    }
    // Statements are prepared for powers of two only; the rest is filled
    // with the last row again, which writes the same values twice.
    int size = 1;
    while (size < int(rows.size()))
        size *= 2;
    const Result<QSqlQuery*> statement = upsertStatement(carried, size);
    if (!statement)
        return statement.error();
    QSqlQuery& query = **statement;
    int mark = 0;
    for (int row = 0; row < size; ++row) {
        for (const QVariant& value : values[std::size_t(std::min(row, int(rows.size()) - 1))])
            query.bindValue(mark++, value);
    }
    if (!query.exec())
        return sqlError(query.lastError());
    return {};
}

DeviceRowWriter::Written DeviceRowWriter::store(const DeviceEntry& entry)
{
    const Result<bool> found = exists(entry.serialNumber);
    if (!found)
        return {Outcome::Failed, found.error()};
    Written written = *found ? update(entry) : insert(entry);
    written.inserted = !*found;
    return written;
}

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
