/*
 * Turns catalog XML into a Catalog. ReadCatalogFile checks the file's size, reads the whole file
 * and hands the bytes to ParseCatalogXml. ParseCatalogXml checks the document's shape, parses it
 * with TinyXML and walks the product elements under the root. ReadProduct fills one Product from
 * its attributes and children, passing file and reg elements to ReadRule and the beta attribute to
 * ReadFlag. Any unknown element or failed check stops the parse with an error naming its line. ok
 * is set only after every product, and then the catalog as a whole, passes validation.
 */
#include "catalog_file.h"

#include <tinyxml.h>

#include <fstream>
#include <sstream>

#include "xml_guard.h"

namespace updrift::server {

namespace {

// 256 shifted left by 20 is 268,435,456 bytes, the 256 MiB named in ReadCatalogFile's error.
constexpr std::uintmax_t kMaxCatalogFileBytes = 256u << 20;

// A missing attribute reads as empty, so an absent optional field such as info_url is not an error
// here; validation decides what may be empty.
std::string Attribute(const TiXmlElement* element, const char* name) {
    const char* value = element->Attribute(name);
    return value ? value : "";
}

// A null element and an element without text both give empty text.
std::string Text(const TiXmlElement* element) {
    const char* text = element ? element->GetText() : nullptr;
    return text ? text : "";
}

std::string Where(const TiXmlElement* element) {
    return "line " + std::to_string(element->Row());
}

// Only the listed spellings are accepted, and they must match exactly: an absent or empty
// attribute means false, while "Yes" or "maybe" fails with the element's line.
bool ReadFlag(const TiXmlElement* element, const char* name, bool& out, std::string& error) {
    std::string value = Attribute(element, name);
    if (value.empty() || value == "0" || value == "no" || value == "false") {
        out = false;
    } else if (value == "1" || value == "yes" || value == "true") {
        out = true;
    } else {
        error = Where(element) + ": " + name + " must be yes or no, not \"" + value + "\"";
        return false;
    }
    return true;
}

// The caller passes only file or reg elements, so anything not named file is read as a registry
// rule. Children are kept in document order, which is the order the rule tries them in.
bool ReadRule(const TiXmlElement* element, DetectionRule& rule, std::string& error) {
    if (element->ValueStr() == "file") {
        rule.kind = RuleKind::kFile;
        for (const TiXmlElement* child = element->FirstChildElement(); child;
             child = child->NextSiblingElement()) {
            if (child->ValueStr() == "file_path") {
                rule.file_paths.push_back(Text(child));
            } else if (child->ValueStr() == "file_name") {
                rule.file_names.push_back(Text(child));
            } else {
                error = Where(child) + ": unknown element <" + child->ValueStr() + "> in <file>";
                return false;
            }
        }
        return true;
    }
    rule.kind = RuleKind::kRegistry;
    for (const TiXmlElement* child = element->FirstChildElement(); child;
         child = child->NextSiblingElement()) {
        if (child->ValueStr() != "reg_path") {
            error = Where(child) + ": unknown element <" + child->ValueStr() + "> in <reg>";
            return false;
        }
        // A reg_path without key_path or value_name still gives a location here, with empty
        // fields.
        rule.registry_locations.push_back(
            {Attribute(child, "key_path"), Attribute(child, "value_name")});
    }
    return true;
}

bool ReadProduct(const TiXmlElement* element, Product& product, std::string& error) {
    product.name = Attribute(element, "name");
    product.publisher = Attribute(element, "publisher");
    product.home_url = Attribute(element, "home_url");
    for (const TiXmlElement* child = element->FirstChildElement(); child;
         child = child->NextSiblingElement()) {
        const std::string& name = child->ValueStr();
        if (name == "description") {
            product.description = Text(child);
        } else if (name == "file" || name == "reg") {
            DetectionRule rule;
            if (!ReadRule(child, rule, error))
                return false;
            product.rules.push_back(std::move(rule));
        } else if (name == "release") {
            Release release;
            release.release_id = Attribute(child, "id");
            release.version = Attribute(child, "version");
            release.date = Attribute(child, "date");
            release.download_url = Attribute(child, "download_url");
            release.info_url = Attribute(child, "info_url");
            release.notes = Text(child);
            if (!ReadFlag(child, "beta", release.beta, error))
                return false;
            product.releases.push_back(std::move(release));
        } else {
            error = Where(child) + ": unknown element <" + name + "> in <product>";
            return false;
        }
    }
    // Validation runs after every child has been read, so it sees the whole product; its message
    // is prefixed with the product element's line.
    if (auto problem = ValidateProduct(product)) {
        error = Where(element) + ": " + *problem;
        return false;
    }
    return true;
}

}  // namespace

CatalogFileResult ParseCatalogXml(std::string_view document) {
    CatalogFileResult result;
    // These limits are checked on the raw text before TinyXML builds any tree; a problem found
    // there becomes the error unchanged.
    XmlLimits limits;
    limits.max_depth = 16;
    limits.max_elements = 10'000'000;
    limits.allow_comments = true;
    if (auto problem = CheckXmlShape(document, limits)) {
        result.error = *problem;
        return result;
    }
    TiXmlDocument xml;
    // TinyXML parses a NUL-terminated C string, which a string_view need not be, so the text is
    // copied.
    std::string text(document);
    xml.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (xml.Error()) {
        result.error = "line " + std::to_string(xml.ErrorRow()) + ": " + xml.ErrorDesc();
        return result;
    }
    const TiXmlElement* root = xml.RootElement();
    // A document without a root element fails here too.
    if (!root || root->ValueStr() != "updrift_catalog") {
        result.error = "the root element must be <updrift_catalog>";
        return result;
    }
    for (const TiXmlElement* element = root->FirstChildElement(); element;
         element = element->NextSiblingElement()) {
        if (element->ValueStr() != "product") {
            result.error = Where(element) + ": unknown element <" + element->ValueStr() + ">";
            return result;
        }
        Product product;
        if (!ReadProduct(element, product, result.error))
            return result;
        result.catalog.products.push_back(std::move(product));
    }
    // This check runs once all products are in, because duplicate product keys and release ids
    // span several products.
    if (auto problem = ValidateCatalog(result.catalog)) {
        result.error = *problem;
        return result;
    }
    result.ok = true;
    return result;
}

CatalogFileResult ReadCatalogFile(const std::filesystem::path& path) {
    CatalogFileResult result;
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        result.error = path.string() + ": " + ec.message();
        return result;
    }
    // The size is checked before reading, so an oversized file is refused without being loaded
    // into memory.
    if (size > kMaxCatalogFileBytes) {
        result.error = path.string() + ": larger than 256 MiB";
        return result;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in) {
        result.error = path.string() + ": cannot be read";
        return result;
    }
    result = ParseCatalogXml(bytes.str());
    // Parse errors carry a line but not a file, so the path is put in front of them.
    if (!result.ok)
        result.error = path.string() + ": " + result.error;
    return result;
}

}  // namespace updrift::server
