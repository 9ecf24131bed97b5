// PE files for tests, made at test time: resource scripts compiled by windres (binutils for
// mingw-w64) and a small writer of our own that puts resources into a PE32 or PE32+ image.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace updrift::test {

struct PeResource {
    uint16_t type = 0;
    uint16_t id = 0;
    uint16_t language = 0x0409;
    std::string data;
};

// Runs a program (looked up in PATH) with its output sent to `log`; true when it exits with 0.
bool RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& log);
bool WindresAvailable();

// Compiles a resource script with windres; files it names (icons) are looked for in includeDir.
// Only numeric types and names are kept. False (with the tool's output in error) on failure.
bool CompileResourceScript(const std::filesystem::path& rcFile,
                           const std::filesystem::path& includeDir,
                           std::vector<PeResource>& resources, std::string& error);

// The resource section for `resources` (tree of type, id, language; sorted), placed at
// sectionRva. Layout, for tests that damage it: the root directory at offset 0, then the type
// directories, the name directories, the data entries and the data.
std::string BuildResourceSection(const std::vector<PeResource>& resources, uint32_t sectionRva);

inline constexpr uint32_t kFixtureSectionRva = 0x1000;
inline constexpr uint32_t kFixtureSectionFileOffset = 0x200;
// A PE image whose only section is `resourceSection` at kFixtureSectionRva, stored at file
// offset kFixtureSectionFileOffset. An empty section gives an image without resources.
std::string BuildPeImage(std::string_view resourceSection, bool pe32Plus);

// rcFile compiled and written into a PE image at `out`.
bool BuildPeFromScript(const std::filesystem::path& rcFile, const std::filesystem::path& includeDir,
                       bool pe32Plus, const std::filesystem::path& out, std::string& error);

// rcFile compiled by windres and linked into a DLL by the mingw-w64 linker (PE32+).
bool LinkPeFromScript(const std::filesystem::path& rcFile, const std::filesystem::path& includeDir,
                      const std::filesystem::path& workDir, const std::filesystem::path& out,
                      std::string& error);

// One image of an .ico file: a DIB of `bits` per pixel. For 1, 4 and 8 bits `pixels` holds
// palette indices, else 0xAARRGGBB values (alpha written only at 32 bits). `transparent` marks
// the AND-mask bits (empty = all opaque). Rows are given top-down.
struct IcoImage {
    int width = 0;
    int height = 0;
    int bits = 32;
    std::vector<uint32_t> palette;  // 0x00RRGGBB
    std::vector<uint32_t> pixels;
    std::vector<bool> transparent;
    std::string rawOverride;  // when set, stored instead of a DIB (e.g. PNG bytes)
};
std::string EncodeDib(const IcoImage& image);
std::string BuildIcoFile(const std::vector<IcoImage>& images);

// The icons the resource scripts in tests/platform/fixtures/pe name:
//   "single.ico": one 32x32 image of 32 bits with alpha, pixel (x, y) = FixturePixel(x, y);
//   "multi.ico": a 32x32 entry stored as PNG, 16x16 32 bits, 48x48 8 bits, 32x32 4 bits and,
//                last, 32x32 24 bits whose pixel (x, y) is FixturePixel(x, y) made opaque,
//                with the top-left pixel transparent through the mask.
uint32_t FixturePixel(int x, int y);
std::vector<IcoImage> FixtureIcons(const std::string& icoName);

// tests/platform/fixtures/pe/<name>.rc (with the icons above written beside it) built into
// workDir/<name>.dll; empty path and a test failure when the tools fail.
std::filesystem::path BuildFixturePe(const std::string& name, bool pe32Plus,
                                     const std::filesystem::path& workDir);

}  // namespace updrift::test
