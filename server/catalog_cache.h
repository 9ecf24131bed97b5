// The catalog as the request handlers read it: loaded from the store once per catalog
// generation and shared, read-only, by all requests until an import changes the generation.
// The store is asked for its generation on every use, so an import made by another process (or
// another machine sharing the database) is picked up by the next request.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "catalog_store.h"
#include "update_finder.h"

namespace updrift::server {

struct CatalogSnapshot {
    std::int64_t generation = -1;
    std::string scrambled_rules;  // the rule document as it goes over the wire
    ProductsByKey products;       // releases by product key; rules left out
};

class CatalogCache {
public:
    // scramble_key: the key shared with the clients.
    explicit CatalogCache(std::string scramble_key) : scramble_key_(std::move(scramble_key)) {}

    // The snapshot of the store's current catalog, or the store's error.
    StoreResult<std::shared_ptr<const CatalogSnapshot>> Get(CatalogStore& store);

private:
    std::string scramble_key_;
    std::mutex mutex_;
    std::shared_ptr<const CatalogSnapshot> current_;
};

}  // namespace updrift::server
