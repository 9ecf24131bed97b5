/*
 * Checks OsDisplayNameFor against a table of version records, where each row holds the platform
 * id, the major and minor numbers, whether the extended record is present, the product type, the
 * suite mask, the service-pack text, the 64-bit flag, the system metrics and the exact name
 * expected. Info copies a row's record fields into a WindowsVersionInfo, and the 64-bit flag and
 * the metrics go to OsDisplayNameFor as separate arguments. The table test walks every row under a
 * trace of its label. The two tests after it cover the basic record ignoring product type and
 * suite, and the limits on service-pack text and on very large version numbers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text.h"
#include "detection/system_identification.h"

namespace updrift {
namespace {

// One table row. `what` labels the row in failure traces, and an empty `expected` means the
// function must return an empty name for that record.
struct OsCase {
    const char* what;
    // Info copies these into platformId, major and minor. The rows use platforms 0 to 3, and the
    // last row shows platform 3 with version 10.0 named the same way as platform 2.
    std::uint32_t platform, major, minor;
    // When false, Info still copies productType and suiteMask, and the XP basic and 5.2 basic rows
    // show that the expected names do not depend on them.
    bool extended;
    std::uint8_t productType;
    std::uint16_t suite;
    // Some names end with this text as given. For 4.0 and 4.10 on platform 1 it is also tested for
    // markers: a leading space before an upper-case B or C gives OSR2, while " c" and "B" do not.
    std::u16string servicePack;
    // Passed as the second argument. In the table it chooses between the 32-bit and 64-bit forms
    // of the Server 2003, Vista and 7 names.
    bool wow64;
    // Passed as the third argument. In these rows the tablet, media center and starter flags
    // change only the XP personal-suite names, and the R2 flag changes only the Server 2003 names.
    SystemMetrics metrics;
    std::u16string expected;
};

// Short aliases keep each row on a line or two. Suite bits are combined with | in the precedence
// rows to show which edition wins.
constexpr std::uint16_t kEnt = kSuiteEnterprise, kDc = kSuiteDatacenter, kEmb = kSuiteEmbedded,
                        kPers = kSuitePersonal, kBlade = kSuiteBlade;
constexpr std::uint8_t kWs = kProductWorkstation, kSrv = kProductServer,
                       kDom = kProductDomainController;

// Sets the four flags and leaves every other field as default-constructed. The rows pass only 1 or
// 0.
SystemMetrics Metrics(int tablet, int media, int starter, int r2) {
    SystemMetrics m;
    m.tabletPc = tablet;
    m.mediaCenter = media;
    m.starter = starter;
    m.serverR2 = r2;
    return m;
}

// The metrics value for rows where no flag is set.
const SystemMetrics kNone{};

// Rows are grouped by family. Precedence rows such as "XP media center wins over the others" set
// several flags at once, so that only the winning one shows up in the expected name.
std::vector<OsCase> Cases() {
    return {
        {"win32s", 0, 3, 11, false, 0, 0, u"", false, kNone, u"Windows 3.11"},
        {"95 OSR2 by B", 1, 4, 0, false, 0, 0, u" B", false, kNone, u"Windows 95 OSR2"},
        {"95 OSR2 by C", 1, 4, 0, false, 0, 0, u" C", false, kNone, u"Windows 95 OSR2"},
        {"95 lower-case c is not OSR2", 1, 4, 0, false, 0, 0, u" c", false, kNone, u"Windows 95"},
        {"95 short SP text", 1, 4, 0, false, 0, 0, u"B", false, kNone, u"Windows 95"},
        {"98 SE", 1, 4, 10, false, 0, 0, u" A ", false, kNone, u"Windows 98 Second Edition"},
        {"98", 1, 4, 10, false, 0, 0, u"", false, kNone, u"Windows 98"},
        {"Me", 1, 4, 90, false, 0, 0, u"", false, kNone, u"Windows Millenium Edition"},
        {"95 family unknown minor", 1, 4, 3, false, 0, 0, u"", false, kNone, u""},
        {"NT4 enterprise server", 2, 4, 0, true, kSrv, kEnt, u"Service Pack 6", false, kNone,
         u"Windows NT 4.0 Server Enterprise Edition"},
        {"NT4 server", 2, 4, 0, true, kSrv, kDc, u"", false, kNone, u"Windows NT 4.0 Server"},
        {"NT4 workstation", 2, 4, 0, true, kWs, kEnt, u"", false, kNone,
         u"Windows NT Workstation 4.0"},
        {"NT4 domain controller", 2, 4, 0, true, kDom, 0, u"", false, kNone, u"Windows NT 4.0"},
        {"NT 3.51 basic", 2, 3, 51, false, 0, 0, u"Service Pack 5", false, kNone,
         u"Windows NT 3.51 Service Pack 5"},
        {"2000 professional", 2, 5, 0, true, kWs, kEnt, u"", false, kNone,
         u"Windows 2000 Professional"},
        {"2000 enterprise and datacenter", 2, 5, 0, true, kSrv, kEnt | kDc, u"", false, kNone,
         u"Windows 2000 Advanced Server"},
        {"2000 datacenter", 2, 5, 0, true, kSrv, kDc, u"", false, kNone,
         u"Windows 2000 Datacenter Server"},
        {"2000 server", 2, 5, 0, true, kSrv, 0, u"", false, kNone, u"Windows 2000 Server"},
        {"2000 domain controller", 2, 5, 0, true, kDom, kEnt, u"", false, kNone,
         u"Windows 2000 Home Edition"},
        {"2000 basic", 2, 5, 0, false, 0, 0, u"Service Pack 4", false, kNone,
         u"Windows 2000 Service Pack 4"},
        {"XP basic", 2, 5, 1, false, 0, 0, u"Service Pack 2", false, kNone,
         u"Windows XP Service Pack 2"},
        {"XP media center wins over the others", 2, 5, 1, true, kWs, kPers, u"SP3", false,
         Metrics(1, 1, 1, 0), u"Windows XP Media Center Edition"},
        {"XP starter before tablet", 2, 5, 1, true, kWs, kPers, u"SP3", false, Metrics(1, 0, 1, 0),
         u"Windows XP Starter Edition"},
        {"XP tablet", 2, 5, 1, true, kWs, kPers, u"SP3", false, Metrics(1, 0, 0, 0),
         u"Windows XP Tablet PC Edition"},
        {"XP home", 2, 5, 1, true, kWs, kPers, u"Service Pack 3", false, kNone,
         u"Windows XP Home Edition Service Pack 3"},
        {"XP professional ignores metrics", 2, 5, 1, true, kWs, 0, u"Service Pack 3", false,
         Metrics(1, 1, 1, 1), u"Windows XP Professional Service Pack 3"},
        {"XP embedded", 2, 5, 1, true, kSrv, kEmb, u"SP1", false, kNone,
         u"Windows XP Embedded Edition SP1"},
        {"XP other product type", 2, 5, 1, true, kSrv, 0, u"SP1", false, kNone, u"Windows XP SP1"},
        {"XP with empty SP keeps the blank", 2, 5, 1, true, kSrv, 0, u"", false, kNone,
         u"Windows XP "},
        {"2003 R2 x64 enterprise", 2, 5, 2, true, kSrv, kEnt, u"", true, Metrics(0, 0, 0, 1),
         u"Windows Server 2003 R2 x64 Enterprise Edition"},
        {"2003 enterprise 32-bit", 2, 5, 2, true, kSrv, kEnt, u"", false, kNone,
         u"Windows Server 2003 Enterprise Edition"},
        {"2003 web wins over enterprise", 2, 5, 2, true, kSrv, kBlade | kEnt | kDc, u"", false,
         kNone, u"Windows Server 2003 Web Edition"},
        {"2003 x64 web", 2, 5, 2, true, kSrv, kBlade, u"", true, kNone,
         u"Windows Server 2003 x64 Web Edition"},
        {"2003 enterprise wins over datacenter", 2, 5, 2, true, kSrv, kEnt | kDc, u"", true, kNone,
         u"Windows Server 2003 x64 Enterprise Edition"},
        {"2003 R2 datacenter", 2, 5, 2, true, kSrv, kDc, u"", false, Metrics(0, 0, 0, 1),
         u"Windows Server 2003 R2 Datacenter Edition"},
        {"2003 x64 datacenter", 2, 5, 2, true, kSrv, kDc, u"", true, kNone,
         u"Windows Server 2003 x64 Datacenter Edition"},
        {"2003 no edition bit", 2, 5, 2, true, kSrv, kEmb, u"", true, Metrics(0, 0, 0, 1),
         u"Windows Server 2003 R2"},
        {"5.2 domain controller", 2, 5, 2, true, kDom, kEnt, u"", true, kNone,
         u"Windows XP Professional x64 Edition"},
        {"5.2 workstation", 2, 5, 2, true, kWs, 0, u"", false, kNone,
         u"Windows XP Professional x64 Edition"},
        {"5.2 basic", 2, 5, 2, false, 0, 0, u"SP2", false, kNone, u"Windows 2003 family"},
        {"5.3", 2, 5, 3, true, kWs, 0, u"", false, kNone, u"Windows 5.3"},
        {"5.7 basic", 2, 5, 7, false, 0, 0, u"", false, kNone, u"Windows 5.7"},
        {"Vista 64-bit", 2, 6, 0, true, kWs, 0, u"", true, kNone, u"Windows Vista 64-bit"},
        {"Vista 32-bit", 2, 6, 0, true, kWs, 0, u"", false, kNone, u"Windows Vista 32-bit"},
        {"7 64-bit", 2, 6, 1, true, kWs, 0, u"Service Pack 1", true, kNone, u"Windows 7 64-bit"},
        {"7 32-bit", 2, 6, 1, true, kWs, 0, u"", false, kNone, u"Windows 7 32-bit"},
        {"8 workstation unnamed", 2, 6, 2, true, kWs, 0, u"", true, kNone, u""},
        {"8.1 workstation unnamed", 2, 6, 3, true, kWs, 0, u"", false, kNone, u""},
        {"6.1 server", 2, 6, 1, true, kSrv, 0, u"", true, kNone, u"Windows Server 2008"},
        {"6.3 server", 2, 6, 3, true, kSrv, kEnt, u"", false, kNone, u"Windows Server 2008"},
        {"6.x domain controller unnamed", 2, 6, 0, true, kDom, 0, u"", false, kNone, u""},
        {"6.x basic", 2, 6, 1, false, 0, 0, u"Service Pack 1", false, kNone,
         u"Windows Longhorn Service Pack 1"},
        {"10.0", 2, 10, 0, true, kWs, 0, u"", true, kNone, u"Windows 10.0"},
        {"7.0 basic", 2, 7, 0, false, 0, 0, u"x", false, kNone, u"Windows 7.0"},
        {"platform 3", 3, 10, 0, true, kWs, 0, u"", false, kNone, u"Windows 10.0"},
    };
}

// Starts from a value-initialised record, so any field not set here is zero. The 64-bit flag and
// the metrics stay outside the record.
WindowsVersionInfo Info(const OsCase& c) {
    WindowsVersionInfo info{};
    info.extended = c.extended;
    info.platformId = c.platform;
    info.major = c.major;
    info.minor = c.minor;
    info.servicePack = c.servicePack;
    info.productType = c.productType;
    info.suiteMask = c.suite;
    return info;
}

// Both sides are converted with Utf16ToUtf8 so that a mismatch prints as readable text, and
// SCOPED_TRACE names the failing row.
TEST(OsDisplayName, EveryRowOfTheTable) {
    for (const OsCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Utf16ToUtf8(OsDisplayNameFor(Info(c), c.wow64, c.metrics)),
                  Utf16ToUtf8(c.expected));
    }
}

TEST(OsDisplayName, TheBasicFormIgnoresWhatOnlyTheExtendedFormCarries) {
    // Without the extended record, product type and suite are not looked at even if filled.
    OsCase c{"", 2, 5, 1, false, kWs, kPers, u"SP2", true, Metrics(1, 1, 1, 1), u""};
    // Minor 1 with the basic record gives the plain XP name followed by the service pack, even
    // though the 64-bit flag is true and every metric is set.
    EXPECT_EQ(OsDisplayNameFor(Info(c), true, c.metrics), u"Windows XP SP2");
    // Moving to 5.2 with a server product type still gives the basic-record family name, and no
    // service pack is appended.
    c.minor = 2;
    c.productType = kSrv;
    EXPECT_EQ(OsDisplayNameFor(Info(c), true, c.metrics), u"Windows 2003 family");
}

TEST(OsDisplayName, ServicePackTextIsCutAndNameStaysWithin254Characters) {
    // A basic XP record, so the name is "Windows XP " followed by the service-pack text.
    OsCase c{"", 2, 5, 1, false, 0, 0, std::u16string(300, u'S'), false, kNone, u""};
    // The service-pack field holds 127 characters.
    EXPECT_EQ(OsDisplayNameFor(Info(c), false, kNone), u"Windows XP " + std::u16string(127, u'S'));

    // A text that stops at a zero unit is read up to it.
    c.servicePack = std::u16string(u"SP3\0garbage", 11);
    EXPECT_EQ(OsDisplayNameFor(Info(c), false, kNone), u"Windows XP SP3");

    // Numbers too large for any real system still give a bounded name.
    c.major = 4294967295u;
    c.minor = 4294967295u;
    std::u16string name = OsDisplayNameFor(Info(c), false, kNone);
    EXPECT_LE(name.size(), kOsNameMaxLength);
    EXPECT_EQ(name, u"Windows 4294967295.4294967295");
}

}  // namespace
}  // namespace updrift
