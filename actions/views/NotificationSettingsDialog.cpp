#include "actions/views/NotificationSettingsDialog.h"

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

NotificationSettingsDialog::NotificationSettingsDialog(PushNotifier& sender, std::function<QString()> caption,
                                                   QWidget* parent)
    : QDialog(parent), m_sender(sender), m_caption(std::move(caption)), m_settings(sender.settings())
{
    setObjectName(kFormName);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    buildControls();
    setCaptions();
    restoreDialogPlacement(this, translated(QStringLiteral("Einstellungen für Benachrichtigungen"), QStringLiteral("Notification settings")));

    m_pushOverIdEdit->setMaxLength(MaxRecipientLength);
    m_pushOverIdEdit->setText(m_settings.pushOverId);
    m_programStartCheck->setChecked(m_settings.notifyOnStart);
    m_programTerminationCheck->setChecked(m_settings.notifyOnTermination);
    m_overDueDevicesCheck->setChecked(m_settings.notifyOnOverdueDevices);
    m_mirrorServerCheck->setChecked(m_settings.notifyOnMirrorServerProblems);

    connect(&m_sender, &PushNotifier::messageFinished, this, [this](bool delivered, int httpStatus, const QString&) {
        if (m_testsPending == 0)
            return;  // a notification of the running program, not this dialog's test
        --m_testsPending;
        m_testResultLabel->setText(delivered ? translated(QStringLiteral("Test-Meldung zugestellt"), QStringLiteral("Test message delivered"))
                                           : translated(QStringLiteral("Test-Meldung nicht zugestellt (HTTP %1)"),
                                                QStringLiteral("Test message not delivered (HTTP %1)"))
                                                 .arg(httpStatus));
    });
    connect(m_testButton, &QPushButton::clicked, this, &NotificationSettingsDialog::sendTest);
}

void NotificationSettingsDialog::buildControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_recipientGroup = new QGroupBox(this);
    auto* recipient = new QGridLayout(m_recipientGroup);
    m_pushOverIdLabel = new QLabel(m_recipientGroup);
    m_pushOverIdEdit = new QLineEdit(m_recipientGroup);
    m_pushOverIdEdit->setMinimumWidth(280);
    m_pushOverIdLabel->setBuddy(m_pushOverIdEdit);
    recipient->addWidget(m_pushOverIdLabel, 0, 0);
    recipient->addWidget(m_pushOverIdEdit, 0, 1);
    layout->addWidget(m_recipientGroup);

    m_notificationsGroup = new QGroupBox(this);
    auto* notifications = new QVBoxLayout(m_notificationsGroup);
    m_programStartCheck = new QCheckBox(m_notificationsGroup);
    m_programTerminationCheck = new QCheckBox(m_notificationsGroup);
    m_overDueDevicesCheck = new QCheckBox(m_notificationsGroup);
    m_mirrorServerCheck = new QCheckBox(m_notificationsGroup);
    for (QCheckBox* box : {m_programStartCheck, m_programTerminationCheck, m_overDueDevicesCheck, m_mirrorServerCheck})
        notifications->addWidget(box);
    layout->addWidget(m_notificationsGroup);

    m_testResultLabel = new QLabel(this);
    m_testResultLabel->setWordWrap(true);
    layout->addWidget(m_testResultLabel);

    m_testButton = new QPushButton(this);
    const DialogButtons buttons = addDialogButtons(this, layout, {m_testButton});
    m_helpButton = buttons.help;
    m_okButton = buttons.ok;
    m_cancelButton = buttons.cancel;

    setControlNames({
        {m_recipientGroup, "fraRecipient"}, {m_pushOverIdEdit, "txtPushOverId"}, {m_notificationsGroup, "fraNotifications"},
        {m_programStartCheck, "chkProgramStart"}, {m_programTerminationCheck, "chkProgramTermination"},
        {m_overDueDevicesCheck, "chkOverDueDevices"}, {m_mirrorServerCheck, "chkMirrorServer"},
        {m_testResultLabel, "lblTestResult"}, {m_testButton, "cmdTest"}});
}

void NotificationSettingsDialog::setCaptions()
{
    m_recipientGroup->setTitle(translated(QStringLiteral("Empfänger"), QStringLiteral("Recipient(s)")));
    m_pushOverIdLabel->setText(translated(QStringLiteral("PushOver-ID"), QStringLiteral("PushOver id")));
    m_pushOverIdEdit->setToolTip(translated(QStringLiteral("Geben Sie eine 30-stellige Benutzer-ID (beginnend mit einem 'u')"
                                                  "oder eine 30-stellige Gruppe-ID (beginnend mit einem 'g') ein."),
                                   QStringLiteral("Enter a 30 character long user ID (starting with a 'u')"
                                                  "or a character long group ID (starting with a 'g').")));
    m_notificationsGroup->setTitle(translated(QStringLiteral("Benachrichtigung bei..."), QStringLiteral("Notification when...")));
    m_programStartCheck->setText(translated(QStringLiteral("Starten des Programms"), QStringLiteral("Program start")));
    m_programTerminationCheck->setText(translated(QStringLiteral("Beenden des Programms"), QStringLiteral("Program termination")));
    m_overDueDevicesCheck->setText(translated(QStringLiteral("Überfällige Geräte"), QStringLiteral("Overdue devices")));
    m_mirrorServerCheck->setText(translated(QStringLiteral("Störung des Spiegelserver-Betriebs"),
                                  QStringLiteral("Problems with MirrorServer transfer")));
    // These four read the same in both languages.
    m_testButton->setText(QStringLiteral("&Test"));
    m_okButton->setText(QStringLiteral("&OK"));
    m_cancelButton->setText(translated(QStringLiteral("&Abbrechen"), QStringLiteral("&Cancel")));
    m_helpButton->setText(QStringLiteral("&Hilfe"));
}

void NotificationSettingsDialog::sendTest()
{
    const QString title = translated(QStringLiteral("Test-Meldung"), QStringLiteral("Test message"));
    const QString caption = m_caption ? m_caption() : QString();
    // Without either nothing could be sent: say which is missing and where it goes.
    QStringList missing;
    if (m_sender.token().isEmpty()) {
        missing << translated(QStringLiteral("Es fehlt das Anwendungs-Token des Push-Dienstes (Einstellung \"PushOver\"/\"AppID\")."),
                              QStringLiteral("The push service's application token is missing (setting \"PushOver\"/\"AppID\")."));
    }
    if (m_pushOverIdEdit->text().trimmed().isEmpty()) {
        missing << translated(QStringLiteral("Es fehlt die PushOver-ID des Empfängers: bitte oben eintragen."),
                              QStringLiteral("The recipient's PushOver id is missing: please enter it above."));
    }
    if (!missing.isEmpty()) {
        m_testResultLabel->setText(translated(QStringLiteral("Test-Meldung nicht gesendet. "), QStringLiteral("Test message not sent. "))
                                   + missing.join(QLatin1Char(' ')));
        return;
    }
    ++m_testsPending;
    m_testResultLabel->setText(translated(QStringLiteral("Test-Meldung wird gesendet ..."), QStringLiteral("Sending test message ...")));
    m_sender.sendPushMessage(m_pushOverIdEdit->text(), title,
                             nowText(false) + QStringLiteral(": ") + title + translated(QStringLiteral(" vom "), QStringLiteral(" from "))
                                 + caption,
                             0, QString());
}

void NotificationSettingsDialog::accept()
{
    NotificationSettings edited = m_settings;
    edited.pushOverId = m_pushOverIdEdit->text();
    edited.notifyOnStart = m_programStartCheck->isChecked();
    edited.notifyOnTermination = m_programTerminationCheck->isChecked();
    edited.notifyOnOverdueDevices = m_overDueDevicesCheck->isChecked();
    edited.notifyOnMirrorServerProblems = m_mirrorServerCheck->isChecked();
    saveNotificationSettings(edited);
    m_sender.setSettings(edited);
    m_settings = edited;
    QDialog::accept();
}

void NotificationSettingsDialog::done(int result)
{
    saveDialogPlacement(this);
    QDialog::done(result);
}
