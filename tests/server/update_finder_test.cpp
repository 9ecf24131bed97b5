/*
 * Checks FindUpdates, which matches each program of a ScanReport against catalog products keyed by
 * ProductKey. It returns a TrackingOutcome with one finding per program plus counts of new and
 * beta updates. The cases cover unreadable versions, unknown products, a program reported twice,
 * and which release is offered when betas and hidden releases mix.
 */
#include <gtest/gtest.h>

#include "server_test_support.h"
#include "update_finder.h"

namespace updrift::server {
namespace {

using test::MakeProduct;
using test::MakeRelease;

// Keys each product by ProductKey(name); a later product with the same key overwrites the earlier
// one.
ProductsByKey Products(std::vector<Product> products) {
    ProductsByKey by_key;
    for (Product& product : products) by_key[ProductKey(product.name)] = std::move(product);
    return by_key;
}

ScanReport ReportOf(std::vector<ReportedProgram> detected) {
    ScanReport report;
    report.detected = std::move(detected);
    return report;
}

TEST(UpdateFinderTest, ProgramsWithoutAComparableVersionAreListedButOfferedNothing) {
    ProductsByKey products = Products({MakeProduct("Notepad", {MakeRelease("np-8", "8.0")})});
    // An empty version cannot be compared, so nothing is offered and no update is counted. The
    // catalog's newest version, 8.0, is still reported.
    TrackingOutcome outcome = FindUpdates(ReportOf({{"file", "Notepad", "", ""}}), products);
    ASSERT_EQ(outcome.programs.size(), 1u);
    EXPECT_EQ(outcome.programs[0].status, UpdateStatus::kUnknownVersion);
    EXPECT_FALSE(outcome.programs[0].offered);
    EXPECT_EQ(outcome.programs[0].newest_version, "8.0");
    EXPECT_EQ(outcome.new_updates, 0);
}

TEST(UpdateFinderTest, ProgramsTheCatalogDoesNotKnowAreListedAsSuch) {
    TrackingOutcome outcome = FindUpdates(ReportOf({{"reg", "Stranger", "Someone", "1.0"}}), {});
    ASSERT_EQ(outcome.programs.size(), 1u);
    EXPECT_EQ(outcome.programs[0].status, UpdateStatus::kNotInCatalog);
    EXPECT_EQ(outcome.programs[0].kind, "reg");
}

TEST(UpdateFinderTest, AProgramNamedTwiceIsAnsweredOnceWithTheLaterEntry) {
    ProductsByKey products = Products({MakeProduct("Foo", {MakeRelease("foo-2", "2.0")})});
    // A client keeps one record per name, ignoring ASCII case; a report that names a program
    // twice must not count it twice.
    TrackingOutcome outcome = FindUpdates(
        ReportOf({{"file", "Foo", "", "1.0"}, {"file", "Bar", "", "1"}, {"reg", "FOO", "", "1.5"}}),
        products);
    // "Foo" and "FOO" give one finding whose values come from the later entry, 1.5. Bar is not in
    // the catalog. Since 1.5 is older than 2.0, exactly one new update is counted.
    ASSERT_EQ(outcome.programs.size(), 2u);
    EXPECT_EQ(outcome.programs[0].product_name, "FOO");
    EXPECT_EQ(outcome.programs[0].installed_version, "1.5");
    EXPECT_EQ(outcome.new_updates, 1);
}

TEST(UpdateFinderTest, OldBetasBehindTheNewestStableReleaseAreNotOffered) {
    ProductsByKey products = Products(
        {MakeProduct("Foo", {MakeRelease("foo-2b", "2.0-beta", true), MakeRelease("foo-2", "2.0"),
                             MakeRelease("foo-1.5b", "1.5", true)})});
    ScanReport report = ReportOf({{"file", "Foo", "", "1.0"}});
    // Installed is 1.0, and the stable 2.0 ranks above both 2.0-beta and 1.5, so no beta is worth
    // offering. Hiding foo-2 still shows it as the offer, marks the finding hidden, and removes it
    // from both counts.
    report.hidden_release_ids = {"foo-2"};
    TrackingOutcome outcome = FindUpdates(report, products);
    ASSERT_TRUE(outcome.programs[0].offered);
    EXPECT_EQ(outcome.programs[0].offered->release_id, "foo-2")
        << "the hidden stable release, not a stale beta";
    EXPECT_TRUE(outcome.programs[0].hidden);
    EXPECT_EQ(outcome.programs[0].newest_beta_version, "");
    EXPECT_EQ(outcome.new_updates + outcome.beta_updates, 0);
}

}  // namespace
}  // namespace updrift::server
