#include "catalog_cache.h"

#include <malloc.h>

#include "rule_document.h"

namespace updrift::server {

StoreResult<std::shared_ptr<const CatalogSnapshot>> CatalogCache::Get(CatalogStore& store) {
    using Result = StoreResult<std::shared_ptr<const CatalogSnapshot>>;
    auto generation = store.CatalogGeneration();
    if (!generation)
        return Result::Fail(generation.error);
    // One loader at a time; the others wait and then share what it built.
    std::lock_guard lock(mutex_);
    if (current_ && current_->generation == *generation.value)
        return {current_, {}};
    auto catalog = store.LoadCatalog();
    if (!catalog)
        return Result::Fail(catalog.error);
    auto snapshot = std::make_shared<CatalogSnapshot>();
    // A generation read before the load: should an import land in between, the next request
    // sees a newer generation and loads again.
    snapshot->generation = *generation.value;
    snapshot->scrambled_rules = ScrambleDocument(BuildRuleDocument(*catalog.value), scramble_key_);
    snapshot->products.reserve(catalog.value->size());
    for (Product& product : *catalog.value) {
        product.rules.clear();
        product.rules.shrink_to_fit();
        std::string key = ProductKey(product.name);
        snapshot->products.emplace(std::move(key), std::move(product));
    }
    current_ = std::move(snapshot);
    // Building the snapshot of a large catalog leaves tens of MiB of freed scratch memory
    // behind; give it back rather than keep it for the life of the process.
    malloc_trim(0);
    return {current_, {}};
}

}  // namespace updrift::server
