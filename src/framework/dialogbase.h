#pragma once

// A dialog built from a template: every control an absolutely placed child widget found by
// its id, a message table of command and edit-change handlers, data exchange, and modal
// runs that tests can answer through the modal handler.

#include <QDialog>
#include <QFont>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QSizeF>
#include <functional>
#include <map>

#include "framework/messagebox.h"
#include "framework/resourcetypes.h"

class CDataExchange;
class QAction;
class QButtonGroup;
class QEventLoop;
class QMenu;
class QMenuBar;

class CDialogBase : public QDialog {
    Q_OBJECT

public:
    // Builds the dialog from the template registered under the id (res/, or one added with
    // RegisterDialogTemplate).
    explicit CDialogBase(int nTemplateId, QWidget* pParent = nullptr);
    // Builds the dialog from a template given directly.
    explicit CDialogBase(const SDialogTemplate& tmpl, QWidget* pParent = nullptr);
    ~CDialogBase() override;

    int TemplateId() const { return m_tmpl.nId; }
    const SDialogTemplate& Template() const { return m_tmpl; }

    // Controls by id.
    QWidget* GetDlgItem(int nId) const;
    template <class T> T* GetItem(int nId) const { return qobject_cast<T*>(GetDlgItem(nId)); }
    // The id of a control widget (its "ctrlId" property), 0 when it has none.
    static int GetDlgCtrlId(const QWidget* pWidget);
    // Puts another widget in the place of a control: same id, geometry, visibility,
    // enabling, stacking and tab position. The old widget is deleted; returns the new one.
    QWidget* ReplaceControl(int nId, QWidget* pNew);
    // Moves the focus into the control (and selects the text of a line edit).
    void GotoDlgCtrl(int nId);

    // Multi-line edits give and take their line breaks as "\r\n", as the original
    // platform's edit control does, so stored texts keep their form.
    QString GetDlgItemText(int nId) const;
    void SetDlgItemText(int nId, const QString& str);
    // Check boxes: 0 clear, 1 checked, 2 indeterminate; radio buttons 0 or 1.
    int IsDlgButtonChecked(int nId) const;
    void CheckDlgButton(int nId, int nCheck);
    void EnableItem(int nId, bool bEnable);
    bool IsItemEnabled(int nId) const;
    void ShowItem(int nId, bool bShow);
    bool IsItemVisible(int nId) const; // its own show state, whatever the dialog's
    void SetItemReadOnly(int nId, bool bReadOnly);
    bool IsItemReadOnly(int nId) const;
    void SetPasswordChar(int nId, bool bMasked);
    // The push button that Enter presses when no other button has the focus, 0 for none.
    int GetDefaultButton() const;

    // Modal run: OnInitDialog, then the modal handler (tests) or a real modal loop. A dialog
    // ended during OnInitDialog is never shown. Hiding the dialog does not end the run; only
    // EndDialog does. A second run starts from the template's control states again.
    int DoModal();
    void EndDialog(int nResult);
    bool IsEnded() const { return m_bEnded; }
    bool IsInModalRun() const { return m_bInModal; }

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
    // Changes the user makes to the text of an edit (not changes made by the program).
    void OnEditChange(int nId, std::function<void()> handler);
    // Runs the handler of a command id as if clicked or chosen; ids 1 and 2 without a
    // handler of their own go to OnOK and OnCancel. False when nothing handles it.
    bool SendCommand(int nId);
    // As the user would choose it from the menu bar: only when the item exists and is
    // enabled. False otherwise.
    bool ChooseMenuCommand(int nCommand);

    // Menus.
    QMenuBar* GetMenuBar() const { return m_pMenuBar; }
    // The menu bar's items only; popups keep the states of their templates.
    void EnableMenuItem(int nCommand, bool bEnable);
    bool IsMenuItemEnabled(int nCommand) const;
    QAction* FindMenuAction(int nCommand) const;
    // A popup built from the given popup of a menu template; its actions run SendCommand.
    // The menu belongs to pParent (or to the dialog when pParent is null). nullptr when the
    // menu or the popup does not exist.
    QMenu* CreatePopupMenu(int nMenuId, int nPopupIndex, QWidget* pParent);
    QMenu* CreatePopupMenu(const SMenuTemplate& menu, int nPopupIndex, QWidget* pParent);
    // Replaces the menu bar by one built from the template.
    void SetMenu(const SMenuTemplate& menu);

    // The font of every dialog, standing in for "MS Shell Dlg" 8 with Japanese glyphs.
    static QFont DialogFont();
    // The dialog font's base units in pixels: average character width and height.
    static QSizeF FontBaseUnits();
    // The units this dialog uses: the font's, widened where needed so that every text
    // fits its control.
    QSizeF DialogUnits() const { return m_units; }
    // Dialog units to pixels for this dialog (x * cx / 4, y * cy / 8).
    QRect MapDialogRect(const QRect& rcDialogUnits) const;
    // The parent widget of the controls (below the menu bar, if any).
    QWidget* ClientArea() const { return m_pClient; }

public slots:
    // Qt's own routes: accept and reject go through the command table like buttons 1
    // and 2; done ends the dialog.
    void accept() override;
    void reject() override;
    void done(int nResult) override;

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
    void closeEvent(QCloseEvent* pEvent) override;

private:
    struct SControl {
        const SControlTemplate* pTmpl;
        QPointer<QWidget> pWidget;
    };

    void Build();
    QWidget* CreateControl(const SControlTemplate& ctrl);
    void WireControl(int nId, QWidget* pWidget);
    void BuildRadioGroups();
    void PlaceControls();
    QSizeF UnitsToFit() const;
    void ResetToTemplate();
    void UpdateTabOrder();
    void FocusFirstTabStop();
    void BuildMenuBar(const SMenuTemplate& menu);
    void AddMenuItems(QMenu* pMenu, const std::vector<SMenuItem>& items, bool bMenuBar);
    void NotifyEditChange(int nId);

    SDialogTemplate m_tmpl;
    QSizeF m_units;
    QWidget* m_pClient = nullptr;
    QMenuBar* m_pMenuBar = nullptr;
    SMenuTemplate m_menu;
    bool m_bHasMenu = false;
    std::vector<SControl> m_order;               // template order
    std::map<int, QPointer<QWidget>> m_controls; // id -> control
    QList<QButtonGroup*> m_radioGroups;
    std::map<int, std::function<void()>> m_commands;
    std::map<int, std::function<void()>> m_editChanges;
    std::multimap<int, QPointer<QAction>> m_menuActions; // menu bar only
    QEventLoop* m_pLoop = nullptr;
    int m_nSilent = 0; // > 0 while the program itself changes texts
    int m_nRuns = 0;
    bool m_bEnded = false;
    int m_nEndResult = 0;
    bool m_bInModal = false;
};

// Adds a template to those found by id (tests and templates made at run time); it takes
// precedence over res/.
void RegisterDialogTemplate(const SDialogTemplate& tmpl);
void RegisterMenuTemplate(const SMenuTemplate& menu);
const SDialogTemplate* LookupDialogTemplate(int nId);
const SMenuTemplate* LookupMenuTemplate(int nId);

// Shows a popup menu at the point on the screen and returns when it has closed; the chosen
// entry's action has run by then. Tests answer it through the popup menu handler.
void TrackPopupMenu(QMenu* pMenu, const QPoint& ptScreen);
