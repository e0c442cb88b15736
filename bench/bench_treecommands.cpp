// Speed of the tree commands in the running main window on a store of 100,000 items:
// adding an item, duplicating one, and moving a branch (make top group and the move of
// a dragged node). Each iteration is one command as the menu runs it, with the new node
// selected and shown in the panel. Headless (offscreen platform).
#include "app/appsetting.h"
#include "app/dialogtitle.h"
#include "framework/messagebox.h"
#include "framework/testhooks.h"
#include "mainwnd/maindialog.h"
#include "res/resourceids.h"
#include "store/passwordfile.h"
#include "storegenerator.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

constexpr std::size_t kItems = 100000;

std::filesystem::path g_dir;

const std::string& StorePath() {
    static const std::string strPath = [] {
        const char* pszTmp = std::getenv("TMPDIR");
        g_dir = std::filesystem::path(pszTmp ? pszTmp : "/tmp") /
                ("quillet-bench-tree-" + std::to_string(::getpid()));
        std::filesystem::create_directories(g_dir);
        CPasswordFile file;
        file.m_strPath = (g_dir / "default.dat").string();
        GenerateStore(file.m_data, kItems);
        if (!file.Save()) {
            throw std::runtime_error(file.GetLastFailure().Describe());
        }
        return file.m_strPath;
    }();
    return strPath;
}

// Runs the main window on the store and calls body while it is up.
void RunMainWindow(benchmark::State& state, const std::function<void(CMainDialog&)>& body) {
    CAppSetting settings;
    settings.m_strPath = (g_dir / "Quillet.ini").string();
    SetMessageBoxHandler([&](const QString& strText, unsigned) {
        state.SkipWithError(("unexpected message: " + strText.toStdString()).c_str());
        return IDCANCEL;
    });
    SetModalHandler([&](CDialogBase& dlg) -> int {
        if (auto* pTitle = dynamic_cast<CDialogTitle*>(&dlg)) {
            pTitle->SetDlgItemText(IDC_MASTERKEY, QString::fromUtf16(kBenchMasterKey));
            pTitle->SendCommand(IDOK);
            return IDCANCEL;
        }
        if (auto* pMain = dynamic_cast<CMainDialog*>(&dlg)) {
            body(*pMain);
            return IDCANCEL; // ends without saving: every run starts from the same store
        }
        return IDCANCEL;
    });
    {
        CMainDialog dlg(settings);
        dlg.SetStorePath(StorePath());
        dlg.DoModal();
    }
    SetModalHandler(nullptr);
    SetMessageBoxHandler(nullptr);
}

// The top-level group with the most nodes below it, and a group of average size.
struct SChosen {
    CPTreeNode* pBigBranch = nullptr;
    int nBigBranchNodes = 0;
    CPTreeNode* pGroup = nullptr; // a group holding items
    CPTreeNode* pOtherGroup = nullptr;
};

int CountNodes(const CPTreeNode* pNode) {
    int nCount = 1;
    for (int i = 0; i < pNode->ChildCount(); ++i) {
        nCount += CountNodes(pNode->Child(i));
    }
    return nCount;
}

SChosen Choose(CMainDialog& dlg) {
    SChosen chosen;
    for (int i = 0; i < dlg.m_tree.GetChildCount(nullptr); ++i) {
        CPTreeNode* pTop = dlg.m_tree.GetChildItem(nullptr, i);
        const int nCount = CountNodes(pTop);
        if (nCount > chosen.nBigBranchNodes) {
            chosen.nBigBranchNodes = nCount;
            chosen.pBigBranch = pTop;
        }
    }
    // Leaf groups of the first and of the last top-level branch: about 100 items each.
    auto leafGroup = [](CPTreeNode* pNode) {
        for (;;) {
            CPTreeNode* pChildGroup = nullptr;
            for (int i = 0; i < pNode->ChildCount() && !pChildGroup; ++i) {
                if (CPTree::IsGroupID(CPTree::GetItemData(pNode->Child(i)))) {
                    pChildGroup = pNode->Child(i);
                }
            }
            if (!pChildGroup) {
                return pNode;
            }
            pNode = pChildGroup;
        }
    };
    chosen.pGroup = leafGroup(dlg.m_tree.GetChildItem(nullptr, 0));
    chosen.pOtherGroup =
        leafGroup(dlg.m_tree.GetChildItem(nullptr, dlg.m_tree.GetChildCount(nullptr) - 1));
    return chosen;
}

CPTreeNode* FirstItemBelow(CPTreeNode* pGroup) {
    for (int i = 0; i < pGroup->ChildCount(); ++i) {
        if (!CPTree::IsGroupID(CPTree::GetItemData(pGroup->Child(i)))) {
            return pGroup->Child(i);
        }
    }
    return nullptr;
}

void BM_AddItem(benchmark::State& state) {
    RunMainWindow(state, [&](CMainDialog& dlg) {
        CPTreeNode* pGroup = Choose(dlg).pGroup;
        state.counters["siblings"] = pGroup->ChildCount();
        for (auto _ : state) {
            state.PauseTiming();
            dlg.m_tree.SelectItem(pGroup);
            state.ResumeTiming();
            dlg.SendCommand(ID_ITEM_ADD);
        }
    });
}

void BM_DuplicateItem(benchmark::State& state) {
    RunMainWindow(state, [&](CMainDialog& dlg) {
        CPTreeNode* pGroup = Choose(dlg).pGroup;
        CPTreeNode* pSource = FirstItemBelow(pGroup);
        state.counters["siblings"] = pGroup->ChildCount();
        for (auto _ : state) {
            state.PauseTiming();
            dlg.m_tree.SelectItem(pSource);
            state.ResumeTiming();
            dlg.SendCommand(ID_ITEM_DUPLICATE);
        }
    });
}

// Make top group on the largest top-level branch, open at every level: the whole branch
// is re-created each time.
void BM_MakeTopGroupLargestBranch(benchmark::State& state) {
    RunMainWindow(state, [&](CMainDialog& dlg) {
        const SChosen chosen = Choose(dlg);
        state.counters["nodes"] = chosen.nBigBranchNodes;
        dlg.m_tree.SetItemExpanded(chosen.pBigBranch, true);
        dlg.m_tree.SelectItem(chosen.pBigBranch);
        for (auto _ : state) {
            dlg.SendCommand(ID_GROUP_MAKETOP);
        }
    });
}

// Make top group on a group of about 100 items, two levels down or more.
void BM_MakeTopGroupLeafGroup(benchmark::State& state) {
    RunMainWindow(state, [&](CMainDialog& dlg) {
        CPTreeNode* pGroup = Choose(dlg).pGroup;
        state.counters["nodes"] = CountNodes(pGroup);
        dlg.m_tree.SelectItem(pGroup);
        for (auto _ : state) {
            dlg.SendCommand(ID_GROUP_MAKETOP);
        }
    });
}

// An item dropped on another group and back, as the tree's drop moves it.
void BM_MoveItem(benchmark::State& state) {
    RunMainWindow(state, [&](CMainDialog& dlg) {
        const SChosen chosen = Choose(dlg);
        CPTreeNode* pItem = FirstItemBelow(chosen.pGroup);
        CPTreeNode* targets[2] = {chosen.pOtherGroup, chosen.pGroup};
        int nTurn = 0;
        for (auto _ : state) {
            dlg.MoveBranch(pItem, targets[nTurn]);
            pItem = dlg.m_tree.GetSelectedItem();
            nTurn ^= 1;
        }
    });
}

} // namespace

BENCHMARK(BM_AddItem)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DuplicateItem)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MakeTopGroupLeafGroup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MakeTopGroupLargestBranch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveItem)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName("Quillet");
    QApplication::setQuitOnLastWindowClosed(false);
    benchmark::Initialize(&argc, argv);
    StorePath();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(g_dir);
    return 0;
}
