// The catalog and the answered reports in one SQLite file: the embedded default store.
#pragma once

#include <memory>
#include <string>

#include "catalog_store.h"

namespace updrift::server {

struct OpenedStore {
    std::unique_ptr<CatalogStore> store;  // null on failure
    std::string error;
};

// Opens (and on first use creates) the database file. ":memory:" gives a private database.
OpenedStore OpenSqliteCatalogStore(const std::string& path);

}  // namespace updrift::server
