/*
 * Loads the network settings of one instance into a dialog, looks up the public address meanwhile
 * and writes the edited values back on OK. The constructor builds and captions the widgets, starts
 * the lookup and fills the fields before the signals that react to edits are connected. Adapter
 * choice, port and public address meet in the server address field, with m_serverAddressShown
 * deciding whether it has any text. accept() checks the fields, copies them into a second
 * NetworkSettings and takes that over once saving has worked. Closing with either result runs
 * through done(), which cuts off the lookup.
 */
#include "link/views/frmSettingsNetwork.h"

#include "link/clsCommonPublicIPAds.h"
#include "shell/Frontend.h"
#include "shell/Language.h"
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

// Puts a line break between the texts and none at the end, so three texts give two breaks. Serves
// the tooltips that run over several lines.
QString lines(std::initializer_list<QString> texts) { return QStringList(texts).join(QLatin1Char('\n')); }

// The validator limits typing to at most five digits with blanks around them. An empty field and
// 70000 both get past it, so the range is left to checkPortField(). The validator belongs to the
// field and is deleted with it.
QLineEdit* portField(QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\s*\\d{0,5}\\s*")), field));
    field->setMaximumWidth(80);
    return field;
}
}  // namespace

frmSettingsNetwork::frmSettingsNetwork(int instanceNumber, QWidget* parent, AddressSource addresses)
    : QDialog(parent), m_settings(NetworkSettings::Load(instanceNumber)), m_addressSource(std::move(addresses))
{
    // Override cursors are stacked, so this call needs the matching restore at the end of the
    // constructor. A return in between would leave the wait cursor on for the whole application.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setObjectName(kFormName);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Has to come before the other steps: the widget pointers are null until it has run, and the
    // captions, the lookup and the loaded values all use them.
    buildControls();
    setCaptions();
    RestoreDialogPlacement(this, Tr(QStringLiteral("Netzwerk-Einstellungen"), QStringLiteral("Network settings")));

    // The public address: looked up while the dialog is already usable.
    m_lookup = new clsCommonPublicIPAds(this);
    // Naming this as the context object ties the lambda to the dialog, so the disconnect(this) in
    // done() removes this connection too.
    connect(m_lookup, &clsCommonPublicIPAds::progress, this, [this](int, const QString& host) {
        m_lblLookup->setText(Tr(QStringLiteral("Frage %1 ..."), QStringLiteral("Asking %1 ...")).arg(host));
    });
    connect(m_lookup, &clsCommonPublicIPAds::finished, this, &frmSettingsNetwork::onLookupFinished);
    // Locked while the lookup runs, so that its result cannot overwrite something the user has
    // typed. onLookupFinished() unlocks the field if the answer is "?".
    m_txtPublicIPAds->setReadOnly(true);
    m_txtPublicIPAds->setPlaceholderText(QStringLiteral("..."));
    m_lookup->Init();
    m_lookup->start();

    // The loaded values go in before the change signals are connected further down. Loading
    // therefore shows no port hint and emits no mirrorParameterChanged().
    m_txtPort->setText(QString::number(m_settings.port));
    m_txtAnswerPort->setText(QString::number(m_settings.answerPort));
    m_txtCallBackPort->setText(QString::number(m_settings.callBackPort));
    m_fraMirror->setChecked(m_settings.mirrorUse);
    m_txtMirrorLocalPort->setText(QString::number(m_settings.mirrorLocalPort));
    m_txtMirrorAddress->setText(m_settings.mirrorRemoteIPAds);
    m_txtMirrorRemotePort->setText(QString::number(m_settings.mirrorRemotePort));
    // The limit is set first because setText() cuts its text to it. setText() also clears the
    // modified mark, by which accept() tells a newly typed phrase from the loaded one.
    m_txtPhrase->setMaxLength(MaxAesPhraseLength);
    m_txtPhrase->setText(m_settings.aesPhrase);

    // Runs before currentIndexChanged is connected. Clearing and refilling the box would otherwise
    // call onAdapterChanged() while the list is only partly set up.
    fillAdapterList();
    connect(m_cboAdapter, &QComboBox::currentIndexChanged, this, &frmSettingsNetwork::onAdapterChanged);
    connect(m_txtPort, &QLineEdit::textChanged, this, &frmSettingsNetwork::updateServerAddress);
    // textEdited reports input by the user but not setText(), which is why onLookupFinished()
    // calls updateServerAddress() itself.
    connect(m_txtPublicIPAds, &QLineEdit::textEdited, this, &frmSettingsNetwork::updateServerAddress);
    // The keys of m_portHints are the port fields, so a field made with addPort() gets its check
    // while typing without being listed here. The hash has no fixed order, and none is needed.
    for (QLineEdit* field : m_portHints.keys())
        connect(field, &QLineEdit::textChanged, this, [this, field] { checkPortField(field); });

    // The signals are passed straight on as mirrorParameterChanged(), which drops their arguments.
    // A listener learns that something changed, not which field or what value.
    connect(m_fraMirror, &QGroupBox::toggled, this, &frmSettingsNetwork::mirrorParameterChanged);
    for (QLineEdit* field : {m_txtPhrase, m_txtMirrorLocalPort, m_txtMirrorAddress, m_txtMirrorRemotePort})
        connect(field, &QLineEdit::textChanged, this, &frmSettingsNetwork::mirrorParameterChanged);

    connect(m_cmdCopyServer, &QPushButton::clicked, this, [this] { CopyToClipboard(m_txtServerAddress->text()); });
    // Changes only how the phrase is drawn. The text and its modified mark stay as they are, so
    // showing the phrase does not count as editing it.
    connect(m_cmdShowPhrase, &QPushButton::toggled, this, [this](bool shown) {
        m_txtPhrase->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    });
    connect(m_cmdCopyPhrase, &QPushButton::clicked, this, [this] { CopyToClipboard(m_txtPhrase->text()); });
    connect(m_cmdStopLookup, &QPushButton::clicked, m_lookup, &clsCommonPublicIPAds::cancel);
    (m_cboAdapter->isEnabled() ? static_cast<QWidget*>(m_cboAdapter) : m_txtPort)->setFocus();
    QApplication::restoreOverrideCursor();
}

// Needs no deletes for the widgets made in buildControls(): each has a parent below this dialog,
// and Qt deletes children with their parent.
frmSettingsNetwork::~frmSettingsNetwork() = default;

// No null check is needed, as the constructor sets m_lookup and no method here resets it.
bool frmSettingsNetwork::lookupRunning() const { return m_lookup->isRunning(); }

// Creates the widgets and their layout without texts, which setCaptions() adds. Qt takes the order
// of creation as the default tab order, so moving a creation line also changes the way the
// keyboard walks through the dialog.
void frmSettingsNetwork::buildControls()
{
    auto* layout = new QVBoxLayout(this);
    // Keeps the dialog at its size hint. It follows by itself when a port hint appears or the
    // lookup row is hidden, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_fraNetwork = new QGroupBox(this);
    auto* network = new QGridLayout(m_fraNetwork);
    m_lblAdapter = new QLabel(m_fraNetwork);
    m_cboAdapter = new QComboBox(m_fraNetwork);
    m_cboAdapter->setMinimumWidth(300);
    // A buddy receives the focus when the shortcut letter of its label is pressed, that is the
    // letter after the & in the caption. The later setBuddy() calls do the same for their fields.
    m_lblAdapter->setBuddy(m_cboAdapter);
    m_lblPublic = new QLabel(m_fraNetwork);
    m_txtPublicIPAds = new QLineEdit(m_fraNetwork);
    m_lblPublic->setBuddy(m_txtPublicIPAds);
    m_lookupProgress = new QProgressBar(m_fraNetwork);
    // An equal minimum and maximum of 0 turns the bar into a busy indicator that shows no share of
    // work done.
    m_lookupProgress->setRange(0, 0);
    m_lookupProgress->setMaximumWidth(60);
    m_lookupProgress->setMaximumHeight(14);
    m_lookupProgress->setTextVisible(false);
    m_lblLookup = new QLabel(m_fraNetwork);
    m_cmdStopLookup = new QPushButton(m_fraNetwork);
    auto* lookupRow = new QHBoxLayout;
    lookupRow->addWidget(m_lookupProgress);
    lookupRow->addWidget(m_lblLookup, 1);
    lookupRow->addWidget(m_cmdStopLookup);
    network->addWidget(m_lblAdapter, 0, 0);
    network->addWidget(m_cboAdapter, 0, 1, 1, 2);
    network->addWidget(m_lblPublic, 1, 0);
    network->addWidget(m_txtPublicIPAds, 1, 1);
    network->addLayout(lookupRow, 2, 1, 1, 2);
    layout->addWidget(m_fraNetwork);

    // Builds one port row: label in column 0, field in column 1, red hint in column 2. The label
    // and field arguments are references to member pointers, so the call itself sets the members.
    // The parent has to be the group box that holds the grid, as the row is enabled and disabled
    // with it.
    auto addPort = [this](QGridLayout* grid, int row, QLabel*& label, QLineEdit*& field, QWidget* parent) {
        label = new QLabel(parent);
        field = portField(parent);
        label->setBuddy(field);
        auto* hint = new QLabel(parent);
        hint->setStyleSheet(QStringLiteral("color: #b00000"));
        hint->hide();
        // This entry is what makes a field a checked port field: the constructor, setCaptions()
        // and checkPortField() all find the hints through the hash.
        m_portHints.insert(field, hint);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
        grid->addWidget(hint, row, 2);
    };

    m_fraDevices = new QGroupBox(this);
    auto* devices = new QGridLayout(m_fraDevices);
    addPort(devices, 0, m_lblPort, m_txtPort, m_fraDevices);
    m_lblServerAddress = new QLabel(m_fraDevices);
    m_txtServerAddress = new QLineEdit(m_fraDevices);
    m_txtServerAddress->setReadOnly(true);
    m_lblServerAddress->setBuddy(m_txtServerAddress);
    m_cmdCopyServer = new QPushButton(m_fraDevices);
    devices->addWidget(m_lblServerAddress, 1, 0);
    // Spans the field and hint columns, because this row has no hint of its own. The copy button
    // then takes column 3.
    devices->addWidget(m_txtServerAddress, 1, 1, 1, 2);
    devices->addWidget(m_cmdCopyServer, 1, 3);
    addPort(devices, 2, m_lblAnswerPort, m_txtAnswerPort, m_fraDevices);
    addPort(devices, 3, m_lblCallBackPort, m_txtCallBackPort, m_fraDevices);
    devices->setColumnStretch(2, 1);
    layout->addWidget(m_fraDevices);

    m_fraMirror = new QGroupBox(this);
    // While the box is unchecked, Qt disables the fields inside it. Their texts stay, and accept()
    // still checks the two ports and stores all three values.
    m_fraMirror->setCheckable(true);
    auto* mirror = new QGridLayout(m_fraMirror);
    addPort(mirror, 0, m_lblMirrorLocalPort, m_txtMirrorLocalPort, m_fraMirror);
    m_lblMirrorAddress = new QLabel(m_fraMirror);
    m_txtMirrorAddress = new QLineEdit(m_fraMirror);
    m_lblMirrorAddress->setBuddy(m_txtMirrorAddress);
    mirror->addWidget(m_lblMirrorAddress, 1, 0);
    mirror->addWidget(m_txtMirrorAddress, 1, 1, 1, 2);
    addPort(mirror, 2, m_lblMirrorRemotePort, m_txtMirrorRemotePort, m_fraMirror);
    mirror->setColumnStretch(2, 1);
    layout->addWidget(m_fraMirror);

    m_fraEncryption = new QGroupBox(this);
    auto* encryption = new QGridLayout(m_fraEncryption);
    m_lblPhrase = new QLabel(m_fraEncryption);
    m_txtPhrase = new QLineEdit(m_fraEncryption);
    // Hidden from whoever looks over the shoulder until asked for.
    m_txtPhrase->setEchoMode(QLineEdit::Password);
    m_lblPhrase->setBuddy(m_txtPhrase);
    m_cmdShowPhrase = new QPushButton(m_fraEncryption);
    m_cmdShowPhrase->setCheckable(true);
    m_cmdCopyPhrase = new QPushButton(m_fraEncryption);
    encryption->addWidget(m_lblPhrase, 0, 0);
    encryption->addWidget(m_txtPhrase, 0, 1);
    encryption->addWidget(m_cmdShowPhrase, 0, 2);
    encryption->addWidget(m_cmdCopyPhrase, 0, 3);
    layout->addWidget(m_fraEncryption);

    const DialogButtons buttons = AddDialogButtons(this, layout);
    m_cmdHelp = buttons.help;
    m_cmdOK = buttons.ok;
    m_cmdCancel = buttons.cancel;

    SetControlNames({
        {m_fraNetwork, "fraNetwork"}, {m_cboAdapter, "cboAdapter"}, {m_txtPublicIPAds, "txtPublicIPAds"},
        {m_cmdStopLookup, "cmdStopLookup"}, {m_fraDevices, "fraDevices"}, {m_txtPort, "txtPort"},
        {m_txtServerAddress, "txtServerAddress"}, {m_cmdCopyServer, "cmdCopyServer"}, {m_txtAnswerPort, "txtAnswerPort"},
        {m_txtCallBackPort, "txtCallBackPort"}, {m_fraMirror, "fraMirror"}, {m_txtMirrorLocalPort, "txtMirrorLocalPort"},
        {m_txtMirrorAddress, "txtMirrorAddress"}, {m_txtMirrorRemotePort, "txtMirrorRemotePort"},
        {m_fraEncryption, "fraEncryption"}, {m_txtPhrase, "txtPhrase"}, {m_cmdShowPhrase, "cmdShowPhrase"},
        {m_cmdCopyPhrase, "cmdCopyPhrase"}});
    // Derives each hint name from its field, so the fields must have been named before: txtPort
    // gives txtPortHint.
    for (auto it = m_portHints.cbegin(); it != m_portHints.cend(); ++it)
        it.value()->setObjectName(it.key()->objectName() + QStringLiteral("Hint"));
}

// Tr() takes the German text first and the English one second. The method writes to widgets
// without checking them, the dialog buttons included, so buildControls() must have finished.
void frmSettingsNetwork::setCaptions()
{
    m_fraNetwork->setTitle(Tr(QStringLiteral("Netzwerk-Anbindung"), QStringLiteral("Network connection")));
    m_lblAdapter->setText(Tr(QStringLiteral("Netzwerk-Adapter"), QStringLiteral("Network adapter")));
    m_lblPublic->setText(Tr(QStringLiteral("Öffentliche IP-Adresse"), QStringLiteral("Public IP address")));
    m_cmdStopLookup->setText(Tr(QStringLiteral("Anhalten"), QStringLiteral("Stop")));
    m_fraDevices->setTitle(Tr(QStringLiteral("Verbindung zu den Geräten"), QStringLiteral("Connections with devices")));
    m_lblPort->setText(Tr(QStringLiteral("UDP-/TCP-&Port"), QStringLiteral("UDP / TCP &port")));
    m_lblServerAddress->setText(Tr(QStringLiteral("URL dieses Monitors"), QStringLiteral("URL of this monitor")));
    m_lblAnswerPort->setText(Tr(QStringLiteral("Port für &UDP-Antworten"), QStringLiteral("&UDP answer port")));
    m_lblCallBackPort->setText(Tr(QStringLiteral("Port für &TCP-Rückruf"), QStringLiteral("&TCP call back port")));
    m_fraMirror->setTitle(Tr(QStringLiteral("Verbindung zum Spiegelserver"), QStringLiteral("Connection to the MirrorServer")));
    m_lblMirrorLocalPort->setText(Tr(QStringLiteral("&Lokaler Port"), QStringLiteral("&Local port")));
    m_lblMirrorAddress->setText(Tr(QStringLiteral("&IP-Adresse"), QStringLiteral("IP address")));
    m_lblMirrorRemotePort->setText(Tr(QStringLiteral("&Port beim Spiegelserver"), QStringLiteral("&Port at MirrorServer")));
    m_fraEncryption->setTitle(Tr(QStringLiteral("Verschlüsselung (gilt für Geräte und Spiegelserver)"),
                                 QStringLiteral("Encryption (devices and MirrorServer)")));
    m_lblPhrase->setText(Tr(QStringLiteral("Schlüssel-Phrase"), QStringLiteral("Key phrase")));
    m_cmdShowPhrase->setText(Tr(QStringLiteral("A&nzeigen"), QStringLiteral("Sho&w")));
    m_cmdCopyServer->setText(Tr(QStringLiteral("&Kopieren"), QStringLiteral("&Copy")));
    m_cmdCopyPhrase->setText(Tr(QStringLiteral("&Kopieren"), QStringLiteral("&Copy")));
    m_cmdHelp->setText(Tr(QStringLiteral("&Hilfe"), QStringLiteral("&Help")));
    m_cmdCancel->setText(Tr(QStringLiteral("Ab&brechen"), QStringLiteral("&Cancel")));
    m_cmdOK->setText(QStringLiteral("&OK"));
    // The text is set once for all port hints, hidden ones too, so checkPortField() has nothing to
    // do but show or hide the label.
    for (QLabel* hint : m_portHints)
        hint->setText(Tr(QStringLiteral("nur 1 bis 65535"), QStringLiteral("only 1 to 65535")));

    // The caption of the copy button without its &, since a tooltip has no shortcut letter. The
    // tooltip below quotes this word, so a new button caption has to be repeated here.
    const QString copy = Tr(QStringLiteral("Kopieren"), QStringLiteral("Copy"));
    m_txtServerAddress->setToolTip(Tr(
        lines({QStringLiteral("Unter dieser IP-Adresse ist der TALU erreichbar."),
               QStringLiteral("Diese Info muss bei den aufzuschaltenden Geräten eingetragen werden."),
               QStringLiteral("Sie können diese Adresse mit der Schaltfläche \"") + copy
                   + QStringLiteral("\" in die Zwischenablage kopieren")}),
        lines({QStringLiteral("Under this IP address the devices can connect the TALU."),
               QStringLiteral("This info must be stored in the devices to be connected to the Monitor."),
               QStringLiteral("Use the \"") + copy + QStringLiteral("\" button to copy this to the clipboard.")})));
    m_txtPhrase->setToolTip(Tr(
        lines({QStringLiteral("Geben Sie hie eine Phrase zum Erzeugen des AES256-Schlüssels ein."),
               QStringLiteral("Diese Phrase muss mit der in den aufgeschalteten Geräten (und dem Spiegelserver) übereinstimmen.")}),
        lines({QStringLiteral("Enter a phrase to generate the AES256 encryption key."),
               QStringLiteral("This phrase must be the same to those in the registered devices (and the MirrorServer).")})));
    m_txtPublicIPAds->setToolTip(Tr(QStringLiteral("Die Adresse, unter der dieser Rechner aus dem Internet erreichbar ist."),
                                    QStringLiteral("The address under which this computer is reached from the internet.")));
    m_txtPort->setToolTip(Tr(QStringLiteral("Port, auf dem TALU Meldungen und Anfragen der Geräte empfängt (UDP und TCP)."),
                             QStringLiteral("Port on which TALU receives reports and requests of the devices (UDP and TCP).")));
    m_txtAnswerPort->setToolTip(Tr(QStringLiteral("Port, von dem TALU Antworten per UDP sendet."),
                                   QStringLiteral("Port from which TALU sends UDP answers.")));
    m_txtCallBackPort->setToolTip(Tr(QStringLiteral("Port, von dem TALU Geräte per TCP zurückruft."),
                                     QStringLiteral("Port from which TALU calls devices back over TCP.")));
    m_fraMirror->setToolTip(Tr(QStringLiteral("Markieren Sie diesen Rahmen, um die Daten mit einem zweiten TALU abzugleichen."),
                               QStringLiteral("Mark this frame to keep the data in step with a second TALU.")));
    m_txtMirrorLocalPort->setToolTip(Tr(QStringLiteral("Port, auf dem dieser TALU den Spiegelserver erwartet."),
                                        QStringLiteral("Port on which this TALU expects the MirrorServer.")));
    m_txtMirrorAddress->setToolTip(Tr(QStringLiteral("IP-Adresse des Spiegelservers."),
                                      QStringLiteral("IP address of the MirrorServer.")));
    m_txtMirrorRemotePort->setToolTip(Tr(QStringLiteral("Port, auf dem der Spiegelserver Verbindungen annimmt."),
                                         QStringLiteral("Port on which the MirrorServer accepts connections.")));
    m_cmdCopyServer->setToolTip(Tr(QStringLiteral("Kopiert die URL dieses Monitors in die Zwischenablage."),
                                   QStringLiteral("Copies the URL of this monitor to the clipboard.")));
    m_cmdShowPhrase->setToolTip(Tr(QStringLiteral("Zeigt die Schlüssel-Phrase im Klartext oder verbirgt sie wieder."),
                                   QStringLiteral("Shows the key phrase in clear text or hides it again.")));
    m_cmdCopyPhrase->setToolTip(Tr(QStringLiteral("Kopiert die Schlüssel-Phrase in die Zwischenablage."),
                                   QStringLiteral("Copies the key phrase to the clipboard.")));
}

// Fills the adapter box, selects the stored address and sets the first state of OK, the copy
// button and the server address. From then on onAdapterChanged() keeps these in step.
void frmSettingsNetwork::fillAdapterList()
{
    // The box receives the entries in the order of m_adapters, and accept() turns the current
    // index back into an address through the same object. Sorting the box or adding items to it
    // alone would make the index point to another address.
    m_adapters = FillAdapterList(m_addressSource());
    m_cboAdapter->clear();
    m_cboAdapter->addItems(m_adapters.entries);
    m_cboAdapter->setEnabled(!m_adapters.readOnly());
    const int stored = m_adapters.indexOfStored(m_settings.localIPAddress);
    m_cboAdapter->setCurrentIndex(stored);
    // With fewer than three entries the dialog counts as chosen whatever is selected, so OK is
    // available at once. With two entries the size test decides; with three, isChosen() has to
    // accept the stored index, or OK stays disabled until the user selects an adapter.
    const bool chosen = m_adapters.isChosen(stored) || m_adapters.entries.size() < 3;
    if (m_adapters.entries.size() >= 3) {
        m_cboAdapter->setToolTip(Tr(QStringLiteral("Bitte wählen Sie den Netzwerkadapter, über den die Geräte TALU erreichen."),
                                    QStringLiteral("Please choose the network adapter through which the devices reach TALU.")));
    }
    m_serverAddressShown = chosen;
    m_cmdOK->setEnabled(chosen);
    m_cmdCopyServer->setEnabled(chosen);
    updateServerAddress();
}

// Takes its answer from isChosen() alone; the list size plays no part here. Going back to an entry
// that is no choice disables OK and the copy button again and empties the server address.
void frmSettingsNetwork::onAdapterChanged()
{
    m_serverAddressShown = m_adapters.isChosen(m_cboAdapter->currentIndex());
    m_cmdOK->setEnabled(m_serverAddressShown);
    m_cmdCopyServer->setEnabled(m_serverAddressShown);
    updateServerAddress();
}

// Joins public address and port as they stand in the fields, only trimmed. Port text " 5000 " adds
// ":5000" to the address. The port is not checked here, so a half-typed one shows up as typed.
// Without a public address the result is empty rather than a lone colon and port.
QString frmSettingsNetwork::serverAddress() const
{
    const QString publicAddress = m_txtPublicIPAds->text().trimmed();
    if (publicAddress.isEmpty())
        return {};
    return publicAddress + QLatin1Char(':') + m_txtPort->text().trimmed();
}

// Called after a change of adapter, port or public address, since the read-only field does not
// follow them by itself. While no adapter counts as chosen, it is emptied, even if an address is
// known.
void frmSettingsNetwork::updateServerAddress()
{
    m_txtServerAddress->setText(m_serverAddressShown ? serverAddress() : QString());
}

// Ends the waiting state: the busy bar, the host text and the stop button go away, and the result
// takes the place of the dots.
void frmSettingsNetwork::onLookupFinished(const QString& address)
{
    m_lookupProgress->hide();
    m_lblLookup->hide();
    m_cmdStopLookup->hide();
    m_txtPublicIPAds->setPlaceholderText(QString());
    m_txtPublicIPAds->setText(address);
    // A found address stays locked. The answer "?" opens the field so that the user can enter the
    // address by hand.
    m_txtPublicIPAds->setReadOnly(address != QLatin1String("?"));
    updateServerAddress();
}

// Shows or hides the hint of the field and reports whether its text is a valid port. The parsed
// number goes into a local variable and is dropped, so this can run at each keystroke without
// touching the settings.
bool frmSettingsNetwork::checkPortField(QLineEdit* field)
{
    qint32 port = 0;
    const bool ok = ParsePortText(field->text(), &port);
    // value() gives a null pointer for a field that has no entry, and the check then works without
    // a hint.
    if (QLabel* hint = m_portHints.value(field))
        hint->setVisible(!ok);
    return ok;
}

// Works in three stages: check, collect, save. A failure in the checks or in saving returns
// without calling QDialog::accept(), so the dialog stays open with the user's input.
void frmSettingsNetwork::accept()
{
    // The first bad field gets the focus with its text selected, ready to be typed over, and the
    // rest are not looked at in this pass. The mirror ports are checked whether or not the mirror
    // is switched on, because both are stored either way.
    for (QLineEdit* field : {m_txtPort, m_txtAnswerPort, m_txtCallBackPort, m_txtMirrorLocalPort, m_txtMirrorRemotePort}) {
        if (!checkPortField(field)) {
            field->setFocus();
            field->selectAll();
            return;
        }
    }
    const QString caption = Tr(QStringLiteral("Netzwerk-Einstellungen"), QStringLiteral("Network settings"));
    if (!IsLinkPhrase(m_txtPhrase->text())) {
        ShowMessage(Tr(QStringLiteral("Die Schlüssel-Phrase enthält Zeichen, die die Geräte nicht übertragen können.\n"
                                      "Erlaubt sind höchstens 32 Zeichen aus dem westeuropäischen Zeichensatz (Latin-1)."),
                       QStringLiteral("The key phrase holds characters that the devices cannot carry.\n"
                                      "At most 32 characters of the Western European character set (Latin-1) are allowed.")),
                    MsgBox::Warning, caption);
        m_txtPhrase->setFocus();
        return;
    }
    // Has to stand before the public address is read below, so that a result delivered during this
    // call is already in the field.
    m_lookup->cancel();  // a running lookup ends with "?"

    // Starting from a copy keeps the values that have no field in this dialog. It also leaves
    // m_settings as it was if saving fails.
    NetworkSettings edited = m_settings;
    edited.localIPAddress = m_adapters.addressAt(m_cboAdapter->currentIndex());
    edited.publicIPAddress = m_txtPublicIPAds->text().trimmed();
    if (edited.publicIPAddress.isEmpty())
        edited.publicIPAddress = QStringLiteral("?");  // empty would delete it and ask again at every start
    // The return values of these calls can be ignored, because the loop above has already accepted
    // the same five texts.
    ParsePortText(m_txtPort->text(), &edited.port);
    ParsePortText(m_txtAnswerPort->text(), &edited.answerPort);
    ParsePortText(m_txtCallBackPort->text(), &edited.callBackPort);
    ParsePortText(m_txtMirrorLocalPort->text(), &edited.mirrorLocalPort);
    edited.mirrorRemoteIPAds = m_txtMirrorAddress->text().trimmed();
    ParsePortText(m_txtMirrorRemotePort->text(), &edited.mirrorRemotePort);
    edited.mirrorUse = m_fraMirror->isChecked();
    // isModified() is true after input by the user and false after the setText() in the
    // constructor, so opening the dialog and pressing OK does not mark the phrase as new.
    if (m_txtPhrase->isModified())
        edited.aesPhraseReadable = true;  // the user has given a new phrase
    // A phrase that is marked as not readable and was left alone is not taken from the field; the
    // loaded value is saved again as it was.
    if (edited.aesPhraseReadable)
        edited.aesPhrase = m_txtPhrase->text();
    if (!edited.Save()) {
        ShowMessage(Tr(QStringLiteral("Die Einstellungen konnten nicht gespeichert werden."),
                       QStringLiteral("The settings could not be saved.")),
                    MsgBox::Critical, caption);
        return;
    }
    // Only now does settings() return the new values, and it does so before QDialog::accept()
    // tells listeners that the dialog was accepted.
    m_settings = edited;
    QDialog::accept();
}

// Both ways out pass through here: QDialog::accept() and reject() call done(), and closing the
// window leads to reject().
void frmSettingsNetwork::done(int result)
{
    // Disconnecting first keeps a result caused by the cancel from reaching onLookupFinished()
    // while the dialog is closing. accept() does it the other way round, as it still wants the
    // result.
    m_lookup->disconnect(this);
    m_lookup->cancel();
    SaveDialogPlacement(this);
    QDialog::done(result);
}
