#pragma once

// A dialog built from a template: every control an absolutely placed child widget found by
// its id, a message table of command and edit-change handlers, data exchange, and modal
// runs that tests can answer through the modal handler.

#include <QDialog>
#include <QFont>
#include <QHash>
#include <QList>
#include <QPointer>
#include <functional>
#include <map>

#include "framework/resourcetypes.h"

class CDataExchange;
class QAction;
class QMenu;
class QMenuBar;

class CDialogBase : public QDialog {
    Q_OBJECT

public:
    // Builds the dialog from the template registered under the id (res/ or a test template).
    explicit CDialogBase(int nTemplateId, QWidget* pParent = nullptr);
    // Builds the dialog from a template given directly.
    explicit CDialogBase(const SDialogTemplate& tmpl, QWidget* pParent = nullptr);
    ~CDialogBase() override;

    int TemplateId() const { return m_nTemplateId; }

    // Controls by id.
    QWidget* GetDlgItem(int nId) const;
    template <class T> T* GetItem(int nId) const { return qobject_cast<T*>(GetDlgItem(nId)); }
    // The id of a control widget, 0 when it has none.
    static int GetDlgCtrlId(const QWidget* pWidget);
    // Puts another widget in the place of a control: same id, geometry, visibility,
    // enabling and tab position. The old widget is deleted; returns the new one.
    QWidget* ReplaceControl(int nId, QWidget* pNew);
    // Moves the focus into the control (and selects the text of a line edit).
    void GotoDlgCtrl(int nId);

    QString GetDlgItemText(int nId) const;
    void SetDlgItemText(int nId, const QString& str);
    int IsDlgButtonChecked(int nId) const;
    void CheckDlgButton(int nId, int nCheck);
    void EnableItem(int nId, bool bEnable);
    bool IsItemEnabled(int nId) const;
    void ShowItem(int nId, bool bShow);
    bool IsItemVisible(int nId) const; // its own show state, whatever the dialog's
    void SetItemReadOnly(int nId, bool bReadOnly);
    bool IsItemReadOnly(int nId) const;
    void SetPasswordChar(int nId, bool bMasked);

    // Modal run: OnInitDialog, then the test handler or exec().
    int DoModal();
    void EndDialog(int nResult);
    bool IsEnded() const { return m_bEnded; }
    int EndResult() const { return m_nEndResult; }

    virtual bool OnInitDialog();
    virtual void DoDataExchange(CDataExchange& dx);
    virtual void OnOK();
    virtual void OnCancel();
    // The close box; returns true when handled. The base cancels.
    virtual bool OnSysClose();

    // Runs DoDataExchange; false (focus in the failing control) when exchange in fails.
    bool UpdateData(bool bSaveAndValidate = true);

    // Message table: clicks of the button with this id and menu commands of this id.
    void OnCommand(int nId, std::function<void()> handler);
    void OnEditChange(int nId, std::function<void()> handler);
    // Runs the handler of a command id as if clicked or chosen; ids 1 and 2 without a
    // handler of their own go to OnOK and OnCancel. False when nothing handles it.
    bool SendCommand(int nId);

    // Menus.
    QMenuBar* GetMenuBar() const { return m_pMenuBar; }
    void EnableMenuItem(int nCommand, bool bEnable);
    bool IsMenuItemEnabled(int nCommand) const;
    // The action of a command in the menu bar (or, failing that, in a live popup).
    QAction* FindMenuAction(int nCommand) const;
    // A popup built from the given popup of a menu template; its actions run SendCommand.
    // The menu belongs to pParent (or to the dialog when pParent is null).
    QMenu* CreatePopupMenu(int nMenuId, int nPopupIndex, QWidget* pParent);
    QMenu* CreatePopupMenu(const SMenuTemplate& menu, int nPopupIndex, QWidget* pParent);
    // Replaces the menu bar by one built from the template (used for test templates).
    void SetMenu(const SMenuTemplate& menu);

    // The font of every dialog, standing in for "MS Shell Dlg" 8 with Japanese glyphs.
    static QFont DialogFont();
    // Dialog units to pixels for the dialog font (x * cx / 4, y * cy / 8).
    static QRect MapDialogRect(const QRect& rcDialogUnits);
    // The parent widget of the controls (below the menu bar, if any).
    QWidget* ClientArea() const { return m_pClient; }

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
    void closeEvent(QCloseEvent* pEvent) override;
    void accept() override;
    void reject() override;
    void done(int nResult) override;

private:
    void Build(const SDialogTemplate& tmpl);
    QWidget* CreateControl(const SControlTemplate& ctrl);
    void RegisterControl(int nId, QWidget* pWidget);
    void WireControl(QWidget* pWidget);
    void OnButtonClicked(int nId);
    QMenu* BuildMenu(const SMenuItem& popup, QWidget* pParent);
    void AddMenuItems(QMenu* pMenu, const std::vector<SMenuItem>& items);
    void UpdateTabOrder();

    int m_nTemplateId = 0;
    QWidget* m_pClient = nullptr;
    QMenuBar* m_pMenuBar = nullptr;
    std::map<int, QPointer<QWidget>> m_controls; // id -> control
    QList<QPointer<QWidget>> m_tabOrder;         // template order
    std::map<int, std::function<void()>> m_commands;
    std::map<int, std::function<void()>> m_editChanges;
    std::multimap<int, QPointer<QAction>> m_menuActions;
    std::map<int, bool> m_menuEnabled; // last state set per command, for popups built later
    bool m_bEnded = false;
    int m_nEndResult = 0;
    bool m_bInModal = false;
    bool m_bInitialised = false;
};
