// Find as the user types, over the 100,000-item benchmark store:
// - each query is typed one character at a time (a fresh finder per run, as when the find
//   opens), and every keystroke's search is timed; the least and the median of several
//   runs, per keystroke, and the slowest keystroke of all (limit: one frame, 16 ms);
// - what the finder builds beyond the data set (tree order, folded texts and paths): at
//   once, as the command line builds it, and in slices, as the window builds it while it
//   waits for input after the store opened (nothing at the open itself: limit 15% of the
//   load), the longest slice and the first keystroke after the open (limit one frame); its
//   size and the peak memory it adds to a process that loads the store and has the
//   collation of the tree's names (as the window has it for the tree), against the file
//   size (limit 0.3), and what that collation takes;
// - the first keystroke after a change to the data set (an item renamed, added, deleted),
//   which folds the changed item again (processor time: the least and the most).
//
// bench_find [ITEMS]   (100000 when not given)
#include "find/itemfinder.h"
#include "find/labelorder.h"
#include "peakmemory.h"
#include "store/passwordfile.h"
#include "storegenerator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRuns = 7;
constexpr const char* kChildFlag = "--peak-child";

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point tStart) {
    return std::chrono::duration<double, std::milli>(Clock::now() - tStart).count();
}

// This thread's processor time, in ms: what the work took where the machine is shared
// (the wall time counts the waits for a core too).
double CpuMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double Min(std::vector<double> v) {
    return *std::min_element(v.begin(), v.end());
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::filesystem::path BenchFolder() {
    const char* pszTmp = std::getenv("TMPDIR");
    std::filesystem::path dir = pszTmp ? pszTmp : "/tmp";
    return dir / ("quillet-find-" + std::to_string(::getpid()));
}

void Load(CPasswordFile& file, const std::string& strPath) {
    file.m_strPath = strPath;
    if (!file.LoadExisting()) {
        throw std::runtime_error(file.GetLastFailure().Describe());
    }
}

// What a user types, as the box holds it after each keystroke. The Japanese ones go
// through the input method's hiragana before the conversion replaces them.
struct STyped {
    const char* m_pszWhat;
    std::vector<std::u16string> m_steps;
};

std::vector<STyped> TypedQueries() {
    const auto typed = [](const std::u16string& str) {
        std::vector<std::u16string> steps;
        for (std::size_t i = 1; i <= str.size(); ++i) {
            steps.push_back(str.substr(0, i));
        }
        return steps;
    };
    return {
        {"ASCII: example42", typed(u"example42")},
        {"ASCII, two words: jp 4217", typed(u"jp 4217")},
        {"Japanese via the input method: サイト 4217",
         {u"さ", u"さい", u"さいと", u"サイト", u"サイト ", u"サイト 4", u"サイト 42",
          u"サイト 421", u"サイト 4217"}},
        {"half-width kana with voiced marks: ｸﾞﾙｰﾌﾟ12", typed(u"ｸﾞﾙｰﾌﾟ12")},
        {"found nowhere: qzqzqzqz", typed(u"qzqzqzqz")},
    };
}

void PrintTyping(const CPasswordData& data, double& dWorst, double& dWorstCpu) {
    for (const STyped& query : TypedQueries()) {
        std::vector<std::vector<double>> times(query.m_steps.size());
        std::vector<std::vector<double>> cpu(query.m_steps.size());
        std::vector<std::size_t> counts(query.m_steps.size());
        for (int nRun = 0; nRun < kRuns; ++nRun) {
            CItemFinder finder;
            finder.Prepare(data); // built when the find opens, not at a keystroke
            for (std::size_t i = 0; i < query.m_steps.size(); ++i) {
                const double dCpu = CpuMs();
                const Clock::time_point tStart = Clock::now();
                const std::vector<std::int32_t> found = finder.Find(data, query.m_steps[i]);
                times[i].push_back(MsSince(tStart));
                cpu[i].push_back(CpuMs() - dCpu);
                counts[i] = found.size();
            }
        }
        std::printf("\n%s\n  %-4s %10s %9s %9s %9s\n", query.m_pszWhat, "key", "matches", "min ms",
                    "median ms", "cpu ms");
        for (std::size_t i = 0; i < query.m_steps.size(); ++i) {
            std::printf("  %-4zu %10zu %9.2f %9.2f %9.2f\n", i + 1, counts[i], Min(times[i]),
                        Median(times[i]), Min(cpu[i]));
            dWorst = std::max(dWorst, Median(times[i]));
            dWorstCpu = std::max(dWorstCpu, Min(cpu[i]));
        }
    }
}

// The child: loads the store; for "collation" and "prepare" has the collation of the tree's
// names loaded too (as the window's tree has it before the finder is built), and for
// "prepare" builds the finder; writes its peak to nOutFd.
int RunChild(const std::string& strMode, const std::string& strPath, int nOutFd) {
    CPasswordFile file;
    Load(file, strPath);
    if (strMode != "load") {
        CompareLabels(u"あ", u"い");
    }
    CItemFinder finder;
    if (strMode == "prepare") {
        finder.Prepare(file.m_data);
    }
    return ReportPeak(nOutFd);
}

long LeastPeak(const std::string& strMode, const std::string& strPath) {
    long nLeast = -1;
    for (int i = 0; i < 3; ++i) {
        const long n = PeakOfChild({kChildFlag, strMode, strPath});
        nLeast = nLeast < 0 || (n >= 0 && n < nLeast) ? n : nLeast;
    }
    return nLeast;
}

int Run(std::size_t nItems) {
    std::filesystem::create_directories(BenchFolder());
    const std::string strPath = (BenchFolder() / "store.dat").string();
    {
        CPasswordFile file;
        file.m_strPath = strPath;
        GenerateStore(file.m_data, nItems);
        if (!file.Save()) {
            throw std::runtime_error(file.GetLastFailure().Describe());
        }
    }
    const double dFileBytes = static_cast<double>(std::filesystem::file_size(strPath));
    std::printf("store: %zu items, %.1f MiB\n", nItems, dFileBytes / (1024.0 * 1024.0));

    // The load, the finder built at once (as the command line does), and built in slices
    // (as the window does while it waits for input after the store opens).
    std::vector<double> loads;
    std::vector<double> loadsCpu;
    std::vector<double> openAdded;
    std::vector<double> preparesCpu;
    std::vector<double> slicedCpu;
    std::vector<double> longestSlice;
    std::vector<double> firstKeyBuilt;
    std::vector<double> firstKeyUnbuilt;
    std::size_t nSlices = 0;
    std::size_t nHeld = 0;
    for (int nRun = 0; nRun < kRuns; ++nRun) {
        CPasswordFile file;
        double dCpu = CpuMs();
        const Clock::time_point tStart = Clock::now();
        Load(file, strPath);
        loads.push_back(MsSince(tStart));
        loadsCpu.push_back(CpuMs() - dCpu);
        {
            // What the window does at the open: a finder, whose build begins with no work
            // (a slice of nothing) and goes on when the window waits.
            dCpu = CpuMs();
            CItemFinder finder;
            finder.PrepareSome(file.m_data, 0);
            openAdded.push_back(CpuMs() - dCpu);
        }
        {
            CItemFinder finder;
            dCpu = CpuMs();
            finder.Prepare(file.m_data);
            preparesCpu.push_back(CpuMs() - dCpu);
            nHeld = finder.GetHeldBytes();
        }
        {
            CItemFinder finder;
            double dLongest = 0;
            double dTotal = 0;
            nSlices = 0;
            for (bool bDone = false; !bDone; ++nSlices) {
                dCpu = CpuMs();
                bDone = finder.PrepareSome(file.m_data, CItemFinder::kSliceItems);
                const double dSlice = CpuMs() - dCpu;
                dLongest = std::max(dLongest, dSlice);
                dTotal += dSlice;
            }
            slicedCpu.push_back(dTotal);
            longestSlice.push_back(dLongest);
            dCpu = CpuMs();
            finder.Find(file.m_data, u"s");
            firstKeyBuilt.push_back(CpuMs() - dCpu);
        }
        {
            // Typed before the window had any time to wait: the build is finished first.
            CItemFinder finder;
            dCpu = CpuMs();
            finder.Find(file.m_data, u"s");
            firstKeyUnbuilt.push_back(CpuMs() - dCpu);
        }
    }

    CPasswordFile file;
    Load(file, strPath);
    double dWorst = 0;
    double dWorstCpu = 0;
    std::printf("\nPer keystroke (%d runs of each query, a fresh finder each run)\n", kRuns);
    PrintTyping(file.m_data, dWorst, dWorstCpu);

    // A change, then the next keystroke: an item renamed, one added, one deleted, in turn
    // (each run sees a change).
    std::vector<double> afterChange;
    std::vector<double> afterChangeCpu;
    CItemFinder finder;
    finder.Find(file.m_data, u"サイト");
    const std::int32_t nID = file.m_data.GetItems()[nItems / 2].m_nID;
    std::int32_t nAdded = 0;
    for (int nRun = 0; nRun < 3 * kRuns; ++nRun) {
        if (nRun % 3 == 0) {
            CPasswordItem item = file.m_data.FindItem(nID);
            item.m_strName += u"!";
            file.m_data.UpdateItem(nID, item);
        } else if (nRun % 3 == 1) {
            CPasswordItem item = file.m_data.FindItem(nID);
            item.m_nID = nAdded = file.m_data.GetNewItemID();
            file.m_data.AddItem(item);
        } else {
            file.m_data.SetParent(nAdded, -1);
        }
        const double dCpu = CpuMs();
        const Clock::time_point tStart = Clock::now();
        finder.Find(file.m_data, u"サイト 1");
        afterChange.push_back(MsSince(tStart));
        afterChangeCpu.push_back(CpuMs() - dCpu);
    }
    const long nPeakLoad = LeastPeak("load", strPath);
    const long nPeakCollation = LeastPeak("collation", strPath);
    const long nPeakPrepared = LeastPeak("prepare", strPath);

    std::printf("\nOpen and build (processor time, ms: the least and the median of %d runs)\n",
                kRuns);
    std::printf("  %-52s %8.2f %8.2f\n", "open: load of the store", Min(loadsCpu),
                Median(loadsCpu));
    std::printf("  %-52s %8.3f %8.3f  ratio %.4f (limit 0.15)\n",
                "open with the finder: added (the build comes later)", Min(openAdded),
                Median(openAdded), Median(openAdded) / Median(loadsCpu));
    std::printf("  %-52s %8.2f %8.2f  ratio %.3f of the load\n",
                "finder built at once (the command line)", Min(preparesCpu), Median(preparesCpu),
                Min(preparesCpu) / Min(loadsCpu));
    std::printf("  %-52s %8.2f %8.2f  in %zu slices of %zu items\n",
                "finder built in slices (the window, when idle)", Min(slicedCpu), Median(slicedCpu),
                nSlices, CItemFinder::kSliceItems);
    std::printf("  %-52s %8.2f %8.2f  (limit 16)\n", "  the longest slice", Min(longestSlice),
                Median(longestSlice));
    std::printf("  %-52s %8.2f %8.2f  (limit 16)\n", "first keystroke after open, built",
                Min(firstKeyBuilt), Median(firstKeyBuilt));
    std::printf("  %-52s %8.2f %8.2f\n", "first keystroke after open, nothing built yet",
                Min(firstKeyUnbuilt), Median(firstKeyUnbuilt));
    std::printf("\nSummary (ms: the least and the median of %d runs)\n", kRuns);
    std::printf("  %-52s %8.2f %8.2f  (limit 16)\n",
                "first keystroke after a change (rename, add, delete)", Min(afterChange),
                Median(afterChange));
    std::printf("  %-52s %8.2f %8.2f\n", "  the same, processor time", Min(afterChangeCpu),
                *std::max_element(afterChangeCpu.begin(), afterChangeCpu.end()));
    std::printf("  %-52s %8.2f           (limit 16)\n", "slowest keystroke (median)", dWorst);
    std::printf("  %-52s %8.2f\n", "slowest keystroke, processor time (least)", dWorstCpu);
    std::printf("  %-52s %8.2f MiB %.3f of the file (limit 0.3)\n", "held by the finder",
                static_cast<double>(nHeld) / (1024.0 * 1024.0),
                static_cast<double>(nHeld) / dFileBytes);
    if (nPeakLoad > 0 && nPeakCollation > 0 && nPeakPrepared > 0) {
        const double dAdded = static_cast<double>(nPeakPrepared - nPeakCollation) * 1024.0;
        std::printf("  %-52s %8.2f MiB %.3f of the file (limit 0.3)\n",
                    "peak memory added by building it (VmHWM, least of 3)",
                    dAdded / (1024.0 * 1024.0), dAdded / dFileBytes);
        const double dCollation = static_cast<double>(nPeakCollation - nPeakLoad) * 1024.0;
        std::printf("  %-52s %8.2f MiB %.3f of the file\n",
                    "  the collation of names, which the window's tree has",
                    dCollation / (1024.0 * 1024.0), dCollation / dFileBytes);
    } else {
        std::printf("  peak memory: a child process failed\n");
    }
    std::filesystem::remove_all(BenchFolder());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], kChildFlag) == 0) {
        try {
            return RunChild(argv[2], argv[3], std::atoi(argv[4]));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    if (argc > 2) {
        std::fprintf(stderr, "usage: bench_find [ITEMS]\n");
        return 1;
    }
    const std::size_t nItems = argc == 2 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    try {
        return Run(nItems);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        std::filesystem::remove_all(BenchFolder());
        return 1;
    }
}
