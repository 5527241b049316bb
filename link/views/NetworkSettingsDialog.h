#pragma once

#include "link/LocalAddresses.h"
#include "link/NetworkSettings.h"

#include <QDialog>
#include <QHash>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class PublicAddressLookup;

// The network settings: local adapter, public address (looked up while the
// dialog is open), link ports, mirror connection and key phrase. Edits a copy
// of the stored NetworkSettings; OK stores it and closes.
class NetworkSettingsDialog final : public QDialog {
    Q_OBJECT
public:
    using AddressSource = std::function<QStringList()>;

    // addresses: the machine's own addresses (tests pass their own).
    explicit NetworkSettingsDialog(QWidget* parent = nullptr, AddressSource addresses = machineAddresses);
    ~NetworkSettingsDialog() override;

    // The values as stored by the last OK (the loaded ones before).
    const NetworkSettings& settings() const { return m_settings; }
    bool lookupRunning() const;

    void accept() override;

signals:
    // The mirror frame, the key phrase or a mirror field changed.
    void mirrorParameterChanged();

protected:
    void done(int result) override;

private:
    void buildControls();
    void setCaptions();
    void fillAdapterList();
    void updateServerAddress();
    void onLookupFinished(const QString& address);
    bool checkPortField(QLineEdit* field);
    QString serverAddress() const;

    NetworkSettings m_settings;
    AdapterList m_adapters;
    AddressSource m_addressSource;
    PublicAddressLookup* m_lookup = nullptr;
    int m_storedAdapterIndex = 0;
    QHash<QLineEdit*, QLabel*> m_portHints;

    QGroupBox* m_networkGroup = nullptr;
    QLabel* m_adapterLabel = nullptr;
    QComboBox* m_adapterCombo = nullptr;
    QLabel* m_publicLabel = nullptr;
    QLineEdit* m_publicAddressEdit = nullptr;
    QProgressBar* m_lookupProgress = nullptr;
    QLabel* m_lookupLabel = nullptr;
    QPushButton* m_stopLookupButton = nullptr;

    QGroupBox* m_devicesGroup = nullptr;
    QLabel* m_portLabel = nullptr;
    QLineEdit* m_portEdit = nullptr;
    QLabel* m_serverAddressLabel = nullptr;
    QLineEdit* m_serverAddressEdit = nullptr;
    QPushButton* m_copyServerButton = nullptr;
    QLabel* m_answerPortLabel = nullptr;
    QLineEdit* m_answerPortEdit = nullptr;
    QLabel* m_callBackPortLabel = nullptr;
    QLineEdit* m_callBackPortEdit = nullptr;

    QGroupBox* m_mirrorGroup = nullptr;
    QLabel* m_mirrorLocalPortLabel = nullptr;
    QLineEdit* m_mirrorLocalPortEdit = nullptr;
    QLabel* m_mirrorAddressLabel = nullptr;
    QLineEdit* m_mirrorAddressEdit = nullptr;
    QLabel* m_mirrorRemotePortLabel = nullptr;
    QLineEdit* m_mirrorRemotePortEdit = nullptr;

    QGroupBox* m_encryptionGroup = nullptr;
    QLabel* m_phraseLabel = nullptr;
    QLineEdit* m_phraseEdit = nullptr;
    QPushButton* m_showPhraseButton = nullptr;
    QPushButton* m_copyPhraseButton = nullptr;

    QLabel* m_nextStartNote = nullptr;
    QPushButton* m_helpButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_okButton = nullptr;
};
