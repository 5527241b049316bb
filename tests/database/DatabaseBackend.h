#pragma once

#include "register/db/DatabaseSettings.h"

#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <QVariantList>

#include <gtest/gtest.h>

// The two databases every case runs against: an SQLite file and a real
// MariaDB server (support/MariaDbTestServer).
enum class Backend { SQLite, MariaDB };

std::string backendName(const testing::TestParamInfo<Backend>& info);

// Per test: a fresh empty database (a new file, or a new database on the
// server that is dropped afterwards), fresh settings and logs.
class BackendTest : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override;
    void TearDown() override;

    Backend backend() const { return GetParam(); }
    const DatabaseSettings& settings() const { return m_settings; }

    // Statements outside the code under test, on a connection of their own.
    bool rawExec(const QString& statement, const QVariantList& values = {});
    // First column of every row.
    QVariantList rawColumn(const QString& statement, const QVariantList& values = {});
    QStringList columnNames(const QString& table);

    // The internal log, where reportError writes.
    static QString errorLog();

    QTemporaryDir m_folder;
    DatabaseSettings m_settings;
};

// Settings of a fresh database on the test server (created here), for tests
// outside the fixture.
DatabaseSettings freshServerDatabase();
void dropServerDatabase(const DatabaseSettings& settings);
