#include "sqlite_catalog_store.h"

#include <sqlite3.h>

#include <map>
#include <mutex>
#include <unordered_map>

namespace updrift::server {

namespace {

// Stored in meta under 'schema' the first time a database is opened. Initialise refuses a database
// that holds a different value.
constexpr int kSchemaVersion = 1;

// Each statement uses IF NOT EXISTS, so the whole script runs on every open. Child rows depend on
// ON DELETE CASCADE, which SQLite applies only while foreign_keys is on (set in Initialise).
// Deleting a product removes its rules, rule entries and releases, and deleting a report removes
// its program and installed rows. The position columns preserve list order. release_id and token
// are unique across their whole tables.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS meta(
    key TEXT PRIMARY KEY,
    value INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS products(
    id INTEGER PRIMARY KEY,
    name_key TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    publisher TEXT NOT NULL,
    home_url TEXT NOT NULL,
    description TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS rules(
    id INTEGER PRIMARY KEY,
    product_id INTEGER NOT NULL REFERENCES products(id) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    kind TEXT NOT NULL CHECK (kind IN ('file', 'reg')));
CREATE INDEX IF NOT EXISTS rules_by_product ON rules(product_id);
CREATE TABLE IF NOT EXISTS rule_entries(
    rule_id INTEGER NOT NULL REFERENCES rules(id) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    field TEXT NOT NULL CHECK (field IN ('file_path', 'file_name', 'reg_path')),
    value TEXT NOT NULL,
    value_name TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS rule_entries_by_rule ON rule_entries(rule_id);
CREATE TABLE IF NOT EXISTS releases(
    id INTEGER PRIMARY KEY,
    product_id INTEGER NOT NULL REFERENCES products(id) ON DELETE CASCADE,
    release_id TEXT NOT NULL UNIQUE,
    version TEXT NOT NULL,
    beta INTEGER NOT NULL,
    release_date TEXT NOT NULL,
    download_url TEXT NOT NULL,
    info_url TEXT NOT NULL,
    notes TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS releases_by_product ON releases(product_id);
CREATE TABLE IF NOT EXISTS reports(
    id INTEGER PRIMARY KEY,
    token TEXT NOT NULL UNIQUE,
    received_at INTEGER NOT NULL,
    client_version TEXT NOT NULL,
    system_name TEXT NOT NULL,
    show_all INTEGER NOT NULL,
    hide_beta INTEGER NOT NULL,
    show_detail INTEGER NOT NULL,
    new_updates INTEGER NOT NULL,
    beta_updates INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS reports_by_time ON reports(received_at);
CREATE TABLE IF NOT EXISTS report_programs(
    report_id INTEGER NOT NULL REFERENCES reports(id) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    product_name TEXT NOT NULL,
    publisher TEXT NOT NULL,
    kind TEXT NOT NULL,
    installed_version TEXT NOT NULL,
    status INTEGER NOT NULL,
    hidden INTEGER NOT NULL,
    has_offer INTEGER NOT NULL,
    offer_id TEXT NOT NULL,
    offer_version TEXT NOT NULL,
    offer_beta INTEGER NOT NULL,
    offer_date TEXT NOT NULL,
    offer_download_url TEXT NOT NULL,
    offer_info_url TEXT NOT NULL,
    offer_notes TEXT NOT NULL,
    newest_version TEXT NOT NULL,
    newest_beta_version TEXT NOT NULL,
    home_url TEXT NOT NULL,
    description TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS report_programs_by_report ON report_programs(report_id);
CREATE TABLE IF NOT EXISTS report_installed(
    report_id INTEGER NOT NULL REFERENCES reports(id) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    display_name TEXT NOT NULL,
    publisher TEXT NOT NULL,
    display_version TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS report_installed_by_report ON report_installed(report_id);
)sql";

// A prepared statement taken from the store's cache; reset and unbound when it goes out of scope.
// Every value reaches SQLite as a bound parameter, never as part of the SQL text.
class Query {
public:
    // A null statement marks a failed prepare. Callers check Prepared before binding or stepping.
    explicit Query(sqlite3_stmt* statement) : statement_(statement) {}
    // Resetting lets the next Prepare of the same SQL reuse the cached statement from the start.
    // Clearing bindings stops values from one use showing up in the next.
    ~Query() {
        if (statement_) {
            sqlite3_reset(statement_);
            sqlite3_clear_bindings(statement_);
        }
    }
    // Declaring the copy operations deleted also removes the implicit move. Returning a Query from
    // Prepare therefore depends on C++17 guaranteed copy elision.
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    bool Prepared() const { return statement_ != nullptr; }
    Query& Bind(int index, std::string_view text) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so the view may point into a temporary
        // string, such as a product key, that dies before Step.
        sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    // Without this, a string literal would bind as the bool below.
    Query& Bind(int index, const char* text) { return Bind(index, std::string_view(text)); }
    Query& Bind(int index, std::int64_t value) {
        sqlite3_bind_int64(statement_, index, value);
        return *this;
    }
    // Stored as 0 or 1, and read back through Flag.
    Query& Bind(int index, bool value) {
        return Bind(index, static_cast<std::int64_t>(value ? 1 : 0));
    }
    // Without this overload, a plain int such as kSchemaVersion would be ambiguous between the
    // int64 and bool overloads.
    Query& Bind(int index, int value) { return Bind(index, static_cast<std::int64_t>(value)); }

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step() { return sqlite3_step(statement_); }
    // Runs a statement that returns no rows; false on error.
    bool Run() {
        // The statement is reset at once so it holds nothing open. A statement that produces a row
        // counts as a failure here.
        int rc = Step();
        sqlite3_reset(statement_);
        return rc == SQLITE_DONE;
    }

    std::string Text(int column) const {
        // The text pointer is fetched before the byte count, which is the order SQLite requires. A
        // NULL column gives an empty string. Copying by size keeps embedded NUL bytes.
        const unsigned char* text = sqlite3_column_text(statement_, column);
        int size = sqlite3_column_bytes(statement_, column);
        return text ? std::string(reinterpret_cast<const char*>(text),
                                  static_cast<std::size_t>(size))
                    : std::string();
    }
    // A NULL column reads as 0.
    std::int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }
    bool Flag(int column) const { return Int(column) != 0; }

private:
    sqlite3_stmt* statement_;
};

class SqliteCatalogStore final : public CatalogStore {
public:
    explicit SqliteCatalogStore(sqlite3* db) : db_(db) {}
    // Every cached statement is finalized before the connection closes, because sqlite3_close
    // refuses to close a connection that still has unfinalized statements.
    ~SqliteCatalogStore() override {
        for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
        sqlite3_close(db_);
    }

    // Must run once, before any other method. It takes no lock, because the store has not been
    // handed out yet.
    std::optional<std::string> Initialise();

    std::optional<std::string> ImportCatalog(const Catalog& catalog, ImportMode mode) override;
    StoreResult<std::int64_t> CatalogGeneration() override;
    StoreResult<std::vector<Product>> LoadCatalog() override;
    StoreResult<CatalogSummary> Summary() override;
    std::optional<std::string> SaveReport(const StoredReport& report) override;
    StoreResult<std::optional<StoredReport>> FindReport(std::string_view token) override;
    StoreResult<std::int64_t> PruneReports(std::int64_t received_before) override;

private:
    Query Prepare(const char* sql);
    // Used for SQL that takes no parameters. On failure, the reason can be read through LastError.
    bool Execute(const char* sql) {
        return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    std::string LastError() const { return sqlite3_errmsg(db_); }
    // Rolls back and gives the error of the statement that failed.
    std::string Abort(const std::string& context);

    std::optional<std::string> InsertProduct(const Product& product);
    std::optional<std::string> InsertReportRows(std::int64_t report_id, const StoredReport& report);

    sqlite3* db_;
    // The connection is opened with SQLITE_OPEN_NOMUTEX, so SQLite does not serialise calls on it.
    // This mutex serialises both the connection and the statement cache.
    std::mutex mutex_;  // one connection, one caller at a time
    // Keyed by the address of the SQL text, not its content. Each call site's literal therefore
    // maps to one cached statement.
    std::unordered_map<const char*, sqlite3_stmt*> statements_;
};

// A failed prepare is not cached, so the next call with the same SQL tries again. Its error
// message stays readable through LastError.
Query SqliteCatalogStore::Prepare(const char* sql) {
    auto found = statements_.find(sql);
    if (found != statements_.end())
        return Query(found->second);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK)
        return Query(nullptr);
    statements_.emplace(sql, statement);
    return Query(statement);
}

std::string SqliteCatalogStore::Abort(const std::string& context) {
    // The message is captured before ROLLBACK, because ROLLBACK replaces the connection's error
    // message.
    std::string message = context + ": " + LastError();
    Execute("ROLLBACK");
    return message;
}

std::optional<std::string> SqliteCatalogStore::Initialise() {
    // A locked database is waited on for up to 5000 ms before an operation fails as busy.
    sqlite3_busy_timeout(db_, 5000);
    if (!Execute("PRAGMA foreign_keys = ON"))
        return LastError();
    // WAL lets the results pages be read while a report or an import is written; a database
    // in memory has no journal file to switch.
    Execute("PRAGMA journal_mode = WAL");
    if (!Execute("PRAGMA synchronous = NORMAL"))
        return LastError();
    // Schema creation, the version check and the version write all happen under one write lock
    // taken up front.
    if (!Execute("BEGIN IMMEDIATE"))
        return LastError();
    if (sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK)
        return Abort("creating tables");
    {
        // The braces end read's lifetime, so its statement is reset before the insert and COMMIT
        // below. On a new database there is no row, Step returns SQLITE_DONE, and execution falls
        // through to the insert.
        Query read = Prepare("SELECT value FROM meta WHERE key = 'schema'");
        if (!read.Prepared())
            return Abort("reading the schema version");
        int rc = read.Step();
        if (rc == SQLITE_ROW) {
            if (read.Int(0) != kSchemaVersion) {
                // The message is built from the still-current row before ROLLBACK.
                std::string message = "database schema " + std::to_string(read.Int(0)) +
                                      " is not the one this server uses (" +
                                      std::to_string(kSchemaVersion) + ")";
                Execute("ROLLBACK");
                return message;
            }
        } else if (rc != SQLITE_DONE) {
            return Abort("reading the schema version");
        }
    }
    // DO NOTHING keeps existing rows. Reopening a database therefore leaves its version and
    // generation untouched, and only a new database starts at generation 1.
    Query write = Prepare(
        "INSERT INTO meta(key, value) VALUES ('schema', ?1), ('generation', 1) "
        "ON CONFLICT(key) DO NOTHING");
    if (!write.Prepared() || !write.Bind(1, kSchemaVersion).Run())
        return Abort("writing the schema version");
    if (!Execute("COMMIT"))
        return Abort("creating tables");
    return std::nullopt;
}

std::optional<std::string> SqliteCatalogStore::InsertProduct(const Product& product) {
    // Runs inside ImportCatalog's transaction and does not roll back on failure; the caller does.
    // Any stored product with the same key is deleted first, and its rules, entries and releases
    // cascade away with it. A merge therefore replaces a product's whole contents rather than
    // combining releases.
    std::string key = ProductKey(product.name);
    {
        Query remove = Prepare("DELETE FROM products WHERE name_key = ?1");
        if (!remove.Prepared() || !remove.Bind(1, key).Run())
            return LastError();
    }
    std::int64_t product_id;
    {
        Query insert = Prepare(
            "INSERT INTO products(name_key, name, publisher, home_url, description) "
            "VALUES (?1, ?2, ?3, ?4, ?5)");
        if (!insert.Prepared())
            return LastError();
        insert.Bind(1, key).Bind(2, product.name).Bind(3, product.publisher);
        insert.Bind(4, product.home_url).Bind(5, product.description);
        if (!insert.Run())
            return LastError();
        // Read straight after Run, before any other insert can change the last row id.
        product_id = sqlite3_last_insert_rowid(db_);
    }
    for (std::size_t r = 0; r < product.rules.size(); ++r) {
        const DetectionRule& rule = product.rules[r];
        std::int64_t rule_id;
        {
            Query insert =
                Prepare("INSERT INTO rules(product_id, position, kind) VALUES (?1, ?2, ?3)");
            if (!insert.Prepared())
                return LastError();
            // r records the rule's index, which LoadCatalog's ORDER BY position uses to rebuild
            // the rule order.
            insert.Bind(1, product_id).Bind(2, static_cast<std::int64_t>(r));
            insert.Bind(3, rule.kind == RuleKind::kFile ? "file" : "reg");
            if (!insert.Run())
                return LastError();
            rule_id = sqlite3_last_insert_rowid(db_);
        }
        // One counter is shared by all three entry kinds of a rule. For example, two paths, one
        // name and one registry location get positions 0 and 1, then 2, then 3. LoadCatalog
        // appends them to separate lists, so the order within each list is kept.
        std::int64_t position = 0;
        // Captures rule_id and position by reference, so each call writes the next position of the
        // current rule.
        auto add_entry = [&](std::string_view field, std::string_view value,
                             std::string_view value_name) -> std::optional<std::string> {
            Query insert = Prepare(
                "INSERT INTO rule_entries(rule_id, position, field, value, value_name) "
                "VALUES (?1, ?2, ?3, ?4, ?5)");
            if (!insert.Prepared())
                return LastError();
            insert.Bind(1, rule_id)
                .Bind(2, position++)
                .Bind(3, field)
                .Bind(4, value)
                .Bind(5, value_name);
            if (!insert.Run())
                return LastError();
            return std::nullopt;
        };
        for (const std::string& path : rule.file_paths) {
            if (auto error = add_entry("file_path", path, ""))
                return error;
        }
        for (const std::string& name : rule.file_names) {
            if (auto error = add_entry("file_name", name, ""))
                return error;
        }
        for (const RegistryLocation& location : rule.registry_locations) {
            // Only registry entries have a value name; file entries store an empty one.
            if (auto error = add_entry("reg_path", location.key_path, location.value_name))
                return error;
        }
    }
    for (const Release& release : product.releases) {
        Query insert = Prepare(
            "INSERT INTO releases(product_id, release_id, version, beta, release_date, "
            "download_url, info_url, notes) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
        if (!insert.Prepared())
            return LastError();
        insert.Bind(1, product_id).Bind(2, release.release_id).Bind(3, release.version);
        insert.Bind(4, release.beta).Bind(5, release.date).Bind(6, release.download_url);
        insert.Bind(7, release.info_url).Bind(8, release.notes);
        if (!insert.Run()) {
            // This product's old releases were deleted above, so a unique clash means the
            // release_id is already held by another release row.
            if (sqlite3_extended_errcode(db_) == SQLITE_CONSTRAINT_UNIQUE) {
                return "release id \"" + release.release_id +
                       "\" already belongs to another product";
            }
            return LastError();
        }
    }
    return std::nullopt;
}

std::optional<std::string> SqliteCatalogStore::ImportCatalog(const Catalog& catalog,
                                                             ImportMode mode) {
    // Validation runs before the lock and transaction, so an invalid catalog changes nothing.
    if (auto error = ValidateCatalog(catalog))
        return error;
    std::lock_guard lock(mutex_);
    if (!Execute("BEGIN IMMEDIATE"))
        return LastError();
    // The delete relies on the cascades to remove every rule, entry and release as well.
    if (mode == ImportMode::kReplace && !Execute("DELETE FROM products"))
        return Abort("emptying the catalog");
    // The first product that fails rolls back the whole import, including the replace-mode delete.
    // The import takes effect completely or not at all.
    for (const Product& product : catalog.products) {
        if (auto error = InsertProduct(product)) {
            Execute("ROLLBACK");
            return "product \"" + product.name + "\": " + *error;
        }
    }
    // The generation rises by one for each committed import, even one that changed no rows.
    if (!Execute("UPDATE meta SET value = value + 1 WHERE key = 'generation'")) {
        return Abort("counting the import");
    }
    if (!Execute("COMMIT"))
        return Abort("saving the catalog");
    return std::nullopt;
}

// Returns the counter that every committed import raises. It starts at 1.
StoreResult<std::int64_t> SqliteCatalogStore::CatalogGeneration() {
    std::lock_guard lock(mutex_);
    Query query = Prepare("SELECT value FROM meta WHERE key = 'generation'");
    if (!query.Prepared() || query.Step() != SQLITE_ROW)
        return StoreResult<std::int64_t>::Fail(LastError());
    return {query.Int(0), {}};
}

StoreResult<std::vector<Product>> SqliteCatalogStore::LoadCatalog() {
    using Result = StoreResult<std::vector<Product>>;
    std::lock_guard lock(mutex_);
    // The read transaction gives all four queries one snapshot, so an import that commits in
    // between cannot mix two catalogs.
    if (!Execute("BEGIN"))
        return Result::Fail(LastError());
    std::vector<Product> products;
    // product_index maps a product row id to its vector index. rule_index maps a rule row id to a
    // (product index, rule index) pair. Child rows are attached through these maps.
    std::unordered_map<std::int64_t, std::size_t> product_index;
    std::unordered_map<std::int64_t, std::pair<std::size_t, std::size_t>> rule_index;
    int rc;
    {
        Query query = Prepare(
            "SELECT id, name, publisher, home_url, description FROM products ORDER BY name_key");
        if (!query.Prepared())
            return Result::Fail(Abort("reading products"));
        while ((rc = query.Step()) == SQLITE_ROW) {
            product_index[query.Int(0)] = products.size();
            products.push_back(
                {query.Text(1), query.Text(2), query.Text(3), query.Text(4), {}, {}});
        }
        if (rc != SQLITE_DONE)
            return Result::Fail(Abort("reading products"));
    }
    {
        Query query =
            Prepare("SELECT id, product_id, kind FROM rules ORDER BY product_id, position");
        if (!query.Prepared())
            return Result::Fail(Abort("reading rules"));
        while ((rc = query.Step()) == SQLITE_ROW) {
            // at() relies on every rule's product having been read by the query above.
            std::size_t p = product_index.at(query.Int(1));
            DetectionRule rule;
            // Every kind other than "file" is read as registry. The table's CHECK allows only
            // 'file' and 'reg'.
            rule.kind = query.Text(2) == "file" ? RuleKind::kFile : RuleKind::kRegistry;
            rule_index[query.Int(0)] = {p, products[p].rules.size()};
            products[p].rules.push_back(std::move(rule));
        }
        if (rc != SQLITE_DONE)
            return Result::Fail(Abort("reading rules"));
    }
    {
        Query query = Prepare(
            "SELECT rule_id, field, value, value_name FROM rule_entries ORDER BY rule_id, "
            "position");
        if (!query.Prepared())
            return Result::Fail(Abort("reading rules"));
        while ((rc = query.Step()) == SQLITE_ROW) {
            // For example, rule_index[17] == {2, 0} sends the entries of rule row 17 to
            // products[2].rules[0].
            auto [p, r] = rule_index.at(query.Int(0));
            DetectionRule& rule = products[p].rules[r];
            std::string field = query.Text(1);
            if (field == "file_path") {
                rule.file_paths.push_back(query.Text(2));
            } else if (field == "file_name") {
                rule.file_names.push_back(query.Text(2));
            } else {
                rule.registry_locations.push_back({query.Text(2), query.Text(3)});
            }
        }
        if (rc != SQLITE_DONE)
            return Result::Fail(Abort("reading rules"));
    }
    {
        Query query = Prepare(
            "SELECT product_id, release_id, version, beta, release_date, download_url, info_url, "
            "notes FROM releases ORDER BY product_id, id");
        if (!query.Prepared())
            return Result::Fail(Abort("reading releases"));
        while ((rc = query.Step()) == SQLITE_ROW) {
            products[product_index.at(query.Int(0))].releases.push_back(
                {query.Text(1), query.Text(2), query.Flag(3), query.Text(4), query.Text(5),
                 query.Text(6), query.Text(7)});
        }
        if (rc != SQLITE_DONE)
            return Result::Fail(Abort("reading releases"));
    }
    // Ends the read-only transaction. There is nothing to save, so the result is ignored.
    Execute("COMMIT");
    return {std::move(products), {}};
}

StoreResult<CatalogSummary> SqliteCatalogStore::Summary() {
    std::lock_guard lock(mutex_);
    // Both counts come from one statement, so they describe the same state of the database.
    Query query =
        Prepare("SELECT (SELECT count(*) FROM products), (SELECT count(*) FROM releases)");
    if (!query.Prepared() || query.Step() != SQLITE_ROW)
        return StoreResult<CatalogSummary>::Fail(LastError());
    return {CatalogSummary{query.Int(0), query.Int(1)}, {}};
}

// Runs inside SaveReport's transaction. Rows keep their list order through position, which
// FindReport sorts by.
std::optional<std::string> SqliteCatalogStore::InsertReportRows(std::int64_t report_id,
                                                                const StoredReport& report) {
    std::int64_t position = 0;
    for (const ProgramFinding& finding : report.outcome.programs) {
        Query insert = Prepare(
            "INSERT INTO report_programs(report_id, position, product_name, publisher, kind, "
            "installed_version, status, hidden, has_offer, offer_id, offer_version, offer_beta, "
            "offer_date, offer_download_url, offer_info_url, offer_notes, newest_version, "
            "newest_beta_version, home_url, description) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
            "?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20)");
        if (!insert.Prepared())
            return LastError();
        // When there is no offer, a default Release supplies empty strings and false to fill the
        // NOT NULL columns. has_offer records whether the offer existed.
        const Release offer = finding.offered.value_or(Release{});
        insert.Bind(1, report_id).Bind(2, position++).Bind(3, finding.product_name);
        insert.Bind(4, finding.publisher).Bind(5, finding.kind).Bind(6, finding.installed_version);
        // The status enum is stored as its integer value, and FindReport casts it back.
        insert.Bind(7, static_cast<int>(finding.status)).Bind(8, finding.hidden);
        insert.Bind(9, finding.offered.has_value())
            .Bind(10, offer.release_id)
            .Bind(11, offer.version);
        insert.Bind(12, offer.beta).Bind(13, offer.date).Bind(14, offer.download_url);
        insert.Bind(15, offer.info_url).Bind(16, offer.notes).Bind(17, finding.newest_version);
        insert.Bind(18, finding.newest_beta_version).Bind(19, finding.home_url);
        insert.Bind(20, finding.description);
        if (!insert.Run())
            return LastError();
    }
    // The counter restarts because installed programs have their own table and their own order.
    position = 0;
    for (const InstalledProgram& program : report.installed) {
        Query insert = Prepare(
            "INSERT INTO report_installed(report_id, position, display_name, publisher, "
            "display_version) VALUES (?1, ?2, ?3, ?4, ?5)");
        if (!insert.Prepared())
            return LastError();
        insert.Bind(1, report_id).Bind(2, position++).Bind(3, program.display_name);
        insert.Bind(4, program.publisher).Bind(5, program.display_version);
        if (!insert.Run())
            return LastError();
    }
    return std::nullopt;
}

// token is unique, so saving a second report with an existing token fails and the whole save rolls
// back.
std::optional<std::string> SqliteCatalogStore::SaveReport(const StoredReport& report) {
    std::lock_guard lock(mutex_);
    if (!Execute("BEGIN IMMEDIATE"))
        return LastError();
    std::int64_t report_id;
    {
        Query insert = Prepare(
            "INSERT INTO reports(token, received_at, client_version, system_name, show_all, "
            "hide_beta, show_detail, new_updates, beta_updates) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
        if (!insert.Prepared())
            return Abort("saving the report");
        insert.Bind(1, report.token).Bind(2, report.received_at).Bind(3, report.client_version);
        insert.Bind(4, report.system_name).Bind(5, report.show_all_programs);
        insert.Bind(6, report.hide_beta_versions).Bind(7, report.show_detailed_program_info);
        insert.Bind(8, report.outcome.new_updates).Bind(9, report.outcome.beta_updates);
        if (!insert.Run())
            return Abort("saving the report");
        report_id = sqlite3_last_insert_rowid(db_);
    }
    // Rolls back the header row as well, so a half-written report is never left behind.
    if (auto error = InsertReportRows(report_id, report)) {
        Execute("ROLLBACK");
        return "saving the report: " + *error;
    }
    if (!Execute("COMMIT"))
        return Abort("saving the report");
    return std::nullopt;
}

// A missing token is a success holding an empty optional, kept apart from a failed read. The read
// transaction makes the three queries see one state of the report.
StoreResult<std::optional<StoredReport>> SqliteCatalogStore::FindReport(std::string_view token) {
    using Result = StoreResult<std::optional<StoredReport>>;
    std::lock_guard lock(mutex_);
    if (!Execute("BEGIN"))
        return Result::Fail(LastError());
    StoredReport report;
    std::int64_t report_id;
    {
        Query query = Prepare(
            "SELECT id, token, received_at, client_version, system_name, show_all, hide_beta, "
            "show_detail, new_updates, beta_updates FROM reports WHERE token = ?1");
        if (!query.Prepared())
            return Result::Fail(Abort("reading the report"));
        query.Bind(1, token);
        int rc = query.Step();
        if (rc == SQLITE_DONE) {
            Execute("COMMIT");
            return {std::optional<StoredReport>(), {}};
        }
        if (rc != SQLITE_ROW)
            return Result::Fail(Abort("reading the report"));
        report_id = query.Int(0);
        report.token = query.Text(1);
        report.received_at = query.Int(2);
        report.client_version = query.Text(3);
        report.system_name = query.Text(4);
        report.show_all_programs = query.Flag(5);
        report.hide_beta_versions = query.Flag(6);
        report.show_detailed_program_info = query.Flag(7);
        report.outcome.new_updates = static_cast<int>(query.Int(8));
        report.outcome.beta_updates = static_cast<int>(query.Int(9));
    }
    {
        Query query = Prepare(
            "SELECT product_name, publisher, kind, installed_version, status, hidden, has_offer, "
            "offer_id, offer_version, offer_beta, offer_date, offer_download_url, offer_info_url, "
            "offer_notes, newest_version, newest_beta_version, home_url, description "
            "FROM report_programs WHERE report_id = ?1 ORDER BY position");
        if (!query.Prepared())
            return Result::Fail(Abort("reading the report"));
        query.Bind(1, report_id);
        int rc;
        while ((rc = query.Step()) == SQLITE_ROW) {
            ProgramFinding finding;
            finding.product_name = query.Text(0);
            finding.publisher = query.Text(1);
            finding.kind = query.Text(2);
            finding.installed_version = query.Text(3);
            // Converts the integer written by InsertReportRows back to the enum.
            finding.status = static_cast<UpdateStatus>(query.Int(4));
            finding.hidden = query.Flag(5);
            // When has_offer is false, offered stays empty and the placeholder offer columns are
            // ignored.
            if (query.Flag(6)) {
                finding.offered =
                    Release{query.Text(7),  query.Text(8),  query.Flag(9), query.Text(10),
                            query.Text(11), query.Text(12), query.Text(13)};
            }
            finding.newest_version = query.Text(14);
            finding.newest_beta_version = query.Text(15);
            finding.home_url = query.Text(16);
            finding.description = query.Text(17);
            report.outcome.programs.push_back(std::move(finding));
        }
        if (rc != SQLITE_DONE)
            return Result::Fail(Abort("reading the report"));
    }
    {
        Query query = Prepare(
            "SELECT display_name, publisher, display_version FROM report_installed "
            "WHERE report_id = ?1 ORDER BY position");
        if (!query.Prepared())
            return Result::Fail(Abort("reading the report"));
        query.Bind(1, report_id);
        int rc;
        while ((rc = query.Step()) == SQLITE_ROW) {
            report.installed.push_back({query.Text(0), query.Text(1), query.Text(2)});
        }
        if (rc != SQLITE_DONE)
            return Result::Fail(Abort("reading the report"));
    }
    Execute("COMMIT");
    return {std::optional<StoredReport>(std::move(report)), {}};
}

// Deletes reports with received_at strictly below the cutoff, and their child rows cascade away.
// sqlite3_changes does not count rows removed by foreign-key actions, so three pruned reports with
// ten programs each return 3. As a single statement, it needs no explicit transaction.
StoreResult<std::int64_t> SqliteCatalogStore::PruneReports(std::int64_t received_before) {
    std::lock_guard lock(mutex_);
    Query remove = Prepare("DELETE FROM reports WHERE received_at < ?1");
    if (!remove.Prepared() || !remove.Bind(1, received_before).Run()) {
        return StoreResult<std::int64_t>::Fail(LastError());
    }
    return {static_cast<std::int64_t>(sqlite3_changes(db_)), {}};
}

}  // namespace

OpenedStore OpenSqliteCatalogStore(const std::string& path) {
    sqlite3* db = nullptr;
    // SQLITE_OPEN_NOMUTEX leaves locking to the store's own mutex.
    int rc =
        sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // sqlite3_open_v2 can return a handle even when it fails, and that handle must still be
    // closed. db is null only when SQLite could not allocate one.
    if (rc != SQLITE_OK) {
        std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        return {nullptr, "cannot open " + path + ": " + message};
    }
    auto store = std::make_unique<SqliteCatalogStore>(db);
    // On failure the unique_ptr destroys the store, which closes the connection.
    if (auto error = store->Initialise())
        return {nullptr, path + ": " + *error};
    return {std::move(store), {}};
}

}  // namespace updrift::server
