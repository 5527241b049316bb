/*
 * Lets the user edit the actions that run on an update, and try out sound and speech before
 * deciding. The constructor builds the controls, labels them, fills them from m_settings and only
 * then connects the buttons. From there on the controls hold the edited state: the test buttons
 * read them directly, and m_settings stays as it was until accept collects the values, stores them
 * and emits settingsAccepted. File choices go through the replaceable m_saveDialog, and closing
 * passes through done, which keeps the dialog's placement.
 */
#include "actions/views/frmSettingsActions.h"

#include "actions/SoundPlayer.h"
#include "actions/SpeechVoice.h"
#include "actions/views/ShowSaveDialog.h"
#include "register/ExpandPlaceholders.h"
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

// The voice list as FillVoiceList fills it: a locked list takes no choice.
class ComboVoiceList final : public VoiceListControl {
public:
    // The box is borrowed, not owned; showSettings needs this adapter only while it fills the
    // list.
    explicit ComboVoiceList(QComboBox* box) : m_box(box) {}
    void addItem(const QString& text) override { m_box->addItem(text); }
    int count() const override { return m_box->count(); }
    // Only notes the state as a dynamic property on the box; it is setEnabled that stops the user
    // from choosing.
    void setLocked(bool locked) override { m_box->setProperty("locked", locked); }
    void setEnabled(bool enabled) override { m_box->setEnabled(enabled); }
    void setCurrentIndex(int index) override { m_box->setCurrentIndex(index); }

private:
    QComboBox* m_box;
};

// A rule tool tip: two lines, then each placeholder on a line of its own.
QString ruleTip(const QString& first, const QString& second, const QStringList& placeholders)
{
    // Two placeholders give a tip of four lines.
    return (QStringList{first, second} + placeholders).join(QLatin1Char('\n'));
}

// The button belongs to its parent, which deletes it. The fixed width lets the buttons of
// different groups line up.
QPushButton* pictureButton(QWidget* parent, QStyle::StandardPixmap picture)
{
    auto* button = new QPushButton(parent);
    button->setIcon(parent->style()->standardIcon(picture));
    button->setFixedWidth(32);
    return button;
}
}  // namespace

// The order of the steps matters: setCaptions and showSettings use the control pointers that
// buildControls sets, and these are null before it has run.
frmSettingsActions::frmSettingsActions(const ActionSettings& settings, EntrySource firstEntry, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_firstEntry(std::move(firstEntry))
{
    setObjectName(kFormName);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The default way to ask for a file. chooseFile and chooseBatchFolder look up m_saveDialog at
    // each click, so a replacement given to setSaveDialog after construction takes effect.
    m_saveDialog = [this](const QString& extension, const QString& kind, const QString& currentPath) {
        return ShowSaveDialog(extension, kind, currentPath, this);
    };
    buildControls();
    setCaptions();
    RestoreDialogPlacement(this, Tr(QStringLiteral("Aktionen bei Aktualisierung von IP-Adressen"),
                                    QStringLiteral("Actions on updating IP addresses")));
    showSettings();

    // The three file buttons differ only in box, extension and kind. The kind is translated at the
    // click, and ends up in the title and the filter of the dialog.
    connect(m_cmdExportCSV, &QPushButton::clicked, this, [this] {
        chooseFile(m_txtCSVFileName, QStringLiteral(".csv"), Tr(QStringLiteral("CSV-Datei"), QStringLiteral("CSV file")));
    });
    connect(m_cmdExportHTML, &QPushButton::clicked, this, [this] {
        chooseFile(m_txtHTMLFileName, QStringLiteral(".html"), Tr(QStringLiteral("HTML-Datei"), QStringLiteral("HTML file")));
    });
    connect(m_cmdSoundFile, &QPushButton::clicked, this, [this] {
        chooseFile(m_txtSoundFile, QStringLiteral(".wav"), Tr(QStringLiteral("WAV-Datei"), QStringLiteral("WAV file")));
    });
    // Batch files need a handler of their own, because the box holds a pattern and not the path of
    // one file.
    connect(m_cmdUpdateBat, &QPushButton::clicked, this, &frmSettingsActions::chooseBatchFolder);
    // Plays the file named in the box at this moment, saved or not. Without wait the dialog stays
    // usable while the sound is heard.
    connect(m_cmdPlaySound, &QPushButton::clicked, this, [this] { PlayWavFile(m_txtSoundFile->text(), false); });
    connect(m_cmdSpeak, &QPushButton::clicked, this, &frmSettingsActions::speakTestSentence);
}

// Creates the controls group by group, without texts or values. Each gets a Qt parent, which
// deletes it, so the member pointers are plain references and need no cleanup.
void frmSettingsActions::buildControls()
{
    auto* layout = new QVBoxLayout(this);
    // Ties the window to the size its contents ask for: the user cannot resize it, and it still
    // adapts when setCaptions puts in texts of another length.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Puts a label in column 0 and a text box in column 1 of the given row. Label and box are
    // references to pointers, so the call sets the members themselves. The buddy link makes an "&"
    // shortcut in the label move the focus to the box.
    auto pathRow = [](QGridLayout* grid, int row, QLabel*& label, QLineEdit*& box, QWidget* parent) {
        label = new QLabel(parent);
        box = new QLineEdit(parent);
        box->setMinimumWidth(360);
        label->setBuddy(box);
        grid->addWidget(label, row, 0);
        grid->addWidget(box, row, 1);
    };

    m_fraExport = new QGroupBox(this);
    auto* exportGrid = new QGridLayout(m_fraExport);
    m_chkExportCSV = new QCheckBox(m_fraExport);
    // The check box spans all three columns: label, text box and button.
    exportGrid->addWidget(m_chkExportCSV, 0, 0, 1, 3);
    pathRow(exportGrid, 1, m_lblCSVFileName, m_txtCSVFileName, m_fraExport);
    m_cmdExportCSV = pictureButton(m_fraExport, QStyle::SP_DialogSaveButton);
    exportGrid->addWidget(m_cmdExportCSV, 1, 2);
    m_chkExportHTML = new QCheckBox(m_fraExport);
    exportGrid->addWidget(m_chkExportHTML, 2, 0, 1, 3);
    pathRow(exportGrid, 3, m_lblHTMLFileName, m_txtHTMLFileName, m_fraExport);
    m_cmdExportHTML = pictureButton(m_fraExport, QStyle::SP_DialogSaveButton);
    exportGrid->addWidget(m_cmdExportHTML, 3, 2);
    layout->addWidget(m_fraExport);

    m_fraBatchJobs = new QGroupBox(this);
    auto* batchGrid = new QGridLayout(m_fraBatchJobs);
    m_chkUpdateBat = new QCheckBox(m_fraBatchJobs);
    batchGrid->addWidget(m_chkUpdateBat, 0, 0, 1, 3);
    pathRow(batchGrid, 1, m_lblBatFilePath, m_txtBatFilePath, m_fraBatchJobs);
    m_cmdUpdateBat = pictureButton(m_fraBatchJobs, QStyle::SP_DirOpenIcon);
    batchGrid->addWidget(m_cmdUpdateBat, 1, 2);
    layout->addWidget(m_fraBatchJobs);

    m_fraEnvVars = new QGroupBox(this);
    auto* envGrid = new QGridLayout(m_fraEnvVars);
    m_chkUpdateEnvVars = new QCheckBox(m_fraEnvVars);
    envGrid->addWidget(m_chkUpdateEnvVars, 0, 0, 1, 3);
    pathRow(envGrid, 1, m_lblEnvVarNames, m_txtEnvVarNames, m_fraEnvVars);
    pathRow(envGrid, 2, m_lblEnvVarValues, m_txtEnvVarValues, m_fraEnvVars);
    // This group has no button in column 2. Reserving the 32 pixels of a pictureButton keeps its
    // text boxes in line with those of the groups above.
    envGrid->setColumnMinimumWidth(2, 32);
    layout->addWidget(m_fraEnvVars);

    m_fraSound = new QGroupBox(this);
    auto* soundGrid = new QGridLayout(m_fraSound);
    m_chkBeep = new QCheckBox(m_fraSound);
    // Four columns here, since the sound file has two buttons, one to choose and one to play.
    soundGrid->addWidget(m_chkBeep, 0, 0, 1, 4);
    m_chkPlaySound = new QCheckBox(m_fraSound);
    soundGrid->addWidget(m_chkPlaySound, 1, 0, 1, 4);
    pathRow(soundGrid, 2, m_lblSoundFile, m_txtSoundFile, m_fraSound);
    m_cmdSoundFile = pictureButton(m_fraSound, QStyle::SP_DialogOpenButton);
    m_cmdPlaySound = pictureButton(m_fraSound, QStyle::SP_MediaPlay);
    soundGrid->addWidget(m_cmdSoundFile, 2, 2);
    soundGrid->addWidget(m_cmdPlaySound, 2, 3);
    m_chkSpeak = new QCheckBox(m_fraSound);
    soundGrid->addWidget(m_chkSpeak, 3, 0, 1, 4);
    pathRow(soundGrid, 4, m_lblSpeakPattern, m_txtSpeakPattern, m_fraSound);
    m_cmdSpeak = pictureButton(m_fraSound, QStyle::SP_MediaVolume);
    // Column 3 puts the test button for speech right below the one that plays the sound file;
    // column 2 stays empty in this row.
    soundGrid->addWidget(m_cmdSpeak, 4, 3);
    m_lblVoices = new QLabel(m_fraSound);
    m_cboVoices = new QComboBox(m_fraSound);
    m_lblVoices->setBuddy(m_cboVoices);
    soundGrid->addWidget(m_lblVoices, 5, 0);
    soundGrid->addWidget(m_cboVoices, 5, 1);
    m_lblVolume = new QLabel(m_fraSound);
    m_sldVolume = new QSlider(Qt::Horizontal, m_fraSound);
    // The same limits that Speak checks for its volume, so a value from this slider is not refused
    // there.
    m_sldVolume->setRange(0, 100);
    m_sldVolume->setTickPosition(QSlider::TicksBelow);
    m_sldVolume->setTickInterval(10);
    m_lblVolume->setBuddy(m_sldVolume);
    soundGrid->addWidget(m_lblVolume, 6, 0);
    soundGrid->addWidget(m_sldVolume, 6, 1);
    m_lblRate = new QLabel(m_fraSound);
    m_sldRate = new QSlider(Qt::Horizontal, m_fraSound);
    // Again the limits of Speak: 0 in the middle is the normal speed, negative values are slower.
    m_sldRate->setRange(-10, 10);
    m_sldRate->setTickPosition(QSlider::TicksBelow);
    m_sldRate->setTickInterval(1);
    m_lblRate->setBuddy(m_sldRate);
    soundGrid->addWidget(m_lblRate, 7, 0);
    soundGrid->addWidget(m_sldRate, 7, 1);
    layout->addWidget(m_fraSound);

    // The helper adds the common buttons to the layout and returns them; their captions follow in
    // setCaptions.
    const DialogButtons buttons = AddDialogButtons(this, layout);
    m_cmdHelp = buttons.help;
    m_cmdOK = buttons.ok;
    m_cmdCancel = buttons.cancel;

    // Gives the controls names matching their members without the "m_" prefix. A new control that
    // is to be found by name needs an entry here.
    SetControlNames({
        {m_fraExport, "fraExport"}, {m_chkExportCSV, "chkExportCSV"}, {m_txtCSVFileName, "txtCSVFileName"},
        {m_cmdExportCSV, "cmdExportCSV"}, {m_chkExportHTML, "chkExportHTML"}, {m_txtHTMLFileName, "txtHTMLFileName"},
        {m_cmdExportHTML, "cmdExportHTML"}, {m_fraBatchJobs, "fraBatchJobs"}, {m_chkUpdateBat, "chkUpdateBat"},
        {m_txtBatFilePath, "txtBatFilePath"}, {m_cmdUpdateBat, "cmdUpdateBat"}, {m_fraEnvVars, "fraEnvVars"},
        {m_chkUpdateEnvVars, "chkUpdateEnvVars"}, {m_txtEnvVarNames, "txtEnvVarNames"},
        {m_txtEnvVarValues, "txtEnvVarValues"}, {m_fraSound, "fraSound"}, {m_chkBeep, "chkBeep"},
        {m_chkPlaySound, "chkPlaySound"}, {m_txtSoundFile, "txtSoundFile"}, {m_cmdSoundFile, "cmdSoundFile"},
        {m_cmdPlaySound, "cmdPlaySound"}, {m_chkSpeak, "chkSpeak"}, {m_txtSpeakPattern, "txtSpeakPattern"},
        {m_cmdSpeak, "cmdSpeak"}, {m_cboVoices, "cboVoices"}, {m_lblVolume, "lblVolume"}, {m_sldVolume, "sldVolume"},
        {m_lblRate, "lblRate"}, {m_sldRate, "sldRate"}});
}

// Sets the visible texts, with the German one first and the English one second in each Tr call. It
// reads no settings and changes no values. An "&" marks the shortcut letter; in a label it works
// through the buddy set in buildControls.
void frmSettingsActions::setCaptions()
{
    m_fraExport->setTitle(Tr(QStringLiteral("Export der Daten"), QStringLiteral("Export of data")));
    m_chkExportCSV->setText(Tr(QStringLiteral("Export als CSV-Datei"), QStringLiteral("Export as CSV file")));
    m_lblCSVFileName->setText(Tr(QStringLiteral("&CSV-Dateiname"), QStringLiteral("&CSV file name")));
    m_chkExportHTML->setText(Tr(QStringLiteral("Export als HTML-Datei"), QStringLiteral("Export as HTML file")));
    m_lblHTMLFileName->setText(Tr(QStringLiteral("&HTML-Dateiname"), QStringLiteral("&HTML file name")));
    m_fraBatchJobs->setTitle(Tr(QStringLiteral("Aktualisierung von Batch-Dateien"), QStringLiteral("Batch file update")));
    m_chkUpdateBat->setText(Tr(QStringLiteral("&Batch-Dateien aktualisieren"), QStringLiteral("Update &batch files")));
    m_lblBatFilePath->setText(Tr(QStringLiteral("&Batch-Dateien"), QStringLiteral("&Batch files")));
    m_fraEnvVars->setTitle(Tr(QStringLiteral("Aktualisierung von Umgebungsvariablen"), QStringLiteral("Update of environment variables")));
    m_chkUpdateEnvVars->setText(Tr(QStringLiteral("Umgebungs&variablen aktualisieren"), QStringLiteral("Update environment &variables")));
    m_lblEnvVarNames->setText(Tr(QStringLiteral("Namen der Variabl."), QStringLiteral("Names of variabl.")));
    m_lblEnvVarValues->setText(Tr(QStringLiteral("Werte der Variabl."), QStringLiteral("Values of variabl.")));
    m_fraSound->setTitle(Tr(QStringLiteral("Akustische Signalisierung"), QStringLiteral("Audible indications")));
    m_chkBeep->setText(Tr(QStringLiteral("Signalton"), QStringLiteral("Signal tone")));
    m_chkPlaySound->setText(Tr(QStringLiteral("Sound-Datei abspielen"), QStringLiteral("Play audio file")));
    m_lblSoundFile->setText(Tr(QStringLiteral("Sound-Datei"), QStringLiteral("Sound file")));
    m_chkSpeak->setText(Tr(QStringLiteral("Sprachansage"), QStringLiteral("Audible message")));
    m_lblSpeakPattern->setText(Tr(QStringLiteral("Muster für Ansage"), QStringLiteral("Pattern for msg")));
    m_lblVoices->setText(Tr(QStringLiteral("Stimme"), QStringLiteral("Voice")));
    m_lblVolume->setText(Tr(QStringLiteral("Lautstärke"), QStringLiteral("Volume")));
    m_lblRate->setText(Tr(QStringLiteral("Geschwindigkeit"), QStringLiteral("Speed")));
    // The same in both languages, hence without Tr.
    m_cmdOK->setText(QStringLiteral("&OK"));
    m_cmdCancel->setText(Tr(QStringLiteral("&Abbrechen"), QStringLiteral("&Cancel")));
    m_cmdHelp->setText(Tr(QStringLiteral("&Hilfe"), QStringLiteral("&Help")));

    // Shared by the tips for the batch file pattern and for the variable names, both of which tell
    // devices apart by serial number or device name.
    const QStringList names = {QStringLiteral("<SerialNumber>"), QStringLiteral("<DeviceName>")};
    // Shared by the three tips that speak of a pattern; the batch files have their own wording, as
    // only the file name part is meant there.
    const QString secondLine = Tr(QStringLiteral("Das Muster sollte einen der folgenden Platzhalter beinhalten:"),
                                  QStringLiteral("The pattern should contain one of the following placeholders:"));
    m_txtBatFilePath->setToolTip(ruleTip(
        Tr(QStringLiteral("Geben Sie hier Pfad und Dateinamen-Muster für die Aktualisierung von Batch-Dateien an."),
           QStringLiteral("Enter here path and filename pattern for updating batch files.")),
        Tr(QStringLiteral("Das Dateinamen-Muster sollte einen der folgenden Platzhalter beinhalten:"),
           QStringLiteral("The filename pattern should contain one of the following placeholders:")),
        names));
    m_txtEnvVarNames->setToolTip(ruleTip(Tr(QStringLiteral("Geben Sie hier ein Muster für den Namen von Umgebungsvariablen an."),
                                            QStringLiteral("Enter here a pattern for the name of environment variables.")),
                                         secondLine, names));
    // The value of a variable carries the connection data, so this tip offers addresses and ports
    // instead of the names above.
    m_txtEnvVarValues->setToolTip(ruleTip(
        Tr(QStringLiteral("Geben Sie hier ein Muster für den Wert von Umgebungsvariablen an."),
           QStringLiteral("Enter here a pattern for the value of environment variables.")),
        secondLine,
        {QStringLiteral("<GprsIpAddress>"), QStringLiteral("<LanIpAddress>"), QStringLiteral("<LastIpAds>"),
         QStringLiteral("<RemotePort>"), QStringLiteral("<VdSGprsPort>"), QStringLiteral("<VdSLanPort>")}));
    m_txtSpeakPattern->setToolTip(ruleTip(Tr(QStringLiteral("Geben Sie hier ein Muster für die Sprachansage an."),
                                             QStringLiteral("Enter here a pattern for the audible message.")),
                                          secondLine, {QStringLiteral("<DeviceName>"), QStringLiteral("<SerialNumber>")}));

    m_chkExportCSV->setToolTip(Tr(QStringLiteral("Schreibt die Gerätetabelle bei jeder Aktualisierung in eine CSV-Datei."),
                                  QStringLiteral("Writes the device table to a CSV file on every update.")));
    m_txtCSVFileName->setToolTip(Tr(QStringLiteral("Pfad und Name der CSV-Datei."), QStringLiteral("Path and name of the CSV file.")));
    m_chkExportHTML->setToolTip(Tr(QStringLiteral("Schreibt die Gerätetabelle bei jeder Aktualisierung in eine HTML-Datei."),
                                   QStringLiteral("Writes the device table to an HTML file on every update.")));
    m_txtHTMLFileName->setToolTip(Tr(QStringLiteral("Pfad und Name der HTML-Datei."), QStringLiteral("Path and name of the HTML file.")));
    m_chkUpdateBat->setToolTip(Tr(QStringLiteral("Schreibt die Adresse des Geräts in seine Batch-Dateien."),
                                  QStringLiteral("Writes the device's address into its batch files.")));
    m_chkUpdateEnvVars->setToolTip(Tr(QStringLiteral("Setzt eine Umgebungsvariable mit der Adresse des Geräts."),
                                      QStringLiteral("Sets an environment variable to the device's address.")));
    m_chkBeep->setToolTip(Tr(QStringLiteral("Gibt bei jeder Aktualisierung einen Signalton aus."),
                             QStringLiteral("Sounds a signal tone on every update.")));
    m_chkPlaySound->setToolTip(Tr(QStringLiteral("Spielt bei jeder Aktualisierung die Sound-Datei ab."),
                                  QStringLiteral("Plays the sound file on every update.")));
    m_txtSoundFile->setToolTip(Tr(QStringLiteral("Pfad und Name der WAV-Datei, die abgespielt wird."),
                                  QStringLiteral("Path and name of the WAV file that is played.")));
    m_chkSpeak->setToolTip(Tr(QStringLiteral("Sagt bei jeder Aktualisierung einen Satz an."),
                              QStringLiteral("Speaks a sentence on every update.")));
    m_cmdExportCSV->setToolTip(Tr(QStringLiteral("CSV-Datei wählen"), QStringLiteral("Choose the CSV file")));
    m_cmdExportHTML->setToolTip(Tr(QStringLiteral("HTML-Datei wählen"), QStringLiteral("Choose the HTML file")));
    m_cmdUpdateBat->setToolTip(Tr(QStringLiteral("Verzeichnis der Batch-Dateien wählen"), QStringLiteral("Choose the folder of the batch files")));
    m_cmdSoundFile->setToolTip(Tr(QStringLiteral("WAV-Datei wählen"), QStringLiteral("Choose the WAV file")));
    m_cmdPlaySound->setToolTip(Tr(QStringLiteral("WAV-Datei abspielen"), QStringLiteral("Play the WAV file")));
    m_cmdSpeak->setToolTip(Tr(QStringLiteral("Ansage probehalber sprechen"), QStringLiteral("Speak the message as a test")));
}

// Copies m_settings into the controls, the counterpart of accept. A field added to one of the two
// has to be added to the other, or the edit is not shown or not stored.
void frmSettingsActions::showSettings()
{
    m_chkExportCSV->setChecked(m_settings.ExportCSV);
    m_txtCSVFileName->setText(m_settings.ExportCSVPath);
    m_chkExportHTML->setChecked(m_settings.ExportHTML);
    m_txtHTMLFileName->setText(m_settings.ExportHTMLPath);
    m_chkUpdateBat->setChecked(m_settings.UpdateBat);
    m_txtBatFilePath->setText(m_settings.UpdateBatPattern);
    m_chkUpdateEnvVars->setChecked(m_settings.UpdateEnvVars);
    m_txtEnvVarNames->setText(m_settings.EnvVarNames);
    m_txtEnvVarValues->setText(m_settings.EnvVarValues);
    m_chkBeep->setChecked(m_settings.Beep);
    m_chkPlaySound->setChecked(m_settings.PlaySound);
    m_txtSoundFile->setText(m_settings.SoundFile);
    m_chkSpeak->setChecked(m_settings.Speak);
    m_txtSpeakPattern->setText(m_settings.SpeakPattern);
    ComboVoiceList voices(m_cboVoices);
    // Must come before the stored voice is selected: the box is empty until now, and filling it
    // ends with item 0 selected.
    FillVoiceList(voices);
    // The stored index may not fit the voices present now. With three voices, a stored 2 is
    // selected, while a stored 5 leaves item 0 selected, and accept would then store 0.
    if (m_settings.Voice >= 0 && m_settings.Voice < m_cboVoices->count())
        m_cboVoices->setCurrentIndex(m_settings.Voice);
    // QSlider limits the value to its range, so a stored volume of 150 would show as 100.
    m_sldVolume->setValue(m_settings.Volume);
    m_sldRate->setValue(m_settings.Rate);
}

// Offers the present text of the box as the starting point and writes the choice back to it. Empty
// means cancelled, and the box keeps its text. The settings are not touched before accept.
void frmSettingsActions::chooseFile(QLineEdit* box, const QString& extension, const QString& kind)
{
    const QString chosen = m_saveDialog(extension, kind, box->text());
    if (!chosen.isEmpty())
        box->setText(chosen);
}

QString frmSettingsActions::WithoutPlaceholders(QString pattern)
{
    for (;;) {
        const qsizetype open = pattern.indexOf(QLatin1Char('<'));
        if (open < 0)
            break;
        // The search starts behind the "<", so a ">" standing before it is not taken for its end.
        const qsizetype close = pattern.indexOf(QLatin1Char('>'), open + 1);
        if (close < 0)
            break;
        // Removes by text and not by position, so further occurrences of the same group go in the
        // same round. At least one is removed, so the pattern gets shorter each time and the loop
        // ends.
        pattern.remove(pattern.mid(open, close - open + 1));
    }
    return pattern;
}

// Uses only the folder of the chosen file and drops its name: with "/" as separator, "/jobs/a.bat"
// gives "/jobs/<DeviceName>*.bat".
QString frmSettingsActions::BatchPatternFor(const QString& chosenFile)
{
    const QString folder = QDir::toNativeSeparators(QFileInfo(chosenFile).path());
    const QString separator = QDir::separator();
    // A root folder already ends with a separator: "/a.bat" has the folder "/" and gives
    // "/<DeviceName>*.bat", not a doubled separator.
    return (folder.endsWith(separator) ? folder : folder + separator) + QStringLiteral("<DeviceName>*.bat");
}

// The save dialog serves here to pick a folder. The placeholder groups are taken out first,
// because "<" and ">" are not allowed in Windows file names.
void frmSettingsActions::chooseBatchFolder()
{
    const QString chosen = m_saveDialog(QStringLiteral(".bat"), Tr(QStringLiteral("Pfad auf Batch-Dateien"), QStringLiteral("path to batch files")),
                                        WithoutPlaceholders(m_txtBatFilePath->text()));
    // Replaces the whole pattern, including a file name part the user typed; after a cancel it
    // stays.
    if (!chosen.isEmpty())
        m_txtBatFilePath->setText(BatchPatternFor(chosen));
}

// Speaks the pattern as it stands in the dialog, with the voice, speed and volume selected there,
// so that unsaved changes can be heard.
void frmSettingsActions::speakTestSentence()
{
    // The entry is fetched at each click and so follows changes in the table. Without a source an
    // empty entry takes its place.
    const DeviceEntry entry = m_firstEntry ? m_firstEntry() : DeviceEntry{};
    const QString text = ExpandPlaceholders(entry, m_txtSpeakPattern->text());
    // Speak returns only after the sentence has been played, and the dialog does not react until
    // then; the wait cursor shows this.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // An empty voice box has the current index -1, which becomes 0. Speak then finds no voice for
    // it and reports the failure. The slider ranges fit into qint16.
    Speak(text, static_cast<qint16>(qMax(0, m_cboVoices->currentIndex())), static_cast<qint16>(m_sldRate->value()),
          static_cast<qint16>(m_sldVolume->value()));
    // Override cursors form a stack, so each one set needs exactly one restore.
    QApplication::restoreOverrideCursor();
}

// Collects the controls into new settings, stores them and closes the dialog. Paths and patterns
// are taken as typed, without a check.
void frmSettingsActions::accept()
{
    // Starts from a new object and not from m_settings, so a field that is not read from a control
    // below would not keep its earlier value.
    ActionSettings edited;
    edited.ExportCSV = m_chkExportCSV->isChecked();
    edited.ExportCSVPath = m_txtCSVFileName->text();
    edited.ExportHTML = m_chkExportHTML->isChecked();
    edited.ExportHTMLPath = m_txtHTMLFileName->text();
    edited.UpdateBat = m_chkUpdateBat->isChecked();
    edited.UpdateBatPattern = m_txtBatFilePath->text();
    edited.UpdateEnvVars = m_chkUpdateEnvVars->isChecked();
    edited.EnvVarNames = m_txtEnvVarNames->text();
    edited.EnvVarValues = m_txtEnvVarValues->text();
    edited.Beep = m_chkBeep->isChecked();
    edited.PlaySound = m_chkPlaySound->isChecked();
    edited.SoundFile = m_txtSoundFile->text();
    edited.Speak = m_chkSpeak->isChecked();
    edited.SpeakPattern = m_txtSpeakPattern->text();
    // With no voices the index is -1; 0 is stored instead, the item FillVoiceList selects by
    // default.
    edited.Voice = static_cast<qint16>(qMax(0, m_cboVoices->currentIndex()));
    edited.Volume = static_cast<qint16>(m_sldVolume->value());
    edited.Rate = static_cast<qint16>(m_sldRate->value());
    SaveActionSettings(edited);
    // Set before the signal, so a receiver that calls settings() already gets the new values.
    m_settings = edited;
    emit settingsAccepted(m_settings);
    // Comes last, since it ends the dialog: it calls done, which saves the placement.
    QDialog::accept();
}

// QDialog leads both accept and reject through here, so the placement is kept after a cancel too.
void frmSettingsActions::done(int result)
{
    // Before the base class call, which hides the window: the placement is read while the dialog
    // is still open.
    SaveDialogPlacement(this);
    QDialog::done(result);
}
