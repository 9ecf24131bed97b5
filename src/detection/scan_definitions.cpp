/*
 * Fetches the detection rules from the tracking server and walks them, turning each file or
 * registry rule into a call to the matching detector, which fills the store. SyncDefinitions sends
 * progress through the sink, downloads with a ServerClient, and hands the answer text to
 * WalkScanDefinitions. That function parses the text and drives one RuleWalk over every item
 * element under the root. The stop flag is checked between detector calls and after the download
 * and the walk; once it is raised, nothing more is sent. RuleWalk shares the store, the flag and
 * one Program Files folder among all rules of a walk.
 */
#include "detection/scan_definitions.h"

#include <tinyxml.h>

#include <cstring>
#include <new>
#include <optional>

#include "detection/file_detector.h"
#include "detection/registry_detector.h"
#include "platform/environment.h"
#include "tracking/server_client.h"
#include "tracking/server_urls.h"

namespace updrift {

namespace {

// Failure details of SP_FAILED for the rule download.
constexpr long kEmptyAnswer = 2;
// The detail sent with SP_FAILED when the answer parses to no element at all.
constexpr long kNoRootElement = 3;

// The element's text as the reader delivers it; empty when it has none.
std::string_view TextOf(const TiXmlElement* element) {
    // A missing child and a child without text both read as empty, so callers test only for
    // emptiness.
    if (element == nullptr)
        return {};
    const char* text = element->GetText();
    return text != nullptr ? std::string_view(text) : std::string_view();
}

std::string_view FirstChildText(const TiXmlElement& parent, const char* name) {
    return TextOf(parent.FirstChildElement(name));
}

std::string_view AttributeOf(const TiXmlElement& element, const char* name) {
    // A missing attribute reads as empty, and TryRegistryRule skips any reg_path that has one.
    const char* value = element.Attribute(name);
    return value != nullptr ? std::string_view(value) : std::string_view();
}

class RuleWalk {
public:
    RuleWalk(ProgramStore& store, const StopFlag* stop, std::u16string_view programFilesDir)
        : store_(store), stop_(stop), givenProgramFiles_(programFilesDir) {}

    bool Stopped() const { return StopRequested(stop_); }

    // Tries the item's rules in order until one detects the program. False when stopped.
    bool WalkItem(const TiXmlElement& item) {
        bool found = false;
        // The loop ends at the first rule that detects. Elements other than "file" and "reg" are
        // passed over.
        for (const TiXmlElement* rule = item.FirstChildElement(); rule != nullptr && !found;
             rule = rule->NextSiblingElement()) {
            if (Stopped())
                return false;
            const char* kind = rule->Value();
            if (std::strcmp(kind, "file") == 0) {
                found = TryFileRule(*rule);
            } else if (std::strcmp(kind, "reg") == 0) {
                found = TryRegistryRule(*rule);
            }
        }
        // Returns false only for a stop, whether or not a rule detected. This check also catches a
        // flag raised during the last detector call.
        return !Stopped();
    }

private:
    // Folder by folder, and within a folder name by name, until a pair detects the program.
    bool TryFileRule(const TiXmlElement& rule) {
        const std::string_view productName = FirstChildText(rule, "product_name");
        const std::string_view publisher = FirstChildText(rule, "publisher");
        // Folders form the outer loop. Two folders and three names therefore make up to six
        // detector calls, all names in the first folder before any in the second. Empty entries
        // are skipped.
        for (const TiXmlElement* path = rule.FirstChildElement("file_path"); path != nullptr;
             path = path->NextSiblingElement("file_path")) {
            const std::string_view folder = TextOf(path);
            if (folder.empty())
                continue;
            for (const TiXmlElement* name = rule.FirstChildElement("file_name"); name != nullptr;
                 name = name->NextSiblingElement("file_name")) {
                const std::string_view fileName = TextOf(name);
                if (fileName.empty())
                    continue;
                if (Stopped())
                    return false;
                if (DetectByFile(publisher, productName, store_, folder, fileName, stop_,
                                 ProgramFiles()) != 0) {
                    return true;
                }
            }
        }
        return false;
    }

    bool TryRegistryRule(const TiXmlElement& rule) {
        const std::string_view productName = FirstChildText(rule, "product_name");
        const std::string_view publisher = FirstChildText(rule, "publisher");
        // Both texts are required. A reg rule that lacks either one detects nothing.
        if (productName.empty() || publisher.empty())
            return false;
        for (const TiXmlElement* location = rule.FirstChildElement("reg_path"); location != nullptr;
             location = location->NextSiblingElement("reg_path")) {
            const std::string_view keyPath = AttributeOf(*location, "key_path");
            const std::string_view valueName = AttributeOf(*location, "value_name");
            if (keyPath.empty() || valueName.empty())
                continue;
            if (Stopped())
                return false;
            if (DetectByRegistry(publisher, keyPath, store_, productName, valueName) != 0) {
                return true;
            }
        }
        return false;
    }

    // Looked up once per walk, at the first file rule that needs it.
    std::u16string_view ProgramFiles() {
        // A folder given by the caller wins. Otherwise ProgramFilesDirectory is called once and
        // its result is cached, even if it is empty.
        if (!givenProgramFiles_.empty())
            return givenProgramFiles_;
        if (!programFiles_)
            programFiles_ = ProgramFilesDirectory();
        return *programFiles_;
    }

    ProgramStore& store_;
    const StopFlag* stop_;
    std::u16string_view givenProgramFiles_;
    // Owns the text that ProgramFiles() returns a view into, so that view stays valid for the
    // whole walk.
    std::optional<std::u16string> programFiles_;
};

}  // namespace

WalkOutcome WalkScanDefinitions(const std::string& document, ProgramStore& store,
                                const StopFlag* stop, std::u16string_view programFilesDir) {
    TiXmlDocument parsed;
    // The reader's error state is not consulted: what it read of a broken document stays.
    parsed.Parse(document.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
    // The first element of any name serves as the root.
    const TiXmlElement* root = parsed.FirstChildElement();
    if (root == nullptr)
        return WalkOutcome::NoElement;

    RuleWalk walk(store, stop, programFilesDir);
    for (const TiXmlElement* item = root->FirstChildElement("item"); item != nullptr;
         item = item->NextSiblingElement("item")) {
        if (!walk.WalkItem(*item))
            return WalkOutcome::Stopped;
    }
    return walk.Stopped() ? WalkOutcome::Stopped : WalkOutcome::Walked;
}

int SyncDefinitions(const ProgressSink& send, ProgramStore& store, const StopFlag* stop,
                    std::u16string_view programFilesDir) {
    if (StopRequested(stop))
        return 0;
    send(SP_SYNC_BEGIN, 0);
    try {
        ServerClient client(SyncUrl(), stop);
        const int result = client.Post({}, true);
        // The flag is checked before the result, so a download ended by a stop sends no error.
        if (StopRequested(stop))
            return 0;
        if (result != kExchangeOk) {
            send(SP_CONNECT_ERROR, 0);
            return 0;
        }
        if (!ServerClient::HasAnswer(client.Answer())) {
            send(SP_FAILED, kEmptyAnswer);
            return 0;
        }
        switch (WalkScanDefinitions(client.Answer(), store, stop, programFilesDir)) {
            case WalkOutcome::NoElement:
                // A stop can also leave the document without an element. This check keeps that
                // case silent instead of reporting SP_FAILED 3.
                if (StopRequested(stop))
                    return 0;
                send(SP_FAILED, kNoRootElement);
                return 0;
            case WalkOutcome::Stopped:
                return 0;
            case WalkOutcome::Walked:
                break;
        }
        // Catches a flag raised during the walk's last step, so SP_SYNC_DONE is sent only for an
        // unstopped run.
        if (StopRequested(stop))
            return 0;
        send(SP_SYNC_DONE, 0);
        return 1;
    } catch (const std::bad_alloc&) {
        // Out of memory anywhere in the download or the walk ends the run like a failed exchange.
        if (!StopRequested(stop))
            send(SP_CONNECT_ERROR, 0);
        return 0;
    }
}

}  // namespace updrift
