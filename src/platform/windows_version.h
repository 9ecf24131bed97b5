// The Windows version that the prefix reports to its programs, read from its registry the way
// the version query of the system answers it.
#pragma once

#include <cstdint>
#include <string>

namespace updrift {

struct WindowsVersionInfo {
    bool extended = false;  // suite mask and product type are known
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;
    std::uint32_t platformId = 0;  // 1: 95 family, 2: NT
    std::u16string servicePack;    // e.g. "Service Pack 1", empty when none
    std::uint16_t suiteMask = 0;
    std::uint8_t productType = 0;  // 1 workstation, 2 domain controller, 3 server
};

// Fills `info` from HKLM "Software\Microsoft\Windows NT\CurrentVersion" and
// "System\CurrentControlSet\Control\ProductOptions". False (and `info` cleared) when the prefix
// holds no version.
bool ReadWindowsVersionInfo(WindowsVersionInfo& info);

// A system metric as the prefix answers it. Wine answers 0 for the edition metrics
// (tablet PC 86, media center 87, starter 88, server R2 89); so do we for every index.
int GetSystemMetricFromPrefix(int index);

}  // namespace updrift
