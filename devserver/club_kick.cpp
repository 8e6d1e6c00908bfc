// Kick account linking and the live network built from presence, links and live channels.
#include <sodium.h>

#include "club.hpp"
#include "fields.hpp"
#include "secrets.hpp"

namespace lumora::devserver {

namespace {
// Added to now_ms() when kick_connect stores a state, giving it 600,000 ms (ten minutes).
// kick_finish_link still accepts the state in the very millisecond it expires.
constexpr std::int64_t kLinkStateLifetimeMs = 10 * 60 * 1000;

// Returns two hex digits per random byte, so random_hex(16) gives 32 characters.
std::string random_hex(size_t bytes) {
  std::string raw(bytes, '\0');
  randombytes_buf(raw.data(), raw.size());
  // One character more than the digits, because sodium_bin2hex also writes a terminating NUL.
  std::string hex(bytes * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(raw.data()),
                 raw.size());
  // Drops that NUL, which would otherwise count as part of the string and end up in the URL and
  // the digest.
  hex.pop_back();
  return hex;
}

// Some channels come with their playlist address and some without, so both client paths run;
// the rule depends only on the slug, so a channel never switches between the two.
bool carries_playback_url(const std::string& slug) { return slug.size() % 2 == 0; }
}  // namespace

// A member without a linked channel and an id without a row get the same answer: connected false
// and account null.
ApiReply Club::kick_status(std::int64_t member) {
  auto l = lock();
  auto slug = db_.prepare("SELECT kick_slug FROM users WHERE id = ?");
  slug.bind(1, member);
  std::optional<std::string> linked;
  if (slug.step()) linked = slug.text_or_null(0);
  json account = nullptr;
  if (linked) account = json{{"slug", *linked}, {"avatar", avatar_for(linked)}};
  return {200, json{{"connected", linked.has_value()},
                    {"oauthConfigured", settings_.kick_oauth},
                    {"account", account}}};
}

// Starts a link. The raw state leaves only in the returned URL and the table keeps just its
// digest, so kick_finish_link has to hash what comes back to find the member.
ApiReply Club::kick_connect(std::int64_t member) {
  if (!settings_.kick_oauth)
    return api_error(503, "o login com Kick não está configurado neste servidor");
  std::string state = random_hex(16);
  auto l = lock();
  Transaction tx(db_);
  // Clears out links that were begun and never finished, whoever began them; kick_finish_link
  // deletes only the state it spends.
  db_.run("DELETE FROM kick_states WHERE expires_ms < ?", {now_ms()});
  db_.run("INSERT INTO kick_states (state_hash, user_id, expires_ms) VALUES (?, ?, ?)",
          {token_digest(state), member, now_ms() + kLinkStateLifetimeMs});
  tx.commit();
  return {200, json{{"url", settings_.kick_origin + "/oauth/authorize?state=" + state}}};
}

ApiReply Club::kick_disconnect(std::int64_t member) {
  {
    // The inner scope ends the lock before changed() runs, so the notification is sent without
    // holding it.
    auto l = lock();
    db_.run("UPDATE users SET kick_slug = NULL WHERE id = ?", {member});
  }
  changed(kLiveChange | kSwapsChange);
  return {200, json{{"ok", true}}};
}

// Finishes what kick_connect began. The member comes from the stored state, not from the caller,
// and the feeds are notified only after the commit.
ApiReply Club::kick_finish_link(const std::string& state, const std::string& username) {
  // Cheap bounds before any hashing or locking; a state made by kick_connect has 32 characters.
  if (state.empty() || state.size() > 64)
    return api_error(400, "pedido de vínculo inválido ou expirado");
  auto slug = normalize_slug(username);
  {
    auto l = lock();
    Transaction tx(db_);
    auto member =
        db_.scalar("SELECT user_id FROM kick_states WHERE state_hash = ? AND expires_ms >= ?",
                   {token_digest(state), now_ms()});
    // The state is judged before the channel name, so a bad name is reported only to a caller with
    // a valid state. The returns up to the DELETE have written nothing, and the member can retry
    // with the same state until it expires.
    if (!member) return api_error(400, "pedido de vínculo inválido ou expirado");
    if (!slug) return api_error(400, slug.error());
    auto owner = db_.scalar("SELECT id FROM users WHERE kick_slug = ?", {*slug});
    // A member who links their own current channel again passes this check.
    if (owner && *owner != *member)
      return api_error(409, "este canal Kick já está vinculado a outro membro");
    // The state is single-use: spent only by a link that succeeds.
    db_.run("DELETE FROM kick_states WHERE state_hash = ?", {token_digest(state)});
    // live_snapshot joins users to channels by slug, so a linked member shows up there only if the
    // channel has a row.
    ensure_channel(*slug, username);
    db_.run("UPDATE users SET kick_slug = ? WHERE id = ?", {*slug, *member});
    tx.commit();
  }
  changed(kLiveChange | kSwapsChange);
  return {200, json{{"slug", *slug}}};
}

// Leaves out the time on purpose of comparison: FeedHub compares the dumped text with the last one
// and stamps it afterwards, so a value that changed on each call would make every refresh a live
// change.
json Club::live_snapshot() {
  auto l = lock();
  const std::int64_t since = presence_since(now_ms(), started_ms_);
  const std::int64_t online =
      db_.scalar(
             "SELECT count(*) FROM users WHERE approved = 1 AND (pinned = 1 OR last_seen_ms >= ?)",
             {since})
          .value_or(0);
  // The LEFT JOIN keeps channels without an embed_players row, whose url then reads as NULL.
  // Ordering by slug after live_since gives channels that went live together a fixed order, so
  // equal data dumps to equal text.
  auto st = db_.prepare(
      "SELECT c.slug, u.name, c.title, c.viewers, e.url FROM users u JOIN channels c ON c.slug = "
      "u.kick_slug LEFT JOIN embed_players e ON e.slug = c.slug "
      "WHERE u.approved = 1 AND c.live = 1 AND (u.pinned = 1 OR u.last_seen_ms >= ?) "
      "ORDER BY c.live_since, c.slug");
  st.bind(1, since);
  json channels = json::array();
  while (st.step()) {
    std::string slug = st.text(0);
    json entry{{"slug", slug},
               {"displayName", st.text(1)},
               {"title", st.text(2)},
               {"viewers", st.integer(3)},
               {"embedUrl", st.is_null(4) ? settings_.kick_origin + "/embed/" + slug : st.text(4)}};
    // A custom embed player rules out the playlist address. Otherwise a six-letter slug gets one
    // and a five-letter slug does not.
    if (st.is_null(4) && carries_playback_url(slug))
      entry["playbackUrl"] = settings_.kick_origin + "/hls/" + slug + "/master.m3u8";
    channels.push_back(std::move(entry));
  }
  const auto live = static_cast<std::int64_t>(channels.size());
  return json{{"source", "lumora-devserver"},
              {"totalOnline", online},
              {"liveCount", live},
              {"channels", channels}};
}

ApiReply Club::admin_approve(const std::string& email) {
  auto normalized = normalize_email(email);
  if (!normalized) return api_error(400, normalized.error());
  auto l = lock();
  // SQLite counts matched rows even when the value stays the same, so approving an approved
  // account again succeeds and 404 means no such e-mail.
  db_.run("UPDATE users SET approved = 1 WHERE email = ?", {*normalized});
  if (db_.changes() == 0) return api_error(404, "no account with that e-mail");
  return {200, json{{"approved", *normalized}}};
}

// An empty url removes the custom player, after which live_snapshot goes back to the address built
// from kick_origin.
ApiReply Club::admin_embed(const std::string& name, const std::string& url) {
  auto slug = normalize_slug(name);
  if (!slug) return api_error(400, slug.error());
  auto l = lock();
  if (url.empty()) {
    db_.run("DELETE FROM embed_players WHERE slug = ?", {*slug});
  } else {
    db_.run("INSERT OR REPLACE INTO embed_players (slug, url) VALUES (?, ?)", {*slug, url});
  }
  return {200, json{{"slug", *slug}, {"embedUrl", url.empty() ? nullptr : json(url)}}};
}

ApiReply Club::admin_live(const std::string& name, bool on, const std::optional<std::string>& title,
                          std::optional<std::int64_t> viewers) {
  auto slug = normalize_slug(name);
  if (!slug) return api_error(400, slug.error());
  auto l = lock();
  Transaction tx(db_);
  ensure_channel(*slug, name);
  // The CASE reads the row as it was before this update. Switching on a channel that is already
  // live therefore keeps its live_since, and with it its place in the snapshot; switching it off
  // clears the value.
  db_.run(
      "UPDATE channels SET live = ?, live_since = CASE WHEN ? = 0 THEN NULL WHEN live = 1 THEN "
      "live_since ELSE ? END "
      "WHERE slug = ?",
      {std::int64_t{on}, std::int64_t{on}, now_ms(), *slug});
  if (title) db_.run("UPDATE channels SET title = ? WHERE slug = ?", {*title, *slug});
  if (viewers) db_.run("UPDATE channels SET viewers = ? WHERE slug = ?", {*viewers, *slug});
  tx.commit();
  return {200, json{{"slug", *slug}, {"live", on}}};
}

// A pinned member counts as online whatever last_seen_ms says, but live_snapshot still requires
// the account to be approved.
ApiReply Club::admin_presence(const std::string& email, bool on) {
  auto normalized = normalize_email(email);
  if (!normalized) return api_error(400, normalized.error());
  auto l = lock();
  db_.run("UPDATE users SET pinned = ? WHERE email = ?", {std::int64_t{on}, *normalized});
  if (db_.changes() == 0) return api_error(404, "no account with that e-mail");
  return {200, json{{"email", *normalized}, {"pinned", on}}};
}

// Links without a state, under the same rule as kick_finish_link: one channel belongs to one
// account. A channel the member had before is replaced.
ApiReply Club::admin_link(const std::string& email, const std::string& name) {
  auto normalized = normalize_email(email);
  if (!normalized) return api_error(400, normalized.error());
  auto slug = normalize_slug(name);
  if (!slug) return api_error(400, slug.error());
  auto l = lock();
  Transaction tx(db_);
  auto member = db_.scalar("SELECT id FROM users WHERE email = ?", {*normalized});
  if (!member) return api_error(404, "no account with that e-mail");
  auto owner = db_.scalar("SELECT id FROM users WHERE kick_slug = ?", {*slug});
  if (owner && *owner != *member)
    return api_error(409, "channel already linked to another account");
  ensure_channel(*slug, name);
  db_.run("UPDATE users SET kick_slug = ? WHERE id = ?", {*slug, *member});
  tx.commit();
  return {200, json{{"email", *normalized}, {"slug", *slug}}};
}

}  // namespace lumora::devserver
