/*
 * Keeps a flat list of menu items, each joining the program's own state to a QAction, and builds
 * nested menus from it as children are added. The index addItem returns is the parent handle for
 * later items, so a parent has to be added before its children. Mouse clicks and shortcuts both
 * end in notifyClicked, which emits itemClicked. Menu bar and popup share the same actions, so a
 * changed caption or state shows in both, but a new top-level item appears only after the next
 * showInHost or showPopup.
 */
#include "shell/views/KeyedMenu.h"

#include "shell/ErrorReport.h"
#include "shell/views/KeyNames.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include <exception>

struct KeyedMenu::Item {
    QString key;
    QString caption;
    // Index into m_items, or -1 for the top level.
    int parent = -1;
    int shortcut = -1;  // modifiers × 256 + key code
    QString shortcutText;
    // The value the program set; the action's own check mark can differ for a moment after a
    // click.
    bool checked = false;
    // Child of the KeyedMenu, so menus that show it never delete it; clearItems does.
    QAction* action = nullptr;
    // Stays null until the first child is added.
    std::unique_ptr<QMenu> submenu;
};

namespace {
const char* const kEditingKeys[] = {"mnuEditCopy", "mnuEditCut", "mnuEditMarkAll", "mnuEditPaste", "mnuEditUndo"};
}

KeyedMenu::KeyedMenu(QObject* parent) : QObject(parent) {}

// Defined here because the unique_ptr elements of m_items need the complete Item to be destroyed.
KeyedMenu::~KeyedMenu() = default;

bool KeyedMenu::create(QWidget* parentWindow, const QString& menuName)
{
    m_name = menuName;
    if (parentWindow == nullptr) {
        // No platform call failed, so the line carries an empty error part.
        reportFailure(QStringLiteral("Can't CreateMenu on ") + QStringLiteral("(none)"), Error{});
        return false;
    }
    m_window = parentWindow;
    m_created = true;
    return true;
}

int KeyedMenu::addItem(const QString& caption, const QString& key, int parentHandle, int shortcut, bool ctrl,
                           bool shift, bool alt, bool checked, bool enabled, bool visible)
{
    if (!m_created)
        return -1;
    auto item = std::make_unique<Item>();
    item->key = key;
    item->caption = caption;
    // An unknown handle puts the item on the top level. The item is not in the list yet, so its
    // own future index counts as unknown too.
    item->parent = parentHandle >= 0 && parentHandle < itemCount() ? parentHandle : -1;
    if (shortcut >= 0) {
        // Ctrl+Shift with key code 83 gives (1 | 2) × 256 + 83 = 851, the number checkShortCut
        // forms from keyCode 83 and shift 3. The action gets no key sequence of its own, only the
        // text.
        const int modifiers = (shift ? ShiftState::Shift : 0) | (ctrl ? ShiftState::Ctrl : 0) | (alt ? ShiftState::Alt : 0);
        item->shortcut = modifiers * 256 + shortcut;
        item->shortcutText = shortcutCaption(shortcut, ctrl, shift, alt);
    }
    item->checked = checked;
    item->action = new QAction(this);
    item->action->setObjectName(key);
    item->action->setEnabled(enabled);
    item->action->setVisible(visible);
    if (checked) {
        item->action->setCheckable(true);
        item->action->setChecked(true);
    }
    const QString itemKey = key;
    connect(item->action, &QAction::triggered, this, [this, itemKey]() { notifyClicked(itemKey); });
    refreshText(*item);

    if (item->parent >= 0)
        submenuOf(*m_items[static_cast<std::size_t>(item->parent)])->addAction(item->action);
    // Items are only appended, so a handle stays valid until clearItems empties the list.
    m_items.push_back(std::move(item));
    return itemCount() - 1;
}

QMenu* KeyedMenu::submenuOf(Item& parent)
{
    if (!parent.submenu) {
        parent.submenu = std::make_unique<QMenu>();
        parent.submenu->setObjectName(parent.key);
        parent.submenu->setTitle(parent.action->text());
        const QString key = parent.key;
        // Emitted before the submenu appears, so a receiver can still adjust its items.
        connect(parent.submenu.get(), &QMenu::aboutToShow, this, [this, key]() { emit initPopupmenu(key); });
        // setMenu takes no ownership; the submenu lives as long as its Item or until clearItems
        // resets it.
        parent.action->setMenu(parent.submenu.get());
    }
    return parent.submenu.get();
}

void KeyedMenu::refreshText(Item& item)
{
    // A separator keeps its old text; a later real caption clears the flag again below.
    if (item.caption == QLatin1String("-")) {
        item.action->setSeparator(true);
        return;
    }
    item.action->setSeparator(false);
    item.action->setText(item.shortcutText.isEmpty() ? item.caption : item.caption + QLatin1Char('\t') + item.shortcutText);
    if (item.submenu)
        item.submenu->setTitle(item.caption);
}

void KeyedMenu::notifyClicked(const QString& key)
{
    // Qt flips a checkable action before it emits triggered. The mark is put back before the
    // signal goes out, so a setItemChecked in a receiver has the last word.
    Item* item = find(key);
    if (item != nullptr && item->action->isCheckable() && item->action->isChecked() != item->checked) {
        // The menu shows the check mark the program sets, not the click.
        item->action->setChecked(item->checked);
    }
    // An exception from a receiver must not travel through Qt's event handling, so it ends here as
    // a report.
    try {
        emit itemClicked(key);
    } catch (const std::exception& e) {
        const QString window = m_window ? m_window->objectName() : QString();
        reportFailure(window + QLatin1Char('.') + m_name + QStringLiteral(" - Can't Raise ClickEvent "),
                      Error::fromException(e));
    }
}

// True means the key was used up by an item. The shift argument uses the ShiftState bits.
bool KeyedMenu::checkShortCut(int keyCode, int shift)
{
    if (!m_created || keyCode <= 0)
        return false;
    const int number = shift * 256 + keyCode;
    for (const auto& item : m_items) {
        // A hidden or disabled item is passed over, so a later item with the same shortcut can
        // still take the key.
        if (item->shortcut != number || !item->action->isVisible() || !item->action->isEnabled())
            continue;
        for (const char* editing : kEditingKeys) {
            // Ends the whole search, not just this item: the key stays unhandled and can reach the
            // focused control.
            if (item->key == QLatin1String(editing))
                return false;
        }
        notifyClicked(item->key);
        return true;
    }
    return false;
}

// With duplicate keys the item added first wins.
KeyedMenu::Item* KeyedMenu::find(const QString& key)
{
    for (auto& item : m_items) {
        if (item->key == key)
            return item.get();
    }
    return nullptr;
}

const KeyedMenu::Item* KeyedMenu::find(const QString& key) const
{
    return const_cast<KeyedMenu*>(this)->find(key);
}

QString KeyedMenu::itemCaption(const QString& key) const
{
    const Item* item = find(key);
    return item != nullptr ? item->caption : QStringLiteral("?");
}

void KeyedMenu::setItemCaption(const QString& key, const QString& caption)
{
    if (Item* item = find(key)) {
        item->caption = caption;
        refreshText(*item);
    }
}

QString KeyedMenu::displayedCaption(const QString& key) const
{
    const Item* item = find(key);
    return item != nullptr ? item->action->text() : QStringLiteral("?");
}

bool KeyedMenu::itemChecked(const QString& key) const
{
    const Item* item = find(key);
    return item != nullptr && item->checked;
}

void KeyedMenu::setItemChecked(const QString& key, bool checked)
{
    if (Item* item = find(key)) {
        item->checked = checked;
        // Needed even for false; from then on the item stays checkable, and notifyClicked undoes
        // the flip of each click.
        item->action->setCheckable(true);
        item->action->setChecked(checked);
    }
}

bool KeyedMenu::itemEnabled(const QString& key) const
{
    const Item* item = find(key);
    return item != nullptr && item->action->isEnabled();
}

void KeyedMenu::setItemEnabled(const QString& key, bool enabled)
{
    if (Item* item = find(key))
        item->action->setEnabled(enabled);
}

bool KeyedMenu::itemVisible(const QString& key) const
{
    const Item* item = find(key);
    return item != nullptr && item->action->isVisible();
}

void KeyedMenu::setItemVisible(const QString& key, bool visible)
{
    if (Item* item = find(key))
        item->action->setVisible(visible);
}

QString KeyedMenu::itemKey(int index) const
{
    if (index < 0 || index >= itemCount())
        return {};
    return m_items[static_cast<std::size_t>(index)]->key;
}

int KeyedMenu::itemIndex(const QString& key) const
{
    for (int i = 0; i < itemCount(); ++i) {
        if (m_items[static_cast<std::size_t>(i)]->key == key)
            return i;
    }
    return -1;
}

QAction* KeyedMenu::action(const QString& key) const
{
    const Item* item = find(key);
    return item != nullptr ? item->action : nullptr;
}

void KeyedMenu::clearItems()
{
    // Only takes the actions out, since the popup does not own them.
    if (m_popup)
        m_popup->clear();
    // Submenus first: they hold actions of later items.
    for (auto& item : m_items)
        item->submenu.reset();
    // A deleted action removes itself from any menu bar that still shows it.
    for (auto& item : m_items)
        delete item->action;
    m_items.clear();
}

void KeyedMenu::showInHost(QMenuBar* host)
{
    if (!m_created || host == nullptr)
        return;
    host->clear();
    // Child items are left out: they come along in the submenu of their parent's action.
    for (const auto& item : m_items) {
        if (item->parent < 0)
            host->addAction(item->action);
    }
}

QMenu* KeyedMenu::popupMenu() const
{
    return m_popup.data();
}

void KeyedMenu::showPopup(const QPoint& globalPosition)
{
    if (!m_created)
        return;
    if (!m_popup) {
        m_popup = new QMenu(m_window);
        m_popup->setObjectName(m_name);
    }
    // Refilled on each call, so top-level items added since the last one appear.
    m_popup->clear();
    for (const auto& item : m_items) {
        if (item->parent < 0)
            m_popup->addAction(item->action);
    }
    // Returns at once without waiting for a choice, which arrives later through itemClicked.
    m_popup->popup(globalPosition);
}
