// The store's load and save measured against what the disk and the file size allow, in
// one run on the same machine state:
// - load plus save of the 100,000-item store (1,000 groups) against a durable copy of the
//   same bytes (written in one go and fsync'd, in the same folder), and their ratio;
// - the peak memory of a fresh process that loads and saves that store, against the file
//   size (and against the same process that loads nothing);
// - the load time at 10,000 and at 100,000 items, and how many times it grows.
// Every figure is the minimum and the median of several repetitions; the machine may be
// shared, so the minimum is the steadier one.
//
// bench_store_limits [Google Benchmark options]
#include "peakmemory.h"
#include "store/passwordfile.h"
#include "storegenerator.h"
#include "summaryrun.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::int64_t kLargeStore = 100000;
constexpr std::int64_t kSmallStore = 10000;
constexpr int kRepetitions = 7;
constexpr const char* kChildFlag = "--peak-child";

std::filesystem::path BenchFolder() {
    const char* pszTmp = std::getenv("TMPDIR");
    std::filesystem::path dir = pszTmp ? pszTmp : "/tmp";
    return dir / ("quillet-limits-" + std::to_string(::getpid()));
}

// The generated store of nItems items, written once per run.
const std::string& StorePath(std::int64_t nItems) {
    static std::map<std::int64_t, std::string> paths;
    auto it = paths.find(nItems);
    if (it != paths.end()) {
        return it->second;
    }
    std::filesystem::create_directories(BenchFolder());
    const std::string strPath =
        (BenchFolder() / ("store-" + std::to_string(nItems) + ".dat")).string();
    CPasswordFile file;
    file.m_strPath = strPath;
    GenerateStore(file.m_data, static_cast<std::size_t>(nItems));
    if (!file.Save()) {
        throw std::runtime_error(file.GetLastFailure().Describe());
    }
    return paths.emplace(nItems, strPath).first->second;
}

std::vector<char> ReadAll(const std::string& strPath) {
    std::ifstream in(strPath, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::int64_t FileSize(const std::string& strPath) {
    return static_cast<std::int64_t>(std::filesystem::file_size(strPath));
}

// What the application does with its store in one run, without the user in between:
// load it and save it. Freeing the data set afterwards is not timed (one iteration per
// repetition, and the timer stops with the loop).
void BM_LoadSave(benchmark::State& state) {
    const std::string& strPath = StorePath(state.range(0));
    std::optional<CPasswordFile> file;
    for (auto _ : state) {
        file.emplace();
        file->m_strPath = strPath;
        if (!file->Load() || !file->Save()) {
            state.SkipWithError(file->GetLastFailure().Describe().c_str());
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * FileSize(strPath));
}

// The floor for a durable save of the same bytes: one new file in the same folder, the
// whole content in as few writes as the kernel takes, fsync, close.
void BM_DurableCopy(benchmark::State& state) {
    const std::string& strPath = StorePath(state.range(0));
    const std::vector<char> bytes = ReadAll(strPath);
    const std::string strCopy = strPath + ".copy";
    for (auto _ : state) {
        const int fd = ::open(strCopy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        bool bOk = fd >= 0;
        std::size_t nDone = 0;
        while (bOk && nDone < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + nDone, bytes.size() - nDone);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            bOk = n > 0;
            nDone += bOk ? static_cast<std::size_t>(n) : 0;
        }
        bOk = bOk && ::fsync(fd) == 0;
        if (fd >= 0 && ::close(fd) != 0) {
            bOk = false;
        }
        if (!bOk) {
            state.SkipWithError(std::strerror(errno));
            break;
        }
    }
    std::filesystem::remove(strCopy);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

// Freeing is not timed, as in BM_LoadSave.
void BM_Load(benchmark::State& state) {
    const std::string& strPath = StorePath(state.range(0));
    std::optional<CPasswordFile> file;
    for (auto _ : state) {
        file.emplace();
        file->m_strPath = strPath;
        if (!file->LoadExisting()) {
            state.SkipWithError(file->GetLastFailure().Describe().c_str());
            break;
        }
        benchmark::DoNotOptimize(file->m_data.GetItems().size());
    }
    state.SetBytesProcessed(state.iterations() * FileSize(strPath));
}

void WithStatistics(benchmark::internal::Benchmark* b) {
    b->Repetitions(kRepetitions)
        ->ComputeStatistics(
            "min",
            [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->DisplayAggregatesOnly(true)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_LoadSave)->Arg(kLargeStore)->Iterations(1)->Apply(WithStatistics);
BENCHMARK(BM_DurableCopy)->Arg(kLargeStore)->Iterations(1)->Apply(WithStatistics);
BENCHMARK(BM_Load)->Arg(kSmallStore)->Iterations(1)->Apply(WithStatistics);
BENCHMARK(BM_Load)->Arg(kLargeStore)->Iterations(1)->Apply(WithStatistics);

void PrintRatio(const char* pszWhat, double dNumerator, double dDenominator, const char* pszLimit) {
    if (dNumerator < 0 || dDenominator <= 0) {
        std::printf("  %-44s (not measured)\n", pszWhat);
        return;
    }
    std::printf("  %-44s %6.2f   (limit %s)\n", pszWhat, dNumerator / dDenominator, pszLimit);
}

// The child: "idle" only starts and ends; "load-save" loads the store and saves it. Writes
// its peak to the descriptor nOutFd.
int RunChild(const std::string& strMode, const std::string& strPath, int nOutFd) {
    if (strMode != "idle") {
        CPasswordFile file;
        file.m_strPath = strPath;
        if (!file.Load() || !file.Save()) {
            std::fprintf(stderr, "%s\n", file.GetLastFailure().Describe().c_str());
            return 1;
        }
    }
    return ReportPeak(nOutFd);
}

void PrintPeakMemory(const std::string& strPath) {
    constexpr int kRuns = 3;
    long nIdle = -1;
    long nLoadSave = -1;
    for (int i = 0; i < kRuns; ++i) {
        const long nA = PeakOfChild({kChildFlag, "idle", strPath});
        const long nB = PeakOfChild({kChildFlag, "load-save", strPath});
        nIdle = nIdle < 0 || (nA >= 0 && nA < nIdle) ? nA : nIdle;
        nLoadSave = nLoadSave < 0 || (nB >= 0 && nB < nLoadSave) ? nB : nLoadSave;
    }
    const double dFileMiB = static_cast<double>(FileSize(strPath)) / (1024.0 * 1024.0);
    if (nIdle < 0 || nLoadSave < 0) {
        std::printf("  peak memory: a child process failed\n");
        return;
    }
    const double dPeakMiB = static_cast<double>(nLoadSave) / 1024.0;
    const double dIdleMiB = static_cast<double>(nIdle) / 1024.0;
    std::printf("  %-44s %8.1f MiB\n", "store file", dFileMiB);
    std::printf("  %-44s %8.1f MiB\n", "peak of a process that loads and saves it", dPeakMiB);
    std::printf("  %-44s %8.1f MiB\n", "peak of the same process loading nothing", dIdleMiB);
    PrintRatio("peak / file size", dPeakMiB, dFileMiB, "2");
    PrintRatio("(peak - nothing loaded) / file size", dPeakMiB - dIdleMiB, dFileMiB, "-");
}

void PrintSummary(const CRecordingReporter& reporter) {
    std::printf("\nSummary (real time, ms; min and median of %d repetitions)\n", kRepetitions);
    const auto row = [&](const char* pszWhat, const char* pszName, std::int64_t nArg) {
        std::printf("  %-44s %8.1f  %8.1f\n", pszWhat, reporter.Time(pszName, nArg, "min"),
                    reporter.Time(pszName, nArg, "median"));
    };
    row("load + save, 100,000 items", "BM_LoadSave", kLargeStore);
    row("durable copy of the same bytes", "BM_DurableCopy", kLargeStore);
    row("load, 10,000 items", "BM_Load", kSmallStore);
    row("load, 100,000 items", "BM_Load", kLargeStore);
    for (const char* pszStat : {"min", "median"}) {
        std::printf(" by the %s:\n", pszStat);
        PrintRatio("load + save / durable copy", reporter.Time("BM_LoadSave", kLargeStore, pszStat),
                   reporter.Time("BM_DurableCopy", kLargeStore, pszStat), "4");
        PrintRatio("load 100,000 / load 10,000", reporter.Time("BM_Load", kLargeStore, pszStat),
                   reporter.Time("BM_Load", kSmallStore, pszStat), "11");
    }
    std::printf("Peak memory (VmHWM of a fresh process; the least of 3 runs)\n");
    PrintPeakMemory(StorePath(kLargeStore));
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], kChildFlag) == 0) {
        return RunChild(argv[2], argv[3], std::atoi(argv[4]));
    }
    return RunWithSummary(argc, argv, PrintSummary, BenchFolder());
}
