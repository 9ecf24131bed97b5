// Settings of updrift-server, from built-in defaults, then a config file ("key = value" lines),
// then command-line options, each overriding the one before.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace updrift::server {

struct ServerConfig {
    std::string listen_address = "127.0.0.1";
    int port = 8480;             // 0: any free port, printed at start
    std::string database_path;   // empty: DefaultDatabasePath()
    std::string scramble_key;    // empty: the key built into the client
    std::string latest_version;  // empty: the version of this build
    std::string download_url;    // where an outdated client is sent; empty: the home page
    // Scheme and host under which clients and browsers reach the server, e.g.
    // "https://updates.example.org". Empty: the Host header of each request, else the listen
    // address.
    std::string public_url;
    std::size_t max_payload_bytes = 8u << 20;
    int keep_report_days = 30;
    bool access_log = false;
};

// The settings with every empty default filled in.
ServerConfig WithDefaults(ServerConfig config);
// $XDG_DATA_HOME/updrift/server.db, else ~/.local/share/updrift/server.db.
std::string DefaultDatabasePath();
// Nothing when the settings can be used, else what is wrong.
std::optional<std::string> ValidateConfig(const ServerConfig& config);

// Applies a config file to config; nothing on success, else the first error with its line.
std::optional<std::string> LoadConfigFile(const std::filesystem::path& path, ServerConfig& config);

enum class ServerCommand { kServe, kImport, kHelp, kVersion };

struct CommandLine {
    ServerCommand command = ServerCommand::kServe;
    ServerConfig config;
    std::string import_file;
    bool replace_catalog = false;
    std::string error;  // not empty: the command line cannot be used
};

// args without the program name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);
std::string UsageText();

}  // namespace updrift::server
