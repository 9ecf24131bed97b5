/*
 * Writes request bodies the way the client writes them, reads answers the way the client reads
 * them, builds catalog entries, and starts a server for tests. Reports are TinyXML trees printed
 * with four-space indentation, and answers are parsed into strings, with missing parts left empty.
 * RunningServer opens and fills its database before starting the app, and only then connects its
 * client to the port the app chose.
 */
#include "server_test_support.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <stdexcept>

#include "sqlite_catalog_store.h"

namespace updrift::server::test {

namespace {

// LinkEndChild hands the new element to the parent, which deletes it along with the tree. The
// linked node it returns is converted back to an element for further building.
TiXmlElement* Add(TiXmlNode* parent, const char* name) {
    return parent->LinkEndChild(new TiXmlElement(name))->ToElement();
}

void AddText(TiXmlNode* parent, const char* name, const std::string& text) {
    Add(parent, name)->LinkEndChild(new TiXmlText(text));
}

// Gives an empty string when the child is missing or has no text, so answers with absent fields
// still read.
std::string ChildText(const TiXmlElement* parent, const char* name) {
    const TiXmlElement* child = parent->FirstChildElement(name);
    const char* text = child ? child->GetText() : nullptr;
    return text ? text : "";
}

}  // namespace

std::string BuildClientReport(const ClientReport& report) {
    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    TiXmlElement* root = Add(&document, "up_drift_scan");
    TiXmlElement* client = Add(root, "client");
    client->SetAttribute("scan_time", 0);
    client->SetAttribute("version", "1.1.0");
    TiXmlElement* system = Add(root, "system");
    system->SetAttribute("system", "Windows 7 Service Pack 1");
    system->SetAttribute("code", "00-00-00-00-00-00");
    TiXmlElement* setting = Add(root, "setting");
    setting->SetAttribute("show_all_programs", report.show_all ? 1 : 0);
    setting->SetAttribute("hide_beta_versions", report.hide_beta ? 1 : 0);
    setting->SetAttribute("show_detailed_program_info", report.show_detail ? 1 : 0);
    TiXmlElement* scan_info = Add(root, "app_scan_info");
    for (const ClientProgram& program : report.detected) {
        // The rule element is named after program.kind and sits in an item of its own, one item
        // per detected program.
        TiXmlElement* rule = Add(Add(scan_info, "item"), program.kind.c_str());
        AddText(rule, "product_name", program.name);
        AddText(rule, "publisher", program.publisher);
        AddText(rule, "version", program.version);
    }
    TiXmlElement* reg_info = Add(root, "app_reg_info");
    for (const ClientProgram& program : report.installed) {
        TiXmlElement* item = Add(reg_info, "item");
        AddText(item, "product_name", program.name);
        AddText(item, "publisher", program.publisher);
        AddText(item, "version", program.version);
    }
    // A single item under app_hide_id holds every hidden id, and the pair of elements is written
    // even when the list is empty. Hidden programs follow the same shape.
    TiXmlElement* hide_ids = Add(Add(root, "app_hide_id"), "item");
    for (const std::string& id : report.hide_ids) AddText(hide_ids, "id", id);
    TiXmlElement* hide_programs = Add(Add(root, "app_hide_program"), "item");
    for (const std::string& name : report.hide_programs)
        AddText(hide_programs, "product_name", name);
    // Replaces the scan_time value that was written as 0 when the client element was made.
    client->SetAttribute("scan_time", 812);

    TiXmlPrinter printer;
    printer.SetIndent("    ");
    printer.SetLineBreak("\n");
    document.Accept(&printer);
    return "\xEF\xBB\xBF" + printer.Str();
}

Release MakeRelease(std::string id, std::string version, bool beta) {
    Release release;
    release.release_id = std::move(id);
    release.version = std::move(version);
    release.beta = beta;
    release.date = "2024-05-01";
    // The download address is a fixed prefix plus the release id, which the results page test
    // looks for.
    release.download_url = "https://example.org/download/" + release.release_id;
    return release;
}

Product MakeProduct(std::string name, std::vector<Release> releases) {
    Product product;
    product.name = std::move(name);
    product.publisher = "Example Software";
    DetectionRule rule;
    rule.kind = RuleKind::kFile;
    rule.file_paths = {"Example\\" + product.name};
    rule.file_names = {"app.exe"};
    product.rules.push_back(rule);
    product.releases = std::move(releases);
    return product;
}

ClientAnswer ReadAnswerLikeClient(const std::string& body) {
    ClientAnswer answer;
    TiXmlDocument document;
    document.Parse(body.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
    const TiXmlElement* root = document.RootElement();
    // An unparsable body leaves no root, and a root without a result element counts as no answer,
    // so has_result stays false in both cases.
    if (!root)
        return answer;
    const TiXmlElement* result = root->FirstChildElement("result");
    if (!result)
        return answer;
    answer.has_result = true;
    auto attribute = [&](const char* name) {
        const char* value = result->Attribute(name);
        return std::string(value ? value : "");
    };
    answer.url = attribute("url");
    answer.new_updates = attribute("new_updates");
    answer.beta_updates = attribute("beta_updates");
    // Items are read as siblings of result under the root, not as its children.
    for (const TiXmlElement* item = root->FirstChildElement("item"); item;
         item = item->NextSiblingElement("item")) {
        answer.items.push_back(
            {ChildText(item, "product_name"), ChildText(item, "version"), ChildText(item, "id")});
    }
    return answer;
}

RunningServer::RunningServer(const Catalog& catalog, ServerConfig config) {
    database_ = (env_.Root() / "server.db").string();
    OpenedStore opened = OpenSqliteCatalogStore(database_);
    if (!opened.store)
        throw std::runtime_error(opened.error);
    // kReplace loads the given catalog into the fresh file. Any failure here throws, so no test
    // runs against a half-built server.
    if (auto error = opened.store->ImportCatalog(catalog, ImportMode::kReplace))
        throw std::runtime_error(*error);
    // Port 0 lets the system choose a free port. Port() is read only after Start.
    config.port = 0;
    config.database_path = database_;
    app_ = std::make_unique<ServerApp>(config, std::move(opened.store));
    if (auto error = app_->Start())
        throw std::runtime_error(*error);
    client_ = std::make_unique<httplib::Client>("127.0.0.1", app_->Port());
    // Thirty-second timeouts leave room for the large reports some tests post.
    client_->set_read_timeout(30, 0);
    client_->set_write_timeout(30, 0);
}

httplib::Result RunningServer::PostReport(const std::string& body) {
    return client_->Post("/updrift/track.php", body, "text/xml");
}

}  // namespace updrift::server::test
