// Start-up of the program to its main window shown, beside a minimal Qt
// program that shows an empty QMainWindow, in the same run. Each is a fresh
// process on the offscreen platform; the program quits as soon as its main
// window is up (VEXO_QUIT_WHEN_SHOWN). The program's user folders are a
// temporary home that its first start fills, as a designer's would be.
//
// Counters: vexo_ms and plain_ms are the mean wall times of one start,
// ratio = vexo / plain, extra_ms = vexo - plain.

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

std::string gSelf;

// Runs Program with Args and the extra environment; the wall time in ms, or
// a negative value when it did not end with status 0.
double RunTimed(const std::string& program, const std::vector<std::string>& args,
                const std::vector<std::string>& extraEnv)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v(*e);
        bool replaced = false;
        for (const auto& x : extraEnv)
            replaced = replaced || v.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
        if (!replaced)
            env.push_back(v);
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& v : env)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

void BM_StartupToMainWindow(benchmark::State& state)
{
    char tmpl[] = "/tmp/vexo-startup-XXXXXX";
    const std::string home = mkdtemp(tmpl) ? tmpl : "/tmp";
    const std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "VEXO_QUIT_WHEN_SHOWN=1", "HOME=" + home,
                                          "XDG_CONFIG_HOME=" + home + "/config",
                                          "XDG_DATA_HOME=" + home + "/data"};
    const std::string program = std::string(VEXO_BINARY_DIR) + "/vexo-yarn";
    // The first start makes the user's folders and files; it is not counted.
    if (RunTimed(program, {}, env) < 0) {
        state.SkipWithError("the program did not start and quit");
        return;
    }
    double vexo = 0, plain = 0;
    int64_t n = 0;
    for (auto _ : state) {
        const double v = RunTimed(program, {}, env);
        const double p = RunTimed(gSelf, {"--plain-window"}, env);
        if (v < 0 || p < 0) {
            state.SkipWithError("a start failed");
            break;
        }
        vexo += v;
        plain += p;
        ++n;
        state.SetIterationTime((v + p) / 1000.0);
    }
    if (n > 0) {
        state.counters["vexo_ms"] = vexo / double(n);
        state.counters["plain_ms"] = plain / double(n);
        state.counters["ratio"] = vexo / plain;
        state.counters["extra_ms"] = (vexo - plain) / double(n);
    }
    std::system(("rm -rf '" + home + "'").c_str());
}
BENCHMARK(BM_StartupToMainWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The peer: an empty main window shown, then the event loop ends.
int PlainWindow(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow w;
    w.resize(1280, 820);
    w.show();
    QTimer::singleShot(0, &app, [] { QCoreApplication::exit(0); });
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--plain-window") == 0)
        return PlainWindow(argc, argv);
    gSelf = "/proc/self/exe";
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0)
        gSelf.assign(path, size_t(n));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
