#pragma once

#include "register/db/DatabaseSettingsForm.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The database settings: a local database file or an SQL server. The rules
// live in DatabaseSettingsForm; this window shows its state and forwards
// edits and clicks. OK stays disabled until the chosen mode passed its test.
class frmSettingsDataBase final : public QDialog {
    Q_OBJECT
public:
    explicit frmSettingsDataBase(QWidget* parent = nullptr);

    const DatabaseSettingsForm& form() const { return m_form; }

    void accept() override;

protected:
    void done(int result) override;

private:
    void buildControls();
    void setCaptions();
    void showForm();
    void onFieldsEdited();
    void showTestResult(QLabel* label, bool passed);

    DatabaseSettingsForm m_form;

    QGroupBox* m_fraAccessDataBase = nullptr;
    QLabel* m_lblFileName = nullptr;
    QLineEdit* m_txtFileName = nullptr;
    QPushButton* m_cmdTestAccess = nullptr;
    QLabel* m_lblAccessResult = nullptr;

    QGroupBox* m_fraSQLDataBase = nullptr;
    QLabel* m_lblServer = nullptr;
    QLineEdit* m_txtServer = nullptr;
    QLabel* m_lblPort = nullptr;
    QLineEdit* m_txtPort = nullptr;
    QLabel* m_lblPortHint = nullptr;
    QLabel* m_lblDataBaseName = nullptr;
    QLineEdit* m_txtDataBaseName = nullptr;
    QLabel* m_lblUserName = nullptr;
    QLineEdit* m_txtUserName = nullptr;
    QLabel* m_lblPassword = nullptr;
    QLineEdit* m_txtPassword = nullptr;
    QPushButton* m_cmdTestSQL = nullptr;
    QLabel* m_lblSqlResult = nullptr;

    QPushButton* m_cmdHelp = nullptr;
    QPushButton* m_cmdOK = nullptr;
    QPushButton* m_cmdCancel = nullptr;
};
