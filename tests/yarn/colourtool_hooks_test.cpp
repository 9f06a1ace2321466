// The main window's side of the colour tools: the quit question reads the
// colour library's modified flag.

#include "colour/ColorLib.h"
#include "colourtools/ColorLibEdit.h"
#include "yarn/ColourToolHooks.h"
#include "yarn/MainF.h"

#include <gtest/gtest.h>

TEST(ColourToolHooks, QuitQuestionReadsTheLibraryFlag)
{
    const auto saved = yarn::IsColorLibraryModified;
    colourtools::ColorRangeList.push_back(std::make_unique<colour::TColorLib>());
    // Installing the hooks empties ColorRangeList and sets IsColorLibraryModified to a callable.
    // As the flips below show, it reads ColorLibraryModified on every call.
    yarn::InstallColourToolHooks();
    EXPECT_TRUE(colourtools::ColorRangeList.empty());
    ASSERT_TRUE(yarn::IsColorLibraryModified);
    colourtools::ColorLibraryModified = false;
    EXPECT_FALSE(yarn::IsColorLibraryModified());
    colourtools::ColorLibraryModified = true;
    EXPECT_TRUE(yarn::IsColorLibraryModified());
    colourtools::ColorLibraryModified = false;
    colourtools::ColorRangeList.push_back(std::make_unique<colour::TColorLib>());
    // Releasing the data empties the list again. The saved hook is restored afterwards so later
    // tests see the previous one.
    yarn::ReleaseColourToolData();
    EXPECT_TRUE(colourtools::ColorRangeList.empty());
    yarn::IsColorLibraryModified = saved;
}
