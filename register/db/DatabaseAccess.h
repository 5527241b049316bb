#pragma once

#include "register/db/DatabaseConnection.h"
#include "register/db/DatabaseSettings.h"
#include "shell/Result.h"

#include <QString>

// The generic layer under the device database. Every operation reports its
// own failure ("Can't ..." plus the platform's error text) and hands the
// error back to its caller; none throws.

// Success at once in server mode or when the file exists; otherwise the file
// is created.
Status ensureDatabaseFile(const DatabaseSettings& settings);
// Creates an empty database file (and its folder).
Status createDatabase(const QString& path);

// DatabaseConnection::open, reporting a failure.
Status openConnection(DatabaseConnection& connection, int isolationLevel);

// No, without a message, on any failure.
bool tableExists(DatabaseConnection& connection, const QString& table);
// The column name in any case, as the databases compare it; no, without a
// message, on any failure.
bool fieldExists(DatabaseConnection& connection, const QString& table, const QString& column);

// Takes the first "name type" definition off a comma-separated field list.
// Reports and gives empty name and type when the definition has no blank.
bool parseFieldDefinition(QString& list, QString& name, QString& type);

Status createTable(DatabaseConnection& connection, const QString& table, const QString& list);
Status createField(DatabaseConnection& connection, const QString& table, const QString& name,
                   const QString& type);
// Adds the column when the name is not empty and the column is missing.
Status ensureField(DatabaseConnection& connection, const QString& table, const QString& name,
                   const QString& type);
// Creates a missing table from the list, or adds its missing columns at the
// end. Existing columns are never changed. Returns whether the table exists
// with every listed column afterwards.
bool ensureTable(DatabaseConnection& connection, const QString& table, const QString& list);
