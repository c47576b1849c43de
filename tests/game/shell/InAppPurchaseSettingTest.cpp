/*
 * Pins the points and product ids of the five packages and checks that the lookups by package
 * number and by product id agree with the getters of the single packages. The application
 * identifier that starts each product id is then compared with CFBundleIdentifier in the
 * Info.plist of the build tree's bundle, so the second test needs that bundle to be there.
 */
#include <foundation/PropertyList.hpp>
#include <game/shell/InAppPurchaseSetting.hpp>
#include <support/BuildPaths.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using game::InAppPurchaseSetting;

TEST(InAppPurchaseSetting, PackagesSellTheirPointsUnderProductIdsThatSkipThree) {
    struct Case {
        int points;
        std::string productID;
        char const* suffix;
    };
    // Package numbers run from 1 to 5 without a gap, but the suffixes run 1, 2, 4, 5, 6: package 3
    // sells ".petPointsPackage4". From the third on, a number pasted into the suffix would name
    // another package.
    std::vector<Case> const cases = {
        {InAppPurchaseSetting::getPackage1Points(), InAppPurchaseSetting::getPackage1ProductID(),
            ".petPointsPackage1"},
        {InAppPurchaseSetting::getPackage2Points(), InAppPurchaseSetting::getPackage2ProductID(),
            ".petPointsPackage2"},
        {InAppPurchaseSetting::getPackage3Points(), InAppPurchaseSetting::getPackage3ProductID(),
            ".petPointsPackage4"},
        {InAppPurchaseSetting::getPackage4Points(), InAppPurchaseSetting::getPackage4ProductID(),
            ".petPointsPackage5"},
        {InAppPurchaseSetting::getPackage5Points(), InAppPurchaseSetting::getPackage5ProductID(),
            ".petPointsPackage6"},
    };
    std::vector<int> const points = {100, 210, 460, 1250, 3000};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i].points, points[i]) << "package " << i + 1;
        EXPECT_EQ(cases[i].productID,
            std::string(InAppPurchaseSetting::applicationIdentifier) + cases[i].suffix)
            << "package " << i + 1;
        // The same package by its number and by its product id.
        int package = int(i) + 1;
        EXPECT_EQ(InAppPurchaseSetting::getPackagePoints(package), points[i]);
        EXPECT_EQ(InAppPurchaseSetting::getPackageProductID(package), cases[i].productID);
        EXPECT_EQ(InAppPurchaseSetting::packageOfProduct(cases[i].productID), package);
    }
    // The numbers just outside 1 to 5, and a negative one, give 0 points and an empty id.
    for (int outside : {0, 6, -1}) {
        EXPECT_EQ(InAppPurchaseSetting::getPackagePoints(outside), 0) << outside;
        EXPECT_EQ(InAppPurchaseSetting::getPackageProductID(outside), "") << outside;
    }
    // The skipped suffix is as unknown as an empty id; 0 can say so because no package has that
    // number.
    for (auto const& unknown : {std::string(),
             std::string(InAppPurchaseSetting::applicationIdentifier) + ".petPointsPackage3"})
        EXPECT_EQ(InAppPurchaseSetting::packageOfProduct(unknown), 0) << unknown;
}

TEST(InAppPurchaseSetting, ProductIdsStartWithTheBundlesIdentifier) {
    auto info = foundation::PropertyList::dictionaryWithContentsOfFile(
        std::string(build_paths::buildDir()) + "/bundle/Info.plist");
    // A fatal check, as the next line dereferences the dictionary.
    ASSERT_TRUE(info);
    EXPECT_EQ(info->objectForKey("CFBundleIdentifier"),
        base::Value(InAppPurchaseSetting::applicationIdentifier));
}
