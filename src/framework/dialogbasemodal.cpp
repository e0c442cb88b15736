// CDialogBase, modal runs: the run and its end, the standard handlers, the data exchange,
// and the keys and close requests that end a run.
#include "framework/dialogbase.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPushButton>

#include "framework/dataexchange.h"
#include "framework/messagebox.h"
#include "framework/modalruns.h"
#include "framework/testhooks.h"
#include "framework/windowstyle.h"

int CDialogBase::DoModal() {
    if (m_bInModal)
        return -1; // already running
    m_bInModal = true;
    m_bEnded = false;
    m_nEndResult = 0;
    // A lock ends the run as cancelled: what was typed is dropped.
    const CModalRun run(this, [this] {
        if (!m_bEnded)
            EndDialog(IDCANCEL);
    });
    if (run.IsCancelled()) {
        // Begun while the runs around it end: never set up nor shown.
        m_bInModal = false;
        m_bEnded = true;
        m_nEndResult = IDCANCEL;
        return IDCANCEL;
    }
    if (m_nRuns++ > 0) {
        // Each run starts from the template, as a window created anew would.
        ResetToTemplate();
        if (m_bHasMenu)
            BuildMenuBar(m_menu);
    }
    // As on the original platform, a dialog that leaves the focus to the system gets it in
    // its first enabled, visible control that takes the focus from the keyboard.
    if (OnInitDialog() && !m_bEnded)
        FocusFirstTabStop();
    if (!m_bEnded) {
        if (HasModalHandler()) {
            show();
            const int nResult = RunModalHandler(*this);
            if (!m_bEnded)
                m_nEndResult = nResult;
        } else if (HeadlessFallbackActive()) {
            m_nEndResult = NoteUnanswered(
                QStringLiteral("dialog %1 \"%2\"").arg(TemplateId()).arg(windowTitle()), IDCANCEL);
        } else {
            PrepareModalRun(this);
            show();
            QEventLoop loop;
            m_pLoop = &loop;
            if (!m_bEnded)
                loop.exec(QEventLoop::DialogExec);
            m_pLoop = nullptr;
        }
    }
    hide();
    m_bInModal = false;
    m_bEnded = true;
    return m_nEndResult;
}

void CDialogBase::EndDialog(int nResult) {
    m_bEnded = true;
    m_nEndResult = nResult;
    setResult(nResult);
    hide();
    if (m_pLoop)
        m_pLoop->exit(nResult);
}

bool CDialogBase::OnInitDialog() {
    UpdateData(false);
    return true;
}

void CDialogBase::DoDataExchange(CDataExchange&) {}

void CDialogBase::OnOK() {
    if (UpdateData(true))
        EndDialog(IDOK);
}

void CDialogBase::OnCancel() {
    EndDialog(IDCANCEL);
}

bool CDialogBase::OnSysClose() {
    OnCancel();
    return true;
}

bool CDialogBase::UpdateData(bool bSaveAndValidate) {
    CDataExchange dx(this, bSaveAndValidate);
    ++m_nSilent;
    bool bOk = true;
    try {
        DoDataExchange(dx);
    } catch (const SDataExchangeFailure&) {
        bOk = false;
    }
    --m_nSilent;
    return bOk;
}

void CDialogBase::keyPressEvent(QKeyEvent* pEvent) {
    if (pEvent->modifiers() & ~(Qt::KeypadModifier)) {
        QDialog::keyPressEvent(pEvent);
        return;
    }
    switch (pEvent->key()) {
    case Qt::Key_Escape:
        SendCommand(IDCANCEL);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // The focused push button (unless it takes no Enter, autoDefault off), else the
        // default button, else OK; a disabled one takes nothing.
        int nId = 0;
        if (auto* pFocus = qobject_cast<QPushButton*>(focusWidget());
            pFocus && pFocus->autoDefault() && GetDlgCtrlId(pFocus) > 0)
            nId = GetDlgCtrlId(pFocus);
        if (nId == 0)
            nId = GetDefaultButton();
        if (nId == 0)
            nId = IDOK;
        if (QWidget* p = GetDlgItem(nId); p && !p->isEnabledTo(m_pClient))
            return;
        SendCommand(nId);
        return;
    }
    default:
        QDialog::keyPressEvent(pEvent);
    }
}

void CDialogBase::closeEvent(QCloseEvent* pEvent) {
    // The window stays unless OnSysClose ends or hides it.
    pEvent->ignore();
    if (!m_tmpl.bSysMenu)
        return; // no system menu, no close box, whatever the window manager draws
    if (!OnSysClose())
        pEvent->accept();
}

void CDialogBase::accept() {
    SendCommand(IDOK);
}

void CDialogBase::reject() {
    SendCommand(IDCANCEL);
}

void CDialogBase::done(int nResult) {
    EndDialog(nResult);
}
