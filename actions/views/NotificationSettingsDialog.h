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
class NotificationSettingsDialog final : public QDialog {
    Q_OBJECT
public:
    static constexpr int MaxRecipientLength = 30;

    // caption: the main window's caption, named in the test message.
    NotificationSettingsDialog(PushNotifier& sender, std::function<QString()> caption, QWidget* parent = nullptr);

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

    QGroupBox* m_recipientGroup = nullptr;
    QLabel* m_pushOverIdLabel = nullptr;
    QLineEdit* m_pushOverIdEdit = nullptr;
    QGroupBox* m_notificationsGroup = nullptr;
    QCheckBox* m_programStartCheck = nullptr;
    QCheckBox* m_programTerminationCheck = nullptr;
    QCheckBox* m_overDueDevicesCheck = nullptr;
    QCheckBox* m_mirrorServerCheck = nullptr;
    QLabel* m_testResultLabel = nullptr;
    QPushButton* m_testButton = nullptr;
    QPushButton* m_helpButton = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};
