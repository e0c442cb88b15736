/*
 * Collects benchmark aggregates in a map while the console table still prints, then hands them to
 * a summary function. The library calls ReportRuns during the run to fill the map, and the lookups
 * rebuild the same text keys afterwards. RunWithSummary drives this order and clears the work
 * folder last.
 */
#include "summaryrun.h"

#include <cstdio>
#include <exception>
#include <system_error>

namespace {

// Must spell keys as ReportRuns does: "Load", 1000 and "median" give "Load/1000/median".
std::string Key(const std::string& strName, std::int64_t nArg, const std::string& strStat) {
    return strName + "/" + std::to_string(nArg) + "/" + strStat;
}

double Find(const std::map<std::string, double>& values, const std::string& strKey) {
    auto it = values.find(strKey);
    return it == values.end() ? -1.0 : it->second;
}

} // namespace

void CRecordingReporter::ReportRuns(const std::vector<Run>& reports) {
    for (const Run& run : reports) {
        if (run.run_type == Run::RT_Aggregate && !run.error_occurred) {
            // Only the function name and arguments enter the key, so suffixes of the full run
            // name, such as a repetition count, don't break lookups.
            const std::string strKey =
                run.run_name.function_name + "/" + run.run_name.args + "/" + run.aggregate_name;
            m_values[strKey] = run.GetAdjustedRealTime();
            m_values[strKey + "/cpu"] = run.GetAdjustedCPUTime();
            for (const auto& [strCounter, counter] : run.counters) {
                m_values[strKey + "/" + strCounter] = counter.value;
            }
        }
    }
    ConsoleReporter::ReportRuns(reports);
}

double CRecordingReporter::Time(const std::string& strName, std::int64_t nArg,
                                const std::string& strStat) const {
    return Find(m_values, Key(strName, nArg, strStat));
}

double CRecordingReporter::CpuTime(const std::string& strName, std::int64_t nArg,
                                   const std::string& strStat) const {
    return Find(m_values, Key(strName, nArg, strStat) + "/cpu");
}

double CRecordingReporter::Counter(const std::string& strName, const std::string& strCounter,
                                   std::int64_t nArg, const std::string& strStat) const {
    return Find(m_values, Key(strName, nArg, strStat) + "/" + strCounter);
}

int RunWithSummary(int argc, char** argv,
                   const std::function<void(const CRecordingReporter&)>& fnSummary,
                   const std::filesystem::path& workFolder) {
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the flags it knows, so whatever remains is a bad argument.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    int nResult = 0;
    try {
        CRecordingReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        fnSummary(reporter);
    } catch (const std::exception& e) {
        // Caught here so that the cleanup below still happens.
        std::fprintf(stderr, "%s\n", e.what());
        nResult = 1;
    }
    std::error_code ec;
    // With ec, a filesystem error doesn't throw; it is ignored and leaves the exit status
    // unchanged.
    std::filesystem::remove_all(workFolder, ec);
    benchmark::Shutdown();
    return nResult;
}
