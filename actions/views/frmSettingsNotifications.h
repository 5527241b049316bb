#pragma once

#include "actions/NotificationSettings.h"

#include <QDialog>

#include <functional>

class PushNotifier;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Who gets push messages and on which events. Edits a copy of the push
// sender's settings; OK stores it and hands it back to the sender. Test sends
// one message at once to the recipient in the box, saved or not.
class frmSettingsNotifications final : public QDialog {
    Q_OBJECT
public:
    static constexpr int MaxRecipientLength = 30;

    // caption: the main window's caption, named in the test message.
    frmSettingsNotifications(PushNotifier& sender, std::function<QString()> caption, QWidget* parent = nullptr);

    void accept() override;

protected:
    void done(int result) override;

private:
    void buildControls();
    void setCaptions();
    void sendTest();

    PushNotifier& m_sender;
    std::function<QString()> m_caption;
    NotificationSettings m_settings;
    int m_testsPending = 0;

    QGroupBox* m_fraRecipient = nullptr;
    QLabel* m_lblPushOverId = nullptr;
    QLineEdit* m_txtPushOverId = nullptr;
    QGroupBox* m_fraNotifications = nullptr;
    QCheckBox* m_chkProgramStart = nullptr;
    QCheckBox* m_chkProgramTermination = nullptr;
    QCheckBox* m_chkOverDueDevices = nullptr;
    QCheckBox* m_chkMirrorServer = nullptr;
    QLabel* m_lblTestResult = nullptr;
    QPushButton* m_cmdTest = nullptr;
    QPushButton* m_cmdHelp = nullptr;
    QPushButton* m_cmdOK = nullptr;
    QPushButton* m_cmdCancel = nullptr;
};
