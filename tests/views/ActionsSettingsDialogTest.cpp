/*
 * Drives the action settings dialog through its named controls and compares what it shows, stores
 * and hands back. The fixture opens the dialog with given settings and puts a scripted function in
 * place of the save dialog, so a test sets m_answer before a click and reads m_asked after it. OK
 * must write to the store and emit settingsAccepted, while Cancel must do neither. The last test
 * needs no dialog and checks the static helpers that turn batch file patterns into paths and back.
 */
#include "DialogTestSupport.h"

#include "actions/ActionSettings.h"
#include "actions/SpeechVoice.h"
#include "actions/views/ActionSettingsDialog.h"
#include "shell/Language.h"
#include "support/RawSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <memory>

namespace {

class ActionsSettingsDialogTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        setCurrentLanguage(Language::German);
    }

    // Shows the dialog before returning it, so that a later EXPECT_FALSE on isVisible() proves
    // that a button closed it.
    std::unique_ptr<ActionSettingsDialog> open(const ActionSettings& settings)
    {
        auto dialog = std::make_unique<ActionSettingsDialog>(settings, [] { return DeviceEntry{}; });
        // Stands in for the file chooser, which would otherwise wait for a user. Each request is
        // noted as extension, kind and current path joined by bars, and the answer is whatever
        // m_answer holds at that moment.
        dialog->setSaveDialog([this](const QString& extension, const QString& kind, const QString& current) {
            m_asked << extension + QLatin1Char('|') + kind + QLatin1Char('|') + current;
            return m_answer;
        });
        dialog->show();
        return dialog;
    }

    QStringList m_asked;
    QString m_answer;
};

TEST_F(ActionsSettingsDialogTest, ShowsTheSettingsItWasGiven)
{
    ActionSettings settings = loadActionSettings();
    settings.exportCsv = true;
    settings.exportCsvPath = QStringLiteral("/srv/export/geraete.csv");
    settings.updateEnvVars = true;
    settings.envVarNames = QStringLiteral("TALU_<SerialNumber>");
    settings.volume = 40;
    settings.rate = -3;
    auto dialog = open(settings);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Aktionen bei Aktualisierung von IP-Adressen"));
    EXPECT_TRUE(control<QCheckBox>(dialog.get(), "chkExportCSV")->isChecked());
    EXPECT_EQ(control<QLineEdit>(dialog.get(), "txtCSVFileName")->text(), QStringLiteral("/srv/export/geraete.csv"));
    EXPECT_TRUE(control<QCheckBox>(dialog.get(), "chkUpdateEnvVars")->isChecked());
    EXPECT_EQ(control<QLineEdit>(dialog.get(), "txtEnvVarNames")->text(), QStringLiteral("TALU_<SerialNumber>"));
    // The test never sets beep, so this expects the value loadActionSettings() gives on a fresh
    // store to be on.
    EXPECT_TRUE(control<QCheckBox>(dialog.get(), "chkBeep")->isChecked());
    EXPECT_EQ(control<QSlider>(dialog.get(), "sldVolume")->value(), 40);
    EXPECT_EQ(control<QSlider>(dialog.get(), "sldRate")->value(), -3);
    EXPECT_EQ(control<QLineEdit>(dialog.get(), "txtEnvVarValues")->toolTip(),
              QStringLiteral("Geben Sie hier ein Muster für den Wert von Umgebungsvariablen an.\n"
                             "Das Muster sollte einen der folgenden Platzhalter beinhalten:\n<GprsIpAddress>\n"
                             "<LanIpAddress>\n<LastIpAds>\n<RemotePort>\n<VdSGprsPort>\n<VdSLanPort>"));
    // The voice list follows the rule of the speech layer: locked below two voices.
    auto* voices = control<QComboBox>(dialog.get(), "cboVoices");
    // With one voice the list is disabled and locked, with two it is enabled and not locked.
    // Checking against count() keeps the test independent of the voices installed on the machine.
    EXPECT_EQ(voices->isEnabled(), voices->count() >= 2);
    EXPECT_EQ(voices->property("locked").toBool(), voices->count() < 2);
}

TEST_F(ActionsSettingsDialogTest, OkStoresEveryFieldAndHandsTheSettingsBack)
{
    auto dialog = open(loadActionSettings());
    ActionSettings handedBack;
    QObject::connect(dialog.get(), &ActionSettingsDialog::settingsAccepted,
                     [&handedBack](const ActionSettings& settings) { handedBack = settings; });
    control<QCheckBox>(dialog.get(), "chkExportHTML")->setChecked(true);
    control<QLineEdit>(dialog.get(), "txtHTMLFileName")->setText(QStringLiteral("/srv/www/talu.html"));
    control<QCheckBox>(dialog.get(), "chkBeep")->setChecked(false);
    control<QLineEdit>(dialog.get(), "txtSpeakPattern")->setText(QString());
    control<QSlider>(dialog.get(), "sldVolume")->setValue(55);
    control<QSlider>(dialog.get(), "sldRate")->setValue(7);
    control<QPushButton>(dialog.get(), "cmdOK")->click();
    EXPECT_FALSE(dialog->isVisible());

    const ActionSettings stored = loadActionSettings();
    // The handed back settings are compared with the dialog and not with the stored ones, because
    // the emptied speak pattern is kept in the former and missing from the latter.
    EXPECT_EQ(handedBack, dialog->settings());
    EXPECT_TRUE(stored.exportHtml);
    EXPECT_EQ(stored.exportHtmlPath, QStringLiteral("/srv/www/talu.html"));
    EXPECT_FALSE(stored.beep);
    EXPECT_EQ(stored.volume, 55);
    EXPECT_EQ(stored.rate, 7);
    // An emptied box deletes its value: the next start has the default again,
    // while the running program keeps the empty text.
    EXPECT_EQ(handedBack.speakPattern, QString());
    // The default passed here works as a marker: getting it back shows that the key is gone, where
    // a stored text would come back instead.
    EXPECT_EQ(readRawText(QStringLiteral("Actions"), QStringLiteral("SpeakPattern"), QStringLiteral("<none>")),
              QStringLiteral("<none>"));
}

TEST_F(ActionsSettingsDialogTest, CancelAfterChangingEveryControlStoresNothing)
{
    // Kept apart from the dialog's copy, to show at the end that settings() still returns what was
    // passed in and not what the controls hold.
    const ActionSettings loaded = loadActionSettings();
    auto dialog = open(loaded);
    // Taken once the dialog is open, so the comparison covers everything from here to Cancel.
    const QMap<QString, QString> before = storedValues();
    bool handedBack = false;
    QObject::connect(dialog.get(), &ActionSettingsDialog::settingsAccepted, [&handedBack] { handedBack = true; });
    // Toggling, unlike setting a fixed state, changes each box whatever it started with.
    for (QCheckBox* box : dialog->findChildren<QCheckBox*>())
        box->setChecked(!box->isChecked());
    for (QLineEdit* box : dialog->findChildren<QLineEdit*>())
        box->setText(QStringLiteral("changed"));
    control<QSlider>(dialog.get(), "sldVolume")->setValue(1);
    control<QSlider>(dialog.get(), "sldRate")->setValue(10);
    control<QPushButton>(dialog.get(), "cmdCancel")->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(storedValues(), before);
    EXPECT_FALSE(handedBack);
    EXPECT_EQ(dialog->settings(), loaded);
}

TEST_F(ActionsSettingsDialogTest, TheBatchButtonKeepsOnlyTheChosenFolder)
{
    auto dialog = open(loadActionSettings());
    auto* pattern = control<QLineEdit>(dialog.get(), "txtBatFilePath");
    pattern->setText(QStringLiteral("/srv/<SerialNumber>/jobs/<DeviceName>*<SerialNumber>.bat"));
    m_answer = QStringLiteral("/srv/Jobs/Kasse.bat");
    control<QPushButton>(dialog.get(), "cmdUpdateBat")->click();
    // Has to be an ASSERT, since at(0) below is not valid on an empty list.
    ASSERT_EQ(m_asked.size(), 1);
    EXPECT_EQ(m_asked.at(0), QStringLiteral(".bat|Pfad auf Batch-Dateien|/srv//jobs/*.bat"));
    // Only the folder /srv/Jobs/ of the answer survives. Kasse.bat is replaced by the fixed
    // pattern <DeviceName>*.bat, so the old placeholders in the folder part are gone too.
    EXPECT_EQ(pattern->text(), QStringLiteral("/srv/Jobs/<DeviceName>*.bat"));

    m_answer.clear();  // cancelled: the box stays
    control<QPushButton>(dialog.get(), "cmdUpdateBat")->click();
    EXPECT_EQ(pattern->text(), QStringLiteral("/srv/Jobs/<DeviceName>*.bat"));

    m_answer = QStringLiteral("/srv/export/neu.csv");
    control<QPushButton>(dialog.get(), "cmdExportCSV")->click();
    EXPECT_EQ(control<QLineEdit>(dialog.get(), "txtCSVFileName")->text(), QStringLiteral("/srv/export/neu.csv"));
    EXPECT_TRUE(m_asked.last().startsWith(QStringLiteral(".csv|CSV-Datei|")));
}

// The try-out buttons say why nothing is heard, in the dialog's language.
TEST_F(ActionsSettingsDialogTest, ThePlayButtonSaysWhyASoundCannotBePlayed)
{
    setCurrentLanguage(Language::English);
    const QString missing = TestEnvironment::instance().home() + QStringLiteral("/missing.wav");
    const QString plain = TestEnvironment::instance().home() + QStringLiteral("/plain.wav");
    QFile file(plain);
    // The file exists and can be read but holds plain text, which separates the third case below
    // from the missing file in the second.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("just text, no sound");
    file.close();
    auto dialog = open(loadActionSettings());
    const struct {
        QString path;
        QString told;
    } cases[] = {
        {QString(), QStringLiteral("No sound file is given.")},
        {missing, QStringLiteral("The file %1 does not exist.").arg(missing)},
        {plain, QStringLiteral("%1 is no readable WAV file.").arg(plain)},
    };
    for (const auto& c : cases) {
        control<QLineEdit>(dialog.get(), "txtSoundFile")->setText(c.path);
        control<QPushButton>(dialog.get(), "cmdPlaySound")->click();
        EXPECT_EQ(m_frontend.lastText(), c.told);
        EXPECT_EQ(m_frontend.lastTitle(), QStringLiteral("Play sound"));
    }
    QString reason;
    // speak() reports a refusal through its return value and the reason string, so the caller
    // decides how to show it.
    EXPECT_FALSE(speak(QStringLiteral("x"), 0, 11, 50, &reason));
    EXPECT_EQ(reason, QStringLiteral("Rate or volume out of range"));
    // The language is shared by the whole process, so the one chosen in SetUp() is put back.
    setCurrentLanguage(Language::German);
}

TEST(BatchPattern, PlaceholderGroupsGoWhereverTheyAre)
{
    // A group runs from a "<" to the next ">" and is cut out whole. In the second case three
    // groups go and "/", "/x", "y" and ".bat" join to "//xy.bat". A "<" with no ">" after it
    // stays, even if a ">" came earlier. In "<<x>>.bat" the group is "<<x>", which leaves the
    // second ">" in place.
    const struct {
        const char* pattern;
        const char* offered;
    } cases[] = {
        {"/bat/<DeviceName>*.bat", "/bat/*.bat"},
        {"/<DeviceName>/x<DeviceName>y<SerialNumber>.bat", "//xy.bat"},
        {"/bat/a<b", "/bat/a<b"},
        {"/bat/a>b<c", "/bat/a>b<c"},
        {"<<x>>.bat", ">.bat"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ActionSettingsDialog::withoutPlaceholders(QString::fromLatin1(c.pattern)), QString::fromLatin1(c.offered))
            << c.pattern;
    EXPECT_EQ(ActionSettingsDialog::batchPatternFor(QStringLiteral("/jobs/Kasse.bat")), QStringLiteral("/jobs/<DeviceName>*.bat"));
    // A file directly under the root keeps the leading slash as its folder.
    EXPECT_EQ(ActionSettingsDialog::batchPatternFor(QStringLiteral("/Kasse.bat")), QStringLiteral("/<DeviceName>*.bat"));
}

}  // namespace
