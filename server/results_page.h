// The HTML pages a browser sees: the results page of one report, the home page, and the page
// for an address that leads nowhere. Plain HTML and CSS, no script: they work in any browser.
#pragma once

#include <cstdint>
#include <string>

#include "catalog_store.h"

namespace updrift::server {

// Programs with an offered release come first, then the other detected programs the catalog
// knows. With "show all programs" the page also lists detected programs the catalog does not
// know and the programs of the uninstall list; with "show detailed program info" it adds the
// publisher, release date and id, notes and links.
std::string RenderResultsPage(const StoredReport& report);

struct HomePageFacts {
    CatalogSummary catalog;
    std::string latest_client_version;
    std::string download_url;
};
std::string RenderHomePage(const HomePageFacts& facts);

std::string RenderNotFoundPage();

}  // namespace updrift::server
