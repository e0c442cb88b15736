#pragma once

// The main window's session: the two ways its state changes as a whole. Locking the window
// takes the panel's edit in, hides the window in the notification area and forgets the
// master key with every value deciphered with it. Ending the run takes the panel's edit in,
// saves the store, says what went wrong, and ends the window. Every path that hides the
// window or ends the run goes through one of these two, so that what each must do (and
// what the next feature adds, such as clearing the clipboard) is written once.
//
// Not to be confused with the panel's lock check box, which only switches the detail
// panel between view mode and edit mode.

#include <functional>
#include <vector>

class CMainDialog;

// Whether an operation may wait for the user.
enum class EWait {
    // The user asked for it: a refused value in the panel is reported and stops it, and a
    // failed save asks whether to end without it.
    MayAsk,
    // Nobody may be waiting (the session ends, a signal, a timer): nothing is asked, a
    // refused value leaves the record as it was last committed, failures go to standard
    // error.
    MustNotWait,
};

// What the lock does with the master key.
enum class EKeyOnLock {
    Keep,   // the key stays (the Asked setting is 0): values show again without a prompt
    Forget, // the key and every deciphered value are wiped; showing again asks for the key
};

enum class ELockResult {
    Locked,       // the window is hidden (and the key forgotten when asked to)
    Refused,      // the panel holds a refused value, reported to the user; nothing changed
    NowhereToHide // there is no notification area to come back from; nothing changed
};

// The paths that end the run; each decides whether the panel's edit is taken in and
// whether anyone may be asked.
enum class EEndRun {
    Exit,       // the main menu's exit (and the close box without a notification area)
    TrayExit,   // the notification area's exit: a refused value in the panel does not stop
                // it; the record keeps what was last committed, and a message names it
    SessionEnd, // the session manager asks to save; the session then ends the process
    Terminate,  // a termination signal: save, then end this window and any dialog above it
};

enum class EEndResult {
    Stayed,             // the user chose to stay: a refused value, or No after a failed save
    Ended,              // saved; the run ends (at a session's end, the session ends it)
    EndedWithoutSaving, // not saved (the save failed, or the key was never set), ending all
                        // the same
};

class CWindowSession {
public:
    explicit CWindowSession(CMainDialog& window) : m_window(window) {}
    ~CWindowSession();
    CWindowSession(const CWindowSession&) = delete;
    CWindowSession& operator=(const CWindowSession&) = delete;

    // Locks the window: the panel's edit is committed (MayAsk: a refused value stops the
    // lock; MustNotWait: the record keeps what was last committed, and the panel goes back
    // to view mode), the window hides in the notification area, remembering its place for
    // the return, and with Forget the key and the deciphered values go. The store is not
    // saved. A window already hidden has nothing left to commit.
    ELockResult LockWindow(EWait wait, EKeyOnLock key);

    // Ends the run along the path: commit (Exit, SessionEnd, Terminate), save, report the
    // save's notes and failure (a message box, or standard error when nobody may be asked),
    // then end the window (not at SessionEnd, where the session ends the process).
    // A close from outside (SessionEnd, Terminate) first ends the runs opened inside the
    // window, as EndRunsInside does; nothing waits for them to unwind.
    // A further Terminate while one is ending the run does nothing and says Ended.
    EEndResult EndRun(EEndRun how);

    // Ends, as cancelled, every run opened inside the window's own (dialogs, message boxes,
    // the file chooser, the update check's wait; a popup menu is closed), and cancels every
    // run begun while they unwind. False when none was in progress (then is not called).
    // True: then, when given, is called from the event loop once they have all ended; runs
    // may begin again from then on. Nothing polls meanwhile.
    bool EndRunsInside(std::function<void()> then);

    // Observers, told after each operation what it did (tests and the features that
    // follow a lock, such as an idle timer, listen here).
    void OnLocked(std::function<void(EWait, ELockResult)> listener) {
        m_lockListeners.push_back(std::move(listener));
    }
    void OnRunEnd(std::function<void(EEndRun, EEndResult)> listener) {
        m_endListeners.push_back(std::move(listener));
    }

private:
    ELockResult Lock(EWait wait, EKeyOnLock key);
    EEndResult End(EEndRun how);
    // Takes the panel into the data set when the window shows it in edit mode. False: a
    // refused value was reported (MayAsk only).
    bool CommitShownPanel(EWait wait);
    // The notification area's exit: takes the panel in when the record accepts it, else
    // keeps the record as last committed and says which item kept its old content.
    void CommitShownPanelOrKeep();
    // Wipes the key and everything deciphered with it.
    void ForgetSecrets();
    // Saves the store and reports notes and failures. MayAsk: in message boxes, and a
    // failure asks whether to end without the save (false: the user stays).
    // MustNotWait: on standard error; the result says whether the store was saved.
    bool SaveAndReport(EWait wait, bool& bSaved);

    CMainDialog& m_window;
    bool m_bTerminating = false; // a termination signal is ending the run
    bool m_bEndingRuns = false;  // the runs inside are unwinding; new ones are cancelled
    std::vector<std::function<void()>> m_afterRuns; // told once they have unwound
    std::vector<std::function<void(EWait, ELockResult)>> m_lockListeners;
    std::vector<std::function<void(EEndRun, EEndResult)>> m_endListeners;
};
