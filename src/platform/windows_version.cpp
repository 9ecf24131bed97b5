/*
 * Fills a WindowsVersionInfo from the prefix's registry. ReadWindowsVersionInfo opens the NT
 * CurrentVersion key and takes major and minor from the DWORD values when they exist, else from
 * the dotted CurrentVersion text. When neither is there it falls back to ReadWindows9xVersion,
 * which reads the Windows CurrentVersion key. On the NT path it adds the build, the service pack,
 * the product type from ProductOptions and a suite mask that SuiteMaskOf builds by matching
 * ProductSuite's names against kSuites. The parsing helpers read leading decimal digits only.
 */
#include "platform/windows_version.h"

#include <vector>

#include "core/ascii_case.h"
#include "platform/registry.h"
#include "platform/registry_read.h"

namespace updrift {

namespace {

constexpr std::u16string_view kNtCurrentVersion =
    u"Software\\Microsoft\\Windows NT\\CurrentVersion";
constexpr std::u16string_view kWindowsCurrentVersion =
    u"Software\\Microsoft\\Windows\\CurrentVersion";
constexpr std::u16string_view kProductOptions =
    u"System\\CurrentControlSet\\Control\\ProductOptions";

constexpr std::uint32_t kPlatformWindows = 1;
constexpr std::uint32_t kPlatformNt = 2;
constexpr std::uint8_t kWorkstation = 1;

struct SuiteName {
    std::u16string_view name;
    std::uint16_t bit;
};

// The names Windows keeps in ProductSuite and the suite bits they stand for.
constexpr SuiteName kSuites[] = {
    {u"Small Business", 0x0001},
    {u"Enterprise", 0x0002},
    {u"BackOffice", 0x0004},
    {u"CommunicationServer", 0x0008},
    {u"Terminal Server", 0x0010},
    {u"Small Business(Restricted)", 0x0020},
    {u"EmbeddedNT", 0x0040},
    {u"DataCenter", 0x0080},
    {u"Personal", 0x0200},
    {u"Blade", 0x0400},
    {u"Embedded(Restricted)", 0x0800},
    {u"Security Appliance", 0x1000},
    {u"Storage Server", 0x2000},
    {u"Compute Server", 0x4000},
    {u"WH Server", 0x8000},
};

// Leading decimal number of a text; false when it does not start with a digit.
bool LeadingNumber(std::u16string_view text, std::size_t& pos, std::uint32_t& number) {
    // Moves pos past the digits: "10.2" from 0 gives 10 with pos at 2; no digit leaves number 0.
    std::size_t start = pos;
    number = 0;
    while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
        number = number * 10 + static_cast<std::uint32_t>(text[pos] - u'0');
        ++pos;
    }
    return pos > start;
}

// "6.1" or "4.10.2222" into its parts; missing parts stay 0.
bool ParseDottedVersion(std::u16string_view text, std::uint32_t& major, std::uint32_t& minor,
                        std::uint32_t& build) {
    // "4.10.2222" gives 4, 10, 2222; "6" sets only major, and "6.x" sets minor to 0 and leaves
    // build as the caller had it.
    std::size_t pos = 0;
    if (!LeadingNumber(text, pos, major))
        return false;
    if (pos < text.size() && text[pos] == u'.') {
        ++pos;
        LeadingNumber(text, pos, minor);
    }
    if (pos < text.size() && text[pos] == u'.') {
        ++pos;
        LeadingNumber(text, pos, build);
    }
    return true;
}

// Any trailing text is ignored, and text without a leading digit gives 0.
std::uint32_t NumberOf(std::u16string_view text) {
    std::size_t pos = 0;
    std::uint32_t number = 0;
    LeadingNumber(text, pos, number);
    return number;
}

std::uint16_t SuiteMaskOf(const std::vector<unsigned char>& multiString) {
    std::uint16_t mask = 0;
    std::u16string entry;
    // The multi-string data is read as little-endian UTF-16; each zero unit ends a name, which is
    // matched against every table entry, and an odd last byte is dropped.
    for (std::size_t i = 0; i + 1 < multiString.size(); i += 2) {
        char16_t c = static_cast<char16_t>(multiString[i] | (multiString[i + 1] << 8));
        if (c != 0) {
            entry.push_back(c);
            continue;
        }
        for (const auto& suite : kSuites) {
            if (EqualsAsciiNoCase(entry, suite.name))
                mask |= suite.bit;
        }
        entry.clear();
    }
    // A last name with no terminating zero is matched too.
    for (const auto& suite : kSuites) {
        if (!entry.empty() && EqualsAsciiNoCase(entry, suite.name))
            mask |= suite.bit;
    }
    return mask;
}

// A prefix set to a 95-family version keeps it in the Windows key instead.
bool ReadWindows9xVersion(WindowsVersionInfo& info) {
    std::u16string version;
    if (!ReadRegistryText(RegRoot::LocalMachine, kWindowsCurrentVersion, u"VersionNumber",
                          version) ||
        !ParseDottedVersion(version, info.major, info.minor, info.build)) {
        return false;
    }
    // Set only once the number parsed; the SubVersionNumber read that follows is not checked.
    info.platformId = kPlatformWindows;
    ReadRegistryText(RegRoot::LocalMachine, kWindowsCurrentVersion, u"SubVersionNumber",
                     info.servicePack);
    return true;
}

}  // namespace

bool ReadWindowsVersionInfo(WindowsVersionInfo& info) {
    // Cleared first, so a missing NT key returns false with nothing stale in info.
    info = WindowsVersionInfo{};
    RegKey key;
    if (RegOpenKey(RegRoot::LocalMachine, kNtCurrentVersion, key) != kErrorSuccess)
        return false;

    std::u16string text;
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;
    // The DWORD pair takes precedence over the text; a missing minor stays 0.
    if (ReadRegistryDword(RegRoot::LocalMachine, kNtCurrentVersion, u"CurrentMajorVersionNumber",
                          major)) {
        ReadRegistryDword(RegRoot::LocalMachine, kNtCurrentVersion, u"CurrentMinorVersionNumber",
                          minor);
    } else if (!ReadRegistryText(key, u"CurrentVersion", text) ||
               !ParseDottedVersion(text, major, minor, build)) {
        info = WindowsVersionInfo{};
        return ReadWindows9xVersion(info);
    }
    info.major = major;
    info.minor = minor;
    // A build parsed from CurrentVersion is not used; info.build comes only from these values and
    // stays 0 without them.
    if (ReadRegistryText(key, u"CurrentBuildNumber", text) ||
        ReadRegistryText(key, u"CurrentBuild", text)) {
        info.build = NumberOf(text);
    }
    ReadRegistryText(key, u"CSDVersion", info.servicePack);
    info.platformId = kPlatformNt;
    info.extended = true;

    // Workstation unless ProductType is LanmanNt (2) or ServerNT (3), compared ignoring ASCII
    // case.
    info.productType = kWorkstation;
    if (ReadRegistryText(RegRoot::LocalMachine, kProductOptions, u"ProductType", text)) {
        if (EqualsAsciiNoCase(text, u"LanmanNt")) {
            info.productType = 2;
        } else if (EqualsAsciiNoCase(text, u"ServerNT")) {
            info.productType = 3;
        }
    }
    RegKey options;
    std::vector<unsigned char> suites;
    // A missing key or ProductSuite leaves the mask 0 and still returns true.
    if (RegOpenKey(RegRoot::LocalMachine, kProductOptions, options) == kErrorSuccess &&
        ReadRegistryBytes(options, u"ProductSuite", suites)) {
        info.suiteMask = SuiteMaskOf(suites);
    }
    return true;
}

int GetSystemMetricFromPrefix(int /*index*/) {
    return 0;
}

}  // namespace updrift
