#pragma once

#include <benchmark/benchmark.h>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The console output of Google Benchmark, keeping every aggregate (minimum, median...) of
// every run for a summary printed after the runs.
class CRecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& reports) override;

    // The real time, in the benchmark's unit, of strName with the argument nArg for the
    // aggregate strStat ("min", "median"); negative when it did not run (filtered out or
    // failed).
    double Time(const std::string& strName, std::int64_t nArg, const std::string& strStat) const;
    // The CPU time the same way (the process's, when the benchmark measures it so).
    double CpuTime(const std::string& strName, std::int64_t nArg, const std::string& strStat) const;
    // A counter of the same run the same way.
    double Counter(const std::string& strName, const std::string& strCounter, std::int64_t nArg,
                   const std::string& strStat) const;

private:
    std::map<std::string, double> m_values; // "name/arg/stat", ".../cpu" and ".../counter"
};

// A benchmark program's main after its own arguments: runs the registered benchmarks with
// the reporter, prints the summary, and removes the folder the runs worked in. The exit
// status: 0, or 1 for a bad argument or a failed run.
int RunWithSummary(int argc, char** argv,
                   const std::function<void(const CRecordingReporter&)>& fnSummary,
                   const std::filesystem::path& workFolder);
