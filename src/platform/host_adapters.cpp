#include "platform/host_adapters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/if_packet.h>
#endif

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <map>
#include <system_error>

namespace updrift {

namespace fs = std::filesystem;

namespace {

// Link types of /sys/class/net/<if>/type (the kernel's ARPHRD_* numbers).
constexpr long kLinkEther = 1;
constexpr long kLinkPpp = 512;
constexpr long kLinkLoopback = 772;
constexpr long kLinkIeee80211 = 801;

// Returns empty when the file is missing, unreadable or empty, and callers treat empty as absent.
std::string ReadFirstLine(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    if (in)
        std::getline(in, line);
    return line;
}

// Keeps only the last component of the link target, so a target "../../bus/pci" gives "pci"; empty
// when the path is not a readable symlink.
std::string LinkTargetName(const fs::path& link) {
    std::error_code ec;
    fs::path target = fs::read_symlink(link, ec);
    if (ec)
        return {};
    return target.filename().string();
}

// The nearest PCI or USB device from `device` upwards. A USB adapter hangs below a PCI host
// controller, so the nearest bus is the one that describes the adapter.
std::string BusOfDevice(const fs::path& device) {
    std::error_code ec;
    // Resolving the symlink first makes parent_path walk the real device tree; the depth cap and
    // the parent==current test stop the walk at the filesystem root.
    fs::path current = fs::canonical(device, ec);
    if (ec)
        return {};
    for (int depth = 0; depth < 64 && !current.empty(); ++depth) {
        std::string subsystem = LinkTargetName(current / "subsystem");
        if (subsystem == "pci")
            return "PCI";
        if (subsystem == "usb")
            return "USB";
        fs::path parent = current.parent_path();
        if (parent == current)
            break;
        current = parent;
    }
    return {};
}

// The trailing %c makes extra text count as a seventh conversion, so "aa:bb:cc:dd:ee:ff" parses
// while "aa:bb:cc:dd:ee:ffx" and shorter forms fail. %x accepts values above 0xFF, hence the range
// check.
bool ParseHardwareAddress(const std::string& text, std::array<std::uint8_t, 6>& out) {
    unsigned bytes[6];
    char tail = 0;
    if (std::sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x%c", &bytes[0], &bytes[1], &bytes[2], &bytes[3],
                    &bytes[4], &bytes[5], &tail) != 6) {
        return false;
    }
    for (int i = 0; i < 6; ++i) {
        if (bytes[i] > 0xFF)
            return false;
        out[i] = static_cast<std::uint8_t>(bytes[i]);
    }
    return true;
}

}  // namespace

InterfaceTraits ReadInterfaceTraits(const fs::path& sysClassNet, const std::string& name) {
    InterfaceTraits traits;
    const fs::path dir = sysClassNet / name;
    std::error_code ec;

    // Stays -1 when the type file is missing or does not start with a number, which matches none
    // of the link types.
    long linkType = -1;
    std::string typeText = ReadFirstLine(dir / "type");
    if (!typeText.empty()) {
        char* end = nullptr;
        long value = std::strtol(typeText.c_str(), &end, 10);
        if (end != typeText.c_str())
            linkType = value;
    }
    // The wireless markers are tested before the numeric type, so an interface that has them is
    // wireless even when its type reads 1; unlisted types keep the default type.
    if (fs::exists(dir / "wireless", ec) || fs::exists(dir / "phy80211", ec) ||
        linkType == kLinkIeee80211) {
        traits.type = kAdapterTypeWireless;
    } else if (linkType == kLinkEther) {
        traits.type = kAdapterTypeEthernet;
    } else if (linkType == kLinkLoopback) {
        traits.type = kAdapterTypeLoopback;
    } else if (linkType == kLinkPpp) {
        traits.type = kAdapterTypePpp;
    }

    const fs::path device = dir / "device";
    // Interfaces without a device link, such as virtual ones, keep an empty bus and driver.
    if (fs::exists(device, ec)) {
        traits.bus = BusOfDevice(device);
        traits.driver = LinkTargetName(device / "driver");
    }
    return traits;
}

// Example: bus "PCI", Ethernet type and driver "x" give "PCI Ethernet adapter (x)"; an empty bus
// and driver with loopback type give "Virtual Loopback adapter".
std::string DescribeAdapter(const InterfaceTraits& traits) {
    std::string kind;
    switch (traits.type) {
        case kAdapterTypeEthernet:
            kind = "Ethernet adapter";
            break;
        case kAdapterTypeWireless:
            kind = "Wireless adapter";
            break;
        case kAdapterTypeLoopback:
            kind = "Loopback adapter";
            break;
        case kAdapterTypePpp:
            kind = "PPP adapter";
            break;
        default:
            kind = "Network adapter";
            break;
    }
    std::string text = traits.bus.empty() ? "Virtual " + kind : traits.bus + " " + kind;
    if (!traits.driver.empty())
        text += " (" + traits.driver + ")";
    return text;
}

// Returns false only when getifaddrs fails, with `adapters` left empty. haveHardware and
// loopbackFlag run parallel to `adapters` by index.
bool ReadHostAdapters(std::vector<NetworkAdapter>& adapters) {
    adapters.clear();
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;

    std::map<std::string, std::size_t> byName;
    std::vector<bool> haveHardware;
    std::vector<bool> loopbackFlag;
    // New adapters are appended in first-seen order, and the map keyed by base name keeps one
    // adapter per interface.
    auto adapterFor = [&](const char* rawName) -> std::size_t {
        std::string name(rawName);
        // Address labels ("eth0:1") belong to their interface.
        if (auto colon = name.find(':'); colon != std::string::npos)
            name.resize(colon);
        auto found = byName.find(name);
        if (found != byName.end())
            return found->second;
        NetworkAdapter adapter;
        adapter.name = name;
        adapters.push_back(std::move(adapter));
        haveHardware.push_back(false);
        loopbackFlag.push_back(false);
        byName.emplace(name, adapters.size() - 1);
        return adapters.size() - 1;
    };

    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_name == nullptr)
            continue;
        std::size_t index = adapterFor(entry->ifa_name);
        // Checked before the address test, so entries that carry no address still mark the
        // interface as loopback.
        if (entry->ifa_flags & IFF_LOOPBACK)
            loopbackFlag[index] = true;
        if (entry->ifa_addr == nullptr)
            continue;
        if (entry->ifa_addr->sa_family == AF_INET) {
            char text[INET_ADDRSTRLEN] = {};
            const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) {
                adapters[index].ipv4Addresses.emplace_back(text);
            }
        }
#if defined(__linux__)
        if (entry->ifa_addr->sa_family == AF_PACKET) {
            const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
            // At most 6 bytes fit the array; a shorter address leaves the remaining bytes
            // unchanged.
            std::size_t count = std::min<std::size_t>(link->sll_halen, 6);
            std::copy_n(link->sll_addr, count, adapters[index].hardwareAddress.begin());
            haveHardware[index] = true;
        }
#endif
    }
    // Names were copied into std::string, so nothing points into the freed list.
    freeifaddrs(list);

    const fs::path sysClassNet = "/sys/class/net";
    for (std::size_t i = 0; i < adapters.size(); ++i) {
        NetworkAdapter& adapter = adapters[i];
        // Interfaces with no AF_PACKET entry, and every interface on other systems, fall back to
        // the sysfs address file; a parse failure leaves the address as it was.
        if (!haveHardware[i]) {
            ParseHardwareAddress(ReadFirstLine(sysClassNet / adapter.name / "address"),
                                 adapter.hardwareAddress);
        }
        InterfaceTraits traits = ReadInterfaceTraits(sysClassNet, adapter.name);
        // The IFF_LOOPBACK flag overrides whatever type sysfs reported.
        if (loopbackFlag[i])
            traits.type = kAdapterTypeLoopback;
        adapter.type = traits.type;
        adapter.description = DescribeAdapter(traits);
    }

    // if_nametoindex gives 0 for unknown names, which are mapped to UINT_MAX so they sort last;
    // the stable sort keeps getifaddrs order among ties.
    std::stable_sort(adapters.begin(), adapters.end(),
                     [](const NetworkAdapter& a, const NetworkAdapter& b) {
                         unsigned x = if_nametoindex(a.name.c_str());
                         unsigned y = if_nametoindex(b.name.c_str());
                         return (x == 0 ? UINT_MAX : x) < (y == 0 ? UINT_MAX : y);
                     });
    return true;
}

std::vector<std::string> ResolveHostAddresses(std::size_t limit) {
    std::vector<std::string> addresses;
    char hostName[256] = {};
    // Passing size-1 into a zeroed buffer keeps a terminating zero even when the name is
    // truncated.
    if (gethostname(hostName, sizeof hostName - 1) != 0 || hostName[0] == '\0')
        return addresses;

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;  // one answer per address, not one per socket type
    addrinfo* answer = nullptr;
    if (getaddrinfo(hostName, nullptr, &hints, &answer) != 0)
        return addresses;
    // Stops at `limit` addresses, keeps the first occurrence of duplicates, and still frees the
    // answer list when it stops early.
    for (addrinfo* entry = answer; entry != nullptr && addresses.size() < limit;
         entry = entry->ai_next) {
        if (entry->ai_family != AF_INET || entry->ai_addr == nullptr)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
        // Linux hosts map their own name to 127.0.1.1 or 127.0.0.1 in /etc/hosts; no adapter
        // that identifies the computer carries such an address.
        if ((ntohl(address->sin_addr.s_addr) >> 24) == 127)
            continue;
        if (!inet_ntop(AF_INET, &address->sin_addr, text, sizeof text))
            continue;
        if (std::find(addresses.begin(), addresses.end(), text) == addresses.end()) {
            addresses.emplace_back(text);
        }
    }
    freeaddrinfo(answer);
    return addresses;
}

}  // namespace updrift
