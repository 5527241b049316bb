#pragma once

#include "actions/ActionSettings.h"
#include "register/DeviceEntry.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

// What runs for every applied report: exports, batch files, the environment
// variable, beep, sound and speech. Edits a copy of the running program's
// ActionSettings; OK stores it and hands it back (settingsAccepted). Sound,
// speech and the file choices can be tried out on the spot.
class frmSettingsActions final : public QDialog {
    Q_OBJECT
public:
    using EntrySource = std::function<DeviceEntry()>;
    using SaveDialog = std::function<QString(const QString& extension, const QString& kind, const QString& currentPath)>;

    // firstEntry: the device of the table's first row, for the spoken test
    // sentence (an empty entry when the table is empty).
    frmSettingsActions(const ActionSettings& settings, EntrySource firstEntry, QWidget* parent = nullptr);

    const ActionSettings& settings() const { return m_settings; }
    // Tests answer the save-file dialog with this.
    void setSaveDialog(SaveDialog dialog) { m_saveDialog = std::move(dialog); }

    void accept() override;

    // The batch pattern without its placeholder groups ("<...>"), as it is
    // offered to the save-file dialog.
    static QString WithoutPlaceholders(QString pattern);
    // The pattern for the folder of a chosen file: folder + "<DeviceName>*.bat".
    static QString BatchPatternFor(const QString& chosenFile);

signals:
    void settingsAccepted(const ActionSettings& settings);

protected:
    void done(int result) override;

private:
    void buildControls();
    void setCaptions();
    void showSettings();
    void chooseFile(QLineEdit* box, const QString& extension, const QString& kind);
    void chooseBatchFolder();
    void speakTestSentence();

    ActionSettings m_settings;
    EntrySource m_firstEntry;
    SaveDialog m_saveDialog;

    QGroupBox* m_fraExport = nullptr;
    QCheckBox* m_chkExportCSV = nullptr;
    QLabel* m_lblCSVFileName = nullptr;
    QLineEdit* m_txtCSVFileName = nullptr;
    QPushButton* m_cmdExportCSV = nullptr;
    QCheckBox* m_chkExportHTML = nullptr;
    QLabel* m_lblHTMLFileName = nullptr;
    QLineEdit* m_txtHTMLFileName = nullptr;
    QPushButton* m_cmdExportHTML = nullptr;

    QGroupBox* m_fraBatchJobs = nullptr;
    QCheckBox* m_chkUpdateBat = nullptr;
    QLabel* m_lblBatFilePath = nullptr;
    QLineEdit* m_txtBatFilePath = nullptr;
    QPushButton* m_cmdUpdateBat = nullptr;

    QGroupBox* m_fraEnvVars = nullptr;
    QCheckBox* m_chkUpdateEnvVars = nullptr;
    QLabel* m_lblEnvVarNames = nullptr;
    QLineEdit* m_txtEnvVarNames = nullptr;
    QLabel* m_lblEnvVarValues = nullptr;
    QLineEdit* m_txtEnvVarValues = nullptr;

    QGroupBox* m_fraSound = nullptr;
    QCheckBox* m_chkBeep = nullptr;
    QCheckBox* m_chkPlaySound = nullptr;
    QLabel* m_lblSoundFile = nullptr;
    QLineEdit* m_txtSoundFile = nullptr;
    QPushButton* m_cmdSoundFile = nullptr;
    QPushButton* m_cmdPlaySound = nullptr;
    QCheckBox* m_chkSpeak = nullptr;
    QLabel* m_lblSpeakPattern = nullptr;
    QLineEdit* m_txtSpeakPattern = nullptr;
    QPushButton* m_cmdSpeak = nullptr;
    QLabel* m_lblVoices = nullptr;
    QComboBox* m_cboVoices = nullptr;
    QLabel* m_lblVolume = nullptr;
    QSlider* m_sldVolume = nullptr;
    QLabel* m_lblRate = nullptr;
    QSlider* m_sldRate = nullptr;

    QPushButton* m_cmdHelp = nullptr;
    QPushButton* m_cmdOK = nullptr;
    QPushButton* m_cmdCancel = nullptr;
};
