// The session journal at 100,000 items: what the window's thread pays at a hand-off (the
// copy of the data set and the write's preparation, plain and sealed) against what the
// journal's own thread pays for the write (serialising, sealing, the atomic replacement).
// A commit itself pays nothing: it only changes the data set's revision.
#include "seal/sealkey.h"
#include "store/passworddata.h"
#include "store/sessionjournal.h"
#include "store/storearchive.h"
#include "storegenerator.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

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

// The window thread's part once the journal's thread holds a mirror: the changes since the
// last hand-off (here one item updated and one group renamed per hand-off).
void BM_JournalHandOffChanges(benchmark::State& state) {
    // As a run has it: the data set read from the store.
    CPasswordData data;
    {
        CPasswordData source = Store(static_cast<std::size_t>(state.range(0)));
        std::vector<std::uint8_t> bytes;
        CStoreArchive out(bytes);
        source.Serialize(out);
        out.Close();
        CStoreArchive in(bytes.data(), bytes.size());
        data.Serialize(in);
    }
    const CSealKey* pKey = Key(state.range(1) != 0);
    std::uint64_t nSince = data.GetRevision();
    CPasswordData::SChanges first;
    if (!data.TakeChangesSince(nSince, first)) {
        state.SkipWithError("no change log after the copy");
        return;
    }
    const std::int32_t nItem = data.GetItems()[data.GetItems().size() / 2].m_nID;
    const std::int32_t nGroup = data.GetGroups().front().m_nID;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CPasswordItem item = data.FindItem(nItem);
        item.m_strName = u"changed " + std::u16string(1, static_cast<char16_t>(u'a' + n % 26));
        data.UpdateItem(nItem, item);
        CPasswordGroup group = data.FindGroup(nGroup);
        group.m_strDescription = item.m_strName;
        data.UpdateGroup(nGroup, group);
        ++n;
        state.ResumeTiming();
        CPasswordData::SChanges changes;
        if (!data.TakeChangesSince(nSince, changes)) {
            state.SkipWithError("the change log could not tell");
            break;
        }
        nSince = data.GetRevision();
        auto pWrite = std::make_unique<CSessionJournal::CWrite>(
            JournalPath(), CSessionJournal::SBase{}, "/store", std::make_shared<CPasswordData>(),
            pKey);
        benchmark::DoNotOptimize(pWrite.get());
        benchmark::DoNotOptimize(changes.m_items.data());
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
BENCHMARK(BM_JournalHandOffChanges)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JournalWrite)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);
