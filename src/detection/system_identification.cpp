// System identification fed from the prefix (version, metrics, bitness) and the host (adapters,
// host name).
#include "detection/system_identification.h"

#include "platform/wine_prefix.h"

namespace updrift {

bool IsWow64() {
    return PrefixIs64Bit();
}

int GetOsDisplayName(std::u16string& out) {
    out.clear();
    WindowsVersionInfo info;
    if (!ReadWindowsVersionInfo(info))
        return 0;
    SystemMetrics metrics;
    metrics.tabletPc = GetSystemMetricFromPrefix(SM_TABLETPC);
    metrics.mediaCenter = GetSystemMetricFromPrefix(SM_MEDIACENTER);
    metrics.starter = GetSystemMetricFromPrefix(SM_STARTER);
    metrics.serverR2 = GetSystemMetricFromPrefix(SM_SERVERR2);
    out = OsDisplayNameFor(info, IsWow64(), metrics);
    return 1;
}

int GetMacAddressText(std::string& out) {
    out.clear();
    // A host name that does not resolve leaves the table empty: the choice then goes by bus.
    const std::vector<std::string> hostAddresses = ResolveHostAddresses(kHostAddressTableSize);
    std::vector<NetworkAdapter> adapters;
    if (!ReadHostAdapters(adapters))
        return 0;
    const NetworkAdapter* chosen = ChooseIdentifyingAdapter(adapters, hostAddresses);
    if (chosen == nullptr)
        return 0;
    out = FormatHardwareAddress(chosen->hardwareAddress);
    return 1;
}

}  // namespace updrift
