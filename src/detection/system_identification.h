// The two facts every scan report carries about the computer: the name of the operating system
// as the prefix reports it, and the hardware address of one network adapter as its code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host_adapters.h"
#include "platform/windows_version.h"

namespace updrift {

// System metric numbers that tell the XP and Server 2003 editions apart.
inline constexpr int SM_TABLETPC = 86;
inline constexpr int SM_MEDIACENTER = 87;
inline constexpr int SM_STARTER = 88;
inline constexpr int SM_SERVERR2 = 89;

struct SystemMetrics {
    int tabletPc = 0;
    int mediaCenter = 0;
    int starter = 0;
    int serverR2 = 0;
};

// Product types and suite bits of the extended version record.
inline constexpr std::uint8_t kProductWorkstation = 1;
inline constexpr std::uint8_t kProductDomainController = 2;
inline constexpr std::uint8_t kProductServer = 3;
inline constexpr std::uint16_t kSuiteEnterprise = 0x0002;
inline constexpr std::uint16_t kSuiteEmbedded = 0x0040;
inline constexpr std::uint16_t kSuiteDatacenter = 0x0080;
inline constexpr std::uint16_t kSuitePersonal = 0x0200;
inline constexpr std::uint16_t kSuiteBlade = 0x0400;

inline constexpr std::size_t kOsNameMaxLength = 254;
inline constexpr std::size_t kServicePackMaxLength = 127;
inline constexpr std::size_t kHostAddressTableSize = 16;
inline constexpr char kNoAdapterCode[] = "00-00-00-00-00-00";

// The display name for a version record (at most 254 characters; empty for systems the table
// does not name). `isWow64` selects the 64-bit wording where the name carries the bitness.
std::u16string OsDisplayNameFor(const WindowsVersionInfo& info, bool isWow64,
                                const SystemMetrics& metrics);

// Whether the prefix is a 64-bit one: the tool then sees itself as a 32-bit program on a 64-bit
// system, the way its names for the systems expect.
bool IsWow64();

// 1 with the prefix's system name in `out` (possibly empty); 0 with `out` empty when the prefix
// has no version information.
int GetOsDisplayName(std::u16string& out);

// The first adapter that qualifies: with host addresses, the one whose first IPv4 address is one
// of them; without, the first on a PCI or USB bus or a wireless one. Only the first 16 host
// addresses count. Null when none qualifies.
const NetworkAdapter* ChooseIdentifyingAdapter(const std::vector<NetworkAdapter>& adapters,
                                               const std::vector<std::string>& hostAddresses);

// "XX-XX-XX-XX-XX-XX" in upper-case hexadecimal.
std::string FormatHardwareAddress(const std::array<std::uint8_t, 6>& address);

// 1 with the chosen adapter's code in `out`; 0 with `out` empty when the adapter list cannot be
// read or no adapter qualifies (the report then uses kNoAdapterCode).
int GetMacAddressText(std::string& out);

}  // namespace updrift
