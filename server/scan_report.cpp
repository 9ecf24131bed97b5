/*
 * Reads a client's posted scan report into a ScanReport, refusing a body that fails the shape
 * check, is not well-formed XML, or lacks the up_drift_scan root. ParseScanReport reads the
 * client, system and setting attributes itself and hands each list section to a reader that
 * appends to the report's vectors. The readers and helpers all accept a null element, so a missing
 * element or section leaves an empty string, a false flag or an empty vector rather than an error.
 * Every kept text goes through CleanText with a byte cap, and ok is set only after everything is
 * read.
 */
#include "scan_report.h"

#include <tinyxml.h>

#include <cstdlib>

#include "text_checks.h"
#include "xml_guard.h"

namespace updrift::server {

namespace {

// Caps passed to CleanText: names and publishers get the larger one, versions and release ids the
// smaller.
constexpr std::size_t kMaxNameBytes = 1024;
constexpr std::size_t kMaxShortBytes = 128;

// Text of an element's first child when that child is text; "" otherwise.
std::string ChildText(const TiXmlElement* parent, const char* name, std::size_t max_bytes) {
    // A null parent is allowed so a FirstChildElement result can be passed straight in.
    const TiXmlElement* child = parent ? parent->FirstChildElement(name) : nullptr;
    const char* text = child ? child->GetText() : nullptr;
    return text ? CleanText(text, max_bytes) : std::string();
}

std::string AttributeText(const TiXmlElement* element, const char* name, std::size_t max_bytes) {
    const char* value = element ? element->Attribute(name) : nullptr;
    return value ? CleanText(value, max_bytes) : std::string();
}

bool FlagAttribute(const TiXmlElement* element, const char* name) {
    int value = 0;
    // Only an integer attribute equal to 1 is true; a missing or non-numeric attribute, or another
    // number such as 2, gives false.
    return element && element->QueryIntAttribute(name, &value) == TIXML_SUCCESS && value == 1;
}

void ReadDetected(const TiXmlElement* section, ScanReport& report) {
    if (!section)
        return;
    for (const TiXmlElement* item = section->FirstChildElement("item"); item;
         item = item->NextSiblingElement("item")) {
        // The item's first child element is taken as the rule whatever its name, and only that one
        // is read.
        const TiXmlElement* rule = item->FirstChildElement();
        if (!rule)
            continue;
        ReportedProgram program;
        // Any element name other than file is recorded as reg.
        program.kind = rule->ValueStr() == "file" ? "file" : "reg";
        program.product_name = ChildText(rule, "product_name", kMaxNameBytes);
        program.publisher = ChildText(rule, "publisher", kMaxNameBytes);
        program.version = ChildText(rule, "version", kMaxShortBytes);
        // A program without a product name is dropped; an empty publisher or version is kept.
        if (program.product_name.empty())
            continue;
        report.detected.push_back(std::move(program));
    }
}

void ReadInstalled(const TiXmlElement* section, ScanReport& report) {
    if (!section)
        return;
    for (const TiXmlElement* item = section->FirstChildElement("item"); item;
         item = item->NextSiblingElement("item")) {
        InstalledProgram program;
        program.display_name = ChildText(item, "product_name", kMaxNameBytes);
        program.publisher = ChildText(item, "publisher", kMaxNameBytes);
        program.display_version = ChildText(item, "version", kMaxShortBytes);
        if (program.display_name.empty())
            continue;
        report.installed.push_back(std::move(program));
    }
}

// <section><item><entry>..</entry><entry>..</entry></item></section>; every item is read, though
// the client writes one.
void ReadHideList(const TiXmlElement* section, const char* entry_name, std::size_t max_bytes,
                  std::vector<std::string>& out) {
    if (!section)
        return;
    for (const TiXmlElement* item = section->FirstChildElement("item"); item;
         item = item->NextSiblingElement("item")) {
        for (const TiXmlElement* entry = item->FirstChildElement(entry_name); entry;
             entry = entry->NextSiblingElement(entry_name)) {
            const char* text = entry->GetText();
            if (text && *text)
                out.push_back(CleanText(text, max_bytes));
        }
    }
}

}  // namespace

ReportParseResult ParseScanReport(std::string_view body) {
    ReportParseResult result;
    // The shape check runs on the raw body, before TinyXML sees any of it.
    if (auto problem = CheckXmlShape(body, XmlLimits{})) {
        result.error = *problem;
        return result;
    }
    TiXmlDocument document;
    // TinyXML reads up to the first zero byte, like any C string.
    std::string text(body);
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
    if (document.Error()) {
        result.error = std::string("not well-formed XML: ") + document.ErrorDesc();
        return result;
    }
    const TiXmlElement* root = document.RootElement();
    if (!root || root->ValueStr() != "up_drift_scan") {
        result.error = "the root element is not up_drift_scan";
        return result;
    }

    ScanReport& report = result.report;
    const TiXmlElement* client = root->FirstChildElement("client");
    report.client_version = AttributeText(client, "version", kMaxShortBytes);
    // strtoll takes the leading digits and ignores the rest: "1700abc" gives 1700, text with no
    // digits gives 0, and a value out of range is clamped to the long long limits.
    if (const char* scan_time = client ? client->Attribute("scan_time") : nullptr) {
        report.scan_time_ms = std::strtoll(scan_time, nullptr, 10);
    }
    report.system_name = AttributeText(root->FirstChildElement("system"), "system", kMaxNameBytes);
    const TiXmlElement* setting = root->FirstChildElement("setting");
    // Without a setting element all three flags stay false.
    report.show_all_programs = FlagAttribute(setting, "show_all_programs");
    report.hide_beta_versions = FlagAttribute(setting, "hide_beta_versions");
    report.show_detailed_program_info = FlagAttribute(setting, "show_detailed_program_info");

    ReadDetected(root->FirstChildElement("app_scan_info"), report);
    ReadInstalled(root->FirstChildElement("app_reg_info"), report);
    ReadHideList(root->FirstChildElement("app_hide_id"), "id", kMaxShortBytes,
                 report.hidden_release_ids);
    ReadHideList(root->FirstChildElement("app_hide_program"), "product_name", kMaxNameBytes,
                 report.hidden_programs);
    result.ok = true;
    return result;
}

}  // namespace updrift::server
