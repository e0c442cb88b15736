// The session journal at 100,000 items: what the window's thread pays at a hand-off (the
// copy of the data set and the write's preparation, plain and sealed) against what the
// journal's own thread pays for the write (serialising, sealing, the atomic replacement).
// A commit itself pays nothing: it only changes the data set's revision.
#include "seal/sealkey.h"
#include "store/passworddata.h"
#include "store/sessionjournal.h"
#include "storegenerator.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

const CPasswordData& Store(std::size_t nItems) {
    static CPasswordData data;
    static std::size_t nMade = 0;
    if (nMade != nItems) {
        data = CPasswordData();
        GenerateStore(data, nItems);
        nMade = nItems;
    }
    return data;
}

const CSealKey* Key(bool bSealed) {
    static const std::unique_ptr<CSealKey> key =
        CSealKey::Derive(u"bench key", CSealParams::WithNewSalt(CSealParams::kMinOpsLimit,
                                                                CSealParams::kMinMemLimit));
    return bSealed ? key.get() : nullptr;
}

std::string JournalPath() {
    const char* pszTmp = std::getenv("TMPDIR");
    const std::filesystem::path dir = std::filesystem::path(pszTmp ? pszTmp : "/tmp") /
                                      ("quillet-bench-journal-" + std::to_string(::getpid()));
    return (dir / "default.dat.journal").string();
}

// The window thread's part: the copy and the write's preparation.
void BM_JournalHandOff(benchmark::State& state) {
    const CPasswordData& data = Store(static_cast<std::size_t>(state.range(0)));
    const bool bSealed = state.range(1) != 0;
    for (auto _ : state) {
        auto pWrite = std::make_unique<CSessionJournal::CWrite>(
            JournalPath(), CSessionJournal::SBase{}, "/store", data, Key(bSealed));
        benchmark::DoNotOptimize(pWrite.get());
        state.PauseTiming(); // the copy's release happens on the journal's thread
        pWrite.reset();
        state.ResumeTiming();
    }
}

// The journal thread's part: one whole write.
void BM_JournalWrite(benchmark::State& state) {
    const CPasswordData& data = Store(static_cast<std::size_t>(state.range(0)));
    const bool bSealed = state.range(1) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        CSessionJournal::CWrite write(JournalPath(), CSessionJournal::SBase{}, "/store", data,
                                      Key(bSealed));
        state.ResumeTiming();
        if (!write.Run()) {
            state.SkipWithError(write.GetError().c_str());
            break;
        }
    }
    std::filesystem::remove_all(std::filesystem::path(JournalPath()).parent_path());
}

} // namespace

BENCHMARK(BM_JournalHandOff)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JournalWrite)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);
