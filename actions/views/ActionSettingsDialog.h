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
class ActionSettingsDialog final : public QDialog {
    Q_OBJECT
public:
    using EntrySource = std::function<DeviceEntry()>;
    using SaveDialog = std::function<QString(const QString& extension, const QString& kind, const QString& currentPath)>;

    // firstEntry: the device of the table's first row, for the spoken test
    // sentence (an empty entry when the table is empty).
    ActionSettingsDialog(const ActionSettings& settings, EntrySource firstEntry, QWidget* parent = nullptr);

    const ActionSettings& settings() const { return m_settings; }
    // Tests answer the save-file dialog with this.
    void setSaveDialog(SaveDialog dialog) { m_saveDialog = std::move(dialog); }

    void accept() override;

    // The batch pattern without its placeholder groups ("<...>"), as it is
    // offered to the save-file dialog.
    static QString withoutPlaceholders(QString pattern);
    // The pattern for the folder of a chosen file: folder + "<DeviceName>*.bat".
    static QString batchPatternFor(const QString& chosenFile);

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

    QGroupBox* m_exportGroup = nullptr;
    QCheckBox* m_exportCSVCheck = nullptr;
    QLabel* m_csvFileNameLabel = nullptr;
    QLineEdit* m_csvFileNameEdit = nullptr;
    QPushButton* m_exportCSVButton = nullptr;
    QCheckBox* m_exportHTMLCheck = nullptr;
    QLabel* m_htmlFileNameLabel = nullptr;
    QLineEdit* m_htmlFileNameEdit = nullptr;
    QPushButton* m_exportHTMLButton = nullptr;

    QGroupBox* m_batchJobsGroup = nullptr;
    QCheckBox* m_updateBatCheck = nullptr;
    QLabel* m_batFilePathLabel = nullptr;
    QLineEdit* m_batFilePathEdit = nullptr;
    QPushButton* m_updateBatButton = nullptr;

    QGroupBox* m_envVarsGroup = nullptr;
    QCheckBox* m_updateEnvVarsCheck = nullptr;
    QLabel* m_envVarNamesLabel = nullptr;
    QLineEdit* m_envVarNamesEdit = nullptr;
    QLabel* m_envVarValuesLabel = nullptr;
    QLineEdit* m_envVarValuesEdit = nullptr;

    QGroupBox* m_soundGroup = nullptr;
    QCheckBox* m_beepCheck = nullptr;
    QCheckBox* m_playSoundCheck = nullptr;
    QLabel* m_soundFileLabel = nullptr;
    QLineEdit* m_soundFileEdit = nullptr;
    QPushButton* m_soundFileButton = nullptr;
    QPushButton* m_playSoundButton = nullptr;
    QCheckBox* m_speakCheck = nullptr;
    QLabel* m_speakPatternLabel = nullptr;
    QLineEdit* m_speakPatternEdit = nullptr;
    QPushButton* m_speakButton = nullptr;
    QLabel* m_voicesLabel = nullptr;
    QComboBox* m_voicesCombo = nullptr;
    QLabel* m_volumeLabel = nullptr;
    QSlider* m_volumeSlider = nullptr;
    QLabel* m_rateLabel = nullptr;
    QSlider* m_rateSlider = nullptr;

    QPushButton* m_helpButton = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};
