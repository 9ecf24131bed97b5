/*
 * Exercises the SQLite-backed CatalogStore through its public calls, each test on a fresh
 * catalog.db in the fixture's scratch folder. Catalogs go in with ImportCatalog, which returns no
 * error on success, and come back through LoadCatalog. CatalogGeneration, Summary, SaveReport,
 * FindReport and PruneReports are checked against the same store. The cases cover reopening the
 * file, merge versus replace, all-or-nothing imports, text that looks like SQL, the fields a
 * stored report keeps, pruning by receive time, and paths that cannot be opened as a database.
 */
#include <gtest/gtest.h>

#include "server_test_support.h"
#include "sqlite_catalog_store.h"

namespace updrift::server {
namespace {

using test::MakeProduct;
using test::MakeRelease;

class SqliteStoreTest : public ::testing::Test {
protected:
    // Opens or creates catalog.db. If that fails, the test is marked failed with the store's error
    // text and a null pointer is returned.
    std::unique_ptr<CatalogStore> Open() {
        OpenedStore opened = OpenSqliteCatalogStore((env_.Root() / "catalog.db").string());
        EXPECT_TRUE(opened.store) << opened.error;
        return std::move(opened.store);
    }

    // Lists product names in the order LoadCatalog returns them. A failed load records a failure
    // and yields an empty list, so the comparison that follows also fails.
    static std::vector<std::string> Names(CatalogStore& store) {
        auto catalog = store.LoadCatalog();
        EXPECT_TRUE(catalog) << catalog.error;
        std::vector<std::string> names;
        if (catalog) {
            for (const Product& product : *catalog.value) names.push_back(product.name);
        }
        return names;
    }

    updrift::test::ScratchEnv env_;
};

// MakeProduct's own rule must load back first and the added registry rule second, so the test
// checks rule order as well as every rule field after closing and reopening the file.
TEST_F(SqliteStoreTest, CatalogSurvivesReopeningWithRulesInOrder) {
    Product product =
        MakeProduct("Foo", {MakeRelease("foo-1", "1.0"), MakeRelease("foo-2b", "2.0", true)});
    DetectionRule reg;
    reg.kind = RuleKind::kRegistry;
    reg.registry_locations = {{"HKEY_CURRENT_USER\\Software\\Foo", "Version"},
                              {"HKEY_LOCAL_MACHINE\\Software\\Foo", "V"}};
    product.rules.push_back(reg);
    product.rules[0].file_paths.push_back("%ProgramFiles%\\Foo");
    product.releases[0].notes = "notes";
    {
        // The inner scope destroys the first store before the second Open, so what is read back
        // must come from the file.
        auto store = Open();
        ASSERT_FALSE(store->ImportCatalog(Catalog{{product}}, ImportMode::kReplace));
    }
    auto store = Open();
    auto loaded = store->LoadCatalog();
    ASSERT_TRUE(loaded) << loaded.error;
    ASSERT_EQ(loaded.value->size(), 1u);
    const Product& back = (*loaded.value)[0];
    EXPECT_EQ(back.name, "Foo");
    ASSERT_EQ(back.rules.size(), 2u);
    EXPECT_EQ(back.rules[0].file_paths, product.rules[0].file_paths);
    EXPECT_EQ(back.rules[0].file_names, product.rules[0].file_names);
    EXPECT_EQ(back.rules[1].kind, RuleKind::kRegistry);
    ASSERT_EQ(back.rules[1].registry_locations.size(), 2u);
    EXPECT_EQ(back.rules[1].registry_locations[1].value_name, "V");
    ASSERT_EQ(back.releases.size(), 2u);
    // These are release-level fields: the notes on the first release and the beta flag on
    // "foo-2b", which was made with beta true.
    EXPECT_EQ(back.releases[0].notes, "notes");
    EXPECT_TRUE(back.releases[1].beta);
}

TEST_F(SqliteStoreTest, MergeReplacesProductsOfTheSameNameAndReplaceEmptiesTheRest) {
    auto store = Open();
    ASSERT_FALSE(store->ImportCatalog(Catalog{{MakeProduct("Alpha", {MakeRelease("a-1", "1")}),
                                               MakeProduct("Beta", {MakeRelease("b-1", "1")})}},
                                      ImportMode::kReplace));
    auto generation = store->CatalogGeneration();
    ASSERT_TRUE(generation);

    // Merge matches "ALPHA" to "Alpha" despite the case. It keeps the product's place at the
    // front, takes the new spelling, and brings only its own releases, so a-2 replaces a-1. Beta
    // stays untouched.
    ASSERT_FALSE(store->ImportCatalog(Catalog{{MakeProduct("ALPHA", {MakeRelease("a-2", "2")})}},
                                      ImportMode::kMerge));
    EXPECT_EQ(Names(*store), (std::vector<std::string>{"ALPHA", "Beta"}));
    auto loaded = store->LoadCatalog();
    ASSERT_TRUE(loaded);
    ASSERT_EQ((*loaded.value)[0].releases.size(), 1u);
    EXPECT_EQ((*loaded.value)[0].releases[0].release_id, "a-2");
    // The merge must raise CatalogGeneration above the value read after the first import.
    EXPECT_GT(*store->CatalogGeneration().value, *generation.value);

    // Replace removes Alpha and Beta together with their releases. Gamma has none, so Summary
    // counts zero releases.
    ASSERT_FALSE(store->ImportCatalog(Catalog{{MakeProduct("Gamma", {})}}, ImportMode::kReplace));
    EXPECT_EQ(Names(*store), std::vector<std::string>{"Gamma"});
    EXPECT_EQ(store->Summary().value->releases, 0);
}

TEST_F(SqliteStoreTest, FailedImportLeavesTheCatalogAsItWas) {
    auto store = Open();
    ASSERT_FALSE(store->ImportCatalog(
        Catalog{{MakeProduct("Alpha", {MakeRelease("shared-id", "1")})}}, ImportMode::kReplace));
    // This is the generation before the failing import; the import must leave it unchanged.
    auto generation = *store->CatalogGeneration().value;
    // The second product reuses a release id that Alpha holds: the whole import must fail.
    auto error =
        store->ImportCatalog(Catalog{{MakeProduct("Beta", {MakeRelease("b-1", "1")}),
                                      MakeProduct("Gamma", {MakeRelease("shared-id", "2")})}},
                             ImportMode::kMerge);
    ASSERT_TRUE(error);
    // The returned error text must name the clashing release id.
    EXPECT_NE(error->find("shared-id"), std::string::npos) << *error;
    // Beta, which had no clash, must not have been stored either.
    EXPECT_EQ(Names(*store), std::vector<std::string>{"Alpha"});
    EXPECT_EQ(*store->CatalogGeneration().value, generation);
}

// Quotes, semicolons, %, _ and backslashes must come back byte for byte. A token that would match
// every row if it were spliced into SQL must match none.
TEST_F(SqliteStoreTest, TextsWithSqlCharactersAreStoredAsText) {
    auto store = Open();
    const std::string name = "Robert'); DROP TABLE products;--";
    Product product = MakeProduct(name, {MakeRelease("r-1", "1.0")});
    product.description = "50% off_ \"quoted\" \\ ' ;";
    ASSERT_FALSE(store->ImportCatalog(Catalog{{product}}, ImportMode::kReplace));
    EXPECT_EQ(Names(*store), std::vector<std::string>{name});
    EXPECT_EQ((*store->LoadCatalog().value)[0].description, product.description);

    StoredReport report;
    report.token = "0123456789abcdef0123456789abcdef";
    report.system_name = "x' || (SELECT count(*) FROM reports) || '";
    ProgramFinding finding;
    finding.product_name = name;
    report.outcome.programs.push_back(finding);
    ASSERT_FALSE(store->SaveReport(report));
    auto back = store->FindReport(report.token);
    ASSERT_TRUE(back);
    ASSERT_TRUE(back.value->has_value());
    EXPECT_EQ((*back.value)->system_name, report.system_name);
    EXPECT_EQ((*back.value)->outcome.programs[0].product_name, name);
    // No stored report has this token, so the lookup returns an empty optional rather than an
    // error.
    EXPECT_FALSE(store->FindReport("' OR '1'='1").value->has_value());
}

TEST_F(SqliteStoreTest, ReportsKeepWhatThePageShowsAndOldOnesArePruned) {
    auto store = Open();
    StoredReport report;
    report.token = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
    report.received_at = 1000;
    report.show_all_programs = true;
    report.outcome.new_updates = 1;
    ProgramFinding finding;
    finding.product_name = "Foo";
    finding.installed_version = "1.0";
    // This is a hidden beta-update finding that carries both an offered release and a separate
    // newest_version, so each field must round-trip on its own.
    finding.status = UpdateStatus::kBetaUpdate;
    finding.hidden = true;
    finding.offered = MakeRelease("foo-2b", "2.0", true);
    finding.newest_version = "1.5";
    report.outcome.programs.push_back(finding);
    report.installed.push_back({"Listed", "Vendor", "3"});
    ASSERT_FALSE(store->SaveReport(report));
    // The copy differs only in token and receive time, which puts it on the other side of the
    // pruning cutoff.
    StoredReport newer = report;
    newer.token = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
    newer.received_at = 5000;
    ASSERT_FALSE(store->SaveReport(newer));

    auto back = store->FindReport(report.token);
    ASSERT_TRUE(back && back.value->has_value());
    const StoredReport& stored = **back.value;
    EXPECT_TRUE(stored.show_all_programs);
    EXPECT_EQ(stored.outcome.new_updates, 1);
    ASSERT_EQ(stored.outcome.programs.size(), 1u);
    const ProgramFinding& program = stored.outcome.programs[0];
    EXPECT_EQ(program.status, UpdateStatus::kBetaUpdate);
    EXPECT_TRUE(program.hidden);
    ASSERT_TRUE(program.offered);
    EXPECT_EQ(program.offered->release_id, "foo-2b");
    EXPECT_TRUE(program.offered->beta);
    EXPECT_EQ(program.newest_version, "1.5");
    ASSERT_EQ(stored.installed.size(), 1u);
    EXPECT_EQ(stored.installed[0].display_name, "Listed");

    // The cutoff of 2000 lies between the receive times 1000 and 5000. Exactly one report goes,
    // and the returned count says so.
    auto pruned = store->PruneReports(2000);
    ASSERT_TRUE(pruned);
    EXPECT_EQ(*pruned.value, 1);
    EXPECT_FALSE(store->FindReport(report.token).value->has_value());
    EXPECT_TRUE(store->FindReport(newer.token).value->has_value());
}

TEST_F(SqliteStoreTest, UnusableDatabaseFileIsReported) {
    // The file of 4096 'x' bytes exists but is no database, so opening it must yield no store and
    // a non-empty error. A path whose folders do not exist yields no store either.
    updrift::test::WriteFileBytes(env_.Root() / "not-a-db", std::string(4096, 'x'));
    OpenedStore opened = OpenSqliteCatalogStore((env_.Root() / "not-a-db").string());
    EXPECT_FALSE(opened.store);
    EXPECT_FALSE(opened.error.empty());
    OpenedStore missing_folder =
        OpenSqliteCatalogStore((env_.Root() / "no" / "such" / "dir.db").string());
    EXPECT_FALSE(missing_folder.store);
}

}  // namespace
}  // namespace updrift::server
