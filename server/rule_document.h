// The document of detection rules that the client downloads at the start of every run: one
// "item" per product, holding the product's file and registry rules in order. The client tries
// an item's rules until one finds the product.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalog.h"

namespace updrift::server {

std::string BuildRuleDocument(const std::vector<Product>& products);

// The rule document as it goes over the wire: scrambled with the key shared with the client.
std::string ScrambleDocument(std::string document, std::string_view key);

}  // namespace updrift::server
