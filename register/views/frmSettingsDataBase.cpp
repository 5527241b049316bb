/*
 * Connects the input boxes of the database dialog with the state object m_form, which decides the
 * mode and whether OK is available. Each edit, frame click or test goes to the form first, and
 * showForm() then copies the resulting state back to the window with the frames' signals blocked.
 * Construction has a fixed order: the controls are created, labelled, filled from the form, and
 * only then connected. Test results are shown next to their buttons and vanish with the next edit,
 * since they belong to the values that were tested.
 */
#include "register/views/frmSettingsDataBase.h"

#include "link/NetworkSettings.h"
#include "shell/Frontend.h"
#include "shell/Language.h"
#include "shell/views/SettingsDialogFrame.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {
const QString kFormName = QStringLiteral("frmSettingsDataBase");
}

// The order of the steps matters: setCaptions() uses the controls made by buildControls(), and the
// signals are connected only after the boxes are filled.
frmSettingsDataBase::frmSettingsDataBase(QWidget* parent) : QDialog(parent)
{
    setObjectName(kFormName);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    buildControls();
    setCaptions();
    RestoreDialogPlacement(this, Tr(QStringLiteral("Datenbank-Einstellungen"), QStringLiteral("Database settings")));

    // Filled before textChanged is connected. Otherwise the first setText() would run
    // onFieldsEdited() while the other five boxes are still empty and pass those empty texts to
    // the form.
    const DatabaseSettingsForm::Fields& fields = m_form.fields();
    m_txtFileName->setText(fields.fileName);
    m_txtServer->setText(fields.server);
    m_txtPort->setText(fields.port);
    m_txtDataBaseName->setText(fields.dataBaseName);
    m_txtUserName->setText(fields.userName);
    m_txtPassword->setText(fields.password);
    showForm();

    // The form settles what a click on a frame means, and showForm() then sets both frames from
    // its single mode. That is how ticking one frame unticks the other.
    connect(m_fraAccessDataBase, &QGroupBox::toggled, this, [this](bool checked) {
        m_form.setAccessChecked(checked);
        showForm();
    });
    connect(m_fraSQLDataBase, &QGroupBox::toggled, this, [this](bool checked) {
        m_form.setSqlChecked(checked);
        showForm();
    });
    // The six boxes share one slot, because the form takes its fields as a whole set.
    for (QLineEdit* field : {m_txtFileName, m_txtServer, m_txtPort, m_txtDataBaseName, m_txtUserName, m_txtPassword})
        connect(field, &QLineEdit::textChanged, this, &frmSettingsDataBase::onFieldsEdited);
    connect(m_cmdTestAccess, &QPushButton::clicked, this, [this] {
        // The test runs inside this click handler, so the window does not react until it returns.
        // Override cursors are stacked in Qt, so each set needs its own restore.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool passed = m_form.testAccess();
        QApplication::restoreOverrideCursor();
        showTestResult(m_lblAccessResult, passed);
        // A test can change whether OK is allowed, so the button is refreshed after the result is
        // shown.
        showForm();
    });
    connect(m_cmdTestSQL, &QPushButton::clicked, this, [this] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        qint32 port = 0;
        // The port text is checked first, and && skips testSql() when it cannot be parsed, so such
        // a port counts as a failed test without a connection attempt. The parsed number is not
        // used further, as the form holds the port as text.
        const bool passed = ParsePortText(m_txtPort->text(), &port) && m_form.testSql();
        QApplication::restoreOverrideCursor();
        showTestResult(m_lblSqlResult, passed);
        showForm();
    });
}

// Creates all controls and their layout without any texts. Each control is a child of its frame,
// which owns it and lets the frame switch it on and off.
void frmSettingsDataBase::buildControls()
{
    auto* layout = new QVBoxLayout(this);
    // The window always takes the size its contents ask for, so it adapts when the port hint
    // appears.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Adds one line of label and box to a grid. The pointers are taken by reference, so the call
    // fills the member variables themselves; the box spans columns 1 and 2 like the nested layouts
    // below.
    auto row = [](QGridLayout* grid, int at, QLabel*& label, QLineEdit*& field, QWidget* parent) {
        label = new QLabel(parent);
        field = new QLineEdit(parent);
        field->setMinimumWidth(320);
        label->setBuddy(field);
        grid->addWidget(label, at, 0);
        grid->addWidget(field, at, 1, 1, 2);
    };

    m_fraAccessDataBase = new QGroupBox(this);
    // Qt disables the children of an unticked checkable group box, so the boxes of the mode not
    // chosen are greyed out but keep their texts.
    m_fraAccessDataBase->setCheckable(true);
    auto* access = new QGridLayout(m_fraAccessDataBase);
    row(access, 0, m_lblFileName, m_txtFileName, m_fraAccessDataBase);
    m_cmdTestAccess = new QPushButton(m_fraAccessDataBase);
    m_lblAccessResult = new QLabel(m_fraAccessDataBase);
    auto* accessTest = new QHBoxLayout;
    accessTest->addWidget(m_lblAccessResult, 1);
    accessTest->addWidget(m_cmdTestAccess);
    access->addLayout(accessTest, 1, 1, 1, 2);
    layout->addWidget(m_fraAccessDataBase);

    m_fraSQLDataBase = new QGroupBox(this);
    m_fraSQLDataBase->setCheckable(true);
    auto* sql = new QGridLayout(m_fraSQLDataBase);
    row(sql, 0, m_lblServer, m_txtServer, m_fraSQLDataBase);
    // Built by hand instead of with row(), because the narrow box shares its line with the hint;
    // the stretch keeps both at the left.
    m_lblPort = new QLabel(m_fraSQLDataBase);
    m_txtPort = new QLineEdit(m_fraSQLDataBase);
    m_txtPort->setMaximumWidth(80);
    m_lblPort->setBuddy(m_txtPort);
    m_lblPortHint = new QLabel(m_fraSQLDataBase);
    m_lblPortHint->setStyleSheet(QStringLiteral("color: #b00000"));
    // Starts hidden; onFieldsEdited() shows it when the port text cannot be parsed.
    m_lblPortHint->hide();
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(m_txtPort);
    portRow->addWidget(m_lblPortHint);
    portRow->addStretch(1);
    sql->addWidget(m_lblPort, 1, 0);
    sql->addLayout(portRow, 1, 1, 1, 2);
    row(sql, 2, m_lblDataBaseName, m_txtDataBaseName, m_fraSQLDataBase);
    row(sql, 3, m_lblUserName, m_txtUserName, m_fraSQLDataBase);
    row(sql, 4, m_lblPassword, m_txtPassword, m_fraSQLDataBase);
    m_txtPassword->setEchoMode(QLineEdit::Password);
    m_cmdTestSQL = new QPushButton(m_fraSQLDataBase);
    m_lblSqlResult = new QLabel(m_fraSQLDataBase);
    auto* sqlTest = new QHBoxLayout;
    sqlTest->addWidget(m_lblSqlResult, 1);
    sqlTest->addWidget(m_cmdTestSQL);
    sql->addLayout(sqlTest, 5, 1, 1, 2);
    layout->addWidget(m_fraSQLDataBase);

    const DialogButtons buttons = AddDialogButtons(this, layout);
    m_cmdHelp = buttons.help;
    m_cmdOK = buttons.ok;
    m_cmdCancel = buttons.cancel;

    SetControlNames({
        {m_fraAccessDataBase, "fraAccessDataBase"}, {m_txtFileName, "txtFileName"}, {m_cmdTestAccess, "cmdTestAccess"},
        {m_lblAccessResult, "lblAccessResult"}, {m_fraSQLDataBase, "fraSQLDataBase"}, {m_txtServer, "txtServer"},
        {m_txtPort, "txtPort"}, {m_lblPortHint, "txtPortHint"}, {m_txtDataBaseName, "txtDataBaseName"},
        {m_txtUserName, "txtUserName"}, {m_txtPassword, "txtPassword"}, {m_cmdTestSQL, "cmdTestSQL"},
        {m_lblSqlResult, "lblSqlResult"}});
}

// Tr() picks between the German and the English text at the time of the call. The controls must
// exist by then, as their pointers are null before buildControls() has run.
void frmSettingsDataBase::setCaptions()
{
    m_fraAccessDataBase->setTitle(Tr(QStringLiteral("Lokale Access-Datenbank im Verzeichnis für Anwendungsdaten"),
                                     QStringLiteral("Local access database in User data directory")));
    m_fraAccessDataBase->setToolTip(Tr(
        QStringLiteral("Markieren Sie diesen Rahmen, wenn die IP-Adressen in einer lokalen Access-Datenbank-Datei gespeichert werden sollen."),
        QStringLiteral("Mark this frame if you want the IP addresses to be stored in a local Access database file.")));
    m_lblFileName->setText(Tr(QStringLiteral("Dateiname"), QStringLiteral("File name")));
    m_txtFileName->setToolTip(Tr(
        QStringLiteral("Geben Sie den Pfad zu einer lokalen Datenbankdatei an, typischerweise im Verzeichnis für Anwendungsdaten."),
        QStringLiteral("Specify the path to a local database file, typically stored in the program data directory.")));
    m_cmdTestAccess->setText(QStringLiteral("Test"));
    m_fraSQLDataBase->setTitle(Tr(QStringLiteral("SQL-Server"), QStringLiteral("SQL server")));
    m_lblServer->setText(Tr(QStringLiteral("Server-URL/IP-Adresse"), QStringLiteral("Server URL / IP address")));
    m_txtServer->setToolTip(Tr(
        QStringLiteral("Geben Sie den Servernamen oder die IP-Adresse des Servers an, der die SQL-Datenbank bereitstellt."),
        QStringLiteral("Enter the name or the IP address of the server hosting the SQL database.")));
    m_lblPort->setText(QStringLiteral("Port"));
    m_txtPort->setToolTip(Tr(
        QStringLiteral("Geben Sie hier die Port-Nummer des SQL-Servers an (von 1024 bis 65535, typischerweise 3306)."),
        QStringLiteral("Enter the port of the SQL server (from 1024 to 65535, typically 3306).")));
    m_lblPortHint->setText(Tr(QStringLiteral("nur 1 bis 65535"), QStringLiteral("only 1 to 65535")));
    m_lblDataBaseName->setText(Tr(QStringLiteral("Datenbank-Name"), QStringLiteral("Data base name")));
    m_txtDataBaseName->setToolTip(Tr(QStringLiteral("Geben Sie den Namen der Datenbank auf dem SQL-Server an."),
                                     QStringLiteral("Enter the name of the database on the SQL server.")));
    m_lblUserName->setText(Tr(QStringLiteral("Benutzer-Name"), QStringLiteral("User name")));
    m_txtUserName->setToolTip(Tr(QStringLiteral("Geben Sie den Benutzernamen zum Zugriff auf die SQL-Datenbank an."),
                                 QStringLiteral("Enter the user name to access the SQL database.")));
    m_lblPassword->setText(Tr(QStringLiteral("Passwort"), QStringLiteral("Password")));
    m_txtPassword->setToolTip(Tr(QStringLiteral("Geben Sie das Passwort zum Zugriff auf die SQL-Datenbank an."),
                                 QStringLiteral("Enter the password to access the SQL database.")));
    m_cmdTestSQL->setText(QStringLiteral("Test"));
    m_cmdHelp->setText(Tr(QStringLiteral("&Hilfe"), QStringLiteral("&Help")));
    m_cmdOK->setText(QStringLiteral("&OK"));
    m_cmdCancel->setText(Tr(QStringLiteral("Ab&brechen"), QStringLiteral("&Cancel")));
}

// The frames, the enabled boxes and OK as the form has them.
void frmSettingsDataBase::showForm()
{
    // Without the blockers, setChecked() would emit toggled, and the handlers would report the
    // change to the form as if the user had clicked and call showForm() again. In SQL mode, for
    // example, unticking the Access frame would arrive as setAccessChecked(false). The blockers
    // end with this function, and the frames still enable or disable their children meanwhile.
    const QSignalBlocker blockAccess(m_fraAccessDataBase);
    const QSignalBlocker blockSql(m_fraSQLDataBase);
    m_fraAccessDataBase->setChecked(m_form.mode() == DatabaseSettingsForm::Mode::Access);
    m_fraSQLDataBase->setChecked(m_form.mode() == DatabaseSettingsForm::Mode::Sql);
    m_cmdOK->setEnabled(m_form.okEnabled());
}

// Runs on each change of any box and rebuilds the complete set of fields. The form is updated
// before showForm(), so that the OK button reflects the new values.
void frmSettingsDataBase::onFieldsEdited()
{
    DatabaseSettingsForm::Fields fields;
    fields.fileName = m_txtFileName->text();
    fields.server = m_txtServer->text();
    fields.port = m_txtPort->text();
    fields.dataBaseName = m_txtDataBaseName->text();
    fields.userName = m_txtUserName->text();
    fields.password = m_txtPassword->text();
    m_form.setFields(fields);
    qint32 port = 0;
    // Only the success of the parsing counts here; the number itself is dropped.
    m_lblPortHint->setVisible(!ParsePortText(fields.port, &port));
    // Both results are cleared whichever box was edited, so no message remains beside values it
    // was not made for.
    m_lblAccessResult->clear();
    m_lblSqlResult->clear();
    showForm();
}

// Writes green or red text into the label of the tested frame. Clearing the label later leaves the
// colour in place, which does not show on an empty label and is set anew by the next test.
void frmSettingsDataBase::showTestResult(QLabel* label, bool passed)
{
    label->setStyleSheet(passed ? QStringLiteral("color: #006000") : QStringLiteral("color: #b00000"));
    label->setText(passed ? Tr(QStringLiteral("Test erfolgreich"), QStringLiteral("Test passed"))
                          : Tr(QStringLiteral("Test fehlgeschlagen"), QStringLiteral("Test failed")));
}

// The form saves first, and the window closes only if that worked. After a failure the message
// appears and the dialog stays open with its entries, so the user can try again or cancel.
void frmSettingsDataBase::accept()
{
    if (!m_form.accept()) {
        ShowMessage(Tr(QStringLiteral("Die Einstellungen konnten nicht gespeichert werden."),
                       QStringLiteral("The settings could not be saved.")),
                    MsgBox::Critical, Tr(QStringLiteral("Datenbank-Einstellungen"), QStringLiteral("Database settings")));
        return;
    }
    QDialog::accept();
}

// OK, Cancel and the close button all end here, so the window position is saved in each case.
void frmSettingsDataBase::done(int result)
{
    SaveDialogPlacement(this);
    QDialog::done(result);
}
