/*
 * Builds the scan report as a TinyXML tree and prints it into the request body. BuildScanReport
 * adds the sections in a fixed order under the root "up_drift_scan", passing every text through
 * the locale's code page. EncodeScanReport prints the tree and converts it back to UTF-8 behind a
 * byte order mark. The "scan_time" attribute is created first, to fix its position, and
 * overwritten at the end with elapsedMs.
 */
#include "tracking/scan_report.h"

#include <tinyxml.h>

#include "app/app_settings.h"
#include "build_config.h"
#include "core/code_page.h"
#include "core/text.h"
#include "detection/program_store.h"

namespace updrift {

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

TiXmlElement* AddElement(TiXmlNode& parent, const char* name) {
    // The parent takes ownership through LinkEndChild, and TinyXML deletes linked children with
    // their parent, so the raw new here does not leak.
    auto* element = new TiXmlElement(name);
    parent.LinkEndChild(element);
    return element;
}

// An element holding one text node with the value in the locale's code page.
void AddTextElement(TiXmlNode& parent, const char* name, std::u16string_view value) {
    TiXmlElement* element = AddElement(parent, name);
    element->LinkEndChild(new TiXmlText(ToLocaleCodePage(value)));
}

void SetNumber(TiXmlElement& element, const char* name, std::uint32_t value) {
    // std::to_string writes plain decimal, for example 1500 becomes "1500".
    element.SetAttribute(name, std::to_string(value));
}

void AddHideList(TiXmlElement& root, const char* listName, const char* entryName,
                 std::u16string_view list) {
    // All entries share one "item" element under the list element; an empty list still yields the
    // list element with an empty "item".
    TiXmlElement* item = AddElement(*AddElement(root, listName), "item");
    for (const auto& entry : SplitHideList(list)) AddTextElement(*item, entryName, entry);
}

}  // namespace

std::vector<std::u16string> SplitHideList(std::u16string_view list) {
    std::vector<std::u16string> entries;
    // The search starts at the first bar, which is why text before it is never an entry.
    std::size_t bar = list.find(u'|');
    while (bar != std::u16string_view::npos) {
        const std::size_t next = list.find(u'|', bar + 1);
        if (next == std::u16string_view::npos)
            break;
        // Trace for "|a||b|": "a" is taken, the empty text between the two middle bars is skipped,
        // "b" is taken, and the search for another bar after the last one ends the loop.
        if (next > bar + 1)
            entries.emplace_back(list.substr(bar + 1, next - bar - 1));
        bar = next;
    }
    return entries;
}

void BuildScanReport(const ScanReportInputs& inputs, std::uint32_t elapsedMs,
                     TiXmlDocument& document) {
    document.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    TiXmlElement* root = AddElement(document, "up_drift_scan");

    TiXmlElement* client = AddElement(*root, "client");
    SetNumber(*client, "scan_time", 0);  // first attribute; its value comes last
    client->SetAttribute("version", build::kProgramVersion);

    TiXmlElement* system = AddElement(*root, "system");
    system->SetAttribute("system", ToLocaleCodePage(inputs.osName));
    system->SetAttribute(
        "code", inputs.machineCode.empty() ? std::string(kNoMachineCode) : inputs.machineCode);

    const AppSettings& settings = inputs.settings;
    TiXmlElement* setting = AddElement(*root, "setting");
    SetNumber(*setting, "show_all_programs", settings.ShowAll);
    SetNumber(*setting, "hide_beta_versions", settings.HideBeta);
    SetNumber(*setting, "show_detailed_program_info", settings.ShowDetail);

    TiXmlElement* scanInfo = AddElement(*root, "app_scan_info");
    for (const auto& [key, program] : inputs.store.detectedPrograms) {
        // Null entries in the store are skipped; the others appear in key order.
        if (!program)
            continue;
        TiXmlElement* found =
            AddElement(*AddElement(*scanInfo, "item"), program->kind == KIND_FILE ? "file" : "reg");
        AddTextElement(*found, "product_name", program->productName.View());
        AddTextElement(*found, "publisher", program->publisher.View());
        AddTextElement(*found, "version", program->version.View());
    }

    TiXmlElement* regInfo = AddElement(*root, "app_reg_info");
    for (const InstalledProgram& program : inputs.inventory) {
        TiXmlElement* item = AddElement(*regInfo, "item");
        AddTextElement(*item, "product_name", program.displayName.View());
        AddTextElement(*item, "publisher", program.publisher.View());
        AddTextElement(*item, "version", program.displayVersion.View());
    }

    AddHideList(*root, "app_hide_id", "id", settings.HideId.View());
    AddHideList(*root, "app_hide_program", "product_name", settings.HideProg.View());

    // SetAttribute on an existing name replaces its value in place, so "scan_time" stays the first
    // attribute of "client".
    SetNumber(*client, "scan_time", elapsedMs);
}

std::string EncodeScanReport(const TiXmlDocument& document) {
    TiXmlPrinter printer;
    printer.SetIndent("    ");
    printer.SetLineBreak("\n");
    document.Accept(&printer);
    // The printed text is in the locale's code page because every value went in that way. The byte
    // order mark is prepended as raw bytes, so the body begins EF BB BF before "<?xml".
    return kByteOrderMark + Utf16ToUtf8(FromLocaleCodePage(printer.Str()));
}

std::string BuildEncodedScanReport(const ScanReportInputs& inputs, std::uint32_t elapsedMs) {
    TiXmlDocument document;
    BuildScanReport(inputs, elapsedMs, document);
    return EncodeScanReport(document);
}

}  // namespace updrift
