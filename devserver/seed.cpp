/*
 * Fills a club database with a fixed cast of members, their channels, profiles and swaps, and
 * returns each member's new password. Two tables hold the cast; the swaps name members by
 * position, and the ids collected while the members are inserted turn those positions into
 * database keys. The club's lock is held throughout and all rows are written in one transaction,
 * so a failure leaves no half-seeded folder. The first member's e-mail serves as the mark that
 * seeding has been done.
 */
#include "seed.hpp"

#include "secrets.hpp"

namespace lumora::devserver {

namespace {
struct DemoMember {
  const char* email;
  const char* name;
  const char* plan;
  const char* slug;  // nullptr: no Kick account linked
  // Used twice: as the channel's live state and as the member's pinned presence.
  bool live;
  bool available;
  int quantity;
  bool auto_accept;
  const char* message;
  // Tenths of an hour, to keep the table in whole numbers: 125 means 12.5 hours.
  std::int64_t online_hours_x10;
  std::int64_t streamed_hours_x10;
};

// Slug lengths matter: even-length slugs carry a playlist address in the live feed.
const DemoMember kMembers[] = {
    {"demo@lumora.test", "Membro Demo", "Pro", nullptr, false, true, 2, false,
     "Troco sub com quem for ativo", 125, 0},
    {"ana@lumora.test", "Ana Ribeiro", "Pro", "anaplays", true, true, 2, false,
     "Sub por sub, sempre!", 310, 242},
    {"bruno@lumora.test", "Bruno Costa", "Membro", "brunolive", true, true, 5, true, "", 88, 51},
    {"carla@lumora.test", "Carla Mendes", "Membro", "carla_gg", true, true, 1, false,
     "Jogo todas as noites a partir das 20h e gosto de trocar subs com quem também transmite com "
     "frequência. "
     "Prefiro trocas mensais e confirmo sempre no mesmo dia. Se quiser combinar algo diferente, "
     "mande uma "
     "mensagem na proposta e eu respondo assim que terminar a live. Obrigada e boas transmissões!",
     54, 40},
    {"diego@lumora.test", "Diego Souza", "Membro", "diegotv", false, false, 1, false, "", 12, 3},
    {"eva@lumora.test", "Eva Lima", "Membro", nullptr, false, true, 3, false,
     "Troco sub toda semana", 20, 0},
};

// Rows go straight into the database, not through the swap rules, so status and confirmations must
// be kept consistent by hand: the completed ones have both flags set.
struct DemoSwap {
  // Reordering kMembers, or inserting into its middle, changes who these swaps belong to.
  int requester, target;  // indexes into kMembers
  const char* status;
  int quantity;
  bool requester_confirmed, target_confirmed;
  const char* message;
};

const DemoSwap kSwaps[] = {
    {0, 1, "pending", 2, false, false, "Bora trocar?"},
    {3, 0, "pending", 1, false, false, ""},
    {0, 2, "accepted", 5, false, true, "Fechado!"},
    {5, 0, "completed", 3, true, true, ""},
    {0, 4, "declined", 1, false, false, ""},
    {1, 0, "cancelled", 2, false, false, ""},
    {0, 3, "disputed", 1, true, false, "Não recebi o sub"},
    {1, 2, "completed", 2, true, true, ""},
    {2, 1, "completed", 2, true, true, ""},
    {1, 5, "completed", 1, true, true, ""},
};
}  // namespace

std::vector<std::pair<std::string, std::string>> seed_demo(Club& club) {
  auto l = club.lock();
  Database& db = club.db();
  // Seeded once: a data folder that has the demo members keeps them as they are, with any
  // password changed since, so nothing is printed.
  if (db.scalar("SELECT id FROM users WHERE email = ?", {std::string(kMembers[0].email)}))
    return {};
  std::vector<std::pair<std::string, std::string>> printed;
  std::vector<std::string> hashes;
  // Done before the transaction opens: argon2id is slow by design, and BEGIN IMMEDIATE would keep
  // a running server from writing while six passwords are hashed.
  for (const auto& m : kMembers) {
    printed.emplace_back(m.email, new_password());
    hashes.push_back(hash_password(printed.back().second));
  }
  Transaction tx(db);
  const std::int64_t now = now_ms();
  std::vector<std::int64_t> ids;
  for (size_t i = 0; i < std::size(kMembers); ++i) {
    const auto& m = kMembers[i];
    // An account may already exist under one of the later e-mails. It keeps its name and plan but
    // takes the new hash, so that the password printed for it works.
    db.run(
        "INSERT INTO users (email, name, password_hash, country, plan, approved, created_ms) "
        "VALUES (?, ?, ?, 'BR', ?, 1, ?) ON CONFLICT(email) DO UPDATE SET password_hash = "
        "excluded.password_hash",
        {std::string(m.email), std::string(m.name), hashes[i], std::string(m.plan), now});
    // Looked up by e-mail because SQLite's last insert id does not change when the upsert updates
    // an existing row. ids stays in the order of kMembers.
    ids.push_back(*db.scalar("SELECT id FROM users WHERE email = ?", {std::string(m.email)}));
  }
  for (size_t i = 0; i < std::size(kMembers); ++i) {
    const auto& m = kMembers[i];
    const std::int64_t id = ids[i];
    // A tenth of an hour is 360000 ms, so 125 becomes 45000000 ms, or 12.5 hours.
    db.run("UPDATE users SET online_ms = ?, streamed_ms = ?, pinned = ? WHERE id = ?",
           {m.online_hours_x10 * 360000, m.streamed_hours_x10 * 360000, std::int64_t{m.live}, id});
    if (m.slug) {
      // A channel already in the table is kept as it is. Viewers and start times depend on the
      // position, so they differ between channels: position 1 gets 1120 viewers and now + 1 ms,
      // position 2 gets 2120 and now + 2 ms.
      db.run(
          "INSERT OR IGNORE INTO channels (slug, display_name, title, viewers, live, live_since) "
          "VALUES (?, ?, ?, ?, ?, ?)",
          {std::string(m.slug), std::string(m.slug), "Ao vivo com " + std::string(m.name),
           std::int64_t{120 + 1000 * static_cast<std::int64_t>(i)}, std::int64_t{m.live},
           m.live ? SqlValue{now + static_cast<std::int64_t>(i)} : SqlValue{nullptr}});
      db.run("UPDATE users SET kick_slug = ? WHERE id = ?", {std::string(m.slug), id});
    }
    // Each profile is dated a minute before the previous one, which gives them a definite order by
    // update time.
    db.run(
        "INSERT INTO profiles (user_id, available, quantity, auto_accept, message, updated_ms) "
        "VALUES (?, ?, ?, ?, ?, ?)",
        {id, std::int64_t{m.available}, std::int64_t{m.quantity}, std::int64_t{m.auto_accept},
         std::string(m.message), now - static_cast<std::int64_t>(i) * 60000});
  }
  // A live Kick channel that belongs to no member: it must not reach the network.
  db.run(
      "INSERT OR IGNORE INTO channels (slug, display_name, title, viewers, live, live_since) "
      "VALUES ('kickstar', 'KickStar', 'Outside the club', 50000, 1, ?)",
      {now});
  // Swaps are dated a minute apart in table order: the first of the ten 59 minutes ago, the last
  // 50 minutes ago.
  std::int64_t t = now - 3600000;
  for (const auto& s : kSwaps) {
    t += 60000;
    db.run(
        "INSERT INTO swaps (requester_id, target_id, status, quantity, message, "
        "requester_confirmed, "
        "target_confirmed, created_ms, updated_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {ids[static_cast<size_t>(s.requester)], ids[static_cast<size_t>(s.target)],
         std::string(s.status), std::int64_t{s.quantity}, std::string(s.message),
         std::int64_t{s.requester_confirmed}, std::int64_t{s.target_confirmed}, t, t});
  }
  // Without this the Transaction rolls back when it is destroyed. The passwords are returned only
  // afterwards, so none is printed for a member that was not stored.
  tx.commit();
  return printed;
}

}  // namespace lumora::devserver
