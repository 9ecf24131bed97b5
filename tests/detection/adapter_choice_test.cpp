/*
 * Tests how ChooseIdentifyingAdapter picks the network adapter whose hardware address identifies
 * the machine, and how that address is written as text. A helper builds adapters that differ only
 * in the last address byte, so each case names its expected pick by that byte. With host
 * addresses, an adapter qualifies when its first IPv4 address equals, as text, one of the first
 * sixteen host addresses. Without them, an adapter qualifies when its description names PCI or USB
 * in upper case or when its type is wireless. The host test checks only the shape of
 * GetMacAddressText's answer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "detection/system_identification.h"

namespace updrift {
namespace {

// The name and the first five address bytes follow from lastByte or are fixed, so lastByte alone
// tells adapters apart.
NetworkAdapter Adapter(std::string description, std::uint32_t type, std::uint8_t lastByte,
                       std::vector<std::string> addresses) {
    NetworkAdapter adapter;
    adapter.name = "if" + std::to_string(lastByte);
    adapter.description = std::move(description);
    adapter.type = type;
    adapter.hardwareAddress = {0x00, 0x1a, 0x2b, 0xc3, 0xd4, lastByte};
    adapter.ipv4Addresses = std::move(addresses);
    return adapter;
}

struct ChoiceCase {
    const char* what;
    std::vector<NetworkAdapter> adapters;
    std::vector<std::string> hostAddresses;
    int expectedLastByte;  // -1: none qualifies
};

std::vector<ChoiceCase> Cases() {
    const auto eth = kAdapterTypeEthernet;
    const auto wifi = kAdapterTypeWireless;
    const auto loop = kAdapterTypeLoopback;
    return {
        {"host address matches the second adapter's first address",
         {Adapter("PCI Ethernet adapter", eth, 1, {"10.0.0.5"}),
          Adapter("PCI Ethernet adapter", eth, 2, {"192.168.1.20", "10.0.0.7"})},
         {"192.168.1.20"},
         2},
        {"only the adapter's first address counts",
         {Adapter("PCI Ethernet adapter", eth, 1, {"10.0.0.5", "192.168.1.20"}),
          Adapter("Virtual Network adapter", 1, 2, {"192.168.1.20"})},
         {"192.168.1.20"},
         2},
        {"any entry of the host table may match",
         {Adapter("Virtual Network adapter", 1, 1, {"172.17.0.1"}),
          Adapter("Virtual Network adapter", 1, 2, {"10.1.1.1"})},
         {"192.168.1.20", "10.1.1.1"},
         2},
        {"with host addresses the bus does not count",
         {Adapter("PCI Ethernet adapter", eth, 1, {"10.0.0.5"}),
          Adapter("USB Wireless adapter", wifi, 2, {})},
         {"192.168.1.20"},
         -1},
        {"addresses compare exactly as text",
         {Adapter("PCI Ethernet adapter", eth, 1, {"10.0.0.50"})},
         {"10.0.0.5"},
         -1},
        {"no host addresses: a loopback or virtual adapter is passed over for a PCI one",
         {Adapter("Loopback adapter", loop, 1, {"127.0.0.1"}),
          Adapter("Virtual Ethernet adapter (bridge)", eth, 2, {"172.17.0.1"}),
          Adapter("PCI Ethernet adapter (e1000e)", eth, 3, {"10.0.0.5"})},
         {},
         3},
        {"no host addresses: USB qualifies",
         {Adapter("Virtual Network adapter", 1, 1, {}),
          Adapter("USB Ethernet adapter (r8152)", eth, 2, {})},
         {},
         2},
        {"no host addresses: wireless qualifies by type alone",
         {Adapter("Virtual Network adapter", 1, 1, {}), Adapter("Wireless", wifi, 2, {})},
         {},
         2},
        {"no host addresses: the bus names are case-sensitive",
         {Adapter("pci usb Ethernet adapter", eth, 1, {}),
          Adapter("Intel(R) PRO/1000 MT PCI Adapter", eth, 2, {})},
         {},
         2},
        {"no host addresses and nothing on a bus",
         {Adapter("Loopback adapter", loop, 1, {}),
          Adapter("Virtual Ethernet adapter", eth, 2, {})},
         {},
         -1},
        {"no adapters at all", {}, {"10.0.0.5"}, -1},
    };
}

// SCOPED_TRACE labels any failure with the case text. An expected byte below zero means the pick
// must be null.
TEST(AdapterChoice, Table) {
    for (const ChoiceCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        const NetworkAdapter* chosen = ChooseIdentifyingAdapter(c.adapters, c.hostAddresses);
        if (c.expectedLastByte < 0) {
            EXPECT_EQ(chosen, nullptr);
        } else {
            // ASSERT ends the case before a null pick would be dereferenced.
            ASSERT_NE(chosen, nullptr);
            EXPECT_EQ(chosen->hardwareAddress[5], c.expectedLastByte);
        }
    }
}

TEST(AdapterChoice, OnlyTheFirstSixteenHostAddressesCount) {
    std::vector<std::string> host;
    for (int i = 1; i <= 17; ++i) host.push_back("10.0.0." + std::to_string(i));
    std::vector<NetworkAdapter> adapters = {
        Adapter("PCI Ethernet adapter", kAdapterTypeEthernet, 1, {"10.0.0.17"}),
        Adapter("PCI Ethernet adapter", kAdapterTypeEthernet, 2, {"10.0.0.16"})};
    const NetworkAdapter* chosen = ChooseIdentifyingAdapter(adapters, host);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->hardwareAddress[5], 2);
}

// Six bytes give 17 characters: two upper-case hex digits per byte, joined by five dashes. An
// empty address gives kNoAdapterCode.
TEST(AdapterChoice, CodeIsUpperCaseHexPairsJoinedByDashes) {
    EXPECT_EQ(FormatHardwareAddress({0x00, 0x1a, 0x2b, 0xc3, 0xd4, 0x0f}), "00-1A-2B-C3-D4-0F");
    EXPECT_EQ(FormatHardwareAddress({0xff, 0xff, 0xff, 0xff, 0xff, 0xff}), "FF-FF-FF-FF-FF-FF");
    EXPECT_EQ(FormatHardwareAddress({}), kNoAdapterCode);
}

TEST(AdapterChoice, HostCodeIsWellFormedOrEmpty) {
    // Whatever the host has, the answer is a code of six pairs with 1, or nothing with 0.
    std::string code = "stale";
    // code starts as "stale", so the failure branch proves that a result of 0 also clears the
    // text.
    int result = GetMacAddressText(code);
    if (result == 1) {
        ASSERT_EQ(code.size(), 17u);
        // Positions 2, 5, 8, 11 and 14 (i % 3 == 2) must be dashes. Every other position must be a
        // hex digit that is not lower case.
        for (std::size_t i = 0; i < code.size(); ++i) {
            if (i % 3 == 2) {
                EXPECT_EQ(code[i], '-');
            } else {
                EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(code[i])) &&
                            !std::islower(static_cast<unsigned char>(code[i])));
            }
        }
    } else {
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(code.empty());
    }
}

}  // namespace
}  // namespace updrift
