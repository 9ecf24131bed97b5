// Starting another program: a page with the desktop's default handler, or a command line written
// the Windows way (a browser command). No shell is involved anywhere, so nothing in a command
// line or an address is ever interpreted as shell syntax.
//
// A command line is taken apart as Windows does: the program from its start (in quotes, or else
// the shortest run of blank-separated words that names an existing program, so an unquoted
// "C:\Program Files\Browser\run.exe" still works), the rest by the usual argv rules. A program
// that is a Windows ".exe" runs through wine with its Windows path; any other through
// posix_spawnp. Started programs are not waited for; they are reaped in the background.
//
// Overrides for tests and unusual desktops: $UPDRIFT_OPEN_COMMAND replaces "xdg-open",
// $UPDRIFT_WINE_COMMAND replaces "wine" (each names one program, no arguments).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace updrift {

// The most characters a command line may have; a longer one starts nothing.
inline constexpr std::size_t kMaxCommandLineChars = 1023;

// What a command line starts.
struct LaunchPlan {
    std::vector<std::string> argv;  // argv[0] is the program posix_spawnp looks for
    // Offset in the command line just past the text that named the program (closing quote
    // included); everything from here on can only become arguments.
    std::size_t programEnd = 0;
};

// The arguments of `text` by the rules Windows programs use for their argv: blanks and tabs
// separate, double quotes group, 2n backslashes before a quote give n and the quote groups,
// 2n+1 give n and a literal quote, "" inside quotes is a literal quote, other backslashes stay.
std::vector<std::u16string> SplitWindowsArguments(std::u16string_view text);

// Takes a command line apart and finds its program. None when the line is empty, too long, or
// names no program that exists.
std::optional<LaunchPlan> PlanCommandLine(std::u16string_view commandLine);

// Starts the program of a command line (see PlanCommandLine) without waiting for it. True when
// a process was started.
bool LaunchCommandLine(std::u16string_view commandLine);

// Hands an address to the desktop's default handler ("xdg-open <address>"). True when the
// handler was started; its own outcome is not known. An empty address, or one that could pass
// for an option (leading "-"), starts nothing.
bool OpenWithDefaultHandler(std::u16string_view address);

// Starts argv[0] (searched in PATH when it holds no "/") with the caller's environment and
// working folder, stdin from /dev/null, in its own session, inheriting no descriptor beyond
// stdout and stderr. True when the program was started.
bool SpawnDetached(const std::vector<std::string>& argv);

}  // namespace updrift
