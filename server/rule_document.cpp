/*
 * Turns the catalog's products into the XML rule document and scrambles it for the wire.
 * BuildRuleDocument writes one item per product that has rules, and WriteRule writes each rule as
 * a file or reg element that repeats the product's names before its paths or registry locations.
 * Every Open on the writer is matched by a Close before Finish returns the text, which
 * ScrambleDocument then scrambles with the given key.
 */
#include "rule_document.h"

#include "core/scramble.h"
#include "xml_writer.h"

namespace updrift::server {

namespace {

void WriteNames(XmlWriter& writer, const Product& product) {
    writer.TextElement("product_name", product.name);
    if (!product.publisher.empty())
        writer.TextElement("publisher", product.publisher);
}

void WriteRule(XmlWriter& writer, const Product& product, const DetectionRule& rule) {
    // Any kind other than kFile is written as a reg element.
    if (rule.kind == RuleKind::kFile) {
        writer.Open("file");
        WriteNames(writer, product);
        for (const std::string& path : rule.file_paths) writer.TextElement("file_path", path);
        for (const std::string& name : rule.file_names) writer.TextElement("file_name", name);
        writer.Close();
        return;
    }
    writer.Open("reg");
    WriteNames(writer, product);
    for (const RegistryLocation& location : rule.registry_locations) {
        writer.Empty("reg_path",
                     {{"key_path", location.key_path}, {"value_name", location.value_name}});
    }
    writer.Close();
}

}  // namespace

std::string BuildRuleDocument(const std::vector<Product>& products) {
    XmlWriter writer;
    writer.Open("up_drift_definitions");
    for (const Product& product : products) {
        if (product.rules.empty())
            continue;
        writer.Open("item");
        for (const DetectionRule& rule : product.rules) WriteRule(writer, product, rule);
        writer.Close();
    }
    return writer.Finish();
}

std::string ScrambleDocument(std::string document, std::string_view key) {
    ScrambleInPlace(reinterpret_cast<unsigned char*>(document.data()), document.size(), key);
    return document;
}

}  // namespace updrift::server
