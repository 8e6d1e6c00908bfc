#pragma once
// The club's state and rules over one SQLite database: accounts, sessions, presence, Kick links,
// the swap board and statistics. Every operation answers a status and a JSON body; refused
// operations write nothing. Safe to call from many threads (one connection behind a mutex).
#include <cstdint>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <semaphore>
#include <string>

#include "sqlite.hpp"

namespace lumora::devserver {

using json = nlohmann::json;

struct ApiReply {
  int status = 200;
  json body = json::object();
};

ApiReply api_error(int status, std::string message);

struct ClubSettings {
  std::string kick_origin;  // public origin of the Kick stand-in, e.g. https://localhost:47802
  bool approval = false;    // new accounts wait for an administrator
  bool kick_oauth = true;   // the server holds Kick application credentials
};

// A member counts as online this long after the last heartbeat.
constexpr std::int64_t kPresenceGraceMs = 15000;

// Beats older than `started_ms` (the server's start) count as if made then: clients beat on
// through a restart, and their next beat is due within the grace, so the first snapshots
// after a restart keep everyone who was online before it.
std::int64_t presence_since(std::int64_t now, std::int64_t started_ms);

std::int64_t now_ms();

// What a committed change may have touched, so that only the feeds showing it wake.
enum ChangeKind : unsigned {
  kLiveChange = 1,      // presence or channels: the live snapshot
  kSwapsChange = 2,     // swaps, or the names and pictures shown beside them
  kSessionsChange = 4,  // sessions ended: open feeds re-check their token
};

class Club {
 public:
  Club(const std::string& db_path, ClubSettings settings);

  // Called after every committed change that a feed could show, with its ChangeKind bits.
  void on_change(std::function<void(unsigned)> fn) { on_change_ = std::move(fn); }
  const ClubSettings& settings() const { return settings_; }

  // Accounts and presence.
  ApiReply login(const json& body);
  ApiReply register_member(const json& body);
  std::optional<std::int64_t> member_for_token(const std::string& token);
  ApiReply current_user(std::int64_t member);
  ApiReply heartbeat(std::int64_t member, const json& body);
  ApiReply offline(std::int64_t member);
  ApiReply stats(std::int64_t member);
  ApiReply change_password(std::int64_t member, const std::string& token, const json& body);

  // Kick linking.
  ApiReply kick_status(std::int64_t member);
  ApiReply kick_connect(std::int64_t member);
  ApiReply kick_disconnect(std::int64_t member);
  // From the stand-in's sign-in form: links `username` to the member who started `state`.
  ApiReply kick_finish_link(const std::string& state, const std::string& username);

  // Tradeloop.
  ApiReply swap_profile(std::int64_t member);
  ApiReply save_swap_profile(std::int64_t member, const json& body);
  ApiReply available_members(std::int64_t member, const std::string& q, const std::string& sort);
  ApiReply propose_swap(std::int64_t member, const json& body);
  ApiReply act_on_swap(std::int64_t member, const std::string& id, const std::string& action);

  // Feed records.
  json live_snapshot();  // without `ts`
  json swap_lists(std::int64_t member);

  // Kick stand-in channels.
  struct Channel {
    std::string slug, display_name, title;
    std::int64_t viewers = 0;
    bool live = false;
  };
  std::optional<Channel> channel(const std::string& slug);
  // A channel given another embedded player (admin_embed): the feed names that page, and the
  // stand-in's channel interface does not know the channel, so clients fall back to the page.
  bool plays_elsewhere(const std::string& slug);

  // Administration (also used by the seed).
  ApiReply admin_approve(const std::string& email);
  ApiReply admin_live(const std::string& slug, bool on, const std::optional<std::string>& title,
                      std::optional<std::int64_t> viewers);
  ApiReply admin_presence(const std::string& email, bool on);
  ApiReply admin_link(const std::string& email, const std::string& slug);
  // url empty: the channel's own embedded player again.
  ApiReply admin_embed(const std::string& slug, const std::string& url);

  // Raw access for the seed and change polling; hold lock() while using db().
  std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }
  Database& db() { return db_; }
  std::string avatar_for(const std::optional<std::string>& slug) const;
  void changed(unsigned kinds) {
    if (on_change_) on_change_(kinds);
  }

 private:
  void create_schema();
  json user_record(std::int64_t member);
  std::string issue_session(std::int64_t member);
  void ensure_channel(const std::string& slug, const std::string& display_name);

  // Each argon2 run takes 19 MiB: bound how many run at once so a burst of sign-ins cannot
  // exhaust memory.
  std::string slow_hash(std::string_view password);
  bool slow_verify(const std::string& hash, std::string_view password);
  void slow_burn(std::string_view password);
  std::counting_semaphore<64> hashing_{4};

  std::mutex mutex_;
  Database db_;
  ClubSettings settings_;
  const std::int64_t started_ms_;
  std::function<void(unsigned)> on_change_;
};

}  // namespace lumora::devserver
