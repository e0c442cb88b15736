// Opening the main window on a store, measured inside the process (offscreen platform, or
// a real X server when QT_QPA_PLATFORM says so), on generated stores of 1,000, 10,000 and
// 100,000 items:
// - "key confirmed to a filled tree": from the moment the start-up dialog ends with OK
//   (answered through the modal-run hook) to the main window initialised, shown and its
//   events processed once: setting the key, the tree fill, the panel and the menus;
// - the tree fill alone (FillTree from the top level into an emptied tree), and its share;
// - the check of every protected value against the key confirmed (part of the open: a
//   wrong key is questioned before the tree is filled), and its share;
// - the peak resident size of a fresh process that opens the window on the store, above
//   the same process opening an empty store, against the store's file size.
// Times are the minimum and the median of several repetitions; the machine may be shared,
// so the minimum is the steadier one.
//
// bench_open [Google Benchmark options]
#include "app/appsetting.h"
#include "app/dialogtitle.h"
#include "framework/messagebox.h"
#include "framework/testhooks.h"
#include "mainwnd/maindialog.h"
#include "peakmemory.h"
#include "protect/cipherkey.h"
#include "protect/storekeycheck.h"
#include "res/resourceids.h"
#include "store/passwordfile.h"
#include "storegenerator.h"
#include "summaryrun.h"

#include <QApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <map>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRepetitions = 7;
constexpr const char* kChildFlag = "--peak-child";
constexpr std::int64_t kSizes[] = {1000, 10000, 100000};
constexpr std::int64_t kLargeStore = 100000;

using Clock = std::chrono::steady_clock;

std::filesystem::path BenchFolder() {
    const char* pszTmp = std::getenv("TMPDIR");
    std::filesystem::path dir = pszTmp ? pszTmp : "/tmp";
    return dir / ("quillet-open-" + std::to_string(::getpid()));
}

// The generated store of nItems items (0: an empty store), written once per run.
const std::string& StorePath(std::int64_t nItems) {
    static std::map<std::int64_t, std::string> paths;
    auto it = paths.find(nItems);
    if (it != paths.end()) {
        return it->second;
    }
    std::filesystem::create_directories(BenchFolder() / std::to_string(nItems));
    const std::string strPath = (BenchFolder() / std::to_string(nItems) / "default.dat").string();
    CPasswordFile file;
    file.m_strPath = strPath;
    if (nItems > 0) { // the generator makes at least one group
        GenerateStore(file.m_data, static_cast<std::size_t>(nItems));
    }
    if (!file.Save()) {
        throw std::runtime_error(file.GetLastFailure().Describe());
    }
    return paths.emplace(nItems, strPath).first->second;
}

struct SOpenTimes {
    double dOpen = -1;    // seconds, key confirmed to the shown window with a filled tree
    double dFill = -1;    // seconds, the tree fill alone
    double dCheck = -1;   // seconds, the check of the protected values against the key
    double dTreeMiB = -1; // heap the filled tree holds
    std::string strError;
};

// Runs the main window once on the store. With bFill, the tree is emptied afterwards and
// filled again under the clock.
SOpenTimes OpenOnce(const std::string& strPath, bool bFill) {
    SOpenTimes times;
    CAppSetting settings;
    settings.m_strPath = (std::filesystem::path(strPath).parent_path() / "Quillet.ini").string();
    SetMessageBoxHandler([&](const QString& strText, unsigned) {
        times.strError = "unexpected message: " + strText.toStdString();
        return IDCANCEL;
    });
    Clock::time_point tConfirmed;
    SetModalHandler([&](CDialogBase& dlg) -> int {
        if (auto* pTitle = dynamic_cast<CDialogTitle*>(&dlg)) {
            pTitle->SetDlgItemText(IDC_MASTERKEY, QString::fromUtf16(kBenchMasterKey));
            pTitle->SendCommand(IDOK);
            tConfirmed = Clock::now();
            return IDCANCEL; // the dialog has ended with OK already
        }
        if (auto* pMain = dynamic_cast<CMainDialog*>(&dlg)) {
            // Here the window's init is done and it is shown.
            QCoreApplication::processEvents();
            times.dOpen = std::chrono::duration<double>(Clock::now() - tConfirmed).count();
            if (bFill) {
                // As at start-up, the tree is filled while it is not on screen.
                pMain->m_tree.hide();
                pMain->m_tree.DeleteAllItems();
                const std::size_t nHeapBefore = mallinfo2().uordblks;
                const Clock::time_point t0 = Clock::now();
                pMain->FillTree(nullptr, 0);
                times.dFill = std::chrono::duration<double>(Clock::now() - t0).count();
                times.dTreeMiB =
                    (double(mallinfo2().uordblks) - double(nHeapBefore)) / (1024.0 * 1024.0);
                // The check as the window runs it once the key is confirmed.
                CCipherKey key;
                key.SetMasterKey(kBenchMasterKey);
                const Clock::time_point tCheck = Clock::now();
                const SStoreKeyCheck check = CheckStoreKey(key, pMain->m_PasswordFile.m_data);
                times.dCheck = std::chrono::duration<double>(Clock::now() - tCheck).count();
                if (check.m_nMismatched != 0 || check.m_nChecked == 0) {
                    times.strError = "the generated values do not fit the bench key";
                }
            }
            return IDCANCEL; // ends without saving: every run starts from the same store
        }
        return IDCANCEL;
    });
    {
        CMainDialog dlg(settings);
        dlg.SetStorePath(strPath);
        dlg.DoModal();
    }
    SetModalHandler(nullptr);
    SetMessageBoxHandler(nullptr);
    if (times.strError.empty() && times.dOpen < 0) {
        times.strError = "the main window did not open";
    }
    return times;
}

void BM_Open(benchmark::State& state) {
    const std::string& strPath = StorePath(state.range(0));
    for (auto _ : state) {
        const SOpenTimes times = OpenOnce(strPath, true);
        if (!times.strError.empty()) {
            state.SkipWithError(times.strError.c_str());
            break;
        }
        state.SetIterationTime(times.dOpen);
        state.counters["fill_ms"] = times.dFill * 1000.0;
        state.counters["check_ms"] = times.dCheck * 1000.0;
        state.counters["tree_MiB"] = times.dTreeMiB;
    }
}

double Min(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

BENCHMARK(BM_Open)
    ->Arg(kSizes[0])
    ->Arg(kSizes[1])
    ->Arg(kSizes[2])
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->ComputeStatistics("min", Min)
    ->DisplayAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The child: opens the main window on the store once and writes its peak to nOutFd.
int RunChild(const std::string& strPath, int nOutFd) {
    const SOpenTimes times = OpenOnce(strPath, false);
    if (!times.strError.empty()) {
        std::fprintf(stderr, "%s\n", times.strError.c_str());
        return 1;
    }
    return ReportPeak(nOutFd);
}

void PrintPeakMemory() {
    constexpr int kRuns = 3;
    const auto leastPeak = [](const std::string& strPath) {
        long nLeast = -1;
        for (int i = 0; i < kRuns; ++i) {
            const long nPeak = PeakOfChild({kChildFlag, strPath});
            nLeast = nLeast < 0 || (nPeak >= 0 && nPeak < nLeast) ? nPeak : nLeast;
        }
        return nLeast;
    };
    const long nEmpty = leastPeak(StorePath(0));
    std::printf("Peak memory (VmHWM of a fresh process opening the window; the least of %d runs)\n",
                kRuns);
    std::printf("  %-10s %10s %10s %10s %8s\n", "items", "file MiB", "peak MiB", "above", "/file");
    if (nEmpty < 0) {
        std::printf("  a child process failed\n");
        return;
    }
    std::printf("  %-10s %10s %10.1f %10s %8s\n", "empty", "-", double(nEmpty) / 1024.0, "-", "-");
    for (const std::int64_t nItems : kSizes) {
        const std::string& strPath = StorePath(nItems);
        const long nPeak = leastPeak(strPath);
        const double dFileMiB =
            static_cast<double>(std::filesystem::file_size(strPath)) / (1024.0 * 1024.0);
        if (nPeak < 0) {
            std::printf("  %-10lld a child process failed\n", static_cast<long long>(nItems));
            continue;
        }
        const double dAbove = double(nPeak - nEmpty) / 1024.0;
        std::printf("  %-10lld %10.1f %10.1f %10.1f %8.2f%s\n", static_cast<long long>(nItems),
                    dFileMiB, double(nPeak) / 1024.0, dAbove, dAbove / dFileMiB,
                    nItems == kLargeStore ? "  (limit 2)" : "");
    }
}

void PrintSummary(const CRecordingReporter& reporter) {
    std::printf("\nKey confirmed to a filled tree (ms; min and median of %d repetitions)\n",
                kRepetitions);
    std::printf("  %-10s %10s %10s %10s %10s %10s %10s %10s %10s %10s\n", "items", "open min",
                "open med", "fill min", "fill med", "fill/open", "check min", "check med",
                "check/open", "tree MiB");
    for (const std::int64_t nItems : kSizes) {
        const double dOpen = reporter.Time("BM_Open", nItems, "median");
        const double dFill = reporter.Counter("BM_Open", "fill_ms", nItems, "median");
        const double dCheck = reporter.Counter("BM_Open", "check_ms", nItems, "median");
        std::printf("  %-10lld %10.1f %10.1f %10.1f %10.1f %9.0f%% %10.1f %10.1f %9.1f%% %10.1f\n",
                    static_cast<long long>(nItems), reporter.Time("BM_Open", nItems, "min"), dOpen,
                    reporter.Counter("BM_Open", "fill_ms", nItems, "min"), dFill,
                    dOpen > 0 ? 100.0 * dFill / dOpen : 0.0,
                    reporter.Counter("BM_Open", "check_ms", nItems, "min"), dCheck,
                    dOpen > 0 ? 100.0 * dCheck / dOpen : 0.0,
                    reporter.Counter("BM_Open", "tree_MiB", nItems, "median"));
    }
    std::printf("  (fill: the tree filled again from the top level, alone; check: every protected\n"
                "   value deciphered and checked against its classes, alone, limit 10%% of the\n"
                "   open; tree MiB: the heap the filled tree holds; limit for the open at 100,000\n"
                "   items: 240 ms)\n");
    PrintPeakMemory();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const bool bChild = argc == 4 && std::strcmp(argv[1], kChildFlag) == 0;
    int nQtArgc = 1;
    QApplication app(nQtArgc, argv);
    QCoreApplication::setApplicationName("Quillet");
    QApplication::setQuitOnLastWindowClosed(false);
    if (bChild) {
        return RunChild(argv[2], std::atoi(argv[3]));
    }
    return RunWithSummary(argc, argv, PrintSummary, BenchFolder());
}
