/*
 * Runs SQL over one SQLite connection and turns SQLite failures into std::runtime_error. A
 * Database hands out Statements; its run and scalar bind, step and finalize one within a single
 * call, while a Transaction brackets work on the same connection. The connection is opened without
 * SQLite's own mutex, so callers must keep two threads from using it at once. Statements must be
 * destroyed before their Database, because sqlite3_close refuses while any is left.
 */
#include "sqlite.hpp"

#include <stdexcept>

namespace lumora::devserver {

namespace {
[[noreturn]] void raise(sqlite3* db, std::string_view what) {
  throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}
}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  // With no tail pointer, text after the first statement is ignored; several statements in one
  // string need exec.
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
      SQLITE_OK)
    raise(db, "prepare");
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::bind(int index, const SqlValue& value) {
  int rc = SQLITE_OK;
  if (std::holds_alternative<std::nullptr_t>(value)) {
    rc = sqlite3_bind_null(stmt_, index);
  } else if (auto* i = std::get_if<std::int64_t>(&value)) {
    rc = sqlite3_bind_int64(stmt_, index, *i);
  } else if (auto* d = std::get_if<double>(&value)) {
    rc = sqlite3_bind_double(stmt_, index, *d);
  } else {
    const auto& s = std::get<std::string>(value);
    // SQLITE_TRANSIENT makes SQLite copy the text, so the value may be gone by the time the
    // statement steps.
    rc = sqlite3_bind_text(stmt_, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
  }
  if (rc != SQLITE_OK) raise(db_, "bind");
  return *this;
}

Statement& Statement::bind_all(const std::vector<SqlValue>& values) {
  // SQLite numbers parameters from 1 but result columns from 0.
  for (size_t i = 0; i < values.size(); ++i) bind(static_cast<int>(i + 1), values[i]);
  return *this;
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  raise(db_, "step");
}

void Statement::run() {
  while (step()) {
  }
}

bool Statement::is_null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
std::int64_t Statement::integer(int col) const { return sqlite3_column_int64(stmt_, col); }
double Statement::real(int col) const { return sqlite3_column_double(stmt_, col); }

std::string Statement::text(int col) const {
  // The text must be fetched before its byte count, since fetching may convert the value. Using
  // the count keeps embedded zero bytes; NULL becomes an empty string.
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, col))) : std::string();
}

std::optional<std::string> Statement::text_or_null(int col) const {
  if (is_null(col)) return std::nullopt;
  return text(col);
}

Database::Database(const std::string& path) {
  if (sqlite3_open_v2(path.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the message and must be closed
    // here, as the destructor does not run when a constructor throws.
    std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw std::runtime_error("open " + path + ": " + msg);
  }
  // Admin commands write from another process while the server runs.
  sqlite3_busy_timeout(db_, 5000);
  exec("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL;");
}

Database::~Database() { sqlite3_close(db_); }

void Database::exec(std::string_view sql) {
  // sqlite3_exec needs a closing zero, which a string_view does not promise.
  std::string s(sql);
  char* err = nullptr;
  if (sqlite3_exec(db_, s.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "exec failed";
    sqlite3_free(err);
    throw std::runtime_error(msg);
  }
}

void Database::run(std::string_view sql, const std::vector<SqlValue>& params) {
  prepare(sql).bind_all(params).run();
}

std::optional<std::int64_t> Database::scalar(std::string_view sql,
                                             const std::vector<SqlValue>& params) {
  auto st = prepare(sql);
  st.bind_all(params);
  // No row and a NULL first column look the same to the caller.
  if (!st.step() || st.is_null(0)) return std::nullopt;
  return st.integer(0);
}

std::int64_t Database::data_version() { return scalar("PRAGMA data_version").value_or(0); }

// IMMEDIATE takes the write lock at once, so waiting for another writer happens here and not
// halfway through the work.
Transaction::Transaction(Database& db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
  if (!done_) {
    // This may run while another exception unwinds, and one escaping a destructor would end the
    // program.
    try {
      db_.exec("ROLLBACK");
    } catch (...) {
    }
  }
}

void Transaction::commit() {
  db_.exec("COMMIT");
  // Set only after COMMIT succeeds, so a failed commit is still rolled back.
  done_ = true;
}

}  // namespace lumora::devserver
