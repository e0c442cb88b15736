#pragma once

// What a box a master key is typed into does besides the edit's own work: no input method
// composes into it (a Japanese IME would turn the typed keys into other characters than the
// keys pressed), and while it has the focus a hint under it says when Caps Lock is on.
//
// Caps Lock is read from the X server's modifier state when Quillet runs on X11. Elsewhere
// (Wayland, Windows, the tests' offscreen platform) it is told by the letters typed: one
// whose case disagrees with Shift says Caps Lock is on, one that agrees says it is off, and
// the Caps Lock key itself turns a known state over. Before the first letter typed there, such
// a box cannot know, and shows nothing.
#include <QObject>
#include <functional>
#include <initializer_list>
#include <optional>

class CDialogBase;
class QKeyEvent;
class QLabel;
class QLineEdit;

class CKeyBox : public QObject {
    Q_OBJECT

public:
    // Makes the edit a key box (again: nothing more happens); the object is the edit's child.
    static CKeyBox* Attach(QLineEdit* pEdit);
    // Attaches each edit of the dialog named by its control id.
    static void AttachAll(CDialogBase& dlg, std::initializer_list<int> ids);

    // The state of Caps Lock as the system tells it, or nothing where it cannot.
    using CapsLockQuery = std::function<std::optional<bool>()>;
    static std::optional<bool> QueryCapsLock();
    // Replaces the system's answer (tests); an empty query restores it.
    static void SetCapsLockQuery(CapsLockQuery query);

    // The hint's object name, to find it under the edit.
    static constexpr const char* kHintName = "capslock_hint";

protected:
    bool eventFilter(QObject* pObject, QEvent* pEvent) override;

private:
    explicit CKeyBox(QLineEdit* pEdit);
    void OnKeyPress(const QKeyEvent& event);
    void UpdateHint();
    void PlaceHint();

    QLineEdit* m_pEdit;
    QLabel* m_pHint = nullptr;       // made when first shown
    std::optional<bool> m_bCapsLock; // as last known
};
