/*
 * Tests how network adapters are found and described from the Linux sysfs tree. FakeSysfs builds
 * device folders, bus and driver links and class/net entries under a scratch root.
 * ReadInterfaceTraits reads the bus, driver and type of a named interface there, and
 * DescribeAdapter turns those traits into text. Two tests run against the real host:
 * ReadHostAdapters is checked against if_nametoindex and /sys/class/net, and ResolveHostAddresses
 * against its count limit and dotted IPv4 form. These need at least one loopback adapter on the
 * machine.
 */
#include <gtest/gtest.h>

#include <net/if.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/host_adapters.h"
#include "support/scratch_env.h"

namespace updrift {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::ScratchEnv;
using test::WriteFileBytes;

// A small copy of the sysfs layout: devices below <root>/devices, buses in <root>/bus, and
// /sys/class/net entries as links into the device tree, the way the kernel lays them out.
class FakeSysfs {
public:
    // Creates class/net, the four bus folders and drivers up front, so that later links always
    // have a target.
    explicit FakeSysfs(const fs::path& root) : root_(root) {
        fs::create_directories(root_ / "class/net");
        for (const char* bus : {"pci", "usb", "virtio", "platform"}) {
            fs::create_directories(root_ / "bus" / bus);
        }
        fs::create_directories(root_ / "drivers");
    }

    // A device directory below devices/, member of `bus` (empty: none).
    fs::path Device(const std::string& relative, const std::string& bus,
                    const std::string& driver = "") {
        // create_directory_symlink throws if the link already exists, so each device path may be
        // made only once. Parent devices must be made before their children, since they get their
        // own links.
        fs::path dir = root_ / "devices" / relative;
        fs::create_directories(dir);
        if (!bus.empty())
            fs::create_directory_symlink(root_ / "bus" / bus, dir / "subsystem");
        if (!driver.empty()) {
            fs::create_directories(root_ / "drivers" / driver);
            fs::create_directory_symlink(root_ / "drivers" / driver, dir / "driver");
        }
        return dir;
    }

    // An interface below `device` (empty: a virtual one) with the kernel's link type.
    fs::path Interface(const std::string& name, const fs::path& device, int linkType) {
        // Virtual interfaces live under devices/virtual/net with no device link. The type file
        // holds the link-type number followed by a newline.
        fs::path dir =
            device.empty() ? root_ / "devices/virtual/net" / name : device / "net" / name;
        fs::create_directories(dir);
        WriteFileBytes(dir / "type", std::to_string(linkType) + "\n");
        if (!device.empty()) {
            // Both links are relative, so they resolve from inside the fake tree, and a reader
            // following class/net/<name> lands in the device folders and can walk up through their
            // parents.
            fs::create_directory_symlink(fs::relative(device, dir), dir / "device");
        }
        fs::create_directory_symlink(fs::relative(dir, root_ / "class/net"),
                                     root_ / "class/net" / name);
        return dir;
    }

    fs::path ClassNet() const { return root_ / "class/net"; }

private:
    fs::path root_;
};

TEST(HostAdapters, TraitsFromTheSysfsTree) {
    ScratchEnv env;
    FakeSysfs sys(env.Root() / "sys");

    fs::path pciNic = sys.Device("pci0000:00/0000:00:03.0", "pci", "e1000e");
    sys.Interface("enp0s3", pciNic, 1);

    // virtio sits on its own bus below a PCI function: the nearest PCI parent names the bus.
    fs::path virtioFunction = sys.Device("pci0000:00/0000:00:04.0", "pci");
    fs::path virtio = sys.Device("pci0000:00/0000:00:04.0/virtio2", "virtio", "virtio_net");
    (void)virtioFunction;
    sys.Interface("eth0", virtio, 1);

    // A USB adapter hangs below a PCI host controller: the USB interface is nearer.
    sys.Device("pci0000:00/0000:00:14.0", "pci", "xhci_hcd");
    sys.Device("pci0000:00/0000:00:14.0/usb1", "usb", "usb");
    fs::path usbIf = sys.Device("pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0", "usb", "r8152");
    sys.Interface("enx001a2b", usbIf, 1);

    fs::path wifiDevice = sys.Device("pci0000:00/0000:00:1c.0/0000:02:00.0", "pci", "iwlwifi");
    fs::path wlan = sys.Interface("wlp2s0", wifiDevice, 1);
    // The wireless adapters are marked by a phy80211 folder on one and a wireless folder on the
    // other, and both are expected to read as wireless.
    fs::create_directories(wlan / "phy80211");

    fs::path usbWifiDevice =
        sys.Device("pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0", "usb", "rt2800usb");
    fs::path usbWlan = sys.Interface("wlx00c0ca", usbWifiDevice, 1);
    fs::create_directories(usbWlan / "wireless");

    fs::path platformNic = sys.Device("platform/soc/fe300000.ethernet", "platform", "bcmgenet");
    sys.Interface("end0", platformNic, 1);

    sys.Interface("lo", {}, 772);
    sys.Interface("docker0", {}, 1);
    sys.Interface("tun0", {}, 65534);
    sys.Interface("ppp0", {}, 512);

    struct Expect {
        const char* name;
        const char* bus;
        const char* driver;
        std::uint32_t type;
        const char* description;
    };
    // Bus names come back upper-case, while the bus folders are lower-case. The platform-bus NIC
    // has an empty bus and is described as Virtual, but keeps its driver. Types 772, 65534 and 512
    // with no device map to Loopback, Other and PPP, and docker0 with type 1 maps to Ethernet.
    // missing0 does not exist, and it gives empty traits of type Other rather than an error.
    const Expect table[] = {
        {"enp0s3", "PCI", "e1000e", kAdapterTypeEthernet, "PCI Ethernet adapter (e1000e)"},
        {"eth0", "PCI", "virtio_net", kAdapterTypeEthernet, "PCI Ethernet adapter (virtio_net)"},
        {"enx001a2b", "USB", "r8152", kAdapterTypeEthernet, "USB Ethernet adapter (r8152)"},
        {"wlp2s0", "PCI", "iwlwifi", kAdapterTypeWireless, "PCI Wireless adapter (iwlwifi)"},
        {"wlx00c0ca", "USB", "rt2800usb", kAdapterTypeWireless, "USB Wireless adapter (rt2800usb)"},
        {"end0", "", "bcmgenet", kAdapterTypeEthernet, "Virtual Ethernet adapter (bcmgenet)"},
        {"lo", "", "", kAdapterTypeLoopback, "Virtual Loopback adapter"},
        {"docker0", "", "", kAdapterTypeEthernet, "Virtual Ethernet adapter"},
        {"tun0", "", "", kAdapterTypeOther, "Virtual Network adapter"},
        {"ppp0", "", "", kAdapterTypePpp, "Virtual PPP adapter"},
        {"missing0", "", "", kAdapterTypeOther, "Virtual Network adapter"},
    };
    for (const Expect& e : table) {
        SCOPED_TRACE(e.name);
        InterfaceTraits traits = ReadInterfaceTraits(sys.ClassNet(), e.name);
        EXPECT_EQ(traits.bus, e.bus);
        EXPECT_EQ(traits.driver, e.driver);
        EXPECT_EQ(traits.type, e.type);
        EXPECT_EQ(DescribeAdapter(traits), e.description);
    }
}

// Lower-case hex pairs joined by ':', which is 17 characters plus the terminator and fits in 18.
std::string HardwareText(const std::array<std::uint8_t, 6>& a) {
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", a[0], a[1], a[2], a[3], a[4],
                  a[5]);
    return text;
}

TEST(HostAdapters, HostListAgreesWithTheKernel) {
    std::vector<NetworkAdapter> adapters;
    ASSERT_TRUE(ReadHostAdapters(adapters));
    ASSERT_FALSE(adapters.empty());

    unsigned previousIndex = 0;
    bool sawLoopback = false;
    for (const NetworkAdapter& adapter : adapters) {
        SCOPED_TRACE(adapter.name);
        // No adapter name contains ':'.
        EXPECT_EQ(adapter.name.find(':'), std::string::npos);
        unsigned index = if_nametoindex(adapter.name.c_str());
        // Indexes must strictly increase, so the list is sorted by interface index and has no
        // duplicates.
        EXPECT_GT(index, previousIndex) << "adapters come in interface-index order";
        previousIndex = index;

        fs::path sys = fs::path("/sys/class/net") / adapter.name;
        std::string address = ReadFileBytes(sys / "address");
        // Compared only when the address file holds at least 17 characters; interfaces with a
        // shorter or empty address are skipped.
        if (address.size() >= 17) {
            EXPECT_EQ(HardwareText(adapter.hardwareAddress), address.substr(0, 17));
        }
        if (adapter.type == kAdapterTypeLoopback) {
            sawLoopback = true;
            EXPECT_NE(
                std::find(adapter.ipv4Addresses.begin(), adapter.ipv4Addresses.end(), "127.0.0.1"),
                adapter.ipv4Addresses.end());
        }
        // The description must match what the traits read from the real /sys/class/net produce.
        EXPECT_EQ(adapter.description,
                  DescribeAdapter(ReadInterfaceTraits("/sys/class/net", adapter.name)));
    }
    EXPECT_TRUE(sawLoopback);
}

TEST(HostAdapters, ResolvedHostAddressesAreDottedNonLoopbackAndBounded) {
    // Limit 0 must give an empty list.
    for (std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{16}}) {
        std::vector<std::string> addresses = ResolveHostAddresses(limit);
        EXPECT_LE(addresses.size(), limit);
        for (const std::string& a : addresses) {
            unsigned b[4];
            // Exactly four numbers must parse, and the first must not be 127.
            ASSERT_EQ(std::sscanf(a.c_str(), "%u.%u.%u.%u", &b[0], &b[1], &b[2], &b[3]), 4) << a;
            EXPECT_NE(b[0], 127u) << a;
        }
    }
}

}  // namespace
}  // namespace updrift
