// The system name table: a pure function of the version record, so every row can be checked
// without a prefix that reports it.
#include <string>

#include "detection/system_identification.h"

namespace updrift {

namespace {

// Widens each byte to one UTF-16 unit. The cast through unsigned char keeps bytes above 127 from
// sign-extending, but only ASCII text such as the digits used here keeps its meaning.
std::u16string Ascii(const char* text) {
    std::u16string out;
    for (; *text; ++text) out.push_back(static_cast<unsigned char>(*text));
    return out;
}

std::u16string Number(std::uint32_t value) {
    return Ascii(std::to_string(value).c_str());
}

// For example, MajorMinor(6, 3) gives u"6.3".
std::u16string MajorMinor(std::uint32_t major, std::uint32_t minor) {
    return Number(major) + u"." + Number(minor);
}

bool Has(std::uint16_t suite, std::uint16_t bit) {
    return (suite & bit) != 0;
}

// 5.2 servers: the base name, then the edition of the first suite bit that has one.
std::u16string Server2003Name(const WindowsVersionInfo& info, bool isWow64,
                              const SystemMetrics& metrics) {
    // The suite bits are checked Blade, Enterprise, Datacenter, so a mask holding both Blade and
    // Enterprise names the Web Edition. With serverR2 nonzero, isWow64 true and Enterprise set,
    // the result is "Windows Server 2003 R2 x64 Enterprise Edition". When no edition bit is set,
    // the base name comes back alone, without " x64".
    std::u16string base =
        metrics.serverR2 != 0 ? u"Windows Server 2003 R2" : u"Windows Server 2003";
    const std::u16string x64 = isWow64 ? u" x64" : u"";
    if (Has(info.suiteMask, kSuiteBlade))
        return base + x64 + u" Web Edition";
    if (Has(info.suiteMask, kSuiteEnterprise))
        return base + x64 + u" Enterprise Edition";
    if (Has(info.suiteMask, kSuiteDatacenter))
        return base + x64 + u" Datacenter Edition";
    return base;
}

std::u16string Nt4Name(const WindowsVersionInfo& info, const std::u16string& sp) {
    const std::u16string version = MajorMinor(info.major, info.minor);
    // Without the extended record, the service-pack text follows a space even when it is empty:
    // for example, "Windows NT 4.0 ".
    if (!info.extended)
        return u"Windows NT " + version + u" " + sp;
    // Major versions 3 and below land here too, so 3.51 reads "Windows NT 3.51 Server". Product
    // types other than server and workstation, such as the domain controller, get the bare
    // "Windows NT 3.51".
    if (info.productType == kProductServer) {
        if (Has(info.suiteMask, kSuiteEnterprise)) {
            return u"Windows NT " + version + u" Server Enterprise Edition";
        }
        return u"Windows NT " + version + u" Server";
    }
    if (info.productType == kProductWorkstation)
        return u"Windows NT Workstation " + version;
    return u"Windows NT " + version;
}

std::u16string Windows2000Name(const WindowsVersionInfo& info, const std::u16string& sp) {
    if (!info.extended)
        return u"Windows 2000 " + sp;
    if (info.productType == kProductWorkstation)
        return u"Windows 2000 Professional";
    if (info.productType == kProductServer) {
        // Enterprise is tested before Datacenter, so a mask with both bits gives "Advanced
        // Server".
        if (Has(info.suiteMask, kSuiteEnterprise))
            return u"Windows 2000 Advanced Server";
        if (Has(info.suiteMask, kSuiteDatacenter))
            return u"Windows 2000 Datacenter Server";
        return u"Windows 2000 Server";
    }
    return u"Windows 2000 Home Edition";
}

std::u16string WindowsXpName(const WindowsVersionInfo& info, const std::u16string& sp,
                             const SystemMetrics& metrics) {
    if (!info.extended)
        return u"Windows XP " + sp;
    if (info.productType == kProductWorkstation) {
        // A workstation without the Personal bit is Professional. With that bit, the Media Center,
        // Starter and Tablet PC metrics are tried in that order, and the first nonzero one names
        // the edition.
        if (!Has(info.suiteMask, kSuitePersonal))
            return u"Windows XP Professional " + sp;
        if (metrics.mediaCenter != 0)
            return u"Windows XP Media Center Edition";
        if (metrics.starter != 0)
            return u"Windows XP Starter Edition";
        if (metrics.tabletPc != 0)
            return u"Windows XP Tablet PC Edition";
        return u"Windows XP Home Edition " + sp;
    }
    if (Has(info.suiteMask, kSuiteEmbedded))
        return u"Windows XP Embedded Edition " + sp;
    return u"Windows XP " + sp;
}

std::u16string Nt5Name(const WindowsVersionInfo& info, bool isWow64, const std::u16string& sp,
                       const SystemMetrics& metrics) {
    switch (info.minor) {
        case 0:
            return Windows2000Name(info, sp);
        case 1:
            return WindowsXpName(info, sp, metrics);
        // For 5.2, the x64 workstation name does not depend on isWow64. Only the server product
        // type goes through the Server 2003 table.
        case 2:
            if (!info.extended)
                return u"Windows 2003 family";
            if (info.productType == kProductServer)
                return Server2003Name(info, isWow64, metrics);
            return u"Windows XP Professional x64 Edition";
        default:
            // Minor versions the table does not know fall back to digits: for example, 5.3 gives
            // "Windows 5.3".
            return u"Windows " + MajorMinor(5, info.minor);
    }
}

std::u16string Nt6Name(const WindowsVersionInfo& info, bool isWow64, const std::u16string& sp) {
    if (!info.extended)
        return u"Windows Longhorn " + sp;
    // Workstations from 6.2 on and every non-server, non-workstation type give an empty name.
    // Servers give "Windows Server 2008" for any 6.x minor.
    switch (info.productType) {
        case kProductWorkstation:
            if (info.minor == 0)
                return isWow64 ? u"Windows Vista 64-bit" : u"Windows Vista 32-bit";
            if (info.minor == 1)
                return isWow64 ? u"Windows 7 64-bit" : u"Windows 7 32-bit";
            return u"";  // newer workstations are not named
        case kProductServer:
            return u"Windows Server 2008";
        default:
            return u"";
    }
}

std::u16string Windows9xName(const WindowsVersionInfo& info, const std::u16string& sp) {
    // The 9x names depend on the second unit of the service-pack text. For example, u" C" has 'C'
    // there and gives "Windows 95 OSR2". Text shorter than two units reads as '\0', which matches
    // no letter.
    const char16_t second = sp.size() >= 2 ? sp[1] : u'\0';
    switch (info.minor) {
        case 0:
            return (second == u'B' || second == u'C') ? u"Windows 95 OSR2" : u"Windows 95";
        case 10:
            return second == u'A' ? u"Windows 98 Second Edition" : u"Windows 98";
        case 90:
            return u"Windows Millenium Edition";
        default:
            return u"";
    }
}

}  // namespace

std::u16string OsDisplayNameFor(const WindowsVersionInfo& info, bool isWow64,
                                const SystemMetrics& metrics) {
    // The service-pack text stops at its first zero and holds at most 127 characters.
    std::u16string sp = info.servicePack.substr(0, info.servicePack.find(u'\0'));
    if (sp.size() > kServicePackMaxLength)
        sp.resize(kServicePackMaxLength);

    std::u16string name;
    // Platform 1 goes to the 9x table and platform 2 to the NT tables by major version. Any other
    // platform gets the generic form: for example, major 10, minor 0 gives "Windows 10.0".
    if (info.platformId == 1) {
        name = Windows9xName(info, sp);
    } else if (info.platformId == 2) {
        if (info.major <= 4) {
            name = Nt4Name(info, sp);
        } else if (info.major == 5) {
            name = Nt5Name(info, isWow64, sp, metrics);
        } else if (info.major == 6) {
            name = Nt6Name(info, isWow64, sp);
        } else {
            name = u"Windows " + MajorMinor(info.major, info.minor);
        }
    } else {
        name = u"Windows " + MajorMinor(info.major, info.minor);
    }
    // The 254-unit cut applies to every branch, the generic digits included.
    if (name.size() > kOsNameMaxLength)
        name.resize(kOsNameMaxLength);
    return name;
}

}  // namespace updrift
