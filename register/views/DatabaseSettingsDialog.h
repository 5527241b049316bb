#pragma once

#include "register/db/DatabaseSettingsForm.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The database settings: a local database file or an SQL server. The rules
// live in DatabaseSettingsForm; this window shows its state and forwards
// edits and clicks. OK tests the chosen mode first unless it has just passed
// its test; a failed test shows its reason. The server is tried on a worker
// thread, so the window stays usable against a server that never answers.
class DatabaseSettingsDialog final : public QDialog {
    Q_OBJECT
public:
    explicit DatabaseSettingsDialog(QWidget* parent = nullptr);

    const DatabaseSettingsForm& form() const { return m_form; }
    bool testRunning() const { return m_testing; }

    void accept() override;

protected:
    void done(int result) override;

private:
    void buildControls();
    void setCaptions();
    void showForm();
    void onFieldsEdited();
    void showTestResult(QLabel* label, bool passed);
    bool runAccessTest();
    void startSqlTest(bool thenAccept);
    void saveAndClose();

    DatabaseSettingsForm m_form;
    bool m_testing = false;

    QGroupBox* m_accessDatabaseGroup = nullptr;
    QLabel* m_fileNameLabel = nullptr;
    QLineEdit* m_fileNameEdit = nullptr;
    QPushButton* m_testAccessButton = nullptr;
    QLabel* m_accessResultLabel = nullptr;

    QGroupBox* m_sqlDatabaseGroup = nullptr;
    QLabel* m_serverLabel = nullptr;
    QLineEdit* m_serverEdit = nullptr;
    QLabel* m_portLabel = nullptr;
    QLineEdit* m_portEdit = nullptr;
    QLabel* m_portHintLabel = nullptr;
    QLabel* m_databaseNameLabel = nullptr;
    QLineEdit* m_databaseNameEdit = nullptr;
    QLabel* m_userNameLabel = nullptr;
    QLineEdit* m_userNameEdit = nullptr;
    QLabel* m_passwordLabel = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QPushButton* m_testSQLButton = nullptr;
    QLabel* m_sqlResultLabel = nullptr;

    QPushButton* m_helpButton = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};
