#include "actions/views/ActionSettingsDialog.h"

#include "actions/SoundPlayer.h"
#include "actions/SpeechVoice.h"
#include "actions/views/ShowSaveDialog.h"
#include "register/ExpandPlaceholders.h"
#include "shell/CurrentFrontend.h"
#include "shell/Language.h"
#include "shell/views/SettingsDialogFrame.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

namespace {
const QString kFormName = QStringLiteral("frmSettingsActions");

// The voice list as fillVoiceList fills it: a locked list takes no choice.
class ComboVoiceList final : public VoiceListControl {
public:
    explicit ComboVoiceList(QComboBox* box) : m_box(box) {}
    void addItem(const QString& text) override { m_box->addItem(text); }
    int count() const override { return m_box->count(); }
    void setLocked(bool locked) override { m_box->setProperty("locked", locked); }
    void setEnabled(bool enabled) override { m_box->setEnabled(enabled); }
    void setCurrentIndex(int index) override { m_box->setCurrentIndex(index); }

private:
    QComboBox* m_box;
};

// A rule tool tip: two lines, then each placeholder on a line of its own.
QString ruleTip(const QString& first, const QString& second, const QStringList& placeholders)
{
    return (QStringList{first, second} + placeholders).join(QLatin1Char('\n'));
}

QPushButton* pictureButton(QWidget* parent, QStyle::StandardPixmap picture)
{
    auto* button = new QPushButton(parent);
    button->setIcon(parent->style()->standardIcon(picture));
    button->setFixedWidth(32);
    return button;
}
}  // namespace

ActionSettingsDialog::ActionSettingsDialog(const ActionSettings& settings, EntrySource firstEntry, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_firstEntry(std::move(firstEntry))
{
    setObjectName(kFormName);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    m_saveDialog = [this](const QString& extension, const QString& kind, const QString& currentPath) {
        return showSaveDialog(extension, kind, currentPath, this);
    };
    buildControls();
    setCaptions();
    restoreDialogPlacement(this, translated(QStringLiteral("Aktionen bei Aktualisierung von IP-Adressen"),
                                    QStringLiteral("Actions on updating IP addresses")));
    showSettings();

    connect(m_exportCSVButton, &QPushButton::clicked, this, [this] {
        chooseFile(m_csvFileNameEdit, QStringLiteral(".csv"), translated(QStringLiteral("CSV-Datei"), QStringLiteral("CSV file")));
    });
    connect(m_exportHTMLButton, &QPushButton::clicked, this, [this] {
        chooseFile(m_htmlFileNameEdit, QStringLiteral(".html"), translated(QStringLiteral("HTML-Datei"), QStringLiteral("HTML file")));
    });
    connect(m_soundFileButton, &QPushButton::clicked, this, [this] {
        chooseFile(m_soundFileEdit, QStringLiteral(".wav"), translated(QStringLiteral("WAV-Datei"), QStringLiteral("WAV file")));
    });
    connect(m_updateBatButton, &QPushButton::clicked, this, &ActionSettingsDialog::chooseBatchFolder);
    connect(m_playSoundButton, &QPushButton::clicked, this, [this] {
        QString reason;
        if (!playWavFile(m_soundFileEdit->text(), false, &reason))
            showMessage(reason, MessageStyle::Warning, translated(QStringLiteral("Sound abspielen"), QStringLiteral("Play sound")));
    });
    connect(m_speakButton, &QPushButton::clicked, this, &ActionSettingsDialog::speakTestSentence);
}

void ActionSettingsDialog::buildControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto pathRow = [](QGridLayout* grid, int row, QLabel*& label, QLineEdit*& box, QWidget* parent) {
        label = new QLabel(parent);
        box = new QLineEdit(parent);
        box->setMinimumWidth(360);
        label->setBuddy(box);
        grid->addWidget(label, row, 0);
        grid->addWidget(box, row, 1);
    };

    m_exportGroup = new QGroupBox(this);
    auto* exportGrid = new QGridLayout(m_exportGroup);
    m_exportCSVCheck = new QCheckBox(m_exportGroup);
    exportGrid->addWidget(m_exportCSVCheck, 0, 0, 1, 3);
    pathRow(exportGrid, 1, m_csvFileNameLabel, m_csvFileNameEdit, m_exportGroup);
    m_exportCSVButton = pictureButton(m_exportGroup, QStyle::SP_DialogSaveButton);
    exportGrid->addWidget(m_exportCSVButton, 1, 2);
    m_exportHTMLCheck = new QCheckBox(m_exportGroup);
    exportGrid->addWidget(m_exportHTMLCheck, 2, 0, 1, 3);
    pathRow(exportGrid, 3, m_htmlFileNameLabel, m_htmlFileNameEdit, m_exportGroup);
    m_exportHTMLButton = pictureButton(m_exportGroup, QStyle::SP_DialogSaveButton);
    exportGrid->addWidget(m_exportHTMLButton, 3, 2);
    layout->addWidget(m_exportGroup);

    m_batchJobsGroup = new QGroupBox(this);
    auto* batchGrid = new QGridLayout(m_batchJobsGroup);
    m_updateBatCheck = new QCheckBox(m_batchJobsGroup);
    batchGrid->addWidget(m_updateBatCheck, 0, 0, 1, 3);
    pathRow(batchGrid, 1, m_batFilePathLabel, m_batFilePathEdit, m_batchJobsGroup);
    m_updateBatButton = pictureButton(m_batchJobsGroup, QStyle::SP_DirOpenIcon);
    batchGrid->addWidget(m_updateBatButton, 1, 2);
    layout->addWidget(m_batchJobsGroup);

    m_envVarsGroup = new QGroupBox(this);
    auto* envGrid = new QGridLayout(m_envVarsGroup);
    m_updateEnvVarsCheck = new QCheckBox(m_envVarsGroup);
    envGrid->addWidget(m_updateEnvVarsCheck, 0, 0, 1, 3);
    pathRow(envGrid, 1, m_envVarNamesLabel, m_envVarNamesEdit, m_envVarsGroup);
    pathRow(envGrid, 2, m_envVarValuesLabel, m_envVarValuesEdit, m_envVarsGroup);
    envGrid->setColumnMinimumWidth(2, 32);
    layout->addWidget(m_envVarsGroup);

    m_soundGroup = new QGroupBox(this);
    auto* soundGrid = new QGridLayout(m_soundGroup);
    m_beepCheck = new QCheckBox(m_soundGroup);
    soundGrid->addWidget(m_beepCheck, 0, 0, 1, 4);
    m_playSoundCheck = new QCheckBox(m_soundGroup);
    soundGrid->addWidget(m_playSoundCheck, 1, 0, 1, 4);
    pathRow(soundGrid, 2, m_soundFileLabel, m_soundFileEdit, m_soundGroup);
    m_soundFileButton = pictureButton(m_soundGroup, QStyle::SP_DialogOpenButton);
    m_playSoundButton = pictureButton(m_soundGroup, QStyle::SP_MediaPlay);
    soundGrid->addWidget(m_soundFileButton, 2, 2);
    soundGrid->addWidget(m_playSoundButton, 2, 3);
    m_speakCheck = new QCheckBox(m_soundGroup);
    soundGrid->addWidget(m_speakCheck, 3, 0, 1, 4);
    pathRow(soundGrid, 4, m_speakPatternLabel, m_speakPatternEdit, m_soundGroup);
    m_speakButton = pictureButton(m_soundGroup, QStyle::SP_MediaVolume);
    soundGrid->addWidget(m_speakButton, 4, 3);
    m_voicesLabel = new QLabel(m_soundGroup);
    m_voicesCombo = new QComboBox(m_soundGroup);
    m_voicesLabel->setBuddy(m_voicesCombo);
    soundGrid->addWidget(m_voicesLabel, 5, 0);
    soundGrid->addWidget(m_voicesCombo, 5, 1);
    m_volumeLabel = new QLabel(m_soundGroup);
    m_volumeSlider = new QSlider(Qt::Horizontal, m_soundGroup);
    m_volumeSlider->setRange(0, 100);
    m_volumeSlider->setTickPosition(QSlider::TicksBelow);
    m_volumeSlider->setTickInterval(10);
    m_volumeLabel->setBuddy(m_volumeSlider);
    soundGrid->addWidget(m_volumeLabel, 6, 0);
    soundGrid->addWidget(m_volumeSlider, 6, 1);
    m_rateLabel = new QLabel(m_soundGroup);
    m_rateSlider = new QSlider(Qt::Horizontal, m_soundGroup);
    m_rateSlider->setRange(-10, 10);
    m_rateSlider->setTickPosition(QSlider::TicksBelow);
    m_rateSlider->setTickInterval(1);
    m_rateLabel->setBuddy(m_rateSlider);
    soundGrid->addWidget(m_rateLabel, 7, 0);
    soundGrid->addWidget(m_rateSlider, 7, 1);
    layout->addWidget(m_soundGroup);

    const DialogButtons buttons = addDialogButtons(this, layout);
    m_helpButton = buttons.help;
    m_okButton = buttons.ok;
    m_cancelButton = buttons.cancel;

    setControlNames({
        {m_exportGroup, "fraExport"}, {m_exportCSVCheck, "chkExportCSV"}, {m_csvFileNameEdit, "txtCSVFileName"},
        {m_exportCSVButton, "cmdExportCSV"}, {m_exportHTMLCheck, "chkExportHTML"}, {m_htmlFileNameEdit, "txtHTMLFileName"},
        {m_exportHTMLButton, "cmdExportHTML"}, {m_batchJobsGroup, "fraBatchJobs"}, {m_updateBatCheck, "chkUpdateBat"},
        {m_batFilePathEdit, "txtBatFilePath"}, {m_updateBatButton, "cmdUpdateBat"}, {m_envVarsGroup, "fraEnvVars"},
        {m_updateEnvVarsCheck, "chkUpdateEnvVars"}, {m_envVarNamesEdit, "txtEnvVarNames"},
        {m_envVarValuesEdit, "txtEnvVarValues"}, {m_soundGroup, "fraSound"}, {m_beepCheck, "chkBeep"},
        {m_playSoundCheck, "chkPlaySound"}, {m_soundFileEdit, "txtSoundFile"}, {m_soundFileButton, "cmdSoundFile"},
        {m_playSoundButton, "cmdPlaySound"}, {m_speakCheck, "chkSpeak"}, {m_speakPatternEdit, "txtSpeakPattern"},
        {m_speakButton, "cmdSpeak"}, {m_voicesCombo, "cboVoices"}, {m_volumeLabel, "lblVolume"}, {m_volumeSlider, "sldVolume"},
        {m_rateLabel, "lblRate"}, {m_rateSlider, "sldRate"}});
}

void ActionSettingsDialog::setCaptions()
{
    m_exportGroup->setTitle(translated(QStringLiteral("Export der Daten"), QStringLiteral("Export of data")));
    m_exportCSVCheck->setText(translated(QStringLiteral("Export als CSV-Datei"), QStringLiteral("Export as CSV file")));
    m_csvFileNameLabel->setText(translated(QStringLiteral("&CSV-Dateiname"), QStringLiteral("&CSV file name")));
    m_exportHTMLCheck->setText(translated(QStringLiteral("Export als HTML-Datei"), QStringLiteral("Export as HTML file")));
    m_htmlFileNameLabel->setText(translated(QStringLiteral("&HTML-Dateiname"), QStringLiteral("&HTML file name")));
    m_batchJobsGroup->setTitle(translated(QStringLiteral("Aktualisierung von Batch-Dateien"), QStringLiteral("Batch file update")));
    m_updateBatCheck->setText(translated(QStringLiteral("&Batch-Dateien aktualisieren"), QStringLiteral("Update &batch files")));
    m_batFilePathLabel->setText(translated(QStringLiteral("&Batch-Dateien"), QStringLiteral("&Batch files")));
    m_envVarsGroup->setTitle(translated(QStringLiteral("Aktualisierung von Umgebungsvariablen"), QStringLiteral("Update of environment variables")));
    m_updateEnvVarsCheck->setText(translated(QStringLiteral("Umgebungs&variablen aktualisieren"), QStringLiteral("Update environment &variables")));
    m_envVarNamesLabel->setText(translated(QStringLiteral("Namen der Variabl."), QStringLiteral("Names of variabl.")));
    m_envVarValuesLabel->setText(translated(QStringLiteral("Werte der Variabl."), QStringLiteral("Values of variabl.")));
    m_soundGroup->setTitle(translated(QStringLiteral("Akustische Signalisierung"), QStringLiteral("Audible indications")));
    m_beepCheck->setText(translated(QStringLiteral("Signalton"), QStringLiteral("Signal tone")));
    m_playSoundCheck->setText(translated(QStringLiteral("Sound-Datei abspielen"), QStringLiteral("Play audio file")));
    m_soundFileLabel->setText(translated(QStringLiteral("Sound-Datei"), QStringLiteral("Sound file")));
    m_speakCheck->setText(translated(QStringLiteral("Sprachansage"), QStringLiteral("Audible message")));
    m_speakPatternLabel->setText(translated(QStringLiteral("Muster für Ansage"), QStringLiteral("Pattern for msg")));
    m_voicesLabel->setText(translated(QStringLiteral("Stimme"), QStringLiteral("Voice")));
    m_volumeLabel->setText(translated(QStringLiteral("Lautstärke"), QStringLiteral("Volume")));
    m_rateLabel->setText(translated(QStringLiteral("Geschwindigkeit"), QStringLiteral("Speed")));
    m_okButton->setText(QStringLiteral("&OK"));
    m_cancelButton->setText(translated(QStringLiteral("&Abbrechen"), QStringLiteral("&Cancel")));
    m_helpButton->setText(translated(QStringLiteral("&Hilfe"), QStringLiteral("&Help")));

    const QStringList names = {QStringLiteral("<SerialNumber>"), QStringLiteral("<DeviceName>")};
    const QString secondLine = translated(QStringLiteral("Das Muster sollte einen der folgenden Platzhalter beinhalten:"),
                                  QStringLiteral("The pattern should contain one of the following placeholders:"));
    m_batFilePathEdit->setToolTip(ruleTip(
        translated(QStringLiteral("Geben Sie hier Pfad und Dateinamen-Muster für die Aktualisierung von Batch-Dateien an."),
           QStringLiteral("Enter here path and filename pattern for updating batch files.")),
        translated(QStringLiteral("Das Dateinamen-Muster sollte einen der folgenden Platzhalter beinhalten:"),
           QStringLiteral("The filename pattern should contain one of the following placeholders:")),
        names));
    m_envVarNamesEdit->setToolTip(ruleTip(translated(QStringLiteral("Geben Sie hier ein Muster für den Namen von Umgebungsvariablen an."),
                                            QStringLiteral("Enter here a pattern for the name of environment variables.")),
                                         secondLine, names));
    m_envVarValuesEdit->setToolTip(ruleTip(
        translated(QStringLiteral("Geben Sie hier ein Muster für den Wert von Umgebungsvariablen an."),
           QStringLiteral("Enter here a pattern for the value of environment variables.")),
        secondLine,
        {QStringLiteral("<GprsIpAddress>"), QStringLiteral("<LanIpAddress>"), QStringLiteral("<LastIpAds>"),
         QStringLiteral("<RemotePort>"), QStringLiteral("<VdSGprsPort>"), QStringLiteral("<VdSLanPort>")}));
    m_speakPatternEdit->setToolTip(ruleTip(translated(QStringLiteral("Geben Sie hier ein Muster für die Sprachansage an."),
                                             QStringLiteral("Enter here a pattern for the audible message.")),
                                          secondLine, {QStringLiteral("<DeviceName>"), QStringLiteral("<SerialNumber>")}));

    m_exportCSVCheck->setToolTip(translated(QStringLiteral("Schreibt die Gerätetabelle bei jeder Aktualisierung in eine CSV-Datei."),
                                  QStringLiteral("Writes the device table to a CSV file on every update.")));
    m_csvFileNameEdit->setToolTip(translated(QStringLiteral("Pfad und Name der CSV-Datei."), QStringLiteral("Path and name of the CSV file.")));
    m_exportHTMLCheck->setToolTip(translated(QStringLiteral("Schreibt die Gerätetabelle bei jeder Aktualisierung in eine HTML-Datei."),
                                   QStringLiteral("Writes the device table to an HTML file on every update.")));
    m_htmlFileNameEdit->setToolTip(translated(QStringLiteral("Pfad und Name der HTML-Datei."), QStringLiteral("Path and name of the HTML file.")));
    m_updateBatCheck->setToolTip(translated(QStringLiteral("Schreibt die Adresse des Geräts in seine Batch-Dateien."),
                                  QStringLiteral("Writes the device's address into its batch files.")));
    m_updateEnvVarsCheck->setToolTip(translated(QStringLiteral("Setzt eine Umgebungsvariable mit der Adresse des Geräts."),
                                      QStringLiteral("Sets an environment variable to the device's address.")));
    m_beepCheck->setToolTip(translated(QStringLiteral("Gibt bei jeder Aktualisierung einen Signalton aus."),
                             QStringLiteral("Sounds a signal tone on every update.")));
    m_playSoundCheck->setToolTip(translated(QStringLiteral("Spielt bei jeder Aktualisierung die Sound-Datei ab."),
                                  QStringLiteral("Plays the sound file on every update.")));
    m_soundFileEdit->setToolTip(translated(QStringLiteral("Pfad und Name der WAV-Datei, die abgespielt wird."),
                                  QStringLiteral("Path and name of the WAV file that is played.")));
    m_speakCheck->setToolTip(translated(QStringLiteral("Sagt bei jeder Aktualisierung einen Satz an."),
                              QStringLiteral("Speaks a sentence on every update.")));
    m_exportCSVButton->setToolTip(translated(QStringLiteral("CSV-Datei wählen"), QStringLiteral("Choose the CSV file")));
    m_exportHTMLButton->setToolTip(translated(QStringLiteral("HTML-Datei wählen"), QStringLiteral("Choose the HTML file")));
    m_updateBatButton->setToolTip(translated(QStringLiteral("Verzeichnis der Batch-Dateien wählen"), QStringLiteral("Choose the folder of the batch files")));
    m_soundFileButton->setToolTip(translated(QStringLiteral("WAV-Datei wählen"), QStringLiteral("Choose the WAV file")));
    m_playSoundButton->setToolTip(translated(QStringLiteral("WAV-Datei abspielen"), QStringLiteral("Play the WAV file")));
    m_speakButton->setToolTip(translated(QStringLiteral("Ansage probehalber sprechen"), QStringLiteral("Speak the message as a test")));
}

void ActionSettingsDialog::showSettings()
{
    m_exportCSVCheck->setChecked(m_settings.exportCsv);
    m_csvFileNameEdit->setText(m_settings.exportCsvPath);
    m_exportHTMLCheck->setChecked(m_settings.exportHtml);
    m_htmlFileNameEdit->setText(m_settings.exportHtmlPath);
    m_updateBatCheck->setChecked(m_settings.updateBat);
    m_batFilePathEdit->setText(m_settings.updateBatPattern);
    m_updateEnvVarsCheck->setChecked(m_settings.updateEnvVars);
    m_envVarNamesEdit->setText(m_settings.envVarNames);
    m_envVarValuesEdit->setText(m_settings.envVarValues);
    m_beepCheck->setChecked(m_settings.beep);
    m_playSoundCheck->setChecked(m_settings.playSound);
    m_soundFileEdit->setText(m_settings.soundFile);
    m_speakCheck->setChecked(m_settings.speak);
    m_speakPatternEdit->setText(m_settings.speakPattern);
    ComboVoiceList voices(m_voicesCombo);
    fillVoiceList(voices);
    if (m_settings.voice >= 0 && m_settings.voice < m_voicesCombo->count())
        m_voicesCombo->setCurrentIndex(m_settings.voice);
    m_volumeSlider->setValue(m_settings.volume);
    m_rateSlider->setValue(m_settings.rate);
}

void ActionSettingsDialog::chooseFile(QLineEdit* box, const QString& extension, const QString& kind)
{
    const QString chosen = m_saveDialog(extension, kind, box->text());
    if (!chosen.isEmpty())
        box->setText(chosen);
}

QString ActionSettingsDialog::withoutPlaceholders(QString pattern)
{
    for (;;) {
        const qsizetype open = pattern.indexOf(QLatin1Char('<'));
        if (open < 0)
            break;
        const qsizetype close = pattern.indexOf(QLatin1Char('>'), open + 1);
        if (close < 0)
            break;
        pattern.remove(pattern.mid(open, close - open + 1));
    }
    return pattern;
}

QString ActionSettingsDialog::batchPatternFor(const QString& chosenFile)
{
    const QString folder = QDir::toNativeSeparators(QFileInfo(chosenFile).path());
    const QString separator = QDir::separator();
    return (folder.endsWith(separator) ? folder : folder + separator) + QStringLiteral("<DeviceName>*.bat");
}

void ActionSettingsDialog::chooseBatchFolder()
{
    const QString chosen = m_saveDialog(QStringLiteral(".bat"), translated(QStringLiteral("Pfad auf Batch-Dateien"), QStringLiteral("path to batch files")),
                                        withoutPlaceholders(m_batFilePathEdit->text()));
    if (!chosen.isEmpty())
        m_batFilePathEdit->setText(batchPatternFor(chosen));
}

void ActionSettingsDialog::speakTestSentence()
{
    const DeviceEntry entry = m_firstEntry ? m_firstEntry() : DeviceEntry{};
    const QString text = expandPlaceholders(entry, m_speakPatternEdit->text());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString reason;
    const bool spoken = speak(text, static_cast<qint16>(qMax(0, m_voicesCombo->currentIndex())),
                              static_cast<qint16>(m_rateSlider->value()), static_cast<qint16>(m_volumeSlider->value()), &reason);
    QApplication::restoreOverrideCursor();
    if (!spoken) {
        showMessage(translated(QStringLiteral("Die Ansage konnte nicht gesprochen werden: "),
                               QStringLiteral("The message could not be spoken: "))
                        + reason,
                    MessageStyle::Warning, translated(QStringLiteral("Ansage"), QStringLiteral("Audible message")));
    }
}

void ActionSettingsDialog::accept()
{
    ActionSettings edited;
    edited.exportCsv = m_exportCSVCheck->isChecked();
    edited.exportCsvPath = m_csvFileNameEdit->text();
    edited.exportHtml = m_exportHTMLCheck->isChecked();
    edited.exportHtmlPath = m_htmlFileNameEdit->text();
    edited.updateBat = m_updateBatCheck->isChecked();
    edited.updateBatPattern = m_batFilePathEdit->text();
    edited.updateEnvVars = m_updateEnvVarsCheck->isChecked();
    edited.envVarNames = m_envVarNamesEdit->text();
    edited.envVarValues = m_envVarValuesEdit->text();
    edited.beep = m_beepCheck->isChecked();
    edited.playSound = m_playSoundCheck->isChecked();
    edited.soundFile = m_soundFileEdit->text();
    edited.speak = m_speakCheck->isChecked();
    edited.speakPattern = m_speakPatternEdit->text();
    edited.voice = static_cast<qint16>(qMax(0, m_voicesCombo->currentIndex()));
    edited.volume = static_cast<qint16>(m_volumeSlider->value());
    edited.rate = static_cast<qint16>(m_rateSlider->value());
    saveActionSettings(edited);
    m_settings = edited;
    emit settingsAccepted(m_settings);
    QDialog::accept();
}

void ActionSettingsDialog::done(int result)
{
    saveDialogPlacement(this);
    QDialog::done(result);
}
