/*
 * Builds the dialog in code and moves values between its controls and a copy of the settings. The
 * constructor creates the controls, gives them their texts and fills them from m_settings; from
 * then on the controls hold the edits until accept() collects them. Closing runs through done(),
 * with OK or without. A test runs beside this: sendTest() raises m_testsPending, and the sender's
 * messageFinished signal lowers it and fills the result label.
 */
#include "actions/views/frmSettingsNotifications.h"

#include "actions/PushNotifier.h"
#include "shell/Language.h"
#include "shell/TimeText.h"
#include "shell/views/SettingsDialogFrame.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kFormName = QStringLiteral("frmSettingsNotifications");
}

// The sender is kept by reference and must outlive the dialog, while its settings are copied.
frmSettingsNotifications::frmSettingsNotifications(PushNotifier& sender, std::function<QString()> caption,
                                                   QWidget* parent)
    : QDialog(parent), m_sender(sender), m_caption(std::move(caption)), m_settings(sender.settings())
{
    setObjectName(kFormName);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The control pointers are null until buildControls() has run, so it must come before
    // setCaptions() and the filling below.
    buildControls();
    setCaptions();
    RestoreDialogPlacement(this, Tr(QStringLiteral("Einstellungen für Benachrichtigungen"), QStringLiteral("Notification settings")));

    // The limit also cuts text set from code: a stored id of 35 characters would show its first
    // 30, and OK would then store those 30.
    m_txtPushOverId->setMaxLength(MaxRecipientLength);
    m_txtPushOverId->setText(m_settings.PushOverID);
    m_chkProgramStart->setChecked(m_settings.NotifyOnStart);
    m_chkProgramTermination->setChecked(m_settings.NotifyOnTermination);
    m_chkOverDueDevices->setChecked(m_settings.NotifyOnOverdueDevices);
    m_chkMirrorServer->setChecked(m_settings.NotifyOnMirrorServerProblems);

    // With this as context object, Qt drops the connection when the dialog is destroyed, so a late
    // result can't reach a deleted label.
    connect(&m_sender, &PushNotifier::messageFinished, this, [this](bool delivered, int httpStatus, const QString&) {
        if (m_testsPending == 0)
            return;  // a notification of the running program, not this dialog's test
        --m_testsPending;
        // Only the failure text takes the status: 400 gives "Test message not delivered (HTTP
        // 400)".
        m_lblTestResult->setText(delivered ? Tr(QStringLiteral("Test-Meldung zugestellt"), QStringLiteral("Test message delivered"))
                                           : Tr(QStringLiteral("Test-Meldung nicht zugestellt (HTTP %1)"),
                                                QStringLiteral("Test message not delivered (HTTP %1)"))
                                                 .arg(httpStatus));
    });
    connect(m_cmdTest, &QPushButton::clicked, this, &frmSettingsNotifications::sendTest);
}

void frmSettingsNotifications::buildControls()
{
    auto* layout = new QVBoxLayout(this);
    // The dialog follows the layout's size hint and can't be resized by hand; a longer result text
    // widens it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_fraRecipient = new QGroupBox(this);
    auto* recipient = new QGridLayout(m_fraRecipient);
    m_lblPushOverId = new QLabel(m_fraRecipient);
    m_txtPushOverId = new QLineEdit(m_fraRecipient);
    m_txtPushOverId->setMinimumWidth(280);
    m_lblPushOverId->setBuddy(m_txtPushOverId);
    recipient->addWidget(m_lblPushOverId, 0, 0);
    recipient->addWidget(m_txtPushOverId, 0, 1);
    layout->addWidget(m_fraRecipient);

    m_fraNotifications = new QGroupBox(this);
    auto* notifications = new QVBoxLayout(m_fraNotifications);
    m_chkProgramStart = new QCheckBox(m_fraNotifications);
    m_chkProgramTermination = new QCheckBox(m_fraNotifications);
    m_chkOverDueDevices = new QCheckBox(m_fraNotifications);
    m_chkMirrorServer = new QCheckBox(m_fraNotifications);
    // The order in this list is the order on screen, top to bottom.
    for (QCheckBox* box : {m_chkProgramStart, m_chkProgramTermination, m_chkOverDueDevices, m_chkMirrorServer})
        notifications->addWidget(box);
    layout->addWidget(m_fraNotifications);

    m_lblTestResult = new QLabel(this);
    layout->addWidget(m_lblTestResult);

    m_cmdTest = new QPushButton(this);
    // The Test button is created first because it is passed in to join the row with the standard
    // buttons.
    const DialogButtons buttons = AddDialogButtons(this, layout, {m_cmdTest});
    m_cmdHelp = buttons.help;
    m_cmdOK = buttons.ok;
    m_cmdCancel = buttons.cancel;

    SetControlNames({
        {m_fraRecipient, "fraRecipient"}, {m_txtPushOverId, "txtPushOverId"}, {m_fraNotifications, "fraNotifications"},
        {m_chkProgramStart, "chkProgramStart"}, {m_chkProgramTermination, "chkProgramTermination"},
        {m_chkOverDueDevices, "chkOverDueDevices"}, {m_chkMirrorServer, "chkMirrorServer"},
        {m_lblTestResult, "lblTestResult"}, {m_cmdTest, "cmdTest"}});
}

void frmSettingsNotifications::setCaptions()
{
    m_fraRecipient->setTitle(Tr(QStringLiteral("Empfänger"), QStringLiteral("Recipient(s)")));
    m_lblPushOverId->setText(Tr(QStringLiteral("PushOver-ID"), QStringLiteral("PushOver id")));
    m_txtPushOverId->setToolTip(Tr(QStringLiteral("Geben Sie eine 30-stellige Benutzer-ID (beginnend mit einem 'u')"
                                                  "oder eine 30-stellige Gruppe-ID (beginnend mit einem 'g') ein."),
                                   QStringLiteral("Enter a 30 character long user ID (starting with a 'u')"
                                                  "or a character long group ID (starting with a 'g').")));
    m_fraNotifications->setTitle(Tr(QStringLiteral("Benachrichtigung bei..."), QStringLiteral("Notification when...")));
    m_chkProgramStart->setText(Tr(QStringLiteral("Starten des Programms"), QStringLiteral("Program start")));
    m_chkProgramTermination->setText(Tr(QStringLiteral("Beenden des Programms"), QStringLiteral("Program termination")));
    m_chkOverDueDevices->setText(Tr(QStringLiteral("Überfällige Geräte"), QStringLiteral("Overdue devices")));
    m_chkMirrorServer->setText(Tr(QStringLiteral("Störung des Spiegelserver-Betriebs"),
                                  QStringLiteral("Problems with MirrorServer transfer")));
    // These four read the same in both languages.
    m_cmdTest->setText(QStringLiteral("&Test"));
    m_cmdOK->setText(QStringLiteral("&OK"));
    m_cmdCancel->setText(QStringLiteral("&Abbrechen"));
    m_cmdHelp->setText(QStringLiteral("&Hilfe"));
}

void frmSettingsNotifications::sendTest()
{
    const QString title = Tr(QStringLiteral("Test-Meldung"), QStringLiteral("Test message"));
    // Asked for at each test, so the message carries the caption of that moment; with no function
    // set, the text ends after "from ".
    const QString caption = m_caption ? m_caption() : QString();
    // Counted, and the label set, before the send: a result signalled during the call would
    // otherwise be ignored or overwritten by "Sending". Two quick clicks raise the count to 2, and
    // two results bring it back to 0.
    ++m_testsPending;
    m_lblTestResult->setText(Tr(QStringLiteral("Test-Meldung wird gesendet ..."), QStringLiteral("Sending test message ...")));
    m_sender.SendPushMessage(m_txtPushOverId->text(), title,
                             NowText(false) + QStringLiteral(": ") + title + Tr(QStringLiteral(" vom "), QStringLiteral(" from "))
                                 + caption,
                             0, QString());
}

void frmSettingsNotifications::accept()
{
    // Starting from the copy keeps the value of any setting that has no control here.
    NotificationSettings edited = m_settings;
    edited.PushOverID = m_txtPushOverId->text();
    edited.NotifyOnStart = m_chkProgramStart->isChecked();
    edited.NotifyOnTermination = m_chkProgramTermination->isChecked();
    edited.NotifyOnOverdueDevices = m_chkOverDueDevices->isChecked();
    edited.NotifyOnMirrorServerProblems = m_chkMirrorServer->isChecked();
    SaveNotificationSettings(edited);
    // The running sender gets the new values at once, without a restart.
    m_sender.setSettings(edited);
    m_settings = edited;
    // The base call goes on to done(), which saves the placement.
    QDialog::accept();
}

// QDialog's accept() and reject() both end here, so the placement is kept after Cancel too, though
// the edits are dropped. It is saved first, while the dialog has not yet been hidden by the base
// call.
void frmSettingsNotifications::done(int result)
{
    SaveDialogPlacement(this);
    QDialog::done(result);
}
