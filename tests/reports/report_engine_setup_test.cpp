// The engine in the program: the data module's report made at start-up and the
// engine's texts in the six shipped languages.

#include "reports/ReportEngine.h"

#include "data/DataModule.h"
#include "data/LabChart.h"
#include "data/Settings.h"
#include "reports/engine/frxRegistry.h"
#include "reports/engine/frxReport.h"
#include "reports/engine/frxRes.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {
// Builds the absolute path of a shipped language file in the source tree, so the test reads the
// files that ship and not copies; "French" gives <source>/reports/engine/lang/French.xml.
QString LangFile(const char* lang)
{
    return QStringLiteral(VEXO_SOURCE_DIR "/reports/engine/lang/") + QLatin1String(lang) + QStringLiteral(".xml");
}
} // namespace

TEST(ReportEngineSetup, TheDataModulesReportIsMadeWithItsSettingsTempFolderAndFunctions)
{
    // Both values are process-wide globals that the test overwrites. They are restored at the end,
    // so later tests see the values they had before.
    const std::string savedIni = data::ReportSettingsFile, savedTemp = data::TempFolder;
    data::ReportSettingsFile = "/settings/JQ-WEAVE/Designer JQ-Weave.ini";
    data::TempFolder = "/data/Temp";
    // Installing the engine fills the data side's hooks. The test asserts that the Create hook is
    // set before calling it, because calling an empty hook would crash instead of failing.
    reports::InstallReportEngine();
    ASSERT_TRUE(data::ReportEngineHooks().Create);
    // Create builds the data module's report, and DataModuleReport returns that report. The report
    // takes its IniFile and TempDir from the two globals set just above.
    data::ReportEngineHooks().Create();
    frx::TfrxReport* r = reports::DataModuleReport();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->IniFile, QStringLiteral("/settings/JQ-WEAVE/Designer JQ-Weave.ini"));
    EXPECT_EQ(r->EngineOptions.TempDir, QStringLiteral("/data/Temp"));
    // The functions are checked by position: index 9 is GetReedOccupation and index 10 is the
    // ends-per-dent function. Changing the order in which the eleven functions are registered
    // breaks these expectations.
    ASSERT_EQ(r->Functions().size(), 11u);
    EXPECT_EQ(r->Functions()[9].Name, QStringLiteral("GetReedOccupation"));
    EXPECT_EQ(r->Functions()[9].Params, QStringList{QStringLiteral("AirGap")});
    EXPECT_EQ(r->Functions()[10].Description, QStringLiteral("Return number of ends per dent"));
    EXPECT_EQ(r->Functions()[0].Category, QStringLiteral("Weaving Functions"));
    // Destroy must also clear the pointer that DataModuleReport returns, not only free the report.
    data::ReportEngineHooks().Destroy();
    EXPECT_EQ(reports::DataModuleReport(), nullptr);
    data::ReportSettingsFile = savedIni;
    data::TempFolder = savedTemp;
}

TEST(ReportEngineSetup, SixLanguagesWithTheSameTextsLoadThroughTheDataSidesLoader)
{
    // Installing the engine also provides data::ReportResourcesLoader, which is called for each
    // language below.
    reports::InstallReportEngine();
    QSet<QString> english;
    for (const char* lang : {"English", "French", "German", "Spanish", "Turkish", "Chinese"}) {
        QFile f(LangFile(lang));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << lang;
        QSet<QString> ids;
        const QString text = QString::fromUtf8(f.readAll());
        // Collects every Id="..." value of the file. A set is used, so an id repeated within one
        // file counts once.
        for (auto it = QRegularExpression(QStringLiteral("Id=\"([^\"]+)\"")).globalMatch(text); it.hasNext();)
            ids.insert(it.next().captured(1));
        // English is loaded first, so its ids become the reference set. Every later language must
        // carry exactly the same ids, no more and no fewer.
        if (english.isEmpty())
            english = ids;
        EXPECT_EQ(ids, english) << lang;
        data::ReportResourcesLoader(LangFile(lang).toStdString());
        // After each load, the resource count equals the number of distinct ids in that file.
        EXPECT_EQ(frx::frxResources::Count(), english.size()) << lang;
    }
    // Chinese is the last file loaded in the loop, so frxPrint returns its Chinese text. Loading
    // French afterwards switches the text again.
    EXPECT_EQ(frx::frxResources::Get(QStringLiteral("frxPrint"), {}), QString::fromUtf8("打印"));
    data::ReportResourcesLoader(LangFile("French").toStdString());
    EXPECT_EQ(frx::frxResources::Get(QStringLiteral("frxPrint"), {}), QStringLiteral("Imprimer"));
    // Class descriptions come from the same resources, so TfrxMemoView's description reads in
    // French once French is loaded.
    const frx::TfrxClassInfo* memo = frx::frxClasses::Find(QStringLiteral("TfrxMemoView"));
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(frx::frxClasses::Description(*memo), QStringLiteral("Objet texte"));
    // Every text the engine asks for is in the files.
    for (const frx::TfrxClassInfo* c : frx::frxClasses::All()) {
        // Only visible classes must have their DescriptionId in the files; hidden classes are
        // skipped.
        if (!c->Hidden) {
            EXPECT_TRUE(english.contains(c->DescriptionId)) << c->DescriptionId.toStdString();
        }
    }
    // A damaged file keeps the texts.
    QString error;
    // The XML is cut off inside the Text element. LoadFromData fails, the error starts with the
    // given file name and the line number, and the French texts loaded before stay in place.
    EXPECT_FALSE(frx::frxResources::LoadFromData("<Resources><Text Id=\"a\"", QStringLiteral("Broken.xml"), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Broken.xml, line 1"))) << error.toStdString();
    EXPECT_EQ(frx::frxResources::Get(QStringLiteral("frxPrint"), {}), QStringLiteral("Imprimer"));
    // Clears the loaded texts, so later tests do not inherit French.
    frx::frxResources::Reset();
}
