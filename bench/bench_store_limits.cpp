// The store's load and save measured against what the disk and the file size allow, in
// one run on the same machine state:
// - load plus save of the 100,000-item store (1,000 groups) against a durable copy of the
//   same bytes (written in one go and fsync'd, in the same folder), and their ratio;
// - the peak memory of a fresh process that loads and saves that store, against the file
//   size (and against the same process that loads nothing);
// - the load time at 10,000 and at 100,000 items, and how many times it grows;
// - the sealed store (the same store sealed with the written limits): the key derivation
//   alone, the open with the key already derived against the plain load, its save
//   against the plain save, and the peak memory of a command-line-like read of it against
//   the Argon2id memory plus the plain read's peak.
// Every figure is the minimum and the median of several repetitions, in real time and in
// the process's CPU time; the machine may be shared, so the minimum is the steadier one.
//
// bench_store_limits [Google Benchmark options]
#include "peakmemory.h"
#include "seal/sealkey.h"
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
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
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

// The master key of the benchmark's sealed store (not a secret: a benchmark's own file).
constexpr std::u16string_view kBenchKey = u"benchmark master key";

// The 100,000-item store sealed with the written limits, beside the plain one.
const std::string& SealedStorePath() {
    static std::string strSealed;
    if (!strSealed.empty()) {
        return strSealed;
    }
    CPasswordFile plain(CPasswordFile::EAccess::ReadOnly);
    plain.m_strPath = StorePath(kLargeStore);
    if (!plain.LoadExisting()) {
        throw std::runtime_error(plain.GetLastFailure().Describe());
    }
    CPasswordFile sealed;
    sealed.m_strPath = (BenchFolder() / "sealed-100000.dat").string();
    sealed.m_data = std::move(plain.m_data);
    if (!sealed.EnableSealing(kBenchKey) || !sealed.SaveNew()) {
        throw std::runtime_error("cannot seal the benchmark store");
    }
    strSealed = sealed.m_strPath;
    return strSealed;
}

// A command-line read of the sealed store: found sealed, opened with the key.
bool OpenSealedStore(CPasswordFile& file, const std::string& strPath) {
    file.m_strPath = strPath;
    return !file.LoadExisting() && file.IsKeyNeeded() &&
           file.OpenSealed(kBenchKey) == CPasswordFile::EOpen::Opened;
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

// The key derivation alone, with the sealed store's salt and limits.
void BM_SealKeyDerivation(benchmark::State& state) {
    CPasswordFile file(CPasswordFile::EAccess::ReadOnly);
    if (!OpenSealedStore(file, SealedStorePath())) {
        state.SkipWithError("cannot open the sealed store");
        return;
    }
    const CSealParams params = file.GetSealKey()->GetParams();
    for (auto _ : state) {
        benchmark::DoNotOptimize(CSealKey::Derive(kBenchKey, params));
    }
}

// Opening the sealed store as quillet-cli does: the key derived, every chunk opened, the
// records read. Freeing is not timed.
void BM_SealedLoad(benchmark::State& state) {
    const std::string& strPath = SealedStorePath();
    std::optional<CPasswordFile> file;
    for (auto _ : state) {
        file.emplace(CPasswordFile::EAccess::ReadOnly);
        if (!OpenSealedStore(*file, strPath)) {
            state.SkipWithError(file->GetLastFailure().Describe().c_str());
            break;
        }
        benchmark::DoNotOptimize(file->m_data.GetItems().size());
    }
    state.SetBytesProcessed(state.iterations() * FileSize(strPath));
}

// The same open with the key already derived (as at the return from the notification area,
// or a derivation timed apart): reading, authenticating and decrypting the chunks and the
// records, which the limit compares with the plain load. The key is derived outside the
// timing.
void BM_SealedOpenKeyHeld(benchmark::State& state) {
    const std::string& strPath = SealedStorePath();
    CSealParams params;
    {
        CPasswordFile file(CPasswordFile::EAccess::ReadOnly);
        if (!OpenSealedStore(file, strPath)) {
            state.SkipWithError(file.GetLastFailure().Describe().c_str());
            return;
        }
        params = file.GetSealKey()->GetParams();
    }
    std::optional<CPasswordFile> file;
    for (auto _ : state) {
        state.PauseTiming();
        file.reset();
        std::unique_ptr<CSealKey> pKey = CSealKey::Derive(kBenchKey, params);
        file.emplace(CPasswordFile::EAccess::ReadOnly);
        file->m_strPath = strPath;
        const bool bFound = !file->LoadExisting() && file->IsKeyNeeded();
        state.ResumeTiming();
        if (!bFound || file->OpenSealed(std::move(pKey)) != CPasswordFile::EOpen::Opened) {
            state.SkipWithError(file->GetLastFailure().Describe().c_str());
            break;
        }
        benchmark::DoNotOptimize(file->m_data.GetItems().size());
    }
    state.SetBytesProcessed(state.iterations() * FileSize(strPath));
}

// A save of a loaded store (replacement, backup, fsyncs), plain or sealed under the key
// held since the open.
void SaveBenchmark(benchmark::State& state, bool bSealed) {
    CPasswordFile file;
    const std::string strPath = bSealed ? SealedStorePath() : StorePath(kLargeStore);
    const bool bOpened =
        bSealed ? OpenSealedStore(file, strPath) : (file.m_strPath = strPath, file.LoadExisting());
    if (!bOpened) {
        state.SkipWithError(file.GetLastFailure().Describe().c_str());
        return;
    }
    for (auto _ : state) {
        if (!file.Save()) {
            state.SkipWithError(file.GetLastFailure().Describe().c_str());
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * FileSize(strPath));
}

void BM_Save(benchmark::State& state) {
    SaveBenchmark(state, false);
}

void BM_SealedSave(benchmark::State& state) {
    SaveBenchmark(state, true);
}

void WithStatistics(benchmark::internal::Benchmark* b) {
    b->Repetitions(kRepetitions)
        ->ComputeStatistics(
            "min",
            [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->DisplayAggregatesOnly(true)
        ->UseRealTime()
        ->MeasureProcessCPUTime() // a second thread's share counts too
        ->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_LoadSave)->Arg(kLargeStore)->Iterations(1)->Apply(WithStatistics);
BENCHMARK(BM_DurableCopy)->Arg(kLargeStore)->Iterations(1)->Apply(WithStatistics);
BENCHMARK(BM_Load)->Arg(kSmallStore)->Iterations(1)->Apply(WithStatistics);
BENCHMARK(BM_Load)->Arg(kLargeStore)->Iterations(1)->Apply(WithStatistics);
BENCHMARK(BM_SealKeyDerivation)->Arg(kLargeStore)->Iterations(1)->Apply(WithStatistics);
BENCHMARK(BM_SealedLoad)->Arg(kLargeStore)->Iterations(1)->Apply(WithStatistics);
BENCHMARK(BM_SealedOpenKeyHeld)->Arg(kLargeStore)->Iterations(1)->Apply(WithStatistics);
BENCHMARK(BM_Save)->Arg(kLargeStore)->Iterations(1)->Apply(WithStatistics);
BENCHMARK(BM_SealedSave)->Arg(kLargeStore)->Iterations(1)->Apply(WithStatistics);

void PrintRatio(const char* pszWhat, double dNumerator, double dDenominator, const char* pszLimit) {
    if (dNumerator < 0 || dDenominator <= 0) {
        std::printf("  %-44s (not measured)\n", pszWhat);
        return;
    }
    std::printf("  %-44s %6.2f   (limit %s)\n", pszWhat, dNumerator / dDenominator, pszLimit);
}

// The child: "idle" only starts and ends; "load-save" loads the store and saves it;
// "read" reads it as quillet-cli does (read-only), "read-sealed" the same for a sealed
// store. Writes its peak to the descriptor nOutFd.
int RunChild(const std::string& strMode, const std::string& strPath, int nOutFd) {
    if (strMode == "read" || strMode == "read-sealed") {
        CPasswordFile file(CPasswordFile::EAccess::ReadOnly);
        file.m_strPath = strPath;
        const bool bOk = strMode == "read" ? file.LoadExisting() : OpenSealedStore(file, strPath);
        if (!bOk) {
            std::fprintf(stderr, "%s\n", file.GetLastFailure().Describe().c_str());
            return 1;
        }
    } else if (strMode != "idle") {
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

// The least peak of a few runs of a child mode; -1 when every run failed.
long LeastPeak(const char* pszMode, const std::string& strPath) {
    long nLeast = -1;
    for (int i = 0; i < 3; ++i) {
        const long n = PeakOfChild({kChildFlag, pszMode, strPath});
        nLeast = nLeast < 0 || (n >= 0 && n < nLeast) ? n : nLeast;
    }
    return nLeast;
}

void PrintSealedSummary(const CRecordingReporter& reporter) {
    std::printf("Sealed store, 100,000 items (written limits: opslimit %llu, memlimit %llu MiB)\n",
                static_cast<unsigned long long>(CSealParams::kWriteOpsLimit),
                static_cast<unsigned long long>(CSealParams::kWriteMemLimit >> 20));
    std::printf("  %-44s %8s  %8s  %8s  %8s\n", "(ms)", "real min", "median", "CPU min", "median");
    const auto row = [&](const char* pszWhat, const char* pszName) {
        std::printf("  %-44s %8.1f  %8.1f  %8.1f  %8.1f\n", pszWhat,
                    reporter.Time(pszName, kLargeStore, "min"),
                    reporter.Time(pszName, kLargeStore, "median"),
                    reporter.CpuTime(pszName, kLargeStore, "min"),
                    reporter.CpuTime(pszName, kLargeStore, "median"));
    };
    row("key derivation (Argon2id)", "BM_SealKeyDerivation");
    row("open sealed (derivation included)", "BM_SealedLoad");
    row("open sealed, key already derived", "BM_SealedOpenKeyHeld");
    row("load plain", "BM_Load");
    row("save sealed", "BM_SealedSave");
    row("save plain", "BM_Save");
    using TimeOf =
        double (CRecordingReporter::*)(const std::string&, std::int64_t, const std::string&) const;
    for (const auto& [pszClock, pTime] :
         {std::pair<const char*, TimeOf>{"real", &CRecordingReporter::Time},
          std::pair<const char*, TimeOf>{"CPU", &CRecordingReporter::CpuTime}}) {
        for (const char* pszStat : {"min", "median"}) {
            const auto time = [&](const char* pszName) {
                return (reporter.*pTime)(pszName, kLargeStore, pszStat);
            };
            std::printf(" by the %s %s time:\n", pszClock, pszStat);
            // The derivation is timed apart (its time is the limit's first term): the open
            // with the key held is the rest of the open.
            PrintRatio("(open sealed - derivation) / load plain", time("BM_SealedOpenKeyHeld"),
                       time("BM_Load"), "1.3");
            PrintRatio("save sealed / save plain", time("BM_SealedSave"), time("BM_Save"), "1.3");
        }
    }
    const long nPlain = LeastPeak("read", StorePath(kLargeStore));
    const long nSealed = LeastPeak("read-sealed", SealedStorePath());
    if (nPlain < 0 || nSealed < 0) {
        std::printf("  peak memory: a child process failed\n");
        return;
    }
    const double dArgonMiB = static_cast<double>(CSealParams::kWriteMemLimit) / (1024.0 * 1024.0);
    std::printf("  %-44s %8.1f MiB\n", "peak of a read of the plain store", nPlain / 1024.0);
    std::printf("  %-44s %8.1f MiB\n", "peak of a read of the sealed store", nSealed / 1024.0);
    PrintRatio("(sealed peak - Argon2id memory) / plain peak", nSealed / 1024.0 - dArgonMiB,
               nPlain / 1024.0, "1.2");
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
    PrintSealedSummary(reporter);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], kChildFlag) == 0) {
        return RunChild(argv[2], argv[3], std::atoi(argv[4]));
    }
    return RunWithSummary(argc, argv, PrintSummary, BenchFolder());
}
