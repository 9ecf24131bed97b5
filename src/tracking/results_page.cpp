/*
 * Decides whether a web address may open and how. IsWebAddress filters the address, and
 * ExpandBrowserCommand puts it into the user's template and records where it landed.
 * OpenResultsPage chains these with environment expansion, length limits and a command-line plan
 * before spawning. The final check compares the plan's program end with the recorded address
 * offset, so it relies on the template text before "%1" being copied unchanged.
 */
#include "tracking/results_page.h"

#include "app/app_settings.h"
#include "core/ascii_case.h"
#include "platform/environment.h"
#include "platform/process_launch.h"

namespace updrift {

namespace {

bool IsForbiddenInAddress(char16_t c) {
    // Besides blank, tab and double quote, this refuses the C0 controls, DEL and the C1 range
    // 0x80–0x9F.
    return c == u' ' || c == u'\t' || c == u'"' || c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

bool IsWebAddress(std::u16string_view address) {
    if (!StartsWithAsciiNoCase(address, u"http://") &&
        !StartsWithAsciiNoCase(address, u"https://")) {
        return false;
    }
    for (const char16_t c : address) {
        if (IsForbiddenInAddress(c))
            return false;
    }
    return true;
}

BrowserCommand ExpandBrowserCommand(std::u16string_view address,
                                    std::u16string_view commandTemplate) {
    BrowserCommand command;
    const std::size_t placeholder = commandTemplate.find(u"%1");
    if (placeholder == std::u16string_view::npos) {
        command.commandLine = std::u16string(commandTemplate);
        return command;
    }
    command.placeholderFound = true;
    command.addressOffset = placeholder;
    command.commandLine.reserve(commandTemplate.size() + address.size());
    command.commandLine.append(commandTemplate.substr(0, placeholder));
    command.commandLine.append(address);
    command.commandLine.append(commandTemplate.substr(placeholder + 2));
    return command;
}

bool OpenResultsPage(std::u16string_view address, const AppSettings& settings) {
    if (!IsWebAddress(address))
        return false;
    if (settings.BrowserMode == 0)
        return OpenWithDefaultHandler(address);

    // Only the template is expanded, before the address goes in, so a "%NAME%" inside the address
    // is never expanded.
    const std::u16string expanded = ExpandEnvironmentStrings(settings.CustomBrowser.View());
    if (expanded.size() > kMaxCommandLineChars)
        return false;
    const BrowserCommand command = ExpandBrowserCommand(address, expanded);
    if (command.commandLine.size() > kMaxCommandLineChars)
        return false;
    // A command line that cannot be planned starts nothing.
    const auto plan = PlanCommandLine(command.commandLine);
    if (!plan)
        return false;
    // The program must come from the template: an address can only ever be an argument.
    if (command.placeholderFound && plan->programEnd > command.addressOffset)
        return false;
    return SpawnDetached(plan->argv);
}

}  // namespace updrift
