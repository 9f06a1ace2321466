// The yarn range: a 100-colour library made into 100 yarn files (each
// simulated on screen and saved with its previews), as time per yarn, beside
// the simulate and save commands run once by hand for the same yarn in the
// same run. The program's main window and data module on the offscreen
// platform, in a temporary home.
//
// Counters: per_yarn_ms for the range, by_hand_ms for simulate + save,
// ratio = per_yarn / by_hand.

#include "colour/ColorLib.h"
#include "data/DM.h"
#include "data/LabChart.h"
#include "data/Settings.h"
#include "data/YarnModel.h"
#include "data/YarnUnit.h"
#include "platform/Dialogs.h"
#include "resources/Messages.h"
#include "yarn/DobbyWF.h"
#include "yarn/MainF.h"
#include "yarn/libF.h"

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QPushButton>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

using namespace yarn;

namespace {

constexpr int Colours = 100;

void BM_YarnRange(benchmark::State& state)
{
    char tmpl[] = "/tmp/vexo-range-XXXXXX";
    const std::string home = mkdtemp(tmpl) ? tmpl : "/tmp";
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "bench_yarn_range";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    platform::TScopedScriptedDialogs dialogs;
    RunRegistrationTools = false;
    auto window = std::make_unique<TFrmMain>();
    window->resize(1200, 800);
    window->show();
    CreateDataModule();
    if (!DM) {
        state.SkipWithError("no data module");
        return;
    }
    resources::SetActiveLanguage(resources::lgEnglish);
    static_cast<QDoubleSpinBox*>(window->Editors.at("fil_nbcolor"))->setValue(2);
    DobbyWizardExec = [](TDobbyWizardFrom& w) {
        w.OkBtn->click();
        return w.result();
    };
    data::DataFolder = home;
    data::YarnFolderName = "Yarns";
    const std::string folder = home + "/Yarns";
    std::filesystem::create_directories(folder);
    data::ColorLibrary.clear();
    for (int i = 0; i < Colours; ++i) {
        auto c = std::make_unique<colour::TColorLib>();
        c->Name = "Colour " + std::to_string(i);
        c->L = 20 + (i * 7) % 70;
        c->A = -60 + (i * 13) % 120;
        c->B = -60 + (i * 29) % 120;
        data::ColorLibrary.push_back(std::move(c));
    }
    LibraryFormExec = [](TLibraryForm& f) {
        f.ActSelectAll->trigger();
        f.OkBtn->click();
        return f.result();
    };
    // The weave is chosen once, before either is timed.
    window->ActSimulExecute();
    double range = 0, byHand = 0;
    int64_t yarns = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        window->ActSimulExecute();
        SaveYarnFileCommand(folder + "/by hand.fil");
        auto t1 = std::chrono::steady_clock::now();
        const int made = window->ActCreateGammeExecute();
        auto t2 = std::chrono::steady_clock::now();
        byHand += std::chrono::duration<double, std::milli>(t1 - t0).count();
        range += std::chrono::duration<double, std::milli>(t2 - t1).count();
        yarns += made;
    }
    const double perYarn = yarns ? range / double(yarns) : 0;
    const double hand = byHand / double(state.iterations());
    state.counters["per_yarn_ms"] = perYarn;
    state.counters["by_hand_ms"] = hand;
    state.counters["ratio"] = hand > 0 ? perYarn / hand : 0;
    DestroyDataModule();
    window.reset();
    data::ColorLibrary.clear();
    std::filesystem::remove_all(home);
}

} // namespace

BENCHMARK(BM_YarnRange)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
