// Accounts, sessions, presence and statistics.
#include <algorithm>
#include <cmath>

#include "club.hpp"
#include "fields.hpp"
#include "secrets.hpp"

namespace lumora::devserver {

namespace {
// The bound on each password field read here, which limits what reaches the slow hash.
constexpr size_t kMaxPassword = 256;

// Milliseconds to hours with one decimal: dividing by 360000 gives tenths of an hour, which are
// rounded and divided by 10. For example, 5,000,000 ms is 13.9 tenths, rounded to 14, so 1.4.
double hours(std::int64_t ms) { return std::round(static_cast<double>(ms) / 360000.0) / 10.0; }
}  // namespace

// Works in three steps: read the account under the lock, check the password without it, then take
// the lock again to write the session. An address that does not normalize leaves `id` empty and
// takes the same path as an unknown one.
ApiReply Club::login(const json& body) {
  auto email = string_field(body, "email", 1, 254);
  auto password = string_field(body, "password", 1, kMaxPassword);
  if (!email) return api_error(400, email.error());
  if (!password) return api_error(400, password.error());
  auto normalized = normalize_email(*email);
  std::optional<std::int64_t> id;
  std::string hash;
  bool approved = false;
  if (normalized) {
    auto l = lock();
    auto st = db_.prepare("SELECT id, password_hash, approved FROM users WHERE email = ?");
    st.bind(1, *normalized);
    if (st.step()) {
      id = st.integer(0);
      hash = st.text(1);
      approved = st.integer(2) != 0;
    }
  }
  // The slow check runs outside the lock so one login does not stall every other request.
  if (!id) {
    // An unknown address still goes through the hashing limit and gets the same 401 text as a
    // wrong password, so the answer does not tell whether the account exists.
    slow_burn(*password);
    return api_error(401, "e-mail ou senha incorretos");
  }
  if (!slow_verify(hash, *password)) return api_error(401, "e-mail ou senha incorretos");
  // Tested only after the password matched, so the pending state shows only to someone who knows
  // the password.
  if (!approved) return api_error(403, "sua conta aguarda a aprovação de um administrador");
  auto l = lock();
  // Declared after the lock, so it is destroyed first, while the mutex is still held.
  Transaction tx(db_);
  std::string token = issue_session(*id);
  json user = user_record(*id);
  tx.commit();
  return {200, json{{"token", token}, {"user", user}}};
}

// Checks the fields in order and answers with the first error. The hash is computed before the
// lock is taken, so even a duplicate address costs one slow hash.
ApiReply Club::register_member(const json& body) {
  auto email = string_field(body, "email", 1, 254);
  if (!email) return api_error(400, email.error());
  auto normalized = normalize_email(*email);
  if (!normalized) return api_error(400, normalized.error());
  auto name = string_field(body, "name", 1, 80);
  if (!name) return api_error(400, name.error());
  auto password = string_field(body, "password", 6, kMaxPassword);
  if (!password)
    return api_error(400, password.error().find("curto") != std::string::npos
                              ? "a senha deve ter pelo menos 6 caracteres"
                              : password.error());
  std::string country = "??";
  if (body.contains("country") && !body["country"].is_null()) {
    auto c = string_field(body, "country", 2, 2);
    if (!c) return api_error(400, c.error());
    country = *c;
  }
  std::string hash = slow_hash(*password);
  auto l = lock();
  Transaction tx(db_);
  // The lookup and the insert share one hold of the lock, so two simultaneous sign-ups through
  // this object cannot both find the address free.
  if (db_.scalar("SELECT id FROM users WHERE email = ?", {*normalized}))
    return api_error(409, "já existe uma conta com este e-mail");
  const bool approved = !settings_.approval;
  db_.run(
      "INSERT INTO users (email, name, password_hash, country, approved, created_ms) VALUES (?, ?, "
      "?, ?, ?, ?)",
      {*normalized, *name, hash, country, std::int64_t{approved}, now_ms()});
  std::int64_t id = db_.last_insert_id();
  // A pending account is stored without a session: the reply is a 201 carrying a message and no
  // token.
  if (!approved) {
    tx.commit();
    return {201, json{{"message",
                       "cadastro recebido: sua conta aguarda a aprovação de um administrador"}}};
  }
  std::string token = issue_session(id);
  json user = user_record(id);
  tx.commit();
  return {201, json{{"token", token}, {"user", user}}};
}

// Looks the token up by its digest, the only form the sessions table stores. The join makes a
// session count only while its user is approved; empty or overlong tokens are refused before any
// hashing or query.
std::optional<std::int64_t> Club::member_for_token(const std::string& token) {
  if (token.empty() || token.size() > 512) return std::nullopt;
  auto l = lock();
  return db_.scalar(
      "SELECT s.user_id FROM sessions s JOIN users u ON u.id = s.user_id WHERE s.token_hash = ? "
      "AND u.approved = 1",
      {token_digest(token)});
}

ApiReply Club::current_user(std::int64_t member) {
  auto l = lock();
  return {200, json{{"user", user_record(member)}}};
}

// Records a beat, credits the time since the previous one and notes the live streams the member
// could watch. The viewers and stream fields are only checked for type; streaming time follows the
// linked channel's live flag instead.
ApiReply Club::heartbeat(std::int64_t member, const json& body) {
  if (body.contains("viewers") && !body["viewers"].is_null() && !body["viewers"].is_number())
    return api_error(400, "o campo viewers deve ser um número");
  if (body.contains("stream") && !body["stream"].is_null() && !body["stream"].is_string())
    return api_error(400, "o campo stream deve ser texto ou null");
  const std::int64_t now = now_ms();
  bool came_online = false;
  {
    auto l = lock();
    Transaction tx(db_);
    auto st = db_.prepare(
        "SELECT u.last_seen_ms, u.pinned, c.live FROM users u LEFT JOIN channels c ON c.slug = "
        "u.kick_slug "
        "WHERE u.id = ?");
    st.bind(1, member);
    if (!st.step()) return api_error(401, "sessão inválida");
    const bool seen = !st.is_null(0);
    const std::int64_t last = seen ? st.integer(0) : 0;
    const bool pinned = st.integer(1) != 0;
    const bool streaming = !st.is_null(2) && st.integer(2) != 0;
    // A beat from before the server's start counts as made at the start (see presence_since).
    const std::int64_t since = presence_since(now, started_ms_);
    // Credit starts no earlier than the server's start, so downtime is not counted. With a start
    // at 100000, a last beat at 50000 and now at 110000, the member is still online and gains
    // 10000 ms, not 60000.
    const std::int64_t from = std::max(last, started_ms_);
    const bool was_online = seen && last >= since;
    // A pinned member counts as online without beats, so a beat from one is no arrival and wakes
    // no feed.
    came_online = !was_online && !pinned;
    // Time counts only across heartbeats close enough to mean the app stayed open.
    const std::int64_t delta = was_online && now > from ? now - from : 0;
    db_.run(
        "UPDATE users SET last_seen_ms = ?, online_ms = online_ms + ?, streamed_ms = streamed_ms + "
        "? WHERE id = ?",
        {now, delta, streaming ? delta : std::int64_t{0}, member});
    // Every live stream of the network plays in this member's grid.
    db_.run(
        "INSERT OR IGNORE INTO watched (user_id, slug, live_since) "
        "SELECT ?, c.slug, c.live_since FROM users u JOIN channels c ON c.slug = u.kick_slug "
        "WHERE c.live = 1 AND c.live_since IS NOT NULL AND u.id != ? AND u.approved = 1 "
        "AND (u.pinned = 1 OR u.last_seen_ms >= ?)",
        {member, member, since});
    // The key (user_id, slug, live_since) makes repeated beats during one broadcast count once,
    // while a new live_since adds another row.
    tx.commit();
  }
  // Called after the block has released the mutex, which is not recursive: a callback that took
  // lock() on this thread would otherwise deadlock.
  if (came_online) changed(kLiveChange);
  return {200, json{{"ok", true}}};
}

ApiReply Club::offline(std::int64_t member) {
  {
    auto l = lock();
    // With NULL here the next beat counts as an arrival and adds no time; the accumulated totals
    // stay.
    db_.run("UPDATE users SET last_seen_ms = NULL WHERE id = ?", {member});
  }
  changed(kLiveChange);
  return {200, json{{"ok", true}}};
}

ApiReply Club::stats(std::int64_t member) {
  auto l = lock();
  auto st = db_.prepare(
      "SELECT online_ms, streamed_ms, (SELECT count(*) FROM watched w WHERE w.user_id = u.id), "
      "(SELECT count(*) FROM swaps s WHERE s.status = 'completed' AND (s.requester_id = u.id OR "
      "s.target_id = u.id)) "
      "FROM users u WHERE u.id = ?");
  st.bind(1, member);
  if (!st.step()) return api_error(401, "sessão inválida");
  return {200, json{{"onlineHours", hours(st.integer(0))},
                    {"streamedHours", hours(st.integer(1))},
                    {"livesWatched", st.integer(2)},
                    {"swapsCompleted", st.integer(3)}}};
}

// Reads the stored hash under the lock, does both slow steps without it, then replaces the hash
// and deletes the other sessions in one transaction.
ApiReply Club::change_password(std::int64_t member, const std::string& token, const json& body) {
  auto current = string_field(body, "currentPassword", 1, kMaxPassword);
  if (!current) return api_error(400, current.error());
  // The minimum is 0 so that a short password reaches the check below, which measures it with
  // utf8_length and has its own message.
  auto next = string_field(body, "newPassword", 0, kMaxPassword);
  if (!next) return api_error(400, next.error());
  if (utf8_length(*next) < 6)
    return api_error(400, "a nova senha deve ter pelo menos 6 caracteres");
  std::string stored;
  {
    auto l = lock();
    auto st = db_.prepare("SELECT password_hash FROM users WHERE id = ?");
    st.bind(1, member);
    if (!st.step()) return api_error(401, "sessão inválida");
    stored = st.text(0);
  }
  if (!slow_verify(stored, *current)) return api_error(403, "a senha atual está incorreta");
  std::string hash = slow_hash(*next);
  auto l = lock();
  Transaction tx(db_);
  db_.run("UPDATE users SET password_hash = ? WHERE id = ?", {hash, member});
  // Other sessions end with the old password; this one stays signed in.
  db_.run("DELETE FROM sessions WHERE user_id = ? AND token_hash != ?",
          {member, token_digest(token)});
  tx.commit();
  // Released before the notification, which makes open feeds check their tokens again and so ends
  // those of the deleted sessions.
  l.unlock();
  changed(kSessionsChange);
  return {200, json{{"ok", true}}};
}

}  // namespace lumora::devserver
