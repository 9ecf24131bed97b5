#include "tracking/tracking_result.h"

#include <tinyxml.h>

#include "core/code_page.h"
#include "core/text.h"
#include "detection/program_store.h"
#include "tracking/server_urls.h"

namespace updrift {

namespace {

// The attribute decoded from the locale's code page, or the fallback when absent or empty.
std::u16string AttributeOr(const TiXmlElement& element, const char* name,
                           std::u16string_view fallback) {
    const char* value = element.Attribute(name);
    if (value == nullptr || *value == '\0')
        return std::u16string(fallback);
    return FromLocaleCodePage(value);
}

// The text of the first child element of that name; empty when it or its text is missing.
std::u16string ChildText(const TiXmlElement& parent, const char* name) {
    const TiXmlElement* child = parent.FirstChildElement(name);
    if (child == nullptr)
        return {};
    const char* text = child->GetText();
    return text == nullptr ? std::u16string() : FromLocaleCodePage(text);
}

void RecordRelease(const TiXmlElement& item, ProgramStore& store) {
    const std::u16string productName = ChildText(item, "product_name");
    const std::u16string version = ChildText(item, "version");
    const std::u16string releaseId = ChildText(item, "id");
    if (productName.empty() || version.empty() || releaseId.empty())
        return;
    const DetectedProgram* detected = FindDetected(store, productName, false);
    if (detected == nullptr)
        return;
    PutRelease(store, productName, version, releaseId, detected->icon);
}

}  // namespace

TrackingOutcome ApplyTrackingResult(std::string_view answer, bool debug,
                                    std::u16string_view debugDir, ProgramStore& store,
                                    RunResults& results) {
    TiXmlDocument document;
    // Parse errors as such do not matter: only whether a root element came out.
    document.Parse(std::string(answer).c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
    const TiXmlElement* root = document.FirstChildElement();
    if (root == nullptr)
        return TrackingOutcome::NoRoot;
    const TiXmlElement* result = root->FirstChildElement("result");
    if (result == nullptr)
        return TrackingOutcome::NoResult;

    results.ResultUrl = AttributeOr(*result, "url", Utf8ToUtf16(DefaultResultsUrl()));
    results.NewUpdates = AttributeOr(*result, "new_updates", u"0");
    results.BetaUpdates = AttributeOr(*result, "beta_updates", u"0");

    for (const TiXmlElement* item = root->FirstChildElement("item"); item != nullptr;
         item = item->NextSiblingElement("item")) {
        RecordRelease(*item, store);
    }

    if (debug)
        document.SaveFile(DebugFilePath(debugDir, kAnswerCopyName));
    return TrackingOutcome::Applied;
}

}  // namespace updrift
