// The host's network adapters and addresses, as the system identification needs them: the
// Linux interfaces (getifaddrs) described from /sys/class/net, and the IPv4 addresses that the
// host name resolves to.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace updrift {

// Adapter types, numbered as the adapter list of the tool's protocol numbers them.
inline constexpr std::uint32_t kAdapterTypeOther = 1;
inline constexpr std::uint32_t kAdapterTypeEthernet = 6;
inline constexpr std::uint32_t kAdapterTypePpp = 23;
inline constexpr std::uint32_t kAdapterTypeLoopback = 24;
inline constexpr std::uint32_t kAdapterTypeWireless = 71;

struct NetworkAdapter {
    std::string name;         // interface name, e.g. "eth0"
    std::string description;  // names the bus ("PCI ...", "USB ...") when the device sits on one
    std::uint32_t type = kAdapterTypeOther;
    std::array<std::uint8_t, 6> hardwareAddress{};
    std::vector<std::string> ipv4Addresses;  // dotted texts, in the order the host lists them
};

// What /sys/class/net tells about one interface.
struct InterfaceTraits {
    std::string bus;     // "PCI", "USB" or empty for virtual devices
    std::string driver;  // kernel driver name, may be empty
    std::uint32_t type = kAdapterTypeOther;
};

// Reads <sysClassNet>/<name>: the bus is the nearest PCI or USB device among the interface's
// device and its parents; wireless when "wireless" or "phy80211" exists, else by the link type.
InterfaceTraits ReadInterfaceTraits(const std::filesystem::path& sysClassNet,
                                    const std::string& name);

// The description an adapter of these traits carries, e.g. "PCI Ethernet adapter (e1000e)".
std::string DescribeAdapter(const InterfaceTraits& traits);

// All interfaces of the host in interface-index order. False when the list cannot be read.
bool ReadHostAdapters(std::vector<NetworkAdapter>& adapters);

// The IPv4 addresses the host name resolves to, in the resolver's order, without repeats and
// without loopback addresses (127.0.0.0/8), at most `limit` of them. Empty when there is no host
// name or it does not resolve.
std::vector<std::string> ResolveHostAddresses(std::size_t limit);

}  // namespace updrift
