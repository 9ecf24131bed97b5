// The scan report a client posts: its settings, the programs its rules detected, the programs
// of the prefix's uninstall list, and the releases and programs the user chose to hide.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace updrift::server {

struct ReportedProgram {
    std::string kind;  // "file" or "reg": which kind of rule found it
    std::string product_name;
    std::string publisher;
    std::string version;  // may be empty: a file without a version resource
};

struct InstalledProgram {
    std::string display_name;
    std::string publisher;
    std::string display_version;
};

struct ScanReport {
    std::string client_version;
    long long scan_time_ms = 0;
    std::string system_name;
    bool show_all_programs = false;
    bool hide_beta_versions = false;
    bool show_detailed_program_info = false;
    std::vector<ReportedProgram> detected;
    std::vector<InstalledProgram> installed;
    std::vector<std::string> hidden_release_ids;
    std::vector<std::string> hidden_programs;
};

struct ReportParseResult {
    bool ok = false;
    ScanReport report;
    std::string error;  // why the body is not a scan report
};

// Reads a posted body: UTF-8 (with or without byte-order mark), root "up_drift_scan". The body is
// untrusted: its shape is checked before it is parsed, and every text is cleaned and cut.
ReportParseResult ParseScanReport(std::string_view body);

}  // namespace updrift::server
