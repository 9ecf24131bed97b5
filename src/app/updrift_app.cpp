/*
 * Fills the app state with the program's own location and reads the start-up flags from the joined
 * command line.
 */
#include "app/updrift_app.h"

#include <unistd.h>

#include <vector>

#include "detection/inventory.h"
#include "detection/program_store.h"
#include "platform/environment.h"

namespace updrift {

CUpdriftApp::CUpdriftApp()
    : CurrentSettings(std::make_unique<AppSettings>()),
      EditSettings(std::make_unique<AppSettings>()),
      ProgramStore(std::make_shared<updrift::ProgramStore>()) {
    const std::u16string path = CurrentProgramPath();
    ProgramPath = path;
    const auto slash = path.rfind(u'/');
    // Drops the last slash and what follows, e.g. "/opt/u/updrift" gives "/opt/u"; a path without
    // a slash, "" included, is kept whole.
    AppDir = slash == std::u16string::npos ? path : path.substr(0, slash);
    ProgramFilesDir = ProgramFilesDirectory();
}

CUpdriftApp::~CUpdriftApp() = default;

void ReadCommandLineFlags(CUpdriftApp& app, std::string_view commandLine) {
    if (commandLine.find("-b") != std::string_view::npos) {
        app.StartHidden = 1;
        app.QuietRun = 1;
    }
}

std::string JoinCommandLine(int argc, char** argv) {
    std::string line;
    for (int i = 0; i < argc; ++i) {
        if (i > 0) line += ' ';
        line += argv[i];
    }
    return line;
}

std::u16string CurrentProgramPath() {
    std::vector<char> buffer(4096);
    // readlink adds no terminator, so its returned length n bounds the text.
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return {};
    return Utf8ToUtf16(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
}

}  // namespace updrift
