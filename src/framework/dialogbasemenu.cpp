// CDialogBase, the message table and menus: command and edit-change handlers, the menu bar
// built from a template, popup menus.
#include "framework/dialogbase.h"

#include <QAction>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>

#include "framework/messagebox.h"
#include "framework/testhooks.h"

// One table serves buttons and menu items, so a button and a menu entry with the same id run the
// same handler. Registering an id again replaces its handler.
void CDialogBase::OnCommand(int nId, std::function<void()> handler) {
    m_commands[nId] = std::move(handler);
}

void CDialogBase::OnEditChange(int nId, std::function<void()> handler) {
    m_editChanges[nId] = std::move(handler);
}

void CDialogBase::NotifyEditChange(int nId) {
    auto it = m_editChanges.find(nId);
    if (it == m_editChanges.end())
        return;
    std::function<void()> handler = it->second; // the handler may rewire the table
    handler();
}

// A handler registered for IDOK or IDCANCEL takes the place of OnOK or OnCancel, which then run
// only if that handler calls them.
bool CDialogBase::SendCommand(int nId) {
    auto it = m_commands.find(nId);
    if (it != m_commands.end()) {
        // Called through a copy, because a handler that registers its own id again would otherwise
        // destroy the function it is running in.
        std::function<void()> handler = it->second;
        handler();
        return true;
    }
    if (nId == IDOK) {
        OnOK();
        return true;
    }
    if (nId == IDCANCEL) {
        OnCancel();
        return true;
    }
    return false;
}

// The action's signal leads to SendCommand before trigger returns. True means the item was chosen,
// even when no handler took the command.
bool CDialogBase::ChooseMenuCommand(int nCommand) {
    QAction* pAction = FindMenuAction(nCommand);
    if (!pAction || !pAction->isEnabled())
        return false;
    pAction->trigger();
    return true;
}

void CDialogBase::BuildMenuBar(const SMenuTemplate& menu) {
    if (&menu != &m_menu)
        m_menu = menu; // a copy, so the caller's template may go away
    m_bHasMenu = true;
    // The bar is created once and then refilled, so it keeps its place in the layout when SetMenu
    // changes the menu.
    if (!m_pMenuBar) {
        m_pMenuBar = new QMenuBar(this);
        m_pMenuBar->setNativeMenuBar(false); // part of the window, as the template lays it out
        layout()->setMenuBar(m_pMenuBar);
    }
    m_pMenuBar->clear();
    // Entries of the previous menu must go along with the bar's contents, or a lookup could find
    // an action that is no longer shown.
    m_menuActions.clear();
    AddMenuItems(nullptr, m_menu.items, true);
}

void CDialogBase::SetMenu(const SMenuTemplate& menu) {
    BuildMenuBar(menu);
}

void CDialogBase::AddMenuItems(QMenu* pMenu, const std::vector<SMenuItem>& items, bool bMenuBar) {
    for (const SMenuItem& item : items) {
        const QString strText = FromTemplateText(item.pszText);
        // Children, or a text without a command, make a popup, even an empty one. An item with
        // neither text nor command is a separator, and anything with a command is an entry.
        if (!item.children.empty() || (item.nCommand == 0 && item.pszText)) {
            QMenu* pSub = pMenu ? pMenu->addMenu(strText) : m_pMenuBar->addMenu(strText);
            pSub->setEnabled(!item.bGrayed);
            AddMenuItems(pSub, item.children, bMenuBar);
            continue;
        }
        // Directly on the bar only popups are built; separators and plain commands at that level
        // are left out.
        if (!pMenu)
            continue;
        if (item.nCommand == 0) {
            pMenu->addSeparator();
            continue;
        }
        QAction* pAction = pMenu->addAction(strText);
        pAction->setData(item.nCommand);
        pAction->setEnabled(!item.bGrayed);
        // The lambda takes the number by value, since the template item may be gone by the time
        // the user clicks.
        const int nCommand = item.nCommand;
        connect(pAction, &QAction::triggered, this, [this, nCommand]() { SendCommand(nCommand); });
        // Popup menus stay out of this table: their entries run the same commands, but
        // EnableMenuItem does not reach them.
        if (bMenuBar)
            m_menuActions.emplace(nCommand, pAction);
    }
}

// A command may appear several times on the bar, and every occurrence is switched. FindMenuAction
// returns just one of them.
void CDialogBase::EnableMenuItem(int nCommand, bool bEnable) {
    auto range = m_menuActions.equal_range(nCommand);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second)
            it->second->setEnabled(bEnable);
}

bool CDialogBase::IsMenuItemEnabled(int nCommand) const {
    QAction* pAction = FindMenuAction(nCommand);
    return pAction && pAction->isEnabled();
}

QAction* CDialogBase::FindMenuAction(int nCommand) const {
    auto it = m_menuActions.find(nCommand);
    return it != m_menuActions.end() ? it->second.data() : nullptr;
}

QMenu* CDialogBase::CreatePopupMenu(int nMenuId, int nPopupIndex, QWidget* pParent) {
    const SMenuTemplate* pMenu = LookupMenuTemplate(nMenuId);
    return pMenu ? CreatePopupMenu(*pMenu, nPopupIndex, pParent) : nullptr;
}

// The index counts the template's top-level items from 0. Each call builds a new menu that lives
// as long as its parent unless the caller deletes it sooner.
QMenu* CDialogBase::CreatePopupMenu(const SMenuTemplate& menu, int nPopupIndex, QWidget* pParent) {
    if (nPopupIndex < 0 || nPopupIndex >= int(menu.items.size()))
        return nullptr;
    const SMenuItem& popup = menu.items[size_t(nPopupIndex)];
    auto* pMenu = new QMenu(FromTemplateText(popup.pszText), pParent ? pParent : this);
    pMenu->setFont(DialogFont());
    AddMenuItems(pMenu, popup.children, false);
    return pMenu;
}

// A test's handler comes first, then the headless fallback, which only notes the menu and chooses
// nothing, so no command runs. Only without both does exec block for the user.
void TrackPopupMenu(QMenu* pMenu, const QPoint& ptScreen) {
    if (!pMenu)
        return;
    if (HasPopupMenuHandler()) {
        RunPopupMenuHandler(*pMenu, ptScreen);
        return;
    }
    if (HeadlessFallbackActive()) {
        NoteUnanswered(QStringLiteral("popup menu \"%1\"").arg(pMenu->title()), 0);
        return;
    }
    pMenu->exec(ptScreen);
}
