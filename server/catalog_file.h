// Catalog files: the XML form in which products, their detection rules and their releases are
// loaded into the server (`updrift-server import FILE`). server/README.md describes the format.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "catalog.h"

namespace updrift::server {

struct CatalogFileResult {
    bool ok = false;
    Catalog catalog;
    std::string error;  // what is wrong and where
};

CatalogFileResult ParseCatalogXml(std::string_view document);
CatalogFileResult ReadCatalogFile(const std::filesystem::path& path);

}  // namespace updrift::server
