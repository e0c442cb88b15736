#include "framework/modalruns.h"

#include <algorithm>
#include <vector>

namespace {

std::vector<CModalRun*>& Runs() {
    static std::vector<CModalRun*> runs;
    return runs;
}

} // namespace

CModalRun::CModalRun(const QWidget* pWindow, std::function<void()> cancel)
    : m_pWindow(pWindow), m_cancel(std::move(cancel)) {
    Runs().push_back(this);
}

CModalRun::~CModalRun() {
    std::vector<CModalRun*>& runs = Runs();
    runs.erase(std::remove(runs.begin(), runs.end(), this), runs.end());
}

void CModalRun::Cancel() {
    if (m_bCancelled) {
        return;
    }
    m_bCancelled = true;
    if (m_cancel) {
        m_cancel();
    }
}

int CancelModalRunsInside(const QWidget* pOuter) {
    const std::vector<CModalRun*>& runs = Runs();
    const auto itOuter = std::find_if(runs.begin(), runs.end(), [pOuter](const CModalRun* p) {
        return pOuter && p->Window() == pOuter;
    });
    const size_t nFirst = itOuter == runs.end() ? 0 : size_t(itOuter - runs.begin()) + 1;
    // A copy: ending a run may hide windows and send events, which must not pull the list
    // from under the walk.
    const std::vector<CModalRun*> inside(runs.begin() + std::ptrdiff_t(nFirst), runs.end());
    for (auto it = inside.rbegin(); it != inside.rend(); ++it) {
        if (std::find(runs.begin(), runs.end(), *it) != runs.end()) {
            (*it)->Cancel();
        }
    }
    return int(runs.size() - std::min(nFirst, runs.size()));
}
