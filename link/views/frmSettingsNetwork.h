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
class clsCommonPublicIPAds;

// The network settings: local adapter, public address (looked up while the
// dialog is open), link ports, mirror connection and key phrase. Edits a copy
// of the stored NetworkSettings; OK stores it and closes.
class frmSettingsNetwork final : public QDialog {
    Q_OBJECT
public:
    using AddressSource = std::function<QStringList()>;

    // addresses: the machine's own addresses (tests pass their own).
    explicit frmSettingsNetwork(int instanceNumber, QWidget* parent = nullptr,
                                   AddressSource addresses = MachineAddresses);
    ~frmSettingsNetwork() override;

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
    void onAdapterChanged();
    void updateServerAddress();
    void onLookupFinished(const QString& address);
    bool checkPortField(QLineEdit* field);
    QString serverAddress() const;

    NetworkSettings m_settings;
    AdapterList m_adapters;
    AddressSource m_addressSource;
    clsCommonPublicIPAds* m_lookup = nullptr;
    bool m_serverAddressShown = false;
    QHash<QLineEdit*, QLabel*> m_portHints;

    QGroupBox* m_fraNetwork = nullptr;
    QLabel* m_lblAdapter = nullptr;
    QComboBox* m_cboAdapter = nullptr;
    QLabel* m_lblPublic = nullptr;
    QLineEdit* m_txtPublicIPAds = nullptr;
    QProgressBar* m_lookupProgress = nullptr;
    QLabel* m_lblLookup = nullptr;
    QPushButton* m_cmdStopLookup = nullptr;

    QGroupBox* m_fraDevices = nullptr;
    QLabel* m_lblPort = nullptr;
    QLineEdit* m_txtPort = nullptr;
    QLabel* m_lblServerAddress = nullptr;
    QLineEdit* m_txtServerAddress = nullptr;
    QPushButton* m_cmdCopyServer = nullptr;
    QLabel* m_lblAnswerPort = nullptr;
    QLineEdit* m_txtAnswerPort = nullptr;
    QLabel* m_lblCallBackPort = nullptr;
    QLineEdit* m_txtCallBackPort = nullptr;

    QGroupBox* m_fraMirror = nullptr;
    QLabel* m_lblMirrorLocalPort = nullptr;
    QLineEdit* m_txtMirrorLocalPort = nullptr;
    QLabel* m_lblMirrorAddress = nullptr;
    QLineEdit* m_txtMirrorAddress = nullptr;
    QLabel* m_lblMirrorRemotePort = nullptr;
    QLineEdit* m_txtMirrorRemotePort = nullptr;

    QGroupBox* m_fraEncryption = nullptr;
    QLabel* m_lblPhrase = nullptr;
    QLineEdit* m_txtPhrase = nullptr;
    QPushButton* m_cmdShowPhrase = nullptr;
    QPushButton* m_cmdCopyPhrase = nullptr;

    QPushButton* m_cmdHelp = nullptr;
    QPushButton* m_cmdCancel = nullptr;
    QPushButton* m_cmdOK = nullptr;
};
