/*
 * Checks a catalog before it is accepted. ValidateCatalog runs ValidateProduct on each product in
 * order. It then rejects product names that repeat once ASCII-lowered by ProductKey, and release
 * ids reused anywhere in the catalog. ValidateProduct checks the name, publisher, home address and
 * description, then each rule through ValidateRule and each release through ValidateRelease. Every
 * check returns the first problem as a message that names the product or release, or nullopt when
 * all pass.
 */
#include "catalog.h"

#include <set>

#include "core/ascii_case.h"
#include "text_checks.h"
#include "version_compare.h"

namespace updrift::server {

namespace {

bool IsDateText(std::string_view date) {
    // Only the shape is checked. "2024-01-03" passes, while "2024-1-03" fails on length.
    if (date.size() != 10 || date[4] != '-' || date[7] != '-')
        return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (date[i] < '0' || date[i] > '9')
            return false;
    }
    return true;
}

// Release ids travel in the client's hide list, whose entries are separated by "|".
bool IsReleaseIdText(std::string_view id) {
    // Only letters, digits, '.', '-' and '_' are allowed, so a '|' can never reach the hide list.
    if (id.empty() || id.size() > kMaxReleaseIdChars)
        return false;
    for (char c : id) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '-' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

std::optional<std::string> ValidateRule(const DetectionRule& rule) {
    // A file rule needs both lists non-empty, and every entry in them must be condensed text.
    if (rule.kind == RuleKind::kFile) {
        if (rule.file_paths.empty() || rule.file_names.empty()) {
            return "a file rule needs at least one file_path and one file_name";
        }
        for (const auto* list : {&rule.file_paths, &rule.file_names}) {
            for (const std::string& text : *list) {
                // The client's reader condenses white space in element texts, so only texts
                // that survive that unchanged reach it as written.
                if (!IsCondensedText(text)) {
                    return "file rule text \"" + text + "\" is empty or has stray white space";
                }
            }
        }
        return std::nullopt;
    }
    // Any kind other than kFile is checked here as a registry rule.
    if (rule.registry_locations.empty())
        return "a registry rule needs at least one reg_path";
    for (const RegistryLocation& location : rule.registry_locations) {
        if (location.key_path.empty() || location.value_name.empty() ||
            !IsPrintableText(location.key_path) || !IsPrintableText(location.value_name)) {
            return "a reg_path needs a key_path and a value_name";
        }
        // The key path must contain a backslash. "HKEY_LOCAL_MACHINE" alone fails;
        // "HKEY_LOCAL_MACHINE\Software\X" passes.
        if (location.key_path.find('\\') == std::string::npos) {
            return "key_path \"" + location.key_path + "\" names no key below its root";
        }
    }
    return std::nullopt;
}

std::optional<std::string> ValidateRelease(const Release& release) {
    if (!IsReleaseIdText(release.release_id)) {
        return "release id \"" + release.release_id +
               "\" must be 1 to 31 characters of letters, digits, '.', '-' or '_'";
    }
    // The version must be non-empty, within kMaxVersionChars, printable, and accepted by
    // IsComparableVersion.
    if (release.version.empty() || release.version.size() > kMaxVersionChars ||
        !IsPrintableText(release.version) || !IsComparableVersion(release.version)) {
        return "release " + release.release_id + ": version \"" + release.version +
               "\" must be 1 to 31 characters and hold a number";
    }
    // The date is optional. An empty date passes, and any other must have the date shape.
    if (!release.date.empty() && !IsDateText(release.date)) {
        return "release " + release.release_id + ": date must be YYYY-MM-DD";
    }
    // Both addresses are optional. Each one that is present must pass IsWebAddress.
    for (const std::string* url : {&release.download_url, &release.info_url}) {
        if (!url->empty() && !IsWebAddress(*url)) {
            return "release " + release.release_id + ": \"" + *url + "\" is not a web address";
        }
    }
    if (!IsValidUtf8(release.notes))
        return "release " + release.release_id + ": notes are not UTF-8";
    return std::nullopt;
}

}  // namespace

// Names that differ only in ASCII case, such as "Foo" and "FOO", get the same key.
std::string ProductKey(std::string_view name) {
    return AsciiLowered(name);
}

bool IsWebAddress(std::string_view text) {
    std::string lowered = AsciiLowered(text.substr(0, 8));
    std::size_t scheme = lowered.rfind("https://", 0) == 0  ? 8
                         : lowered.rfind("http://", 0) == 0 ? 7
                                                            : 0;
    if (scheme == 0 || text.size() == scheme || text.size() > 1000)
        return false;
    // The whole text is scanned, scheme included. Control bytes, spaces, non-ASCII bytes, quotes,
    // angle brackets and backslashes all reject it.
    for (unsigned char c : text) {
        if (c <= 0x20 || c >= 0x7F || c == '"' || c == '\'' || c == '<' || c == '>' || c == '\\') {
            return false;
        }
    }
    return true;
}

std::optional<std::string> ValidateProduct(const Product& product) {
    if (product.name.empty() || product.name.size() > kMaxProductNameBytes ||
        !IsCondensedText(product.name)) {
        return "product name \"" + product.name +
               "\" must be 1 to 255 bytes of UTF-8 without stray white space";
    }
    const std::string where = "product \"" + product.name + "\": ";
    // The publisher is optional. When present, it must meet the same length and white-space limits
    // as the name.
    if (!product.publisher.empty() &&
        (product.publisher.size() > kMaxProductNameBytes || !IsCondensedText(product.publisher))) {
        return where + "publisher must be at most 255 bytes without stray white space";
    }
    if (!product.home_url.empty() && !IsWebAddress(product.home_url)) {
        return where + "home_url is not a web address";
    }
    if (!IsValidUtf8(product.description))
        return where + "description is not UTF-8";
    // Rules are checked in order, and the first failure is returned prefixed with the product
    // name.
    for (const DetectionRule& rule : product.rules) {
        if (rule.kind == RuleKind::kRegistry && product.publisher.empty()) {
            // The client skips registry rules without a publisher.
            return where + "a registry rule needs the product's publisher";
        }
        if (auto error = ValidateRule(rule))
            return where + *error;
    }
    for (const Release& release : product.releases) {
        if (auto error = ValidateRelease(release))
            return where + *error;
    }
    return std::nullopt;
}

std::optional<std::string> ValidateCatalog(const Catalog& catalog) {
    // Both sets span the whole catalog, so a release id is checked against every product's
    // releases.
    std::set<std::string> keys;
    std::set<std::string> release_ids;
    for (const Product& product : catalog.products) {
        if (auto error = ValidateProduct(product))
            return error;
        // insert reports false in .second when the key is already present, so the second of two
        // clashing names is the one reported.
        if (!keys.insert(ProductKey(product.name)).second) {
            return "product \"" + product.name + "\" is listed twice";
        }
        for (const Release& release : product.releases) {
            if (!release_ids.insert(release.release_id).second) {
                return "release id \"" + release.release_id + "\" is used twice";
            }
        }
    }
    return std::nullopt;
}

}  // namespace updrift::server
