/*
 * Shows the stored network settings for editing and writes them back on OK. The constructor builds
 * the controls, gives them their texts, starts the public address lookup and fills the fields, in
 * that order, and connects the field signals last, so that loading raises no change signal. While
 * the dialog is open, changes to the port and the public address flow into the read-only server
 * address, and port fields are checked as they change. accept checks the ports and the phrase,
 * fills a second copy of the settings and makes it current only after it was saved. Closing goes
 * through done, which cuts the lookup off first.
 */
#include "link/views/NetworkSettingsDialog.h"

#include "link/PublicAddressLookup.h"
#include "shell/CurrentFrontend.h"
#include "shell/Language.h"
#include "shell/PortText.h"
#include "shell/views/CopyToClipboard.h"
#include "shell/views/SettingsDialogFrame.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {
const QString kFormName = QStringLiteral("frmSettingsNetwork");

// Puts a line break between the texts but none after the last, so a tooltip gets no blank line at
// its end.
QString lines(std::initializer_list<QString> texts) { return QStringList(texts).join(QLatin1Char('\n')); }

// The validator only limits typing: up to five digits in one run, with blanks around them. An
// empty field or 99999 still gets through, since the range is the business of checkPortField.
// Field and validator are freed through their parents.
QLineEdit* portField(QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\s*\\d{0,5}\\s*")), field));
    field->setMaximumWidth(80);
    return field;
}
}  // namespace

// The order of steps matters. setCaptions writes to widgets that buildControls creates, and the
// fields must hold the loaded values before their signals are connected.
NetworkSettingsDialog::NetworkSettingsDialog(QWidget* parent, AddressSource addresses)
    : QDialog(parent), m_settings(NetworkSettings::load()), m_addressSource(std::move(addresses))
{
    // Override cursors form a stack, so this call needs the matching restore at the end of the
    // constructor. A return added in between would leave the whole application with the wait
    // cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setObjectName(kFormName);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    buildControls();
    setCaptions();
    restoreDialogPlacement(this, translated(QStringLiteral("Netzwerk-Einstellungen"), QStringLiteral("Network settings")));

    // The public address: looked up while the dialog is already usable.
    m_lookup = new PublicAddressLookup(this);
    // Both signals of the lookup are connected before start, so that not even an early one is
    // missed. Using the dialog as context lets done remove this lambda with one disconnect.
    connect(m_lookup, &PublicAddressLookup::progress, this, [this](int, const QString& host) {
        m_lookupLabel->setText(translated(QStringLiteral("Frage %1 ..."), QStringLiteral("Asking %1 ...")).arg(host));
    });
    connect(m_lookup, &PublicAddressLookup::finished, this, &NetworkSettingsDialog::onLookupFinished);
    // Locked while the lookup runs, because onLookupFinished replaces the text and would overwrite
    // anything typed until then. That method also decides whether the field is opened for typing.
    m_publicAddressEdit->setReadOnly(true);
    m_publicAddressEdit->setPlaceholderText(QStringLiteral("..."));
    m_lookup->init();
    m_lookup->start();

    // Filled while textChanged is still unconnected: no port check runs here, so a hint can appear
    // only after a change or on OK.
    m_portEdit->setText(QString::number(m_settings.port));
    m_answerPortEdit->setText(QString::number(m_settings.answerPort));
    m_callBackPortEdit->setText(QString::number(m_settings.callBackPort));
    // Set before toggled is connected; otherwise opening the dialog with the mirror in use could
    // already raise mirrorParameterChanged.
    m_mirrorGroup->setChecked(m_settings.mirrorUse);
    m_mirrorLocalPortEdit->setText(QString::number(m_settings.mirrorLocalPort));
    m_mirrorAddressEdit->setText(m_settings.mirrorRemoteAddress);
    m_mirrorRemotePortEdit->setText(QString::number(m_settings.mirrorRemotePort));
    // The limit has to be in place before the text, since setText cuts its text to the maximum
    // length.
    m_phraseEdit->setMaxLength(MaxAesPhraseLength);
    // setText also clears the field's modified flag. accept relies on this: isModified there means
    // that the user has typed in the field, not that a phrase was loaded.
    m_phraseEdit->setText(m_settings.aesPhrase);

    // Ends by composing the server address, which reads the port field, so it comes after the
    // ports have been filled in.
    fillAdapterList();
    // The port reacts to every change of its text, the public address only to typing: textEdited
    // is not raised by setText. That is why onLookupFinished, which sets the text itself, has to
    // call updateServerAddress on its own.
    connect(m_portEdit, &QLineEdit::textChanged, this, &NetworkSettingsDialog::updateServerAddress);
    connect(m_publicAddressEdit, &QLineEdit::textEdited, this, &NetworkSettingsDialog::updateServerAddress);
    // m_portHints was filled by buildControls, so a port field added there through addPort gets
    // its live check here without further code. The field is captured by value because the loop
    // variable is gone when the signal comes.
    for (QLineEdit* field : m_portHints.keys())
        connect(field, &QLineEdit::textChanged, this, [this, field] { checkPortField(field); });

    // Signals passed on as a signal. Listeners hear of each change while it is still unsaved;
    // settings() keeps returning the stored values until OK has succeeded.
    connect(m_mirrorGroup, &QGroupBox::toggled, this, &NetworkSettingsDialog::mirrorParameterChanged);
    for (QLineEdit* field : {m_phraseEdit, m_mirrorLocalPortEdit, m_mirrorAddressEdit, m_mirrorRemotePortEdit})
        connect(field, &QLineEdit::textChanged, this, &NetworkSettingsDialog::mirrorParameterChanged);

    connect(m_copyServerButton, &QPushButton::clicked, this, [this] { copyToClipboard(m_serverAddressEdit->text()); });
    // The button is checkable, so toggled carries its new state: pressed shows the phrase,
    // released hides it. Only the display changes; the text, its modified flag and the copy
    // button's result stay the same.
    connect(m_showPhraseButton, &QPushButton::toggled, this, [this](bool shown) {
        m_phraseEdit->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    });
    connect(m_copyPhraseButton, &QPushButton::clicked, this, [this] { copyToClipboard(m_phraseEdit->text()); });
    connect(m_stopLookupButton, &QPushButton::clicked, m_lookup, &PublicAddressLookup::cancel);
    m_adapterCombo->setFocus();
    QApplication::restoreOverrideCursor();
}

NetworkSettingsDialog::~NetworkSettingsDialog() = default;

// Needs no null check, since the constructor creates the lookup and the dialog owns it as its
// child.
bool NetworkSettingsDialog::lookupRunning() const { return m_lookup->isRunning(); }

// Creates the widgets without their texts, which setCaptions adds later. Parents own them all, so
// the member pointers are only references and nothing is deleted by hand.
void NetworkSettingsDialog::buildControls()
{
    auto* layout = new QVBoxLayout(this);
    // Ties the dialog to the size its layout asks for. The user cannot resize it, but it adapts by
    // itself when a port hint appears or the lookup controls are hidden.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_networkGroup = new QGroupBox(this);
    auto* network = new QGridLayout(m_networkGroup);
    m_adapterLabel = new QLabel(m_networkGroup);
    m_adapterCombo = new QComboBox(m_networkGroup);
    m_adapterCombo->setMinimumWidth(300);
    m_adapterLabel->setBuddy(m_adapterCombo);
    m_publicLabel = new QLabel(m_networkGroup);
    m_publicAddressEdit = new QLineEdit(m_networkGroup);
    m_publicLabel->setBuddy(m_publicAddressEdit);
    m_lookupProgress = new QProgressBar(m_networkGroup);
    // With minimum and maximum both 0 the bar shows a moving busy display instead of a percentage.
    m_lookupProgress->setRange(0, 0);
    m_lookupProgress->setMaximumWidth(60);
    m_lookupProgress->setMaximumHeight(14);
    m_lookupProgress->setTextVisible(false);
    m_lookupLabel = new QLabel(m_networkGroup);
    m_stopLookupButton = new QPushButton(m_networkGroup);
    auto* lookupRow = new QHBoxLayout;
    lookupRow->addWidget(m_lookupProgress);
    lookupRow->addWidget(m_lookupLabel, 1);
    lookupRow->addWidget(m_stopLookupButton);
    network->addWidget(m_adapterLabel, 0, 0);
    network->addWidget(m_adapterCombo, 0, 1, 1, 2);
    network->addWidget(m_publicLabel, 1, 0);
    network->addWidget(m_publicAddressEdit, 1, 1);
    network->addLayout(lookupRow, 2, 1, 1, 2);
    layout->addWidget(m_networkGroup);

    // Builds one row of label, field and hidden hint. Label and field are references to the member
    // pointers, so the call also sets the members. The hint has no member of its own and is found
    // only through m_portHints, keyed by its field; checkPortField, setCaptions and the naming
    // loop depend on that entry.
    auto addPort = [this](QGridLayout* grid, int row, QLabel*& label, QLineEdit*& field, QWidget* parent) {
        label = new QLabel(parent);
        field = portField(parent);
        label->setBuddy(field);
        auto* hint = new QLabel(parent);
        hint->setStyleSheet(QStringLiteral("color: #b00000"));
        hint->hide();
        m_portHints.insert(field, hint);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
        grid->addWidget(hint, row, 2);
    };

    m_devicesGroup = new QGroupBox(this);
    auto* devices = new QGridLayout(m_devicesGroup);
    addPort(devices, 0, m_portLabel, m_portEdit, m_devicesGroup);
    m_serverAddressLabel = new QLabel(m_devicesGroup);
    m_serverAddressEdit = new QLineEdit(m_devicesGroup);
    m_serverAddressEdit->setReadOnly(true);
    m_serverAddressLabel->setBuddy(m_serverAddressEdit);
    m_copyServerButton = new QPushButton(m_devicesGroup);
    devices->addWidget(m_serverAddressLabel, 1, 0);
    devices->addWidget(m_serverAddressEdit, 1, 1, 1, 2);
    devices->addWidget(m_copyServerButton, 1, 3);
    addPort(devices, 2, m_answerPortLabel, m_answerPortEdit, m_devicesGroup);
    addPort(devices, 3, m_callBackPortLabel, m_callBackPortEdit, m_devicesGroup);
    // Spare width goes to the hint column, which keeps the short port fields next to their labels.
    devices->setColumnStretch(2, 1);
    layout->addWidget(m_devicesGroup);

    m_mirrorGroup = new QGroupBox(this);
    // Unchecking the frame disables the fields inside it but leaves their contents, so accept
    // still reads and stores them along with the unchecked state.
    m_mirrorGroup->setCheckable(true);
    auto* mirror = new QGridLayout(m_mirrorGroup);
    addPort(mirror, 0, m_mirrorLocalPortLabel, m_mirrorLocalPortEdit, m_mirrorGroup);
    m_mirrorAddressLabel = new QLabel(m_mirrorGroup);
    m_mirrorAddressEdit = new QLineEdit(m_mirrorGroup);
    m_mirrorAddressLabel->setBuddy(m_mirrorAddressEdit);
    mirror->addWidget(m_mirrorAddressLabel, 1, 0);
    mirror->addWidget(m_mirrorAddressEdit, 1, 1, 1, 2);
    addPort(mirror, 2, m_mirrorRemotePortLabel, m_mirrorRemotePortEdit, m_mirrorGroup);
    mirror->setColumnStretch(2, 1);
    layout->addWidget(m_mirrorGroup);

    m_encryptionGroup = new QGroupBox(this);
    auto* encryption = new QGridLayout(m_encryptionGroup);
    m_phraseLabel = new QLabel(m_encryptionGroup);
    m_phraseEdit = new QLineEdit(m_encryptionGroup);
    // Hidden from whoever looks over the shoulder until asked for.
    m_phraseEdit->setEchoMode(QLineEdit::Password);
    m_phraseLabel->setBuddy(m_phraseEdit);
    m_showPhraseButton = new QPushButton(m_encryptionGroup);
    // Makes the button stay down after a click; without this it would never raise the toggled
    // signal that switches the echo mode.
    m_showPhraseButton->setCheckable(true);
    m_copyPhraseButton = new QPushButton(m_encryptionGroup);
    encryption->addWidget(m_phraseLabel, 0, 0);
    encryption->addWidget(m_phraseEdit, 0, 1);
    encryption->addWidget(m_showPhraseButton, 0, 2);
    encryption->addWidget(m_copyPhraseButton, 0, 3);
    layout->addWidget(m_encryptionGroup);

    m_nextStartNote = new QLabel(this);
    layout->addWidget(m_nextStartNote);

    const DialogButtons buttons = addDialogButtons(this, layout);
    m_helpButton = buttons.help;
    m_okButton = buttons.ok;
    m_cancelButton = buttons.cancel;

    setControlNames({
        {m_networkGroup, "fraNetwork"}, {m_adapterCombo, "cboAdapter"}, {m_publicAddressEdit, "txtPublicIPAds"},
        {m_stopLookupButton, "cmdStopLookup"}, {m_devicesGroup, "fraDevices"}, {m_portEdit, "txtPort"},
        {m_serverAddressEdit, "txtServerAddress"}, {m_copyServerButton, "cmdCopyServer"}, {m_answerPortEdit, "txtAnswerPort"},
        {m_callBackPortEdit, "txtCallBackPort"}, {m_mirrorGroup, "fraMirror"}, {m_mirrorLocalPortEdit, "txtMirrorLocalPort"},
        {m_mirrorAddressEdit, "txtMirrorAddress"}, {m_mirrorRemotePortEdit, "txtMirrorRemotePort"},
        {m_nextStartNote, "lblNextStart"}, {m_lookupLabel, "lblLookup"}, {m_encryptionGroup, "fraEncryption"}, {m_phraseEdit, "txtPhrase"}, {m_showPhraseButton, "cmdShowPhrase"},
        {m_copyPhraseButton, "cmdCopyPhrase"}});
    // Takes each hint's name from its field, so it must run after the fields have been named: the
    // hint beside txtPort becomes txtPortHint.
    for (auto it = m_portHints.cbegin(); it != m_portHints.cend(); ++it)
        it.value()->setObjectName(it.key()->objectName() + QStringLiteral("Hint"));
}

// Each pair of texts is German first, then English, and translated picks between them. Every
// widget named here must exist already, so buildControls has to come first.
void NetworkSettingsDialog::setCaptions()
{
    m_networkGroup->setTitle(translated(QStringLiteral("Netzwerk-Anbindung"), QStringLiteral("Network connection")));
    // The ports and the address they listen on are taken when TALU starts.
    const QString nextStart = QStringLiteral(" *");
    // The star refers to the note set below. It is put on the adapter and the three device ports;
    // a further setting that is read only at program start needs it too.
    m_adapterLabel->setText(translated(QStringLiteral("Netzwerk-Adapter"), QStringLiteral("Network adapter")) + nextStart);
    m_nextStartNote->setText(translated(QStringLiteral("* gilt ab dem nächsten Start von TALU"),
                                        QStringLiteral("* takes effect when TALU next starts")));
    m_publicLabel->setText(translated(QStringLiteral("Öffentliche IP-Adresse"), QStringLiteral("Public IP address")));
    m_stopLookupButton->setText(translated(QStringLiteral("Anhalten"), QStringLiteral("Stop")));
    m_devicesGroup->setTitle(translated(QStringLiteral("Verbindung zu den Geräten"), QStringLiteral("Connections with devices")));
    // The & marks the Alt key shortcut. On a label it moves the focus to the buddy set in
    // buildControls, so a label without a buddy would have no use for it.
    m_portLabel->setText(translated(QStringLiteral("UDP-/TCP-&Port"), QStringLiteral("UDP / TCP &port")) + nextStart);
    m_serverAddressLabel->setText(translated(QStringLiteral("URL dieses Monitors"), QStringLiteral("URL of this monitor")));
    m_answerPortLabel->setText(translated(QStringLiteral("Port für &UDP-Antworten"), QStringLiteral("&UDP answer port")) + nextStart);
    m_callBackPortLabel->setText(translated(QStringLiteral("Port für &TCP-Rückruf"), QStringLiteral("&TCP call back port")) + nextStart);
    m_mirrorGroup->setTitle(translated(QStringLiteral("Verbindung zum Spiegelserver"), QStringLiteral("Connection to the MirrorServer")));
    m_mirrorLocalPortLabel->setText(translated(QStringLiteral("&Lokaler Port"), QStringLiteral("&Local port")));
    m_mirrorAddressLabel->setText(translated(QStringLiteral("&IP-Adresse"), QStringLiteral("IP address")));
    m_mirrorRemotePortLabel->setText(translated(QStringLiteral("&Port beim Spiegelserver"), QStringLiteral("&Port at MirrorServer")));
    m_encryptionGroup->setTitle(translated(QStringLiteral("Verschlüsselung (gilt für Geräte und Spiegelserver)"),
                                 QStringLiteral("Encryption (devices and MirrorServer)")));
    m_phraseLabel->setText(translated(QStringLiteral("Schlüssel-Phrase"), QStringLiteral("Key phrase")));
    m_showPhraseButton->setText(translated(QStringLiteral("A&nzeigen"), QStringLiteral("Sho&w")));
    m_copyServerButton->setText(translated(QStringLiteral("&Kopieren"), QStringLiteral("&Copy")));
    m_copyPhraseButton->setText(translated(QStringLiteral("&Kopieren"), QStringLiteral("&Copy")));
    m_helpButton->setText(translated(QStringLiteral("&Hilfe"), QStringLiteral("&Help")));
    m_cancelButton->setText(translated(QStringLiteral("Ab&brechen"), QStringLiteral("&Cancel")));
    m_okButton->setText(QStringLiteral("&OK"));
    // Iterating a QHash yields its values, here the hint labels. They get their text while hidden;
    // later only their visibility changes.
    for (QLabel* hint : m_portHints)
        hint->setText(translated(QStringLiteral("nur 1 bis 65535"), QStringLiteral("only 1 to 65535")));

    // Already in the current language when it is put into both versions of the tooltip, of which
    // only the matching one is shown. It repeats the button's caption without the &, so the two
    // must be changed together.
    const QString copy = translated(QStringLiteral("Kopieren"), QStringLiteral("Copy"));
    m_serverAddressEdit->setToolTip(translated(
        lines({QStringLiteral("Unter dieser IP-Adresse ist der TALU erreichbar."),
               QStringLiteral("Diese Info muss bei den aufzuschaltenden Geräten eingetragen werden."),
               QStringLiteral("Sie können diese Adresse mit der Schaltfläche \"") + copy
                   + QStringLiteral("\" in die Zwischenablage kopieren")}),
        lines({QStringLiteral("Under this IP address the devices can connect the TALU."),
               QStringLiteral("This info must be stored in the devices to be connected to the Monitor."),
               QStringLiteral("Use the \"") + copy + QStringLiteral("\" button to copy this to the clipboard.")})));
    m_phraseEdit->setToolTip(translated(
        lines({QStringLiteral("Geben Sie hie eine Phrase zum Erzeugen des AES256-Schlüssels ein."),
               QStringLiteral("Diese Phrase muss mit der in den aufgeschalteten Geräten (und dem Spiegelserver) übereinstimmen.")}),
        lines({QStringLiteral("Enter a phrase to generate the AES256 encryption key."),
               QStringLiteral("This phrase must be the same to those in the registered devices (and the MirrorServer).")})));
    m_publicAddressEdit->setToolTip(translated(QStringLiteral("Die Adresse, unter der dieser Rechner aus dem Internet erreichbar ist."),
                                    QStringLiteral("The address under which this computer is reached from the internet.")));
    m_portEdit->setToolTip(translated(QStringLiteral("Port, auf dem TALU Meldungen und Anfragen der Geräte empfängt (UDP und TCP)."),
                             QStringLiteral("Port on which TALU receives reports and requests of the devices (UDP and TCP).")));
    m_answerPortEdit->setToolTip(translated(QStringLiteral("Port, von dem TALU Antworten per UDP sendet."),
                                   QStringLiteral("Port from which TALU sends UDP answers.")));
    m_callBackPortEdit->setToolTip(translated(QStringLiteral("Port, von dem TALU Geräte per TCP zurückruft."),
                                     QStringLiteral("Port from which TALU calls devices back over TCP.")));
    m_mirrorGroup->setToolTip(translated(QStringLiteral("Markieren Sie diesen Rahmen, um die Daten mit einem zweiten TALU abzugleichen."),
                               QStringLiteral("Mark this frame to keep the data in step with a second TALU.")));
    m_mirrorLocalPortEdit->setToolTip(translated(QStringLiteral("Port, auf dem dieser TALU den Spiegelserver erwartet."),
                                        QStringLiteral("Port on which this TALU expects the MirrorServer.")));
    m_mirrorAddressEdit->setToolTip(translated(QStringLiteral("IP-Adresse des Spiegelservers."),
                                      QStringLiteral("IP address of the MirrorServer.")));
    m_mirrorRemotePortEdit->setToolTip(translated(QStringLiteral("Port, auf dem der Spiegelserver Verbindungen annimmt."),
                                         QStringLiteral("Port on which the MirrorServer accepts connections.")));
    m_copyServerButton->setToolTip(translated(QStringLiteral("Kopiert die URL dieses Monitors in die Zwischenablage."),
                                   QStringLiteral("Copies the URL of this monitor to the clipboard.")));
    m_showPhraseButton->setToolTip(translated(QStringLiteral("Zeigt die Schlüssel-Phrase im Klartext oder verbirgt sie wieder."),
                                   QStringLiteral("Shows the key phrase in clear text or hides it again.")));
    m_copyPhraseButton->setToolTip(translated(QStringLiteral("Kopiert die Schlüssel-Phrase in die Zwischenablage."),
                                   QStringLiteral("Copies the key phrase to the clipboard.")));
}

// Combo box and m_adapters must keep the same order, because accept turns the combo's index back
// into an address through addressAt. The index of the stored address is remembered so that accept
// can tell a new choice from an untouched list.
void NetworkSettingsDialog::fillAdapterList()
{
    m_adapters = adapterListOf(m_addressSource(), m_settings.localIPAddress);
    // Emptied first, so that filling the list again would not add the entries twice.
    m_adapterCombo->clear();
    m_adapterCombo->addItems(m_adapters.entries);
    m_storedAdapterIndex = m_adapters.indexOfStored(m_settings.localIPAddress);
    m_adapterCombo->setCurrentIndex(m_storedAdapterIndex);
    m_adapterCombo->setToolTip(translated(
        QStringLiteral("Die Adresse, auf der TALU Meldungen empfängt: die eines Netzwerkadapters, nur dieser Rechner "
                       "(127.0.0.1) oder alle Adressen (0.0.0.0)."),
        QStringLiteral("The address on which TALU receives reports: a network adapter's, this computer only "
                       "(127.0.0.1) or all addresses (0.0.0.0).")));
    updateServerAddress();
}

// Joins public address and port with a colon, both trimmed: a port typed as " 5000 " ends up as
// ":5000" behind the address. Without a public address the result is empty, so that no lone port
// is shown or copied.
QString NetworkSettingsDialog::serverAddress() const
{
    const QString publicAddress = m_publicAddressEdit->text().trimmed();
    if (publicAddress.isEmpty())
        return {};
    return publicAddress + QLatin1Char(':') + m_portEdit->text().trimmed();
}

void NetworkSettingsDialog::updateServerAddress() { m_serverAddressEdit->setText(serverAddress()); }

// Three outcomes. A known address is shown and locked. With none found but a known one stored, the
// stored one is shown with a note and can be edited. With neither, the lookup's own result is
// shown and can be edited, so the user may enter the address by hand.
void NetworkSettingsDialog::onLookupFinished(const QString& address)
{
    m_lookupProgress->hide();
    m_stopLookupButton->hide();
    m_publicAddressEdit->setPlaceholderText(QString());
    const bool found = isKnownPublicAddress(address);
    const bool kept = !found && isKnownPublicAddress(m_settings.publicIPAddress);
    // A failed lookup never replaces the last address that was found.
    m_publicAddressEdit->setText(kept ? m_settings.publicIPAddress : address);
    m_publicAddressEdit->setReadOnly(found);
    // The label held the "Asking" text until now. It stays only to carry the note about the kept
    // address and disappears in the other two cases.
    m_lookupLabel->setVisible(kept);
    if (kept) {
        m_lookupLabel->setText(translated(QStringLiteral("Nicht ermittelt; die zuletzt bekannte Adresse bleibt."),
                                          QStringLiteral("Not found; the last known address is kept.")));
    }
    // The text was set by code, which raises no textEdited, so the server address has to be
    // renewed here.
    updateServerAddress();
}

// Serves both the live check and accept: shows or hides the field's hint and returns whether the
// text is a usable port. The parsed number is dropped; accept parses again when it fills the
// settings.
bool NetworkSettingsDialog::checkPortField(QLineEdit* field)
{
    qint32 port = 0;
    const bool ok = parsePortText(field->text(), &port);
    if (QLabel* hint = m_portHints.value(field))
        hint->setVisible(!ok);
    return ok;
}

// Every check comes before the first change, and each failed one returns without closing, with the
// focus on the field concerned. The port loop stops at the first bad field, so the user is led
// through them one at a time.
void NetworkSettingsDialog::accept()
{
    for (QLineEdit* field : {m_portEdit, m_answerPortEdit, m_callBackPortEdit, m_mirrorLocalPortEdit, m_mirrorRemotePortEdit}) {
        if (!checkPortField(field)) {
            field->setFocus();
            field->selectAll();
            return;
        }
    }
    const QString caption = translated(QStringLiteral("Netzwerk-Einstellungen"), QStringLiteral("Network settings"));
    if (!isLinkPhrase(m_phraseEdit->text())) {
        showMessage(translated(QStringLiteral("Die Schlüssel-Phrase enthält Zeichen, die die Geräte nicht übertragen können.\n"
                                      "Erlaubt sind höchstens 32 Zeichen aus dem westeuropäischen Zeichensatz (Latin-1)."),
                       QStringLiteral("The key phrase holds characters that the devices cannot carry.\n"
                                      "At most 32 characters of the Western European character set (Latin-1) are allowed.")),
                    MessageStyle::Warning, caption);
        m_phraseEdit->setFocus();
        return;
    }
    // An empty phrase would silently fall back to the built-in one. Left
    // empty because the stored phrase cannot be opened, it is kept instead.
    if (m_phraseEdit->text().isEmpty() && (m_settings.aesPhraseReadable || m_phraseEdit->isModified())) {
        // Reached with an empty field if the stored phrase was readable or the user has emptied
        // the field. An untouched empty field over an unreadable phrase passes on to saving.
        showMessage(translated(QStringLiteral("Bitte geben Sie eine Schlüssel-Phrase ein; dieselbe muss in den Geräten "
                                              "(und im Spiegelserver) eingetragen sein."),
                               QStringLiteral("Please enter a key phrase; the same one must be set in the devices "
                                              "(and the MirrorServer).")),
                    MessageStyle::Warning, caption);
        m_phraseEdit->setFocus();
        return;
    }
    // Comes before the public address field is read below. If saving fails, the dialog stays open
    // with the lookup already ended.
    m_lookup->cancel();  // a running lookup ends with "?"

    // Starts from the loaded values, so whatever this dialog does not edit is saved unchanged.
    // m_settings itself stays as it was until saving has succeeded.
    NetworkSettings edited = m_settings;
    // The stored address stays as it is written unless another one was chosen.
    if (m_adapterCombo->currentIndex() != m_storedAdapterIndex)
        edited.localIPAddress = m_adapters.addressAt(m_adapterCombo->currentIndex());
    edited.publicIPAddress = m_publicAddressEdit->text().trimmed();
    if (edited.publicIPAddress.isEmpty())
        edited.publicIPAddress = QStringLiteral("?");  // empty would delete it and ask again at every start
    // The return values can be ignored here and below, as the loop at the top has already put
    // these same five fields through parsePortText.
    parsePortText(m_portEdit->text(), &edited.port);
    parsePortText(m_answerPortEdit->text(), &edited.answerPort);
    parsePortText(m_callBackPortEdit->text(), &edited.callBackPort);
    parsePortText(m_mirrorLocalPortEdit->text(), &edited.mirrorLocalPort);
    edited.mirrorRemoteAddress = m_mirrorAddressEdit->text().trimmed();
    parsePortText(m_mirrorRemotePortEdit->text(), &edited.mirrorRemotePort);
    edited.mirrorUse = m_mirrorGroup->isChecked();
    // A typed phrase makes the phrase readable and is stored below. An untouched readable one is
    // written back from the field. An untouched unreadable one skips the assignment, so the copy
    // keeps what was loaded and the empty field does not replace it.
    if (m_phraseEdit->isModified())
        edited.aesPhraseReadable = true;  // the user has given a new phrase
    if (edited.aesPhraseReadable)
        edited.aesPhrase = m_phraseEdit->text();
    // On failure the dialog stays open with all input in place, and settings() still returns the
    // former values.
    if (!edited.save()) {
        showMessage(translated(QStringLiteral("Die Einstellungen konnten nicht gespeichert werden."),
                       QStringLiteral("The settings could not be saved.")),
                    MessageStyle::Critical, caption);
        return;
    }
    // Taken over before QDialog::accept, so that whoever reacts to the accepted signal already
    // gets the new values from settings().
    m_settings = edited;
    QDialog::accept();
}

// QDialog leads both accept and reject here, which makes this the one place for closing work. The
// lookup is disconnected before it is cancelled, so its last signals no longer reach the widgets.
// Since only the constructor connects it, a dialog shown again would get no lookup results.
void NetworkSettingsDialog::done(int result)
{
    m_lookup->disconnect(this);
    m_lookup->cancel();
    // Done while the dialog is still on screen, because QDialog::done hides it.
    saveDialogPlacement(this);
    QDialog::done(result);
}
