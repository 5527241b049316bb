/*
 * Lets the user choose between a local SQLite file and an SQL server, test the choice and save it.
 * m_form holds the mode, the field values and the test outcome; the widgets pass changes to it,
 * and showForm then sets frames and buttons from it. The file test runs on the dialog's own
 * thread, the server test on a worker thread with m_testing set until its result is taken. OK
 * saves at once when the form allows it, and otherwise runs the matching test first and saves only
 * if that passes.
 */
#include "register/views/DatabaseSettingsDialog.h"

#include "shell/CurrentFrontend.h"
#include "shell/Language.h"
#include "shell/PortText.h"
#include "shell/views/SettingsDialogFrame.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QThread>
#include <QVBoxLayout>

namespace {
const QString kFormName = QStringLiteral("frmSettingsDataBase");
}

DatabaseSettingsDialog::DatabaseSettingsDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(kFormName);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Has to come first: setCaptions and showForm use the widgets made here.
    buildControls();
    setCaptions();
    restoreDialogPlacement(this, translated(QStringLiteral("Datenbank-Einstellungen"), QStringLiteral("Database settings")));

    // A reference into the form, not a copy. The edits are connected only further down, as the
    // first setText would otherwise run onFieldsEdited and overwrite these fields with the still
    // empty boxes.
    const DatabaseSettingsForm::Fields& fields = m_form.fields();
    m_fileNameEdit->setText(fields.fileName);
    m_serverEdit->setText(fields.server);
    m_portEdit->setText(fields.port);
    m_databaseNameEdit->setText(fields.databaseName);
    m_userNameEdit->setText(fields.userName);
    m_passwordEdit->setText(fields.password);
    // A first run offers the local file, which needs nothing else.
    if (m_form.mode() == DatabaseSettingsForm::Mode::None)
        m_form.setAccessChecked(true);
    // Called before the frames are connected; it brings them into line with the mode just settled.
    showForm();

    // The form decides what a click on a frame means for the mode, and showForm then sets both
    // frames from it, so they cannot both stay ticked.
    connect(m_accessDatabaseGroup, &QGroupBox::toggled, this, [this](bool checked) {
        m_form.setAccessChecked(checked);
        showForm();
    });
    connect(m_sqlDatabaseGroup, &QGroupBox::toggled, this, [this](bool checked) {
        m_form.setSqlChecked(checked);
        showForm();
    });
    for (QLineEdit* field : {m_fileNameEdit, m_serverEdit, m_portEdit, m_databaseNameEdit, m_userNameEdit, m_passwordEdit})
        connect(field, &QLineEdit::textChanged, this, &DatabaseSettingsDialog::onFieldsEdited);
    connect(m_testAccessButton, &QPushButton::clicked, this, &DatabaseSettingsDialog::runAccessTest);
    // The button only tests; accept passes true to have the settings saved after a pass.
    connect(m_testSQLButton, &QPushButton::clicked, this, [this] { startSqlTest(false); });
}

// Runs to its end before it returns, so accept can use the result directly. The wait cursor covers
// the time in which the window does not react.
bool DatabaseSettingsDialog::runAccessTest()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool passed = m_form.testAccess();
    QApplication::restoreOverrideCursor();
    showTestResult(m_accessResultLabel, passed);
    showForm();
    return passed;
}

// Returns before the result is known. With thenAccept the dialog is saved and closed later, from
// the worker's finished handler, if the test passes.
void DatabaseSettingsDialog::startSqlTest(bool thenAccept)
{
    // One test at a time; a second would share m_testing and the result label with the first.
    if (m_testing)
        return;
    const std::optional<DatabaseSettings> settings = m_form.serverSettings();
    if (!settings) {
        // Without usable server settings no thread is started. testSql gives the verdict here, and
        // showTestResult takes the reason from the form.
        showTestResult(m_sqlResultLabel, m_form.testSql());
        showForm();
        return;
    }
    m_testing = true;
    // Drops the green or red of an earlier result, so that the progress text has the normal
    // colour.
    m_sqlResultLabel->setStyleSheet(QString());
    m_sqlResultLabel->setText(translated(QStringLiteral("Verbindung wird geprüft …"), QStringLiteral("Trying the connection …")));
    showForm();
    // Shared by the worker and the handler, so the result has a place to go even if the dialog is
    // destroyed while the thread still runs.
    auto reached = std::make_shared<Status>();
    // The settings are copied into the thread, which touches neither the form nor a widget.
    QThread* worker = QThread::create([settings = *settings, reached] { *reached = DatabaseSettingsForm::reachServer(settings); });
    // The thread has no parent, so closing the dialog does not destroy it while it runs; it is
    // deleted once it has finished.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // With this as context the handler runs on the dialog's thread and is dropped if the dialog is
    // gone. It reads the result only after the worker has finished writing it.
    connect(worker, &QThread::finished, this, [this, reached, thenAccept] {
        // Cleared before showForm, which would otherwise leave OK and both frames disabled.
        m_testing = false;
        if (!isVisible())
            return;  // closed meanwhile: nothing is saved
        // The form must take the result before showTestResult, which reads lastFailure() from it.
        const bool passed = m_form.takeServerResult(*reached);
        showTestResult(m_sqlResultLabel, passed);
        showForm();
        if (passed && thenAccept)
            saveAndClose();
    });
    worker->start();
}

void DatabaseSettingsDialog::buildControls()
{
    auto* layout = new QVBoxLayout(this);
    // The window follows its contents, so it grows when the port hint or a longer result text
    // appears.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Makes one line of a frame. label and field are references to the pointers, so the new
    // widgets end up in the members passed in; the field spans columns 1 and 2.
    auto row = [](QGridLayout* grid, int at, QLabel*& label, QLineEdit*& field, QWidget* parent) {
        label = new QLabel(parent);
        field = new QLineEdit(parent);
        field->setMinimumWidth(320);
        // Ties the label to its field, so that a shortcut in the label's text would lead to the
        // field.
        label->setBuddy(field);
        grid->addWidget(label, at, 0);
        grid->addWidget(field, at, 1, 1, 2);
    };

    m_accessDatabaseGroup = new QGroupBox(this);
    m_accessDatabaseGroup->setCheckable(true);
    auto* access = new QGridLayout(m_accessDatabaseGroup);
    row(access, 0, m_fileNameLabel, m_fileNameEdit, m_accessDatabaseGroup);
    m_testAccessButton = new QPushButton(m_accessDatabaseGroup);
    m_accessResultLabel = new QLabel(m_accessDatabaseGroup);
    m_accessResultLabel->setWordWrap(true);
    auto* accessTest = new QHBoxLayout;
    accessTest->addWidget(m_accessResultLabel, 1);
    accessTest->addWidget(m_testAccessButton);
    access->addLayout(accessTest, 1, 1, 1, 2);
    layout->addWidget(m_accessDatabaseGroup);

    m_sqlDatabaseGroup = new QGroupBox(this);
    m_sqlDatabaseGroup->setCheckable(true);
    auto* sql = new QGridLayout(m_sqlDatabaseGroup);
    row(sql, 0, m_serverLabel, m_serverEdit, m_sqlDatabaseGroup);
    // Built without the row helper, because the port needs a narrow field with the hint beside it
    // in the same cell.
    m_portLabel = new QLabel(m_sqlDatabaseGroup);
    m_portEdit = new QLineEdit(m_sqlDatabaseGroup);
    m_portEdit->setMaximumWidth(80);
    m_portLabel->setBuddy(m_portEdit);
    m_portHintLabel = new QLabel(m_sqlDatabaseGroup);
    m_portHintLabel->setStyleSheet(QStringLiteral("color: #b00000"));
    // Shown by onFieldsEdited only, so it stays out of sight until a field is changed.
    m_portHintLabel->hide();
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(m_portEdit);
    portRow->addWidget(m_portHintLabel);
    portRow->addStretch(1);
    sql->addWidget(m_portLabel, 1, 0);
    sql->addLayout(portRow, 1, 1, 1, 2);
    row(sql, 2, m_databaseNameLabel, m_databaseNameEdit, m_sqlDatabaseGroup);
    row(sql, 3, m_userNameLabel, m_userNameEdit, m_sqlDatabaseGroup);
    row(sql, 4, m_passwordLabel, m_passwordEdit, m_sqlDatabaseGroup);
    // Hides the typed characters on the screen; text() still returns them to onFieldsEdited.
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_testSQLButton = new QPushButton(m_sqlDatabaseGroup);
    m_sqlResultLabel = new QLabel(m_sqlDatabaseGroup);
    m_sqlResultLabel->setWordWrap(true);
    auto* sqlTest = new QHBoxLayout;
    sqlTest->addWidget(m_sqlResultLabel, 1);
    sqlTest->addWidget(m_testSQLButton);
    sql->addLayout(sqlTest, 5, 1, 1, 2);
    layout->addWidget(m_sqlDatabaseGroup);

    const DialogButtons buttons = addDialogButtons(this, layout);
    m_helpButton = buttons.help;
    m_okButton = buttons.ok;
    m_cancelButton = buttons.cancel;

    setControlNames({
        {m_accessDatabaseGroup, "fraAccessDataBase"}, {m_fileNameEdit, "txtFileName"}, {m_testAccessButton, "cmdTestAccess"},
        {m_accessResultLabel, "lblAccessResult"}, {m_sqlDatabaseGroup, "fraSQLDataBase"}, {m_serverEdit, "txtServer"},
        {m_portEdit, "txtPort"}, {m_portHintLabel, "txtPortHint"}, {m_databaseNameEdit, "txtDataBaseName"},
        {m_userNameEdit, "txtUserName"}, {m_passwordEdit, "txtPassword"}, {m_testSQLButton, "cmdTestSQL"},
        {m_sqlResultLabel, "lblSqlResult"}});
}

void DatabaseSettingsDialog::setCaptions()
{
    m_accessDatabaseGroup->setTitle(translated(QStringLiteral("Lokale Datenbank-Datei (SQLite) im Datenordner"),
                                     QStringLiteral("Local database file (SQLite) in the data folder")));
    m_accessDatabaseGroup->setToolTip(translated(
        QStringLiteral("Markieren Sie diesen Rahmen, wenn die IP-Adressen in einer lokalen SQLite-Datenbank-Datei gespeichert werden sollen."),
        QStringLiteral("Mark this frame if you want the IP addresses to be stored in a local SQLite database file.")));
    m_fileNameLabel->setText(translated(QStringLiteral("Dateiname"), QStringLiteral("File name")));
    m_fileNameEdit->setToolTip(translated(
        QStringLiteral("Geben Sie den Pfad zu einer lokalen Datenbankdatei an, typischerweise im Verzeichnis für Anwendungsdaten."),
        QStringLiteral("Specify the path to a local database file, typically stored in the program data directory.")));
    m_testAccessButton->setText(QStringLiteral("Test"));
    m_sqlDatabaseGroup->setTitle(translated(QStringLiteral("SQL-Server"), QStringLiteral("SQL server")));
    m_serverLabel->setText(translated(QStringLiteral("Server-URL/IP-Adresse"), QStringLiteral("Server URL / IP address")));
    m_serverEdit->setToolTip(translated(
        QStringLiteral("Geben Sie den Servernamen oder die IP-Adresse des Servers an, der die SQL-Datenbank bereitstellt."),
        QStringLiteral("Enter the name or the IP address of the server hosting the SQL database.")));
    m_portLabel->setText(QStringLiteral("Port"));
    m_portEdit->setToolTip(translated(
        QStringLiteral("Geben Sie hier die Port-Nummer des SQL-Servers an (von 1024 bis 65535, typischerweise 3306)."),
        QStringLiteral("Enter the port of the SQL server (from 1024 to 65535, typically 3306).")));
    m_portHintLabel->setText(translated(QStringLiteral("nur 1 bis 65535"), QStringLiteral("only 1 to 65535")));
    m_databaseNameLabel->setText(translated(QStringLiteral("Datenbank-Name"), QStringLiteral("Data base name")));
    m_databaseNameEdit->setToolTip(translated(QStringLiteral("Geben Sie den Namen der Datenbank auf dem SQL-Server an."),
                                     QStringLiteral("Enter the name of the database on the SQL server.")));
    m_userNameLabel->setText(translated(QStringLiteral("Benutzer-Name"), QStringLiteral("User name")));
    m_userNameEdit->setToolTip(translated(QStringLiteral("Geben Sie den Benutzernamen zum Zugriff auf die SQL-Datenbank an."),
                                 QStringLiteral("Enter the user name to access the SQL database.")));
    m_passwordLabel->setText(translated(QStringLiteral("Passwort"), QStringLiteral("Password")));
    m_passwordEdit->setToolTip(translated(QStringLiteral("Geben Sie das Passwort zum Zugriff auf die SQL-Datenbank an."),
                                 QStringLiteral("Enter the password to access the SQL database.")));
    m_testSQLButton->setText(QStringLiteral("Test"));
    m_helpButton->setText(translated(QStringLiteral("&Hilfe"), QStringLiteral("&Help")));
    m_okButton->setText(QStringLiteral("&OK"));
    m_cancelButton->setText(translated(QStringLiteral("Ab&brechen"), QStringLiteral("&Cancel")));
}

// The frames, the enabled boxes and OK as the form has them.
void DatabaseSettingsDialog::showForm()
{
    // setChecked emits toggled, whose handlers change the form and call showForm again. Blocked, a
    // frame that is merely being updated cannot alter the mode.
    const QSignalBlocker blockAccess(m_accessDatabaseGroup);
    const QSignalBlocker blockSql(m_sqlDatabaseGroup);
    m_accessDatabaseGroup->setChecked(m_form.mode() == DatabaseSettingsForm::Mode::Access);
    m_sqlDatabaseGroup->setChecked(m_form.mode() == DatabaseSettingsForm::Mode::Sql);
    // A chosen mode is enough for OK, tested or not, because accept runs a test that is still
    // needed.
    m_okButton->setEnabled(m_form.mode() != DatabaseSettingsForm::Mode::None && !m_testing);
    // The fields lie inside the frames, so they cannot be edited during a test and its result
    // belongs to the values shown. Cancel stays usable.
    m_accessDatabaseGroup->setEnabled(!m_testing);
    m_sqlDatabaseGroup->setEnabled(!m_testing);
}

void DatabaseSettingsDialog::onFieldsEdited()
{
    // All six fields are collected whichever one changed, so the form gets a complete set each
    // time.
    DatabaseSettingsForm::Fields fields;
    fields.fileName = m_fileNameEdit->text();
    fields.server = m_serverEdit->text();
    fields.port = m_portEdit->text();
    fields.databaseName = m_databaseNameEdit->text();
    fields.userName = m_userNameEdit->text();
    fields.password = m_passwordEdit->text();
    m_form.setFields(fields);
    qint32 port = 0;
    // Only the verdict counts here; the parsed number is not used, and the form keeps the port as
    // text.
    m_portHintLabel->setVisible(!parsePortText(fields.port, &port));
    // An earlier result no longer belongs to the edited values, so both texts go, whichever frame
    // was edited.
    m_accessResultLabel->clear();
    m_sqlResultLabel->clear();
    showForm();
}

// On a failure the reason comes from the form's last failure, so this has to run right after the
// test it reports.
void DatabaseSettingsDialog::showTestResult(QLabel* label, bool passed)
{
    label->setStyleSheet(passed ? QStringLiteral("color: #006000") : QStringLiteral("color: #b00000"));
    label->setText(passed ? translated(QStringLiteral("Test erfolgreich"), QStringLiteral("Test passed"))
                          : translated(QStringLiteral("Test fehlgeschlagen: "), QStringLiteral("Test failed: "))
                                + m_form.lastFailure());
}

void DatabaseSettingsDialog::accept()
{
    // Enter can reach this too; while a test runs its outcome is still open, so nothing is saved.
    if (m_testing)
        return;
    if (!m_form.okEnabled()) {
        if (m_form.mode() == DatabaseSettingsForm::Mode::Sql) {
            // The server's answer comes later, so this call ends without closing; the finished
            // handler goes on to saveAndClose after a pass.
            startSqlTest(true);
            return;
        }
        // With no mode chosen there is nothing to save. The local file is tested on the spot, and
        // a failure leaves the dialog open with the reason shown.
        if (m_form.mode() != DatabaseSettingsForm::Mode::Access || !runAccessTest())
            return;
    }
    saveAndClose();
}

void DatabaseSettingsDialog::saveAndClose()
{
    // When saving fails the dialog stays open with its entries, so the user can try again or
    // cancel.
    if (!m_form.accept()) {
        showMessage(translated(QStringLiteral("Die Einstellungen konnten nicht gespeichert werden."),
                       QStringLiteral("The settings could not be saved.")),
                    MessageStyle::Critical, translated(QStringLiteral("Datenbank-Einstellungen"), QStringLiteral("Database settings")));
        return;
    }
    // The base version, since this class's own accept would start the checks over again.
    QDialog::accept();
}

void DatabaseSettingsDialog::done(int result)
{
    // OK and Cancel both end here, so the placement is stored either way, before the base class
    // hides the window.
    saveDialogPlacement(this);
    QDialog::done(result);
}
