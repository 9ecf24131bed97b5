// Writes the seed corpus of the PE reader fuzzer: the test fixtures as PE32 and PE32+ files,
// one linked by the mingw-w64 linker, and their version resources and icon entries alone.
#include <cstdio>
#include <filesystem>

#include "platform/pe_file.h"
#include "platform/version_resource.h"
#include "support/pe_fixture.h"
#include "support/scratch_env.h"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    using namespace updrift;
    // Exactly one argument, the output folder, is required; anything else prints usage and exits
    // with 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[1];
    // The work subfolder holds build intermediates and is removed once all seeds are written.
    const fs::path work = out / "work";
    fs::create_directories(work);
    int written = 0;
    // Six fixtures in two formats give twelve PE seeds. Each may also yield a .version seed and a
    // .icon seed when those resources are found.
    for (const char* name : {"version_full", "version_second_pair", "version_no_translation",
                             "version_languages", "icon_only", "app_with_icon"}) {
        for (bool pe32Plus : {true, false}) {
            const fs::path pe = test::BuildFixturePe(name, pe32Plus, work);
            // A fixture that fails to build stops the run with exit code 1.
            if (pe.empty())
                return 1;
            const std::string bytes = test::ReadFileBytes(pe);
            test::WriteFileBytes(out / pe.filename(), bytes);
            ++written;
            if (auto resource = ReadFileVersionResource(pe)) {
                test::WriteFileBytes(out / (pe.filename().string() + ".version"),
                                     std::string(resource->begin(), resource->end()));
                ++written;
            }
            PeFile file;
            if (file.Open(pe)) {
                // Takes the icon resource with id 1 and writes its raw bytes as a separate seed.
                if (auto icon = file.FindResource(kResourceTypeIcon, 1, 1 << 20)) {
                    test::WriteFileBytes(out / (pe.filename().string() + ".icon"),
                                         std::string(icon->begin(), icon->end()));
                    ++written;
                }
            }
        }
    }
    std::string error;
    // The linker seed is optional: if linking fails, only it is missing and the run still
    // succeeds.
    if (test::LinkPeFromScript(test::FixturePath("platform/fixtures/pe/version_full.rc"), work,
                               work, out / "linked.dll", error)) {
        ++written;
    }
    fs::remove_all(work);
    // The printed count covers every file written, including the optional extras.
    std::printf("%d seeds in %s\n", written, out.c_str());
    return 0;
}
