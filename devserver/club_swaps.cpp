// The Tradeloop board: availability profiles, the available-members list, proposals and swaps.
#include <algorithm>
#include <charconv>

#include "club.hpp"
#include "fields.hpp"
#include "swap_rules.hpp"

namespace lumora::devserver {

namespace {
// The upper limit both for the quantity offered in a profile and for the quantity asked in a
// proposal; the lower limit is 1 in both.
constexpr std::int64_t kMaxQuantity = 1000;
// Message limits count Unicode code points, not bytes, because string_field measures with
// utf8_length.
constexpr size_t kMaxProfileMessage = 1000;
constexpr size_t kMaxProposalMessage = 500;
// The fields that have their own column in profiles. save_swap_profile removes them from the extra
// JSON, so a field that gains a column must be added here or it would be stored twice.
constexpr const char* kKnownProfileFields[] = {"available", "quantity", "autoAccept", "message"};
}  // namespace

// Rebuilds the profile from the stored extra fields and the columns. A member who has never saved
// one gets the defaults, and no row is created for them.
ApiReply Club::swap_profile(std::int64_t member) {
  auto l = lock();
  auto st = db_.prepare(
      "SELECT available, quantity, auto_accept, message, extra_json FROM profiles WHERE user_id = "
      "?");
  st.bind(1, member);
  if (!st.step())
    return {200,
            json{{"available", false}, {"quantity", 1}, {"autoAccept", false}, {"message", ""}}};
  // With exceptions off, unreadable text gives a discarded value, which is not an object, so the
  // profile falls back to an empty object and the columns still come through.
  json profile = json::parse(st.text(4), nullptr, false);
  if (!profile.is_object()) profile = json::object();
  // The columns are written after the extra fields, so they win if a key of the same name is in
  // extra_json.
  profile["available"] = st.integer(0) != 0;
  profile["quantity"] = st.integer(1);
  profile["autoAccept"] = st.integer(2) != 0;
  profile["message"] = st.text(3);
  return {200, profile};
}

// Checks each field before taking the lock, so a bad request stores nothing, then answers with the
// profile as read back from the database.
ApiReply Club::save_swap_profile(std::int64_t member, const json& body) {
  auto available = bool_field(body, "available");
  if (!available) return api_error(400, available.error());
  auto quantity = integer_field(body, "quantity", 1, kMaxQuantity);
  if (!quantity) return api_error(400, quantity.error());
  auto auto_accept = bool_field(body, "autoAccept");
  if (!auto_accept) return api_error(400, auto_accept.error());
  std::string message;
  // A message that is absent or null is stored as an empty text, so saving without one clears the
  // previous message.
  if (body.contains("message") && !body["message"].is_null()) {
    auto m = string_field(body, "message", 0, kMaxProfileMessage);
    if (!m) return api_error(400, m.error());
    message = *m;
  }
  // Fields this server does not know are kept and handed back as they came.
  json extra = body;
  // Erasing a key that the body does not have is harmless, so an omitted message needs no special
  // case.
  for (const char* key : kKnownProfileFields) extra.erase(key);
  {
    auto l = lock();
    // One row per member: the first save inserts it and later ones replace every value. Extra
    // fields are replaced as a whole too, so those left out of this request are gone.
    db_.run(
        "INSERT INTO profiles (user_id, available, quantity, auto_accept, message, extra_json, "
        "updated_ms) "
        "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT(user_id) DO UPDATE SET available = "
        "excluded.available, "
        "quantity = excluded.quantity, auto_accept = excluded.auto_accept, message = "
        "excluded.message, "
        "extra_json = excluded.extra_json, updated_ms = excluded.updated_ms",
        {member, std::int64_t{*available}, *quantity, std::int64_t{*auto_accept}, message,
         extra.dump(), now_ms()});
  }
  return swap_profile(member);
}

// Lists up to 200 approved members who are open to swaps, leaving out the caller. The search text
// may match the name or the linked channel, and an empty sort means recent.
ApiReply Club::available_members(std::int64_t member, const std::string& q,
                                 const std::string& sort) {
  if (!sort.empty() && sort != "recent" && sort != "qty")
    return api_error(400, "ordem desconhecida: use recent ou qty");
  if (utf8_length(q) > 100) return api_error(400, "busca longa demais");
  // ORDER BY terms cannot be bound as parameters, so the clause is chosen from these two fixed
  // texts and no request text enters the SQL. The user id settles ties, which keeps the order
  // steady between calls.
  const char* order = sort == "qty" ? "p.quantity DESC, p.updated_ms DESC, u.id DESC"
                                    : "p.updated_ms DESC, u.id DESC";
  auto l = lock();
  // instr() looks for plain text, so % and _ in the search have no special meaning, and an empty
  // search matches everyone because instr() then returns 1. SQLite's lower() folds only ASCII
  // letters by default. The numbered ?2 appears twice but is bound once.
  auto st =
      db_.prepare(std::string("SELECT u.id, u.name, u.kick_slug, p.quantity, p.message, "
                              "(SELECT count(*) FROM swaps s WHERE s.status = 'completed' AND "
                              "  (s.requester_id = u.id OR s.target_id = u.id)), "
                              "(SELECT count(*) FROM swaps s WHERE s.status = 'disputed' AND "
                              "  (s.requester_id = u.id OR s.target_id = u.id)) "
                              "FROM profiles p JOIN users u ON u.id = p.user_id "
                              "WHERE p.available = 1 AND u.approved = 1 AND u.id != ?1 "
                              "AND (instr(lower(u.name), lower(?2)) > 0 OR "
                              "instr(lower(coalesce(u.kick_slug, '')), lower(?2)) > 0) "
                              "ORDER BY ") +
                  order + " LIMIT 200");
  st.bind(1, member).bind(2, q);
  json items = json::array();
  while (st.step()) {
    // Columns 5 and 6 are the completed and disputed swaps in which the member took either side;
    // both feed the trust score, but only the completed count is sent.
    json item{
        {"userId", st.integer(0)},
        {"name", st.text(1)},
        {"quantity", st.integer(3)},
        {"trust", trust_score(static_cast<long>(st.integer(5)), static_cast<long>(st.integer(6)))},
        {"completed", st.integer(5)}};
    // Slug, avatar and message are left out when there is nothing to show, so clients must treat
    // these keys as optional.
    if (auto slug = st.text_or_null(2)) {
      item["slug"] = *slug;
      item["avatar"] = avatar_for(slug);
    }
    if (auto m = st.text(4); !m.empty()) item["message"] = m;
    items.push_back(std::move(item));
  }
  return {200, json{{"items", items}}};
}

// Creates a swap between the caller and the target. Field checks come first; the checks that
// depend on stored data share one transaction with the insert, so the row is written against the
// state that was checked.
ApiReply Club::propose_swap(std::int64_t member, const json& body) {
  auto target = integer_field(body, "targetId", 1, INT64_MAX);
  if (!target) return api_error(400, target.error());
  auto quantity = integer_field(body, "quantity", 1, kMaxQuantity);
  if (!quantity) return api_error(400, quantity.error());
  std::string message;
  if (body.contains("message") && !body["message"].is_null()) {
    auto m = string_field(body, "message", 0, kMaxProposalMessage);
    if (!m) return api_error(400, m.error());
    message = *m;
  }
  if (*target == member) return api_error(400, "não é possível propor uma troca a si mesmo");
  {
    auto l = lock();
    Transaction tx(db_);
    // The LEFT JOIN separates two cases: no row means that the member is unknown or not approved
    // (404), while a row with a NULL `available` is a member without a profile, answered like one
    // who is closed to swaps (409).
    auto st = db_.prepare(
        "SELECT p.available, p.auto_accept FROM users u LEFT JOIN profiles p ON p.user_id = u.id "
        "WHERE u.id = ? AND u.approved = 1");
    st.bind(1, *target);
    if (!st.step()) return api_error(404, "membro não encontrado");
    if (st.is_null(0) || st.integer(0) == 0)
      return api_error(409, "este membro não está aberto a trocas");
    const bool auto_accept = st.integer(1) != 0;
    // Looks in both directions: if member 3 has a pending proposal to member 7, neither 3 nor 7
    // can open another one with the other until it leaves pending and accepted.
    if (db_.scalar(
            "SELECT id FROM swaps WHERE status IN ('pending', 'accepted') AND "
            "((requester_id = ?1 AND target_id = ?2) OR (requester_id = ?2 AND target_id = ?1))",
            {member, *target}))
      return api_error(409, "já existe uma troca em andamento com este membro");
    const std::int64_t now = now_ms();
    // With autoAccept on, the swap starts as accepted and skips the pending step. Both times take
    // the same `now`, so a new swap has equal created_ms and updated_ms.
    db_.run(
        "INSERT INTO swaps (requester_id, target_id, status, quantity, message, created_ms, "
        "updated_ms) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)",
        {member, *target, std::string(auto_accept ? "accepted" : "pending"), *quantity, message,
         now, now});
    tx.commit();
  }
  changed(kSwapsChange);
  return {201, json{{"ok", true}}};
}

// Loads the swap, works out which side the caller is on, lets apply_swap_action decide, and stores
// the state it returns. The rules for moving between statuses belong there, not here.
ApiReply Club::act_on_swap(std::int64_t member, const std::string& id_text,
                           const std::string& action) {
  std::int64_t id = 0;
  // The whole text must be a positive number: "12x" parses as 12 but stops before the end, so it
  // is refused, as are an empty text and values too large for 64 bits.
  auto [end, ec] = std::from_chars(id_text.data(), id_text.data() + id_text.size(), id);
  if (ec != std::errc() || end != id_text.data() + id_text.size() || id <= 0)
    return api_error(404, "troca não encontrada");
  if (!is_swap_action(action)) return api_error(400, "ação desconhecida");
  {
    auto l = lock();
    Transaction tx(db_);
    auto st = db_.prepare(
        "SELECT requester_id, target_id, status, requester_confirmed, target_confirmed FROM swaps "
        "WHERE id = ?");
    st.bind(1, id);
    // Someone else's swap is answered as missing: its existence is not theirs to learn.
    if (!st.step() || (st.integer(0) != member && st.integer(1) != member))
      return api_error(404, "troca não encontrada");
    const SwapRole role = st.integer(0) == member ? SwapRole::Requester : SwapRole::Target;
    SwapState state{st.text(2), st.integer(3) != 0, st.integer(4) != 0};
    // The read, the decision and the update stay under one lock and transaction, so two
    // confirmations arriving together are applied one after the other and neither overwrites the
    // other's flag.
    auto outcome = apply_swap_action(state, role, action);
    if (!outcome.allowed) return api_error(409, outcome.error);
    db_.run(
        "UPDATE swaps SET status = ?, requester_confirmed = ?, target_confirmed = ?, updated_ms = "
        "? WHERE id = ?",
        {outcome.next.status, std::int64_t{outcome.next.requester_confirmed},
         std::int64_t{outcome.next.target_confirmed}, now_ms(), id});
    tx.commit();
  }
  changed(kSwapsChange);
  return {200, json{{"ok", true}}};
}

// Sorts all swaps of the member into three lists, newest change first. The join picks whichever
// participant is not the caller, so `other` is right from both sides.
json Club::swap_lists(std::int64_t member) {
  auto l = lock();
  auto st = db_.prepare(
      "SELECT s.id, s.requester_id, s.status, s.quantity, s.message, s.requester_confirmed, "
      "s.target_confirmed, "
      "o.name, o.kick_slug FROM swaps s JOIN users o "
      "ON o.id = CASE WHEN s.requester_id = ?1 THEN s.target_id ELSE s.requester_id END "
      "WHERE s.requester_id = ?1 OR s.target_id = ?1 ORDER BY s.updated_ms DESC, s.id DESC");
  st.bind(1, member);
  json lists{{"active", json::array()}, {"history", json::array()}, {"disputes", json::array()}};
  while (st.step()) {
    const bool requester = st.integer(1) == member;
    // Stored flags belong to the requester and the target; below they are turned to the caller's
    // view. With rc = true and tc = false, the requester reads iConfirmed = true and the target
    // reads otherConfirmed = true.
    const bool rc = st.integer(5) != 0, tc = st.integer(6) != 0;
    json other{{"name", st.text(7)}};
    if (auto slug = st.text_or_null(8)) other["avatar"] = avatar_for(slug);
    json record{{"id", st.integer(0)},
                {"role", requester ? "requester" : "target"},
                {"status", st.text(2)},
                {"quantity", st.integer(3)},
                {"other", other},
                {"iConfirmed", requester ? rc : tc},
                {"otherConfirmed", requester ? tc : rc}};
    if (auto m = st.text(4); !m.empty()) record["message"] = m;
    // swap_list_of maps the status to a list name. A name other than the three above would add a
    // new key to the reply, so both places must change together.
    lists[std::string(swap_list_of(record["status"].get<std::string>()))].push_back(
        std::move(record));
  }
  return lists;
}

}  // namespace lumora::devserver
