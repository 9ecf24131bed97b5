/*
 * Runs Windows-style command lines and addresses as host processes. PlanCommandLine finds the
 * program at the start of the line through ResolveProgram, then appends the rest of the line as
 * split by SplitWindowsArguments. ResolveProgram maps Windows drive paths with MapWindowsPath,
 * searches PATH for bare names and sends .exe programs through wine. SpawnDetached starts the
 * resulting argv with posix_spawnp in its own session, and ReapInBackground collects its exit
 * status on a detached thread. Environment variables can replace the wine and opener commands.
 */
#include "platform/process_launch.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "core/ascii_case.h"
#include "core/text.h"
#include "platform/windows_paths.h"

// posix_spawnp hands this process's environment to the child unchanged.
extern char** environ;

namespace updrift {

namespace {

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

// An empty value counts as unset, so the fallback applies.
std::string EnvironmentOr(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return (value != nullptr && *value != '\0') ? value : fallback;
}

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsExecutableFile(const std::string& path) {
    return IsRegularFile(path) && ::access(path.c_str(), X_OK) == 0;
}

// Elements are tried in order, and an empty one means the current directory; start <= size lets
// the element after a trailing colon be tried, so "/bin:" checks /bin, then ".".
bool FoundInPath(const std::string& name) {
    const std::string path = EnvironmentOr("PATH", "/usr/local/bin:/usr/bin:/bin");
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        std::string folder = path.substr(start, end - start);
        if (folder.empty())
            folder = ".";
        if (IsExecutableFile(folder + "/" + name))
            return true;
        start = end + 1;
    }
    return false;
}

// The comparison ignores case, so "SETUP.EXE" matches.
bool HasExeExtension(std::u16string_view name) {
    constexpr std::u16string_view kExe = u".exe";
    return name.size() >= kExe.size() &&
           EqualsAsciiNoCase(name.substr(name.size() - kExe.size()), kExe);
}

// "X:\..." or "X:/...".
bool IsWindowsAbsolutePath(std::u16string_view name) {
    return name.size() >= 3 &&
           ((name[0] >= u'A' && name[0] <= u'Z') || (name[0] >= u'a' && name[0] <= u'z')) &&
           name[1] == u':' && (name[2] == u'\\' || name[2] == u'/');
}

struct ResolvedProgram {
    std::string spawnName;                  // what posix_spawnp starts
    std::optional<std::string> wineTarget;  // the Windows program wine is to run
};

// A program named on a command line, if it exists. Windows paths resolve in the prefix (".exe"
// appended when the name has no extension, as Windows does); other names are host paths or
// names found in PATH; a bare "*.exe" that PATH does not hold is left to wine's own search.
std::optional<ResolvedProgram> ResolveProgram(std::u16string_view name) {
    if (name.empty())
        return std::nullopt;
    const std::string wine = EnvironmentOr("UPDRIFT_WINE_COMMAND", "wine");
    if (IsWindowsAbsolutePath(name)) {
        std::u16string windowsPath(name);
        const std::size_t lastSeparator = windowsPath.find_last_of(u"\\/");
        // Only the last component is searched for a dot: C:\Tools\run becomes C:\Tools\run.exe,
        // while C:\Tools\run.bat stays as it is.
        if (windowsPath.find(u'.', lastSeparator) == std::u16string::npos)
            windowsPath += u".exe";
        const auto mapped = MapWindowsPath(windowsPath);
        if (!mapped || !IsRegularFile(mapped->string()))
            return std::nullopt;
        // An .exe runs through wine, which gets the Windows path, not the mapped host path; any
        // other file found there must be a host executable.
        if (HasExeExtension(windowsPath))
            return ResolvedProgram{wine, Utf16ToUtf8(windowsPath)};
        if (!IsExecutableFile(mapped->string()))
            return std::nullopt;
        return ResolvedProgram{mapped->string(), std::nullopt};
    }
    if (name.find(u'\\') != std::u16string_view::npos)
        return std::nullopt;  // relative Windows path
    const std::string hostName = Utf16ToUtf8(name);
    // Names with a slash are host paths, relative or absolute, and must be executable regular
    // files.
    if (name.find(u'/') != std::u16string_view::npos) {
        if (!IsExecutableFile(hostName))
            return std::nullopt;
        return ResolvedProgram{hostName, std::nullopt};
    }
    // PATH is searched before the .exe fallback, so a host program with an .exe name runs on the
    // host.
    if (FoundInPath(hostName))
        return ResolvedProgram{hostName, std::nullopt};
    if (HasExeExtension(name))
        return ResolvedProgram{wine, hostName};
    return std::nullopt;
}

// A detached thread waits for the child so it does not linger as a zombie, retrying waitpid when a
// signal interrupts it.
void ReapInBackground(pid_t pid) {
    try {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to wait with: the child stays a zombie until we exit, which is harmless.
    }
}

}  // namespace

std::vector<std::u16string> SplitWindowsArguments(std::u16string_view text) {
    std::vector<std::u16string> arguments;
    std::size_t i = 0;
    while (true) {
        while (i < text.size() && IsBlank(text[i])) ++i;
        if (i >= text.size())
            break;
        std::u16string argument;
        bool quoted = false;
        while (i < text.size() && (quoted || !IsBlank(text[i]))) {
            if (text[i] == u'\\') {
                // 2n backslashes before a quote give n backslashes and the quote then toggles
                // quoting; 2n+1 give n and a literal quote, so a\\\"b yields a\"b.
                std::size_t count = 0;
                while (i < text.size() && text[i] == u'\\') {
                    ++count;
                    ++i;
                }
                if (i < text.size() && text[i] == u'"') {
                    argument.append(count / 2, u'\\');
                    if (count % 2 == 1) {
                        argument.push_back(u'"');
                        ++i;
                    }
                    // An even count leaves the quote to the branch below.
                } else {
                    argument.append(count, u'\\');
                }
                continue;
            }
            if (text[i] == u'"') {
                // Inside quotes, a doubled quote gives one literal quote and quoting stays on.
                if (quoted && i + 1 < text.size() && text[i + 1] == u'"') {
                    argument.push_back(u'"');
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            argument.push_back(text[i]);
            ++i;
        }
        // A lone pair of quotes yields an empty argument, which is kept.
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

std::optional<LaunchPlan> PlanCommandLine(std::u16string_view commandLine) {
    // Overlong lines are refused before any other work.
    if (commandLine.size() > kMaxCommandLineChars)
        return std::nullopt;
    std::size_t start = 0;
    while (start < commandLine.size() && IsBlank(commandLine[start])) ++start;
    if (start >= commandLine.size())
        return std::nullopt;

    std::optional<ResolvedProgram> program;
    std::size_t programEnd = 0;
    // A quoted name runs to the next quote, or to the end of the line when none closes it; the
    // arguments start right after the closing quote.
    if (commandLine[start] == u'"') {
        const std::size_t close = commandLine.find(u'"', start + 1);
        const std::size_t nameEnd = close == std::u16string_view::npos ? commandLine.size() : close;
        program = ResolveProgram(commandLine.substr(start + 1, nameEnd - start - 1));
        programEnd = close == std::u16string_view::npos ? commandLine.size() : close + 1;
    } else {
        // Windows tries "C:\Program.exe", then "C:\Program Files\Browser\run.exe", and so on.
        std::size_t wordEnd = start;
        while (wordEnd < commandLine.size()) {
            while (wordEnd < commandLine.size() && !IsBlank(commandLine[wordEnd])) ++wordEnd;
            // Each candidate adds the next word, blanks kept as written: C:\Program
            // Files\App\run.exe -x tries C:\Program and C:\Program Files (each with .exe added),
            // then C:\Program Files\App\run.exe, leaving " -x" as arguments. A quote inside a
            // candidate ends the search.
            const std::u16string_view candidate = commandLine.substr(start, wordEnd - start);
            if (candidate.find(u'"') != std::u16string_view::npos)
                break;
            program = ResolveProgram(candidate);
            if (program) {
                programEnd = wordEnd;
                break;
            }
            while (wordEnd < commandLine.size() && IsBlank(commandLine[wordEnd])) ++wordEnd;
        }
    }
    if (!program)
        return std::nullopt;

    LaunchPlan plan;
    plan.programEnd = programEnd;
    // For an .exe the argv is wine, the Windows program, then the arguments; otherwise the program
    // itself comes first.
    plan.argv.push_back(program->spawnName);
    if (program->wineTarget)
        plan.argv.push_back(*program->wineTarget);
    for (const auto& argument : SplitWindowsArguments(commandLine.substr(programEnd))) {
        plan.argv.push_back(Utf16ToUtf8(argument));
    }
    return plan;
}

bool LaunchCommandLine(std::u16string_view commandLine) {
    const auto plan = PlanCommandLine(commandLine);
    return plan && SpawnDetached(plan->argv);
}

bool OpenWithDefaultHandler(std::u16string_view address) {
    // An address starting with '-' is refused so the opener cannot take it as an option.
    if (address.empty() || address[0] == u'-')
        return false;
    return SpawnDetached({EnvironmentOr("UPDRIFT_OPEN_COMMAND", "xdg-open"), Utf16ToUtf8(address)});
}

bool SpawnDetached(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty())
        return false;
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    // The array points into argv's strings, which outlive the spawn, and ends with the null
    // pointer posix_spawnp needs.
    for (const auto& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
    pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return false;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    sigset_t noSignals;
    sigset_t allSignals;
    sigemptyset(&noSignals);
    sigfillset(&allSignals);
    // The child starts clean: default signal handling, nothing blocked, its own session (so a
    // terminal's Ctrl-C for us does not reach the browser), and none of our descriptors.
    bool prepared =
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
        posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1) == 0 &&
        posix_spawnattr_setsigmask(&attributes, &noSignals) == 0 &&
        posix_spawnattr_setsigdefault(&attributes, &allSignals) == 0 &&
        posix_spawnattr_setflags(
            &attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID) == 0;
    // Nothing is spawned if any setup step failed. In the child stdin reads /dev/null, stdout and
    // stderr stay shared with this process, and every descriptor above stderr is closed.
    pid_t pid = -1;
    const bool started = prepared && posix_spawnp(&pid, pointers[0], &actions, &attributes,
                                                  pointers.data(), environ) == 0;
    // Both objects are released whether or not the spawn ran; they matter only during the call.
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // Only a started child is reaped.
    if (started)
        ReapInBackground(pid);
    return started;
}

}  // namespace updrift
