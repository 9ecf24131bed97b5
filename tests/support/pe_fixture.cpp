/*
 * Builds Windows PE test files on a Linux host. mingw-w64 windres compiles a resource script into
 * a .res file, whose entries are parsed into PeResource records. BuildResourceSection lays those
 * out as a resource directory tree, and BuildPeImage wraps it into a minimal PE32 or PE32+ image
 * with one .rsrc section. LinkPeFromScript instead has windres emit COFF and ld link a DLL. Icon
 * files for the scripts are generated from IcoImage records by EncodeDib and BuildIcoFile.
 * Multi-byte values are written little-endian, and the Put helpers grow the buffer with zeros when
 * writing past its end.
 */
#include "support/pe_fixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <tuple>

#include <gtest/gtest.h>

#include "support/scratch_env.h"

extern char** environ;

namespace updrift::test {

namespace fs = std::filesystem;

namespace {

// Writes little-endian at `at` and zero-fills a shorter string first, so header fields can be set
// in any order.
void Put16(std::string& out, std::size_t at, uint16_t v) {
    if (out.size() < at + 2)
        out.resize(at + 2, '\0');
    out[at] = static_cast<char>(v & 0xFF);
    out[at + 1] = static_cast<char>(v >> 8);
}
void Put32(std::string& out, std::size_t at, uint32_t v) {
    Put16(out, at, static_cast<uint16_t>(v));
    Put16(out, at + 2, static_cast<uint16_t>(v >> 16));
}
void Put64(std::string& out, std::size_t at, uint64_t v) {
    Put32(out, at, static_cast<uint32_t>(v));
    Put32(out, at + 4, static_cast<uint32_t>(v >> 32));
}
void Append16(std::string& out, uint16_t v) {
    Put16(out, out.size(), v);
}
void Append32(std::string& out, uint32_t v) {
    Put32(out, out.size(), v);
}

// Reads little-endian; the caller keeps at + 2 within `in`.
uint16_t Get16(std::string_view in, std::size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(in[at]) |
                                 (static_cast<unsigned char>(in[at + 1]) << 8));
}
uint32_t Get32(std::string_view in, std::size_t at) {
    return Get16(in, at) | (static_cast<uint32_t>(Get16(in, at + 2)) << 16);
}

// Rounds up to a multiple of alignment: AlignUp(13, 4) is 16 and AlignUp(16, 4) stays 16.
std::size_t AlignUp(std::size_t value, std::size_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

// A type or name field of a .res header: 0xFFFF and an id, or a zero-terminated string.
// Returns the position after it; `id` is -1 for a string.
std::size_t ReadResId(std::string_view res, std::size_t at, long& id) {
    if (Get16(res, at) == 0xFFFF) {
        id = Get16(res, at + 2);
        return at + 4;
    }
    // String names are UTF-16, so the scan steps two bytes at a time to the zero unit and returns
    // the position past it.
    id = -1;
    while (Get16(res, at) != 0) at += 2;
    return at + 2;
}

// posix_spawnp finds this cross windres through PATH.
const char* Windres() {
    return "x86_64-w64-mingw32-windres";
}

bool RunWindres(const fs::path& rcFile, const fs::path& includeDir, const fs::path& out,
                const char* format, std::string& error) {
    // windres output goes to `out` plus ".log", and that log becomes the error text on failure.
    fs::path log = out;
    log += ".log";
    // cpp from gcc is the preprocessor; the mingw-w64 compiler need not be installed.
    std::vector<std::string> argv = {
        Windres(), "--preprocessor=cpp", "-I", includeDir.string(), rcFile.string(), "-O", format,
        "-o",      out.string()};
    if (!RunProgram(argv, log)) {
        error = "windres failed on " + rcFile.string() + ": " + ReadFileBytes(log);
        return false;
    }
    return true;
}

}  // namespace

// Sends standard output to the log file. File actions run in order, so stderr is duplicated only
// after stdout points at the log. Stdin reads /dev/null so no tool waits for input. Returns true
// only for exit code 0, and false on spawn or wait errors.
bool RunProgram(const std::vector<std::string>& argv, const fs::path& log) {
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Both tools must run, because RunWindres uses cpp as windres's preprocessor.
bool WindresAvailable() {
    return RunProgram({Windres(), "--version"}, "/dev/null") &&
           RunProgram({"cpp", "--version"}, "/dev/null");
}

bool CompileResourceScript(const fs::path& rcFile, const fs::path& includeDir,
                           std::vector<PeResource>& resources, std::string& error) {
    // Clears `resources`, then refills it from the compiled .res. Returns false with `error` set
    // when windres fails or an entry runs past the end of the file.
    resources.clear();
    // The .res file is written into includeDir and named after the script.
    fs::path resFile = includeDir / (rcFile.stem().string() + ".res");
    if (!RunWindres(rcFile, includeDir, resFile, "res", error))
        return false;
    const std::string res = ReadFileBytes(resFile);
    std::size_t at = 0;
    // Each .res entry starts with DataSize and HeaderSize, then the type and name fields, padded
    // to 4 bytes. DataVersion (4 bytes) and MemoryFlags (2 bytes) come next, which puts LanguageId
    // at field + 6. The data follows the header, and the next entry starts at the following 4-byte
    // boundary.
    while (at + 8 <= res.size()) {
        const uint32_t dataSize = Get32(res, at);
        const uint32_t headerSize = Get32(res, at + 4);
        long type = 0, name = 0;
        std::size_t field = ReadResId(res, at + 8, type);
        field = ReadResId(res, field, name);
        field = AlignUp(field, 4);
        const uint16_t language = Get16(res, field + 6);
        if (at + headerSize + dataSize > res.size()) {
            error = "truncated .res from windres";
            return false;
        }
        // Entries without data are skipped, as are those with a string type or name, since
        // PeResource holds only numeric ids.
        if (dataSize > 0 && type >= 0 && name >= 0) {
            resources.push_back({static_cast<uint16_t>(type), static_cast<uint16_t>(name), language,
                                 res.substr(at + headerSize, dataSize)});
        }
        at = AlignUp(at + headerSize + dataSize, 4);
    }
    return true;
}

std::string BuildResourceSection(const std::vector<PeResource>& input, uint32_t sectionRva) {
    std::vector<PeResource> resources = input;
    // Sorting by type, id and language sets the order in which directory entries are written.
    // stable_sort keeps input order among exact duplicates.
    std::stable_sort(resources.begin(), resources.end(), [](const auto& a, const auto& b) {
        return std::tie(a.type, a.id, a.language) < std::tie(b.type, b.id, b.language);
    });
    // Maps type to id to the sorted indexes of that id's resources, one per language. std::map
    // keeps the keys ascending.
    std::map<uint16_t, std::map<uint16_t, std::vector<std::size_t>>> tree;
    for (std::size_t i = 0; i < resources.size(); ++i) {
        tree[resources[i].type][resources[i].id].push_back(i);
    }
    // A resource directory is a 16-byte header followed by 8-byte entries.
    auto directorySize = [](std::size_t entries) { return 16 + 8 * entries; };

    // Offsets first: root, type directories, name directories, data entries, data.
    std::size_t cursor = directorySize(tree.size());
    std::map<uint16_t, std::size_t> typeOffset;
    for (const auto& [type, names] : tree) {
        typeOffset[type] = cursor;
        cursor += directorySize(names.size());
    }
    std::map<std::pair<uint16_t, uint16_t>, std::size_t> nameOffset;
    for (const auto& [type, names] : tree) {
        for (const auto& [id, languages] : names) {
            nameOffset[{type, id}] = cursor;
            cursor += directorySize(languages.size());
        }
    }
    std::vector<std::size_t> entryOffset(resources.size());
    for (std::size_t i = 0; i < resources.size(); ++i) {
        entryOffset[i] = cursor;
        cursor += 16;
    }
    std::vector<std::size_t> dataOffset(resources.size());
    for (std::size_t i = 0; i < resources.size(); ++i) {
        cursor = AlignUp(cursor, 8);
        dataOffset[i] = cursor;
        cursor += resources[i].data.size();
    }

    // The zero-filled buffer already has its final size, so every write lands at a precomputed
    // offset.
    std::string out(cursor, '\0');
    // Only the id-entry count at offset 14 is set; the named-entry count and the other header
    // fields stay zero.
    auto writeDirectory = [&](std::size_t at, std::size_t count) { Put16(out, at + 14, count); };
    writeDirectory(0, tree.size());
    std::size_t slot = 16;
    for (const auto& [type, names] : tree) {
        Put32(out, slot, type);
        // The high bit marks the offset as a subdirectory rather than a data entry.
        Put32(out, slot + 4, 0x80000000u | typeOffset[type]);
        slot += 8;
        writeDirectory(typeOffset[type], names.size());
        std::size_t nameSlot = typeOffset[type] + 16;
        for (const auto& [id, languages] : names) {
            const std::size_t dir = nameOffset[{type, id}];
            Put32(out, nameSlot, id);
            Put32(out, nameSlot + 4, 0x80000000u | dir);
            nameSlot += 8;
            writeDirectory(dir, languages.size());
            std::size_t languageSlot = dir + 16;
            for (std::size_t index : languages) {
                Put32(out, languageSlot, resources[index].language);
                // Language entries point at data entries without the high bit.
                Put32(out, languageSlot + 4, entryOffset[index]);
                languageSlot += 8;
                // A data entry holds the data's RVA, which is the section RVA plus its offset,
                // followed by its size. Code page and reserved stay zero.
                Put32(out, entryOffset[index], sectionRva + dataOffset[index]);
                Put32(out, entryOffset[index] + 4, resources[index].data.size());
                std::memcpy(out.data() + dataOffset[index], resources[index].data.data(),
                            resources[index].data.size());
            }
        }
    }
    return out;
}

std::string BuildPeImage(std::string_view section, bool pe32Plus) {
    constexpr uint32_t kFileAlignment = 0x200;
    constexpr uint32_t kSectionAlignment = 0x1000;
    // Headers are written into a zero-filled prefix of kFixtureSectionFileOffset bytes. The
    // section data is appended after it, which is also what SizeOfHeaders and PointerToRawData
    // state.
    std::string image(kFixtureSectionFileOffset, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    // e_lfanew at 0x3C points to the PE signature at 0x40. The COFF file header follows at 0x44,
    // and the optional header comes 20 bytes later.
    Put32(image, 0x3C, 0x40);
    std::memcpy(image.data() + 0x40, "PE\0\0", 4);
    const std::size_t fileHeader = 0x44;
    // The PE32+ optional header is 16 bytes longer: a 64-bit image base replaces BaseOfData, and
    // the four stack and heap sizes widen to 8 bytes.
    const uint16_t optionalSize = pe32Plus ? 240 : 224;
    Put16(image, fileHeader, pe32Plus ? 0x8664 : 0x014C);
    // An empty section gives a section count of 0, so the image has headers only.
    Put16(image, fileHeader + 2, section.empty() ? 0 : 1);
    Put16(image, fileHeader + 16, optionalSize);
    Put16(image, fileHeader + 18, pe32Plus ? 0x2022 : 0x2102);
    const std::size_t opt = fileHeader + 20;
    Put16(image, opt, pe32Plus ? 0x20B : 0x10B);
    Put32(image, opt + 32, kSectionAlignment);
    Put32(image, opt + 36, kFileAlignment);
    Put16(image, opt + 40, 6);
    Put16(image, opt + 48, 6);
    // SizeOfImage is the section RVA plus the section size rounded up to 0x1000.
    Put32(image, opt + 56, kFixtureSectionRva + AlignUp(section.size(), kSectionAlignment));
    Put32(image, opt + 60, kFixtureSectionFileOffset);
    Put16(image, opt + 68, 2);  // GUI
    if (pe32Plus) {
        Put64(image, opt + 24, 0x180000000ull);
        Put64(image, opt + 72, 0x100000);
        Put64(image, opt + 80, 0x1000);
        Put64(image, opt + 88, 0x100000);
        Put64(image, opt + 96, 0x1000);
        Put32(image, opt + 108, 16);
    } else {
        Put32(image, opt + 28, 0x10000000);
        Put32(image, opt + 72, 0x100000);
        Put32(image, opt + 76, 0x1000);
        Put32(image, opt + 80, 0x100000);
        Put32(image, opt + 84, 0x1000);
        Put32(image, opt + 92, 16);
    }
    // Data directories begin at 112 (PE32+) or 96 (PE32), and entry 2 is the resource table.
    const std::size_t directories = opt + (pe32Plus ? 112 : 96);
    const std::size_t sectionTable = opt + optionalSize;
    if (!section.empty()) {
        Put32(image, directories + 2 * 8, kFixtureSectionRva);
        Put32(image, directories + 2 * 8 + 4, section.size());
        // The section header holds the name, VirtualSize at 8, VirtualAddress at 12, SizeOfRawData
        // at 16, PointerToRawData at 20 and Characteristics at 36.
        std::memcpy(image.data() + sectionTable, ".rsrc", 5);
        Put32(image, sectionTable + 8, section.size());
        Put32(image, sectionTable + 12, kFixtureSectionRva);
        Put32(image, sectionTable + 16, AlignUp(section.size(), kFileAlignment));
        Put32(image, sectionTable + 20, kFixtureSectionFileOffset);
        Put32(image, sectionTable + 36, 0x40000040u);  // initialised data, readable
        image.append(section);
        // The file is padded to the 0x200 file alignment so that it matches SizeOfRawData.
        image.resize(AlignUp(image.size(), kFileAlignment), '\0');
    }
    return image;
}

bool BuildPeFromScript(const fs::path& rcFile, const fs::path& includeDir, bool pe32Plus,
                       const fs::path& out, std::string& error) {
    std::vector<PeResource> resources;
    if (!CompileResourceScript(rcFile, includeDir, resources, error))
        return false;
    // No resources means no section, and BuildPeImage then emits headers only.
    std::string section =
        resources.empty() ? std::string() : BuildResourceSection(resources, kFixtureSectionRva);
    WriteFileBytes(out, BuildPeImage(section, pe32Plus));
    return true;
}

bool LinkPeFromScript(const fs::path& rcFile, const fs::path& includeDir, const fs::path& workDir,
                      const fs::path& out, std::string& error) {
    // The object file and ld's log go to workDir; ld, rather than BuildPeImage, lays out the DLL.
    fs::path object = workDir / (rcFile.stem().string() + ".o");
    if (!RunWindres(rcFile, includeDir, object, "coff", error))
        return false;
    fs::path log = workDir / (rcFile.stem().string() + ".ld.log");
    if (!RunProgram(
            {"x86_64-w64-mingw32-ld", "--dll", "--entry", "0", "-o", out.string(), object.string()},
            log)) {
        error = "ld failed: " + ReadFileBytes(log);
        return false;
    }
    return true;
}

std::string EncodeDib(const IcoImage& image) {
    // A non-empty rawOverride is emitted as it stands, with no DIB header or mask.
    if (!image.rawOverride.empty())
        return image.rawOverride;
    const std::size_t w = image.width, h = image.height;
    std::string out;
    // Writes the 40-byte BITMAPINFOHEADER. The height is doubled to cover both the colour rows and
    // the AND mask. There is one plane, no compression, and a palette count only for 8 bits or
    // fewer.
    Append32(out, 40);
    Append32(out, image.width);
    Append32(out, image.height * 2);
    Append16(out, 1);
    Append16(out, image.bits);
    Append32(out, 0);  // BI_RGB
    Append32(out, 0);
    Append32(out, 0);
    Append32(out, 0);
    Append32(out, image.bits <= 8 ? image.palette.size() : 0);
    Append32(out, 0);
    if (image.bits <= 8) {
        for (uint32_t color : image.palette) Append32(out, color & 0xFFFFFF);
    }
    // Each row is rounded up to 4 bytes. For example, 48 pixels at 8 bits take 48 bytes, a
    // 16-pixel mask row takes 4, and a 48-pixel mask row takes 8.
    const std::size_t colorStride = (w * image.bits + 31) / 32 * 4;
    const std::size_t maskStride = (w + 31) / 32 * 4;
    std::string colors(colorStride * h, '\0');
    std::string mask(maskStride * h, '\0');
    for (std::size_t y = 0; y < h; ++y) {
        // DIB rows are stored bottom-up, so input row 0 goes to the last stored row.
        const std::size_t row = h - 1 - y;  // stored bottom-up
        for (std::size_t x = 0; x < w; ++x) {
            const uint32_t v = image.pixels[y * w + x];
            char* line = colors.data() + row * colorStride;
            switch (image.bits) {
                case 1:
                    // 1-bit and 4-bit pixels pack from the high bits; at 4 bits, an even x takes
                    // the upper nibble.
                    line[x / 8] = static_cast<char>(line[x / 8] | ((v & 1) << (7 - x % 8)));
                    break;
                case 4:
                    line[x / 2] = static_cast<char>(line[x / 2] | ((v & 0xF) << (x % 2 ? 0 : 4)));
                    break;
                case 8:
                    line[x] = static_cast<char>(v);
                    break;
                case 24:
                    line[x * 3] = static_cast<char>(v);
                    line[x * 3 + 1] = static_cast<char>(v >> 8);
                    line[x * 3 + 2] = static_cast<char>(v >> 16);
                    break;
                case 32:
                    line[x * 4] = static_cast<char>(v);
                    line[x * 4 + 1] = static_cast<char>(v >> 8);
                    line[x * 4 + 2] = static_cast<char>(v >> 16);
                    line[x * 4 + 3] = static_cast<char>(v >> 24);
                    break;
            }
            // A set mask bit marks a transparent pixel. Without a transparent vector the mask
            // stays all zero.
            if (!image.transparent.empty() && image.transparent[y * w + x]) {
                char* maskLine = mask.data() + row * maskStride;
                maskLine[x / 8] = static_cast<char>(maskLine[x / 8] | (1 << (7 - x % 8)));
            }
        }
    }
    // The output order is header and palette, then colour rows, then mask rows.
    return out + colors + mask;
}

std::string BuildIcoFile(const std::vector<IcoImage>& images) {
    std::string out;
    // The ICONDIR holds reserved 0, type 1 and the image count. One 16-byte entry per image
    // follows, then the image data in the same order.
    Append16(out, 0);
    Append16(out, 1);
    Append16(out, images.size());
    std::vector<std::string> blobs;
    for (const auto& image : images) blobs.push_back(EncodeDib(image));
    // Image data starts after the directory; with five images that is 6 + 16 × 5 = 86.
    std::size_t offset = 6 + 16 * images.size();
    for (std::size_t i = 0; i < images.size(); ++i) {
        const auto& image = images[i];
        // Width and height are single bytes, and 256 or more is written as 0.
        out.push_back(static_cast<char>(image.width >= 256 ? 0 : image.width));
        out.push_back(static_cast<char>(image.height >= 256 ? 0 : image.height));
        // The colour count is 2 or 16 for 1-bit or 4-bit images and 0 otherwise.
        out.push_back(static_cast<char>(image.bits <= 4 ? (1 << image.bits) : 0));
        out.push_back('\0');
        Append16(out, 1);
        Append16(out, image.bits);
        Append32(out, blobs[i].size());
        Append32(out, offset);
        offset += blobs[i].size();
    }
    for (const auto& blob : blobs) out += blob;
    return out;
}

uint32_t FixturePixel(int x, int y) {
    // Packs alpha 0x80 + x, red x·7, green y·5 and blue (x + y) & 0xFF. For x and y below 32 each
    // channel fits its byte: (31, 31) gives alpha 0x9F, red 217, green 155 and blue 62.
    return (static_cast<uint32_t>(0x80 + x) << 24) | (static_cast<uint32_t>(x * 7) << 16) |
           (static_cast<uint32_t>(y * 5) << 8) | static_cast<uint32_t>((x + y) & 0xFF);
}

std::vector<IcoImage> FixtureIcons(const std::string& icoName) {
    auto filled = [](int side, int bits, auto pixel) {
        IcoImage image;
        image.width = image.height = side;
        image.bits = bits;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) image.pixels.push_back(pixel(x, y));
        }
        return image;
    };
    // "single.ico" gives one 32×32 32-bit image; any other name gives the five-image set below.
    if (icoName == "single.ico")
        return {filled(32, 32, FixturePixel)};
    IcoImage png;
    png.width = png.height = 32;
    png.bits = 32;
    // A PNG signature is followed by 64 filler bytes, and EncodeDib copies it unchanged.
    png.rawOverride = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, 'x');
    IcoImage small = filled(16, 32, [](int, int) { return 0xFF0000FFu; });
    IcoImage large = filled(48, 8, [](int, int) { return 1u; });
    large.palette = {0x000000, 0x00FF00};
    // Every pixel uses palette index 2 of sixteen equal entries.
    IcoImage fewColors = filled(32, 4, [](int, int) { return 2u; });
    fewColors.palette = std::vector<uint32_t>(16, 0xFF0000);
    // The 24-bit pixels drop FixturePixel's alpha byte, and only the top-left pixel is marked
    // transparent.
    IcoImage best = filled(32, 24, [](int x, int y) { return FixturePixel(x, y) & 0xFFFFFF; });
    best.transparent.assign(32 * 32, false);
    best.transparent[0] = true;
    return {png, small, large, fewColors, best};
}

std::filesystem::path BuildFixturePe(const std::string& name, bool pe32Plus,
                                     const std::filesystem::path& workDir) {
    fs::create_directories(workDir);
    // Both icons are written into workDir, which is also passed to windres as the include
    // directory.
    for (const char* ico : {"single.ico", "multi.ico"}) {
        WriteFileBytes(workDir / ico, BuildIcoFile(FixtureIcons(ico)));
    }
    // PE32+ fixtures end in ".dll" and PE32 ones in ".32.dll", so both widths can share workDir.
    const fs::path out = workDir / (name + (pe32Plus ? ".dll" : ".32.dll"));
    std::string error;
    if (!BuildPeFromScript(FixturePath("platform/fixtures/pe/" + name + ".rc"), workDir, pe32Plus,
                           out, error)) {
        // The failure is recorded on the running test, and an empty path is returned.
        ADD_FAILURE() << error;
        return {};
    }
    return out;
}

}  // namespace updrift::test
