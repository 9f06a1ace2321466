/*
 * Checks the resources message tables and the message, progress and alert routing in data. Texts
 * are looked up by table and id, either for the active language or for an explicit one;
 * SetActiveLanguage changes that global and notifies listeners, and LanguageGuard restores it.
 * ShowMsg, ProgressStep and ProfileLoadProgress call the callbacks installed with
 * SetMainWindowSinks, and ShowMsg goes to the platform dialogs when those sinks are the saved
 * defaults. Each test saves and restores the sinks and the tick source it replaces. The alert
 * functions act only while AlertWindow points at an IAlertWindow, and AlertPending decides whether
 * ShowPendingAlert calls Show.
 */
#include "data/DM.h"
#include "data/Messages.h"
#include "platform/Dialogs.h"
#include "platform/Tick.h"
#include "resources/Messages.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <set>

using namespace data;

namespace {
// Restores the active language after a test.
struct LanguageGuard {
    // The initializer runs when the guard is declared, so it captures the language in effect
    // before the test changes it.
    int saved = resources::ActiveLanguage();
    ~LanguageGuard() { resources::SetActiveLanguage(saved); }
};
} // namespace

TEST(Messages, EveryTableHasEveryLanguage)
{
    // Lists every message that lacks a text in one of the eight languages.
    EXPECT_EQ(resources::MissingTexts(), std::vector<std::string>{});
    // Without this, the first expectation would also pass if there were no tables at all.
    EXPECT_FALSE(resources::MessageTables().empty());
}

TEST(Messages, SwitchingTheLanguageSwitchesEveryMessage)
{
    LanguageGuard guard;
    for (const std::string& table : resources::MessageTables()) {
        for (const std::string& id : resources::MessageIds(table)) {
            std::set<std::string> seen;
            for (int l = 1; l <= resources::LanguageCount; ++l) {
                resources::SetActiveLanguage(l);
                std::string text = resources::MessageText(table, id);
                // For each language from 1 to LanguageCount, the lookup that uses the active
                // language must match the lookup with that language given explicitly, and it must
                // never be empty.
                EXPECT_EQ(text, resources::MessageText(table, id, l)) << table << " " << id;
                EXPECT_FALSE(text.empty()) << table << " " << id << " " << l;
            }
        }
    }
}

TEST(Messages, DataModuleTexts)
{
    LanguageGuard guard;
    resources::SetActiveLanguage(resources::lgFrench);
    EXPECT_EQ(TextById("IDS_1067"), "Fichier Lab non trouve");
    // Messages are built by joining pieces around a value; here the profile path sits between
    // IDS_757 and IDS_758.
    EXPECT_EQ(TextById("IDS_757") + "/x.cmp" + TextById("IDS_758"),
              "Fichier profil /x.cmp non trouvé!, veuillez reconfigurer vos profils colorimétriques !");
    EXPECT_EQ(TextById("IDS_880"), "Nouveau tissu 1");
    resources::SetActiveLanguage(resources::lgEnglish);
    EXPECT_EQ(TextById("IDS_1067"), "Lab file not found");
    EXPECT_EQ(TextById("IDS_1165") + TextById("IDS_1489") + TextById("IDS_1488") + "A" + TextById("IDS_1490"),
              "You must set all the yarns before launching simulation. yarn Weft A is missing !");
    EXPECT_EQ(TextById("IDS_2"), "Cannot save datas, an similar reference may already exist!");
    // An unknown id yields an empty string, not an error.
    EXPECT_EQ(TextById("IDS_99999"), "");
    // An out-of-range language number leaves the active language as it was, English here.
    resources::SetActiveLanguage(99); // ignored
    EXPECT_EQ(resources::ActiveLanguage(), resources::lgEnglish);

    int calls = 0, last = 0;
    // The listener sees each language set while it is registered; after removal by handle h, the
    // German change is not reported, so it gets exactly one call, with Chinese.
    int h = resources::AddLanguageListener([&](int l) { ++calls; last = l; });
    resources::SetActiveLanguage(resources::lgChinese);
    resources::RemoveLanguageListener(h);
    resources::SetActiveLanguage(resources::lgGerman);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(last, resources::lgChinese);
}

TEST(Messages, ShowMsgGoesToTheMainWindowOrTheDialogs)
{
    // Captures messages instead of showing real dialogs.
    platform::TScopedScriptedDialogs dialogs;
    ShowMsg("hello");
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.LastText(), "hello");

    std::vector<std::string> shown;
    TMainWindowSinks saved = MainWindowSinks();
    TMainWindowSinks sinks;
    sinks.DisplayMessage = [&](const std::string& t) { shown.push_back(t); };
    SetMainWindowSinks(sinks);
    // Non-ASCII text reaches the sink byte for byte.
    ShowMsg("\u00E9t\u00E9 \u4E2D");
    SetMainWindowSinks(saved);
    EXPECT_EQ(shown, std::vector<std::string>{"\u00E9t\u00E9 \u4E2D"});
    // While DisplayMessage is set, the dialog is not used, so the count stays at 1.
    EXPECT_EQ(dialogs.messages.size(), 1u);
}

TEST(Progress, ForwardsAtMostOnceASecondAndAlwaysProcessesEvents)
{
    uint32_t now = 0;
    // The test moves this fake clock by hand to decide which calls pass the one-second limit.
    platform::SetTickSource([&] { return now; });
    TMainWindowSinks saved = MainWindowSinks();
    std::vector<int> forwarded;
    std::vector<int> startup;
    TMainWindowSinks sinks;
    sinks.SetProgress = [&](int p) { forwarded.push_back(p); };
    sinks.StartupProgress = [&](int p) { startup.push_back(p); };
    SetMainWindowSinks(sinks);
    // Progress is forwarded only when more than 1000 ms have passed since this tick; starting at 0
    // makes the first threshold 1000.
    LastProgressTick = 0;

    // Events are processed on every call (a posted call runs), but not for Count 0.
    int ran = 0;
    // A zero-delay timer runs only when events are processed, so ran counts the calls that
    // processed events.
    auto post = [&] { QTimer::singleShot(0, [&] { ++ran; }); };

    now = 1000; // not strictly more than 1000 ms after start: nothing
    post();
    ProgressStep(1, 4);
    EXPECT_TRUE(forwarded.empty());
    EXPECT_EQ(ran, 1);

    now = 1001;
    // At 1001 ms, 1 * 100 / 3 = 33 is forwarded and the last tick becomes 1001.
    ProgressStep(1, 3); // 33
    now = 1500;
    post();
    ProgressStep(2, 3); // within the second: processed, not forwarded
    EXPECT_EQ(ran, 2);
    now = 2001;
    ProgressStep(5, 10); // exactly 1000 ms later: not yet
    now = 2002;
    // At 2002 ms, 1001 ms after 1001, the value is forwarded as 0.
    ProgressStep(-1, 300); // -100 / 300 truncates toward zero
    post();
    // A zero Count neither forwards nor processes events, so the timer posted just before has not
    // run and ran stays 2.
    ProgressStep(5, 0);
    EXPECT_EQ(ran, 2);
    // Runs that pending timer now so it does not fire during a later test.
    QCoreApplication::processEvents();

    // The tick wraps around 2^32 as a signed difference.
    LastProgressTick = 0xFFFFFF00u;
    now = 0x00000400u;
    // As a signed difference, 0x00000400 - 0xFFFFFF00 is 0x500, or 1280 ms, which is more than a
    // second, so 3 of 3 is forwarded as 100.
    ProgressStep(3, 3);
    EXPECT_EQ(forwarded, (std::vector<int>{33, 0, 100}));

    // The profile loader's progress goes to the splash, then to the bar.
    TDM dm;
    now += 2000;
    // The same value goes to StartupProgress and, since over a second has passed, to SetProgress;
    // a null first argument is accepted.
    dm.ProfileLoadProgress(nullptr, 40);
    EXPECT_EQ(startup, std::vector<int>{40});
    EXPECT_EQ(forwarded.back(), 40);

    SetMainWindowSinks(saved);
    platform::SetTickSource(nullptr);
}

TEST(Messages, AlertWindow)
{
    // Records the calls so the test can see what the alert functions did.
    struct Alerts : IAlertWindow {
        std::vector<std::string> list;
        int shown = 0;
        void AddMessage(const std::string& t) override { list.push_back(t); }
        void ClearMessages() override { list.clear(); }
        void Show() override { ++shown; }
    } alerts;
    ShowAlertText("nothing yet"); // no window: nothing happens
    ShowPendingAlert();
    AlertWindow = &alerts;
    // With a window but nothing pending, Show is not called.
    ShowPendingAlert();
    EXPECT_EQ(alerts.shown, 0);
    // Adding text while a window is set marks an alert as pending, and the next ShowPendingAlert
    // shows it once.
    ShowAlertText("Fil A non trouvé");
    EXPECT_TRUE(AlertPending);
    ShowPendingAlert();
    EXPECT_EQ(alerts.shown, 1);
    // Clearing empties the window's list and the pending flag, so the following ShowPendingAlert
    // does nothing.
    ClearAlertMessages();
    EXPECT_FALSE(AlertPending);
    EXPECT_TRUE(alerts.list.empty());
    ShowPendingAlert();
    EXPECT_EQ(alerts.shown, 1);
    // Detaches the local window so later tests see no alert window.
    AlertWindow = nullptr;
}
