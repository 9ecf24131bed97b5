// The process-wide state of the desktop tool: folders, the two settings records, the last run's
// store and inventory, and the start-up flags.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/app_settings.h"
#include "core/text.h"
#include "detection/inventory.h"

namespace updrift {

struct ProgramStore;

inline constexpr char16_t kProgramVersion[] = u"1.1.0";
inline constexpr char16_t kMainWindowTitle[] = u"Updrift v1.1.0";

struct CUpdriftApp {
    CUpdriftApp();  // fetches the folders; both settings records zero-filled; flags 0
    ~CUpdriftApp();

    FixedText<1024> AppDir;           // folder of the program file
    FixedText<1024> ProgramPath;      // full name of the program file
    FixedText<1024> ProgramFilesDir;  // the prefix's Program Files folder (Windows path)
    std::int32_t UpdatePending = 0;
    FixedText<1024> UpdateUrl;
    std::unique_ptr<AppSettings> CurrentSettings;
    std::unique_ptr<AppSettings> EditSettings;
    // Shared with the run that filled them, which may still be letting go of them.
    std::shared_ptr<InstalledInventory> Inventory;
    std::shared_ptr<updrift::ProgramStore> ProgramStore;
    std::int32_t StartHidden = 0;
    std::int32_t QuietRun = 0;
    std::int32_t ResultsReady = 0;
};

// "-b" anywhere in the command line (program path included), case-sensitively, sets
// StartHidden and QuietRun.
void ReadCommandLineFlags(CUpdriftApp& app, std::string_view commandLine);
// The process's command line as one text: its arguments joined by blanks.
std::string JoinCommandLine(int argc, char** argv);

// Full path of the running program file ("" when it cannot be had).
std::u16string CurrentProgramPath();

}  // namespace updrift
