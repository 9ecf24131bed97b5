/*
 * Tests the catalog reader. ParseCatalogXml turns an XML string into products, each with file or
 * registry rules and releases, and ReadCatalogFile does the same from a path. Both report success
 * through result.ok and failure through a message in result.error, which the tests match by a
 * fragment. The tests cover one well-formed product, the sample catalog in the source tree, a
 * table of documents that must be refused, and a missing file.
 */
#include <gtest/gtest.h>

#include "build_config.h"
#include "catalog_file.h"

namespace updrift::server {
namespace {

// Wraps products in the declaration and the updrift_catalog root the parser requires. Any other
// root is refused.
std::string CatalogWith(const std::string& products) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<updrift_catalog>\n" + products +
           "</updrift_catalog>\n";
}

// Exercises white space in the description, two file paths including an environment variable, a
// pattern file name, an entity in release notes, and a beta release with neither date nor URL.
const char* kGoodProduct = R"(
  <product name="Foo Editor" publisher="Foo Corp" home_url="https://foo.example/">
    <description>Edits   foos.</description>
    <file>
      <file_path>Foo\Editor</file_path>
      <file_path>%SystemRoot%\Foo</file_path>
      <file_name>foo*.exe</file_name>
    </file>
    <reg>
      <reg_path key_path="HKEY_LOCAL_MACHINE\Software\Foo" value_name="Version"/>
    </reg>
    <release id="foo-2.0" version="2.0" date="2024-02-29" download_url="https://foo.example/2.0">Faster &amp; smaller.</release>
    <release id="foo-2.1-beta" version="2.1" beta="yes"/>
  </product>
)";

TEST(CatalogFileTest, ReadsProductsRulesAndReleases) {
    CatalogFileResult result = ParseCatalogXml(CatalogWith(kGoodProduct));
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(result.catalog.products.size(), 1u);
    const Product& product = result.catalog.products[0];
    EXPECT_EQ(product.name, "Foo Editor");
    EXPECT_EQ(product.publisher, "Foo Corp");
    // The three spaces in the source collapse to one.
    EXPECT_EQ(product.description, "Edits foos.");
    ASSERT_EQ(product.rules.size(), 2u);
    // Rules keep document order, so the file rule comes before the registry rule.
    EXPECT_EQ(product.rules[0].kind, RuleKind::kFile);
    EXPECT_EQ(product.rules[0].file_paths,
              (std::vector<std::string>{"Foo\\Editor", "%SystemRoot%\\Foo"}));
    EXPECT_EQ(product.rules[0].file_names, std::vector<std::string>{"foo*.exe"});
    EXPECT_EQ(product.rules[1].kind, RuleKind::kRegistry);
    ASSERT_EQ(product.rules[1].registry_locations.size(), 1u);
    EXPECT_EQ(product.rules[1].registry_locations[0].key_path, "HKEY_LOCAL_MACHINE\\Software\\Foo");
    EXPECT_EQ(product.rules[1].registry_locations[0].value_name, "Version");
    ASSERT_EQ(product.releases.size(), 2u);
    // &amp; is decoded to a plain ampersand.
    EXPECT_EQ(product.releases[0].notes, "Faster & smaller.");
    EXPECT_FALSE(product.releases[0].beta);
    EXPECT_TRUE(product.releases[1].beta);
}

// Checks only that these names are present, so other products may be added to the sample catalog.
TEST(CatalogFileTest, SampleCatalogDescribesTheProgramsOfAFreshPrefix) {
    CatalogFileResult result =
        ReadCatalogFile(std::string(build::kSourceDir) + "/server/catalog/sample-catalog.xml");
    ASSERT_TRUE(result.ok) << result.error;
    std::vector<std::string> names;
    for (const Product& product : result.catalog.products) names.push_back(product.name);
    for (const char* expected : {"Wine Internet Explorer", "Wine Notepad", "Wine Wordpad",
                                 "Wine Media Player", "Wine Explorer", "Wine DirectX Runtime"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
    }
}

// what labels the case in failure output, and message_part is the fragment the error text must
// contain.
struct BadCatalog {
    const char* what;
    std::string document;
    const char* message_part;
};

TEST(CatalogFileTest, RefusesCatalogsTheClientCouldNotUse) {
    auto product = [](const std::string& attributes, const std::string& body) {
        return CatalogWith("<product " + attributes + ">" + body + "</product>");
    };
    // A minimal valid rule, so the name cases below fail on the name alone.
    const std::string file_rule =
        "<file><file_path>A</file_path><file_name>a.exe</file_name></file>";
    // Shows the limits. An id of 32 'x' is too long, and names must be 1 to 255 bytes. "Foo" and
    // "FOO" count as the same product, so product names compare without case. A release id
    // repeated in two different products is still a duplicate.
    const BadCatalog cases[] = {
        {"id with a bar", product("name=\"A\"", "<release id=\"a|b\" version=\"1\"/>"),
         "release id \"a|b\""},
        {"id too long",
         product("name=\"A\"", "<release id=\"" + std::string(32, 'x') + "\" version=\"1\"/>"),
         "1 to 31 characters"},
        {"version without a number",
         product("name=\"A\"", "<release id=\"a\" version=\"latest\"/>"),
         "must be 1 to 31 characters and hold a number"},
        {"script address",
         product("name=\"A\"",
                 "<release id=\"a\" version=\"1\" download_url=\"javascript:alert(1)\"/>"),
         "is not a web address"},
        {"date", product("name=\"A\"", "<release id=\"a\" version=\"1\" date=\"1.2.2024\"/>"),
         "YYYY-MM-DD"},
        {"beta word", product("name=\"A\"", "<release id=\"a\" version=\"1\" beta=\"maybe\"/>"),
         "yes or no"},
        {"registry rule without publisher",
         product("name=\"A\"",
                 "<reg><reg_path key_path=\"HKEY_LOCAL_MACHINE\\A\" value_name=\"V\"/></reg>"),
         "needs the product's publisher"},
        {"registry path without key",
         product("name=\"A\" publisher=\"P\"",
                 "<reg><reg_path key_path=\"HKEY_LOCAL_MACHINE\" value_name=\"V\"/></reg>"),
         "names no key below its root"},
        {"file rule without name", product("name=\"A\"", "<file><file_path>A</file_path></file>"),
         "at least one file_path and one file_name"},
        {"double blank in name", product("name=\"A  B\"", file_rule), "without stray white space"},
        {"empty name", product("name=\"\"", file_rule), "must be 1 to 255 bytes"},
        {"name too long", product("name=\"" + std::string(256, 'n') + "\"", file_rule),
         "must be 1 to 255 bytes"},
        {"same product twice", CatalogWith("<product name=\"Foo\"/><product name=\"FOO\"/>"),
         "listed twice"},
        {"same release id twice",
         CatalogWith("<product name=\"A\"><release id=\"x\" version=\"1\"/></product>"
                     "<product name=\"B\"><release id=\"x\" version=\"2\"/></product>"),
         "used twice"},
        {"unknown element", product("name=\"A\"", "<relase id=\"x\" version=\"1\"/>"),
         "unknown element <relase>"},
        {"other root", "<catalog/>", "<updrift_catalog>"},
        {"not well-formed", CatalogWith("<product name=\"A\">"), "document ends inside an element"},
    };
    // Every case must fail and name its fragment. Both the label and the actual error are printed
    // on mismatch.
    for (const BadCatalog& c : cases) {
        CatalogFileResult result = ParseCatalogXml(c.document);
        EXPECT_FALSE(result.ok) << c.what;
        EXPECT_NE(result.error.find(c.message_part), std::string::npos)
            << c.what << ": " << result.error;
    }
}

TEST(CatalogFileTest, MissingFileIsAnError) {
    // The error must name the path that could not be read.
    CatalogFileResult result = ReadCatalogFile("/nonexistent/catalog.xml");
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("/nonexistent/catalog.xml"), std::string::npos);
}

}  // namespace
}  // namespace updrift::server
