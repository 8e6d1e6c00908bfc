#include "club.hpp"

#include <chrono>
#include <limits>

#include "secrets.hpp"

namespace lumora::devserver {

ApiReply api_error(int status, std::string message) {
  return {status, json{{"error", std::move(message)}}};
}

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::int64_t presence_since(std::int64_t now, std::int64_t started_ms) {
  const std::int64_t since = now - kPresenceGraceMs;
  // Within the grace after the start every recorded beat counts: max(beat, start) >= since.
  return since <= started_ms ? std::numeric_limits<std::int64_t>::min() : since;
}

Club::Club(const std::string& db_path, ClubSettings settings)
    : db_(db_path), settings_(std::move(settings)), started_ms_(now_ms()) {
  create_schema();
}

void Club::create_schema() {
  db_.exec(R"sql(
CREATE TABLE IF NOT EXISTS users (
  id INTEGER PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  password_hash TEXT NOT NULL,
  country TEXT NOT NULL DEFAULT '??',
  plan TEXT NOT NULL DEFAULT 'Membro',
  approved INTEGER NOT NULL DEFAULT 0,
  created_ms INTEGER NOT NULL,
  last_seen_ms INTEGER,
  pinned INTEGER NOT NULL DEFAULT 0,
  online_ms INTEGER NOT NULL DEFAULT 0,
  streamed_ms INTEGER NOT NULL DEFAULT 0,
  kick_slug TEXT UNIQUE
);
CREATE TABLE IF NOT EXISTS sessions (
  token_hash TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_ms INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS channels (
  slug TEXT PRIMARY KEY,
  display_name TEXT NOT NULL,
  title TEXT NOT NULL DEFAULT '',
  viewers INTEGER NOT NULL DEFAULT 0,
  live INTEGER NOT NULL DEFAULT 0,
  live_since INTEGER
);
CREATE TABLE IF NOT EXISTS embed_players (
  slug TEXT PRIMARY KEY,
  url TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS kick_states (
  state_hash TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  expires_ms INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS profiles (
  user_id INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  available INTEGER NOT NULL DEFAULT 0,
  quantity INTEGER NOT NULL DEFAULT 1,
  auto_accept INTEGER NOT NULL DEFAULT 0,
  message TEXT NOT NULL DEFAULT '',
  extra_json TEXT NOT NULL DEFAULT '{}',
  updated_ms INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS swaps (
  id INTEGER PRIMARY KEY,
  requester_id INTEGER NOT NULL REFERENCES users(id),
  target_id INTEGER NOT NULL REFERENCES users(id),
  status TEXT NOT NULL,
  quantity INTEGER NOT NULL,
  message TEXT NOT NULL DEFAULT '',
  requester_confirmed INTEGER NOT NULL DEFAULT 0,
  target_confirmed INTEGER NOT NULL DEFAULT 0,
  created_ms INTEGER NOT NULL,
  updated_ms INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS swaps_requester ON swaps(requester_id);
CREATE INDEX IF NOT EXISTS swaps_target ON swaps(target_id);
CREATE TABLE IF NOT EXISTS watched (
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  slug TEXT NOT NULL,
  live_since INTEGER NOT NULL,
  PRIMARY KEY (user_id, slug, live_since)
);
)sql");
}

std::string Club::avatar_for(const std::optional<std::string>& slug) const {
  if (!slug || slug->empty()) return {};
  return settings_.kick_origin + "/avatars/" + *slug + ".svg";
}

json Club::user_record(std::int64_t member) {
  auto st = db_.prepare("SELECT name, email, plan FROM users WHERE id = ?");
  st.bind(1, member);
  if (!st.step()) return nullptr;
  return json{{"name", st.text(0)}, {"email", st.text(1)}, {"plan", st.text(2)}};
}

namespace {
struct Permit {
  explicit Permit(std::counting_semaphore<64>& s) : sem(s) { sem.acquire(); }
  ~Permit() { sem.release(); }
  std::counting_semaphore<64>& sem;
};
}  // namespace

std::string Club::slow_hash(std::string_view password) {
  Permit p(hashing_);
  return hash_password(password);
}

bool Club::slow_verify(const std::string& hash, std::string_view password) {
  Permit p(hashing_);
  return verify_password(hash, password);
}

void Club::slow_burn(std::string_view password) {
  Permit p(hashing_);
  burn_password_check(password);
}

std::string Club::issue_session(std::int64_t member) {
  std::string token = new_token();
  db_.run("INSERT INTO sessions (token_hash, user_id, created_ms) VALUES (?, ?, ?)",
          {token_digest(token), member, now_ms()});
  return token;
}

void Club::ensure_channel(const std::string& slug, const std::string& display_name) {
  db_.run("INSERT OR IGNORE INTO channels (slug, display_name, title) VALUES (?, ?, ?)",
          {slug, display_name, "Ao vivo com " + display_name});
}

bool Club::plays_elsewhere(const std::string& slug) {
  auto l = lock();
  return db_.scalar("SELECT count(*) FROM embed_players WHERE slug = ?", {slug}).value_or(0) > 0;
}

std::optional<Club::Channel> Club::channel(const std::string& slug) {
  auto l = lock();
  auto st =
      db_.prepare("SELECT slug, display_name, title, viewers, live FROM channels WHERE slug = ?");
  st.bind(1, slug);
  if (!st.step()) return std::nullopt;
  return Channel{st.text(0), st.text(1), st.text(2), st.integer(3), st.integer(4) != 0};
}

}  // namespace lumora::devserver
