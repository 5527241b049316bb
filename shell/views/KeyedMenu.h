#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

// One menu of a window: the main menu bar ("mnuMain") or a popup menu
// ("mnuPopup"). Items are addressed by key, reported by itemClicked (key)
// when chosen, and carry their shortcut as a number (modifiers × 256 + key
// code); the window hands its keys to checkShortCut, so a shortcut works
// exactly while its item is visible and enabled.
class KeyedMenu final : public QObject {
    Q_OBJECT
public:
    explicit KeyedMenu(QObject* parent = nullptr);
    ~KeyedMenu() override;

    // Binds the menu to a window. Without a window the menu stays inert: every
    // later call does nothing and returns a neutral value.
    bool create(QWidget* parentWindow, const QString& menuName);
    QString name() const { return m_name; }

    // Adds an item and returns its handle (-1 when inert). parentHandle -1 is
    // the top level; shortcut -1 means none. A caption "-" is a separator.
    int addItem(const QString& caption, const QString& key, int parentHandle = -1, int shortcut = -1,
                bool ctrl = false, bool shift = false, bool alt = false, bool checked = false, bool enabled = true,
                bool visible = true);

    // Raises itemClicked for the first visible and enabled item with this
    // shortcut; the editing keys (copy, cut, mark all, paste, undo) are left
    // to the focused control.
    bool checkShortCut(int keyCode, int shift);

    // "?" for a missing item; setting a property of a missing item does nothing.
    QString itemCaption(const QString& key) const;
    void setItemCaption(const QString& key, const QString& caption);
    bool itemChecked(const QString& key) const;
    void setItemChecked(const QString& key, bool checked);
    bool itemEnabled(const QString& key) const;
    void setItemEnabled(const QString& key, bool enabled);
    bool itemVisible(const QString& key) const;
    void setItemVisible(const QString& key, bool visible);
    QString itemKey(int index) const;
    int itemIndex(const QString& key) const;
    int itemCount() const { return static_cast<int>(m_items.size()); }
    // The text the menu shows, with the shortcut after a TAB.
    QString displayedCaption(const QString& key) const;

    void clearItems();

    // The menu as the menu bar of a window, again after a change of the
    // top-level items.
    void showInHost(QMenuBar* host);
    // The top-level items as a popup at a global position.
    void showPopup(const QPoint& globalPosition);
    QMenu* popupMenu() const;

    // The action behind an item, for views and tests; null when missing.
    QAction* action(const QString& key) const;

signals:
    void itemClicked(const QString& key);
    void initPopupmenu(const QString& key);

private:
    struct Item;

    Item* find(const QString& key);
    const Item* find(const QString& key) const;
    void refreshText(Item& item);
    void notifyClicked(const QString& key);
    QMenu* submenuOf(Item& parent);

    QString m_name;
    QPointer<QWidget> m_window;
    bool m_created = false;
    std::vector<std::unique_ptr<Item>> m_items;
    QPointer<QMenu> m_popup;  // owned by the window
};
