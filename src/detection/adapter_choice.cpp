// Which adapter identifies the computer: a pure choice over the adapter list, so it is checked
// without the host's own interfaces.
#include <algorithm>
#include <cstdio>

#include "detection/system_identification.h"

namespace updrift {

const NetworkAdapter* ChooseIdentifyingAdapter(const std::vector<NetworkAdapter>& adapters,
                                               const std::vector<std::string>& hostAddresses) {
    const std::size_t tableSize = std::min(hostAddresses.size(), kHostAddressTableSize);
    const auto tableBegin = hostAddresses.begin();
    const auto tableEnd = hostAddresses.begin() + static_cast<std::ptrdiff_t>(tableSize);

    for (const NetworkAdapter& adapter : adapters) {
        bool qualifies = false;
        if (tableSize > 0) {
            // Only the adapter's first address counts: that is the one the host name points at.
            qualifies = !adapter.ipv4Addresses.empty() &&
                        std::find(tableBegin, tableEnd, adapter.ipv4Addresses.front()) != tableEnd;
        } else {
            qualifies = adapter.description.find("PCI") != std::string::npos ||
                        adapter.description.find("USB") != std::string::npos ||
                        adapter.type == kAdapterTypeWireless;
        }
        if (qualifies)
            return &adapter;
    }
    return nullptr;
}

std::string FormatHardwareAddress(const std::array<std::uint8_t, 6>& address) {
    char text[18] = {};
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", address[0], address[1],
                  address[2], address[3], address[4], address[5]);
    return text;
}

}  // namespace updrift
