// Load and save speed of the store file, and the speed of a walk over the whole tree as
// the tree fill and the export make it, at 1k, 10k and 100k items.
#include "store/passwordfile.h"
#include "storegenerator.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string MakeStore(std::size_t nItems) {
    const char* pszTmp = std::getenv("TMPDIR");
    std::filesystem::path dir = pszTmp ? pszTmp : "/tmp";
    dir /= "quillet-bench-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    const std::string strPath = (dir / ("store-" + std::to_string(nItems) + ".dat")).string();
    CPasswordFile file;
    file.m_strPath = strPath;
    GenerateStore(file.m_data, static_cast<std::size_t>(nItems));
    if (!file.Save()) {
        throw std::runtime_error(file.GetLastFailure().Describe());
    }
    return strPath;
}

void BM_Load(benchmark::State& state) {
    const std::string strPath = MakeStore(static_cast<std::size_t>(state.range(0)));
    const auto nBytes = static_cast<std::int64_t>(std::filesystem::file_size(strPath));
    for (auto _ : state) {
        CPasswordFile file;
        file.m_strPath = strPath;
        if (!file.LoadExisting()) {
            state.SkipWithError(file.GetLastFailure().Describe().c_str());
            break;
        }
        benchmark::DoNotOptimize(file.m_data.GetItems().size());
    }
    state.SetBytesProcessed(state.iterations() * nBytes);
    std::filesystem::remove_all(std::filesystem::path(strPath).parent_path());
}

// Includes the fsync of the new file and of the folder: a save is durable or it failed.
void BM_Save(benchmark::State& state) {
    const std::string strPath = MakeStore(static_cast<std::size_t>(state.range(0)));
    const auto nBytes = static_cast<std::int64_t>(std::filesystem::file_size(strPath));
    CPasswordFile file;
    file.m_strPath = strPath;
    file.LoadExisting();
    for (auto _ : state) {
        if (!file.Save()) {
            state.SkipWithError(file.GetLastFailure().Describe().c_str());
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * nBytes);
    std::filesystem::remove_all(std::filesystem::path(strPath).parent_path());
}

// Every group and item reachable from the top level, child groups before items, each
// level through the data set's ranges; an explicit stack as in the list command.
void BM_WalkTree(benchmark::State& state) {
    CPasswordData data;
    GenerateStore(data, static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::size_t nVisited = 0;
        std::vector<std::int32_t> parents{0};
        while (!parents.empty()) {
            const std::int32_t nParentID = parents.back();
            parents.pop_back();
            for (const CPasswordGroup& group : data.ChildGroups(nParentID)) {
                parents.push_back(group.m_nID);
                ++nVisited;
            }
            for (const CItemView& item : data.GroupItems(nParentID)) {
                benchmark::DoNotOptimize(item.m_strName.data());
                ++nVisited;
            }
        }
        if (nVisited != data.GetGroups().size() + data.GetItems().size()) {
            state.SkipWithError("the walk missed records");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(data.GetGroups().size() +
                                                                           data.GetItems().size()));
}

} // namespace

BENCHMARK(BM_Load)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkTree)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
