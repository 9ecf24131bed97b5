/*
 * Turns command-line arguments and an optional config file into a checked ServerConfig.
 * ParseCommandLine sorts arguments into queued settings, a config file name and command words,
 * then applies the file and then the queued settings through ApplySetting, so both accept the same
 * names and values. WithDefaults then fills empty values and ValidateConfig checks the result;
 * ServerApp runs both again in its constructor and Start. Each step stops at its first error and
 * returns it as text.
 */
#include "server_config.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>

#include "build_config.h"
#include "catalog.h"
#include "version_compare.h"

namespace updrift::server {

namespace {

std::string Trim(const std::string& text) {
    // Trims spaces, tabs and carriage returns, so a line ending in a carriage return reads the
    // same as one without it.
    std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::optional<long> ParseNumber(const std::string& text) {
    long value = 0;
    // The whole text must be a decimal number: from_chars refuses a leading space or plus sign,
    // the end check refuses "80x", and a value too large for long fails with an error code.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<bool> ParseYesNo(const std::string& text) {
    // Matching is exact and case-sensitive, so "Yes" or "TRUE" is refused.
    if (text == "1" || text == "yes" || text == "true" || text == "on")
        return true;
    if (text == "0" || text == "no" || text == "false" || text == "off")
        return false;
    return std::nullopt;
}

// One setting by name, as both the config file and the options spell it (options with "--"
// and "-" for "_"). Nothing on success, else the problem.
std::optional<std::string> ApplySetting(const std::string& name, const std::string& value,
                                        ServerConfig& config) {
    if (name == "listen") {
        // Not checked here; an empty address is caught by ValidateConfig.
        config.listen_address = value;
    } else if (name == "port") {
        auto number = ParseNumber(value);
        if (!number || *number < 0 || *number > 65535)
            return "port must be a number from 0 to 65535";
        config.port = static_cast<int>(*number);
    } else if (name == "db") {
        config.database_path = value;
    } else if (name == "key") {
        // An empty key falls back to the built-in one in WithDefaults; length and characters are
        // checked only by ValidateConfig.
        config.scramble_key = value;
    } else if (name == "latest_version") {
        config.latest_version = value;
    } else if (name == "download_url") {
        config.download_url = value;
    } else if (name == "public_url") {
        config.public_url = value;
    } else if (name == "max_payload_bytes") {
        auto number = ParseNumber(value);
        // Values below 1024 are refused, which also keeps negatives away from the cast to size_t.
        if (!number || *number < 1024)
            return "max_payload_bytes must be a number of at least 1024";
        config.max_payload_bytes = static_cast<std::size_t>(*number);
    } else if (name == "keep_days") {
        auto number = ParseNumber(value);
        if (!number || *number < 1)
            return "keep_days must be a number of at least 1";
        config.keep_report_days = static_cast<int>(*number);
    } else if (name == "access_log") {
        auto flag = ParseYesNo(value);
        if (!flag)
            return "access_log must be yes or no";
        config.access_log = *flag;
    } else {
        // Unknown names are errors, so a misspelt name in the file stops the load instead of being
        // ignored.
        return "unknown setting \"" + name + "\"";
    }
    return std::nullopt;
}

}  // namespace

std::string DefaultDatabasePath() {
    // Only an absolute XDG_DATA_HOME is used; an empty or relative one falls back to HOME, e.g.
    // HOME=/home/u gives /home/u/.local/share/updrift/server.db, and without HOME the path is
    // relative to the working directory.
    const char* data_home = std::getenv("XDG_DATA_HOME");
    std::filesystem::path base;
    if (data_home && *data_home == '/') {
        base = data_home;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home && *home ? home : ".") / ".local" / "share";
    }
    return (base / "updrift" / "server.db").string();
}

ServerConfig WithDefaults(ServerConfig config) {
    if (config.database_path.empty())
        config.database_path = DefaultDatabasePath();
    if (config.scramble_key.empty())
        config.scramble_key = build::kScrambleKey;
    if (config.latest_version.empty())
        config.latest_version = build::kProgramVersion;
    while (!config.public_url.empty() && config.public_url.back() == '/')
        config.public_url.pop_back();
    return config;
}

std::optional<std::string> ValidateConfig(const ServerConfig& config) {
    if (config.listen_address.empty())
        return "the listen address is empty";
    if (config.scramble_key.size() != 31)
        return "the scrambling key must be 31 characters long";
    // Bytes of 0x80 and above are refused whether char is signed or not: they fall below 0x20 when
    // signed and above 0x7E when unsigned.
    for (char c : config.scramble_key) {
        if (c < 0x20 || c > 0x7E)
            return "the scrambling key must be printable ASCII";
    }
    if (!IsComparableVersion(config.latest_version)) {
        return "the latest client version \"" + config.latest_version + "\" holds no number";
    }
    if (!config.download_url.empty() && !IsWebAddress(config.download_url)) {
        return "the download address must start with http:// or https://";
    }
    if (!config.public_url.empty() && !IsWebAddress(config.public_url)) {
        return "the public address must start with http:// or https://";
    }
    return std::nullopt;
}

std::optional<std::string> LoadConfigFile(const std::filesystem::path& path, ServerConfig& config) {
    std::ifstream in(path);
    if (!in)
        return path.string() + ": cannot be read";
    std::string line;
    int number = 0;
    // Lines are counted from 1 for the messages; settings from earlier lines stay applied in
    // config when a later line fails.
    while (std::getline(in, line)) {
        ++number;
        std::string text = Trim(line);
        // Blank lines and lines whose first non-blank character is # are skipped; a # later in a
        // line is part of the value.
        if (text.empty() || text[0] == '#')
            continue;
        // Only the first = splits, so "key = a=b" gives the value "a=b"; an empty value such as
        // "db =" is passed on and left to ApplySetting.
        std::size_t equals = text.find('=');
        if (equals == std::string::npos) {
            return path.string() + ":" + std::to_string(number) + ": expected \"name = value\"";
        }
        std::string name = Trim(text.substr(0, equals));
        std::string value = Trim(text.substr(equals + 1));
        if (auto error = ApplySetting(name, value, config)) {
            return path.string() + ":" + std::to_string(number) + ": " + *error;
        }
    }
    return std::nullopt;
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine result;
    // Options in order; the config file is applied first, whatever its position.
    std::vector<std::pair<std::string, std::string>> options;
    std::optional<std::string> config_file;
    std::vector<std::string> words;
    // Options that take a value, mapped to their setting names; --config, --access-log and
    // --replace are handled apart.
    static const std::map<std::string, std::string> kOptionSettings = {
        {"--port", "port"},
        {"--listen", "listen"},
        {"--db", "db"},
        {"--key", "key"},
        {"--latest-version", "latest_version"},
        {"--download-url", "download_url"},
        {"--public-url", "public_url"},
        {"--keep-days", "keep_days"},
        {"--max-payload-bytes", "max_payload_bytes"},
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        // Arguments are scanned in order, so "--help --bogus" shows help while "--bogus --help"
        // reports the unknown option.
        if (arg == "--help" || arg == "-h") {
            result.command = ServerCommand::kHelp;
            return result;
        }
        if (arg == "--version") {
            result.command = ServerCommand::kVersion;
            return result;
        }
        if (arg == "--replace") {
            result.replace_catalog = true;
            continue;
        }
        // Takes no value; "--access-log=no" does not match here and is then refused as an unknown
        // option, since --access-log is not in the map.
        if (arg == "--access-log") {
            options.emplace_back("access_log", "yes");
            continue;
        }
        // Anything not starting with -- is a command word, including single-dash forms such as -x,
        // which later become an unexpected argument.
        if (arg.rfind("--", 0) != 0) {
            words.push_back(arg);
            continue;
        }
        std::string name = arg;
        std::optional<std::string> value;
        if (std::size_t equals = arg.find('='); equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        }
        if (name != "--config" && !kOptionSettings.count(name)) {
            result.error = "unknown option " + name;
            return result;
        }
        if (!value) {
            if (i + 1 >= args.size()) {
                result.error = name + " needs a value";
                return result;
            }
            // The next argument is taken as the value even if it starts with --: "--db --port"
            // sets the database path to "--port".
            value = args[++i];
        }
        if (name == "--config") {
            config_file = *value;
        } else {
            options.emplace_back(kOptionSettings.at(name), *value);
        }
    }

    // Command words may sit among options, as in "--port 1 import f.xml"; the first word picks the
    // command, serve being optional, and import takes the next word as its file.
    if (!words.empty() && words[0] == "serve") {
        words.erase(words.begin());
    } else if (!words.empty() && words[0] == "import") {
        result.command = ServerCommand::kImport;
        words.erase(words.begin());
        if (words.empty()) {
            result.error = "import needs the catalog file to load";
            return result;
        }
        result.import_file = words[0];
        words.erase(words.begin());
    }
    // Any word left over is an error, e.g. the second file in "import a.xml b.xml".
    if (!words.empty()) {
        result.error = "unexpected argument \"" + words[0] + "\"";
        return result;
    }
    if (result.replace_catalog && result.command != ServerCommand::kImport) {
        result.error = "--replace belongs to import";
        return result;
    }

    // The file goes first and the queued options after it in order, so options beat the file and a
    // repeated option's last value wins.
    if (config_file) {
        if (auto error = LoadConfigFile(*config_file, result.config)) {
            result.error = *error;
            return result;
        }
    }
    for (const auto& [setting, value] : options) {
        if (auto error = ApplySetting(setting, value, result.config)) {
            result.error = *error;
            return result;
        }
    }
    // Even when validation fails the filled config is returned; callers must check error, which
    // every earlier return also sets alongside a partly filled result.
    result.config = WithDefaults(result.config);
    if (auto error = ValidateConfig(result.config))
        result.error = *error;
    return result;
}

std::string UsageText() {
    return R"(Usage: updrift-server [serve] [options]
       updrift-server import [--replace] FILE [options]
       updrift-server --help | --version

The tracking server of Updrift: serves the detection rules, answers scan reports, tells clients
whether their version is current, and shows each report's results page.

Commands:
  serve              answer requests until SIGINT or SIGTERM (the default)
  import FILE        load a catalog file (XML, see README.md) into the database; its products
                     replace those of the same name. With --replace the file becomes the whole
                     catalog.

Options:
  --config FILE          read settings from FILE ("name = value" lines, # comments); options
                         given on the command line win
  --listen ADDRESS       address to listen on (default 127.0.0.1)
  --port PORT            port to listen on (default 8480; 0 picks a free one and prints it)
  --db PATH              SQLite database (default $XDG_DATA_HOME/updrift/server.db)
  --key KEY              the 31-character scrambling key shared with the clients
                         (default: the key this build gives the client)
  --latest-version V     newest client version; older clients are told to update
                         (default: the version of this build)
  --download-url URL     where outdated clients get the new version (default: the home page)
  --public-url URL       scheme and host under which browsers reach this server, for the
                         results page address (default: the request's Host header)
  --keep-days N          keep results pages for N days (default 30)
  --max-payload-bytes N  largest accepted request body (default 8388608)
  --access-log           print one line per request on standard error

Config file names: listen, port, db, key, latest_version, download_url, public_url, keep_days,
max_payload_bytes, access_log.
)";
}

}  // namespace updrift::server
