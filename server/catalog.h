// The release catalog as plain records: which products the server knows, how the client finds
// each of them (the detection rules it downloads), and the releases published for them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace updrift::server {

enum class RuleKind { kFile, kRegistry };

struct RegistryLocation {
    std::string key_path;    // "HKEY_LOCAL_MACHINE\Software\..."
    std::string value_name;  // the value whose data is the version
};

// One alternative way to find a product. A file rule tries every folder with every name; a
// registry rule tries its locations in order.
struct DetectionRule {
    RuleKind kind = RuleKind::kFile;
    std::vector<std::string> file_paths;  // relative to Program Files unless a %VARIABLE% leads
    std::vector<std::string> file_names;  // may hold * and ?
    std::vector<RegistryLocation> registry_locations;
};

struct Release {
    std::string release_id;  // what the client keeps when the user hides this release
    std::string version;
    bool beta = false;
    std::string date;  // YYYY-MM-DD or empty
    std::string download_url;
    std::string info_url;
    std::string notes;
};

struct Product {
    std::string name;  // what the client reports back; matched without regard to ASCII case
    std::string publisher;
    std::string home_url;
    std::string description;
    std::vector<DetectionRule> rules;
    std::vector<Release> releases;
};

struct Catalog {
    std::vector<Product> products;
};

// Key under which a product name is looked up: ASCII letters lowered, everything else kept.
std::string ProductKey(std::string_view name);

// Limits that follow from the client's fixed-width fields.
inline constexpr std::size_t kMaxProductNameBytes = 255;
inline constexpr std::size_t kMaxVersionChars = 31;
inline constexpr std::size_t kMaxReleaseIdChars = 31;

// Why the product cannot be served as it is, or nothing when it can.
std::optional<std::string> ValidateProduct(const Product& product);
// Every product valid, no product twice (by key), no release id twice.
std::optional<std::string> ValidateCatalog(const Catalog& catalog);

// http:// or https:// followed by printable text without blanks or quotes.
bool IsWebAddress(std::string_view text);

}  // namespace updrift::server
