// A thousand reads of "Vexo.ini" keys through one INI object, the way the
// settings pass reads them: on a file last changed long ago (the copy is
// checked by size, time and inode only) and on one changed just now (its
// bytes are compared too, while a rewrite could share its modification time).
// A run of eleven writes against eleven single writes shows what sharing one
// parse and one file replacement saves.

#include "platform/IniFile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string SettingsFile()
{
    static const std::string path = [] {
        std::string p = "/tmp/vexo-bench-ini-" + std::to_string(::getpid()) + ".ini";
        std::ofstream f(p, std::ios::binary);
        const char* sections[] = {"Langue", "Profiles JQ-CMS", "Datas", "Units", "Display", "Simulation",
                                  "Printer Settings", "Temp", "Internet", "Color Lib"};
        for (const char* s : sections) {
            f << "[" << s << "]\r\n";
            for (int k = 0; k < 12; ++k)
                f << "Key " << k << "=" << "/home/designer/MORVANE/value " << k << "\r\n";
        }
        return p;
    }();
    return path;
}

void SetAge(const std::string& path, long seconds)
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    struct timespec t[2] = {now, now};
    t[0].tv_sec -= seconds;
    t[1].tv_sec -= seconds;
    ::utimensat(AT_FDCWD, path.c_str(), t, 0);
}

void ThousandReads(benchmark::State& state, long age)
{
    const std::string path = SettingsFile();
    SetAge(path, age);
    platform::TIniFile ini(path);
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i)
            benchmark::DoNotOptimize(ini.ReadString("Simulation", "Key " + std::to_string(i % 12), ""));
        if (age == 0)
            SetAge(path, 0); // stays recent
    }
}
void BM_ThousandReadsOldFile(benchmark::State& state) { ThousandReads(state, 3600); }
void BM_ThousandReadsRecentFile(benchmark::State& state) { ThousandReads(state, 0); }
BENCHMARK(BM_ThousandReadsOldFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThousandReadsRecentFile)->Unit(benchmark::kMillisecond);

void ElevenWrites(benchmark::State& state, bool run)
{
    const std::string path = SettingsFile();
    platform::TIniFile ini(path);
    int n = 0;
    for (auto _ : state) {
        if (run)
            ini.BeginUpdate();
        for (int k = 0; k < 11; ++k)
            ini.WriteString("Recent", "File" + std::to_string(k), "/home/designer/yarn " + std::to_string(n++));
        if (run)
            ini.EndUpdate();
    }
}
void BM_ElevenSingleWrites(benchmark::State& state) { ElevenWrites(state, false); }
void BM_ElevenWritesInOneRun(benchmark::State& state) { ElevenWrites(state, true); }
BENCHMARK(BM_ElevenSingleWrites)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ElevenWritesInOneRun)->Unit(benchmark::kMillisecond);

} // namespace
