// updrift-server: serve (the default) or import a catalog file.
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "build_config.h"
#include "catalog_file.h"
#include "server_app.h"
#include "server_config.h"
#include "sqlite_catalog_store.h"

namespace {

using namespace updrift::server;

// The database file's parent directory is created first, so a path into a directory that does not
// exist yet can still open. The error code is dropped here, so a directory that cannot be made
// shows up as the open error instead. For a bare file name such as "catalog.db" the parent is
// empty and nothing is created.
OpenedStore OpenStore(const ServerConfig& config) {
    std::error_code ec;
    std::filesystem::path parent = std::filesystem::path(config.database_path).parent_path();
    if (!parent.empty())
        std::filesystem::create_directories(parent, ec);
    return OpenSqliteCatalogStore(config.database_path);
}

int Import(const CommandLine& command) {
    // The file is read and checked before the database is opened, so a bad file leaves the
    // database untouched and does not even create it.
    CatalogFileResult file = ReadCatalogFile(command.import_file);
    if (!file.ok) {
        std::fprintf(stderr, "updrift-server: %s\n", file.error.c_str());
        return 1;
    }
    OpenedStore opened = OpenStore(command.config);
    if (!opened.store) {
        std::fprintf(stderr, "updrift-server: %s\n", opened.error.c_str());
        return 1;
    }
    // Replace empties every product first. Merge only swaps out products whose name key matches
    // one in the file.
    ImportMode mode = command.replace_catalog ? ImportMode::kReplace : ImportMode::kMerge;
    if (auto error = opened.store->ImportCatalog(file.catalog, mode)) {
        std::fprintf(stderr, "updrift-server: %s: %s\n", command.import_file.c_str(),
                     error->c_str());
        return 1;
    }
    // The counts come from the parsed file, not from the database. After a merge they show what
    // this file brought in, not the catalog's totals.
    std::size_t releases = 0;
    for (const Product& product : file.catalog.products) releases += product.releases.size();
    std::printf("Imported %zu products and %zu releases into %s\n", file.catalog.products.size(),
                releases, command.config.database_path.c_str());
    return 0;
}

int Serve(const CommandLine& command) {
    // Block the stop signals before any thread starts, so only sigwait below receives them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    OpenedStore opened = OpenStore(command.config);
    if (!opened.store) {
        std::fprintf(stderr, "updrift-server: %s\n", opened.error.c_str());
        return 1;
    }
    // The summary must be taken here, because opened.store is null once it has been moved into the
    // app on the next line.
    auto summary = opened.store->Summary();
    ServerApp app(command.config, std::move(opened.store));
    if (auto error = app.Start()) {
        std::fprintf(stderr, "updrift-server: %s\n", error->c_str());
        return 1;
    }
    std::printf("updrift-server listening on %s\n", app.LocalUrl().c_str());
    // If the summary query failed, the empty-catalog hint is simply skipped.
    if (summary && summary.value->products == 0) {
        std::printf("The catalog is empty; load one with: updrift-server import FILE --db %s\n",
                    command.config.database_path.c_str());
    }
    std::fflush(stdout);

    int received = 0;
    // Both signals are blocked, so neither terminates the process. The main thread waits here
    // until one arrives, and app.Stop then gets to run.
    sigwait(&stop_signals, &received);
    std::printf("Stopping (%s)\n", received == SIGINT ? "SIGINT" : "SIGTERM");
    std::fflush(stdout);
    app.Stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Exit codes are 0 for help and version, 2 for a command-line error, and otherwise the result
    // of import or serve.
    std::vector<std::string> args(argv + 1, argv + argc);
    CommandLine command = ParseCommandLine(args);
    // Help and version are checked before the parse error, so they take effect whenever the parser
    // returns them.
    if (command.command == ServerCommand::kHelp) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    if (command.command == ServerCommand::kVersion) {
        std::printf("updrift-server %s\n", updrift::build::kProgramVersion);
        return 0;
    }
    if (!command.error.empty()) {
        std::fprintf(stderr, "updrift-server: %s\nTry updrift-server --help\n",
                     command.error.c_str());
        return 2;
    }
    // Every command that is not import serves.
    return command.command == ServerCommand::kImport ? Import(command) : Serve(command);
}
