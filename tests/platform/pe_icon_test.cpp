// Icons decoded from icon entries and from the first icon group of PE files.
#include <gtest/gtest.h>

#include "platform/icon_resource.h"
#include "support/pe_fixture.h"
#include "support/scratch_env.h"

namespace updrift {
namespace {

namespace fs = std::filesystem;
using test::IcoImage;

// A 5x3 picture (odd width, so every row is padded) with the middle pixel of the top row
// transparent in the mask.
IcoImage Picture(int bits) {
    IcoImage image;
    image.width = 5;
    image.height = 3;
    image.bits = bits;
    image.transparent.assign(15, false);
    image.transparent[2] = true;
    const uint32_t palette[] = {0x101010, 0x204060, 0xA0B0C0, 0xFFEEDD};
    for (int i = 0; i < 15; ++i) {
        if (bits == 1) {
            // With 1 bit per pixel the palette indices alternate 0, 1, 0, 1 across the 15 pixels.
            image.pixels.push_back(i % 2);
        } else if (bits <= 8) {
            // For 4 and 8 bits the indices cycle 0 to 3, so only the first four palette entries
            // are used.
            image.pixels.push_back(i % 4);
        } else {
            // Direct-colour pixels: the high byte cycles 0x00, 0x11, 0x22 with i % 3, and the low
            // 24 bits step by 0x010203; for example i = 4 gives 0x11000000 | 0x050A0F =
            // 0x11050A0F.
            image.pixels.push_back(0x11000000u * (i % 3) | (0x010203u * (i + 1)));
        }
    }
    if (bits <= 8)
        image.palette.assign(palette, palette + (bits == 1 ? 2 : 4));
    return image;
}

// Each depth is encoded as a DIB with its AND mask, decoded, and compared pixel by pixel;
// resourceId stays 0 because the bytes come from no PE resource.
TEST(IconDecodeTest, EveryDepthWithItsMask) {
    for (int bits : {1, 4, 8, 24, 32}) {
        SCOPED_TRACE(bits);
        const IcoImage picture = Picture(bits);
        const std::string dib = test::EncodeDib(picture);
        IconHandle icon =
            DecodeIconEntry(std::span(reinterpret_cast<const uint8_t*>(dib.data()), dib.size()));
        ASSERT_TRUE(icon);
        ASSERT_EQ(icon->width, 5);
        ASSERT_EQ(icon->height, 3);
        ASSERT_EQ(icon->argb.size(), 15u);
        EXPECT_EQ(icon->resourceId, 0);
        for (int i = 0; i < 15; ++i) {
            // Indexed depths are looked up through the palette, while 24- and 32-bit pixels are
            // compared against the raw value.
            uint32_t expected = bits <= 8 ? picture.palette[picture.pixels[i]] : picture.pixels[i];
            // At 32 bits the stored value is expected unchanged, so the masked pixel 2 stays
            // 0x22030609 and pixel 0 keeps its zero alpha as 0x00010203.
            if (bits == 32) {
                // Some pixels carry alpha, so the image's own alpha wins over the mask.
            } else if (picture.transparent[i]) {
                expected = 0;
            } else {
                // Opaque pixels of depths without alpha gain a full 0xFF alpha byte.
                expected |= 0xFF000000u;
            }
            EXPECT_EQ(icon->argb[i], expected) << "pixel " << i;
        }
    }
}

TEST(IconDecodeTest, ThirtyTwoBitsWithoutAlphaUseTheMask) {
    IcoImage picture = Picture(32);
    // Clearing every alpha byte leaves the image with no alpha at all, so the decoder must fall
    // back to the AND mask.
    for (auto& pixel : picture.pixels) pixel &= 0xFFFFFF;
    const std::string dib = test::EncodeDib(picture);
    IconHandle icon =
        DecodeIconEntry(std::span(reinterpret_cast<const uint8_t*>(dib.data()), dib.size()));
    ASSERT_TRUE(icon);
    // Pixel 2 is the one set in the mask, so it comes out fully zero rather than colour plus zero
    // alpha.
    EXPECT_EQ(icon->argb[2], 0u);
    EXPECT_EQ(icon->argb[0], picture.pixels[0] | 0xFF000000u);
    EXPECT_EQ(icon->argb[14], picture.pixels[14] | 0xFF000000u);
}

// The bool parameter is passed through to BuildFixturePe; the instantiation below names true
// "Pe32Plus" and false "Pe32".
class PeIconTest : public ::testing::TestWithParam<bool> {
protected:
    // A failed assertion in SetUp ends the test before its body runs, so a missing windres reports
    // one clear failure.
    void SetUp() override { ASSERT_TRUE(test::WindresAvailable()) << "binutils-mingw-w64 needed"; }
    fs::path Build(const std::string& name) {
        return test::BuildFixturePe(name, GetParam(), env_.Root() / "pe");
    }
    test::ScratchEnv env_;
};

TEST_P(PeIconTest, FirstGroupAtThirtyTwoPixelsSkippingPng) {
    // Group 10 comes first; its PNG entry is passed over for the 24-bit 32x32 one.
    IconHandle icon = ReadFirstIconOfFile(Build("app_with_icon"));
    ASSERT_TRUE(icon);
    ASSERT_EQ(icon->width, 32);
    ASSERT_EQ(icon->height, 32);
    EXPECT_EQ(icon->argb[0], 0u);  // transparent through the mask
    for (int y = 0; y < 32; ++y) {
        // Row 0 starts at x = 1 because the pixel at (0, 0) was checked separately as transparent.
        for (int x = (y == 0 ? 1 : 0); x < 32; ++x) {
            ASSERT_EQ(icon->argb[y * 32 + x], test::FixturePixel(x, y) | 0xFF000000u)
                << x << "," << y;
        }
    }
}

// A requested size of 16 finds an exact entry, while 64 has no match and yields the largest entry,
// 48 pixels wide.
TEST_P(PeIconTest, NearestSizeWhenAnotherIsAsked) {
    PeFile pe;
    ASSERT_TRUE(pe.Open(Build("app_with_icon")));
    IconHandle small = ReadFirstIcon(pe, 16);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width, 16);
    EXPECT_EQ(small->argb[5], 0xFF0000FFu);
    IconHandle large = ReadFirstIcon(pe, 64);
    ASSERT_TRUE(large);
    EXPECT_EQ(large->width, 48);
    EXPECT_EQ(large->argb[0], 0xFF00FF00u);
}

TEST_P(PeIconTest, AlphaIconAndFilesWithoutIcons) {
    IconHandle icon = ReadFirstIconOfFile(Build("icon_only"));
    ASSERT_TRUE(icon);
    ASSERT_EQ(icon->width, 32);
    // Unlike the mask-based icon, this pixel is compared without OR-ing 0xFF, because the entry
    // carries its own alpha.
    EXPECT_EQ(icon->argb[3 * 32 + 7], test::FixturePixel(7, 3));
    // A file with a version resource but no icon group, and a text file that only starts with
    // "MZ", both yield nullptr.
    EXPECT_EQ(ReadFirstIconOfFile(Build("version_full")), nullptr);
    const fs::path text = env_.Root() / "readme.txt";
    test::WriteFileBytes(text, "MZ but not really a program");
    EXPECT_EQ(ReadFirstIconOfFile(text), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Formats, PeIconTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Pe32Plus" : "Pe32"; });

}  // namespace
}  // namespace updrift
