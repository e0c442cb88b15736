/*
 * Tracks nested modal runs in one list, ordered by their start, so that the runs inside a window's
 * own run can be cancelled, held off or waited for. A CModalRun joins the list when built and
 * leaves it when destroyed. Cancelling only asks a run to end: its entry stays until its owner's
 * scope unwinds, and that removal is what releases the waiters. The lists are plain statics
 * without a lock, so callers must share one thread.
 */
#include "framework/modalruns.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <algorithm>
#include <vector>

namespace {

std::vector<CModalRun*>& Runs() {
    static std::vector<CModalRun*> runs;
    return runs;
}

std::vector<const QWidget*>& Held() {
    static std::vector<const QWidget*> held;
    return held;
}

struct SWaiter {
    const QWidget* pOuter;
    QPointer<QObject> pContext;
    std::function<void()> done;
};

std::vector<SWaiter>& Waiters() {
    static std::vector<SWaiter> waiters;
    return waiters;
}

// Where pOuter's run stands in the list: the index of the first run inside it (0 when
// pOuter is in none).
size_t FirstInside(const QWidget* pOuter) {
    const std::vector<CModalRun*>& runs = Runs();
    // With runs of windows A, B and C and pOuter = B the result is 2, the position of C. The null
    // check keeps a null pOuter from matching a run that has no window.
    const auto itOuter = std::find_if(runs.begin(), runs.end(), [pOuter](const CModalRun* p) {
        return pOuter && p->Window() == pOuter;
    });
    return itOuter == runs.end() ? 0 : size_t(itOuter - runs.begin()) + 1;
}

size_t CountInside(const QWidget* pOuter) {
    return Runs().size() - std::min(FirstInside(pOuter), Runs().size());
}

bool IsInsideHeldRun() {
    for (const QWidget* pHeld : Held()) {
        for (const CModalRun* pRun : Runs()) {
            if (pRun->Window() == pHeld) {
                return true;
            }
        }
    }
    return false;
}

void Post(SWaiter waiter) {
    if (!waiter.pContext) {
        return;
    }
    // Queued: the run that just ended is still unwinding through its caller's code.
    QMetaObject::invokeMethod(
        waiter.pContext.data(),
        [pContext = waiter.pContext, done = std::move(waiter.done)] {
            if (pContext) {
                done();
            }
        },
        Qt::QueuedConnection);
}

// Tells every waiter whose window has no run inside it left.
void PostFinishedWaiters() {
    std::vector<SWaiter>& waiters = Waiters();
    for (size_t i = 0; i < waiters.size();) {
        if (CountInside(waiters[i].pOuter) == 0) {
            // Moved out before the erase; i stays put, because the next waiter slides into this
            // slot.
            SWaiter waiter = std::move(waiters[i]);
            waiters.erase(waiters.begin() + std::ptrdiff_t(i));
            Post(std::move(waiter));
        } else {
            ++i;
        }
    }
}

} // namespace

CModalRun::CModalRun(const QWidget* pWindow, std::function<void()> cancel)
    : m_pWindow(pWindow), m_cancel(std::move(cancel)) {
    // Asked before the run joins the list, so that its own entry cannot make it count as inside a
    // hold on its window.
    m_bCancelled = IsInsideHeldRun();
    Runs().push_back(this);
}

CModalRun::~CModalRun() {
    std::vector<CModalRun*>& runs = Runs();
    runs.erase(std::remove(runs.begin(), runs.end(), this), runs.end());
    PostFinishedWaiters();
}

void CModalRun::Cancel() {
    if (m_bCancelled) {
        return;
    }
    // Set before the callback, so that a nested Cancel returns at once and the owner finds the
    // flag set when its loop ends.
    m_bCancelled = true;
    if (m_cancel) {
        m_cancel();
    }
}

int CancelModalRunsInside(const QWidget* pOuter) {
    const std::vector<CModalRun*>& runs = Runs();
    const size_t nFirst = FirstInside(pOuter);
    // A copy: ending a run may hide windows and send events, which must not pull the list
    // from under the walk.
    const std::vector<CModalRun*> inside(runs.begin() + std::ptrdiff_t(nFirst), runs.end());
    for (auto it = inside.rbegin(); it != inside.rend(); ++it) {
        // A run may have been destroyed by an earlier step of this walk; its pointer is only
        // compared until the list confirms it.
        if (std::find(runs.begin(), runs.end(), *it) != runs.end()) {
            (*it)->Cancel();
        }
    }
    return int(CountInside(pOuter));
}

void HoldModalRunsInside(const QWidget* pOuter) {
    Held().push_back(pOuter);
}

void ReleaseModalRunsInside(const QWidget* pOuter) {
    std::vector<const QWidget*>& held = Held();
    if (const auto it = std::find(held.begin(), held.end(), pOuter); it != held.end()) {
        held.erase(it);
    }
}

void AfterModalRunsInside(const QWidget* pOuter, QObject* pContext, std::function<void()> done) {
    SWaiter waiter{pOuter, QPointer<QObject>(pContext), std::move(done)};
    // With nothing inside, no run's end is sure to come and post this waiter, so it is queued
    // here.
    if (CountInside(pOuter) == 0) {
        Post(std::move(waiter));
        return;
    }
    Waiters().push_back(std::move(waiter));
}
