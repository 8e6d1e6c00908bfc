#pragma once
// The swap state machine: which role may take which action in which status, and what follows.
#include <optional>
#include <string>
#include <string_view>

namespace lumora::devserver {

enum class SwapRole { Requester, Target };

struct SwapState {
  std::string status;  // pending, accepted, completed, declined, cancelled, disputed
  bool requester_confirmed = false;
  bool target_confirmed = false;
};

struct SwapOutcome {
  bool allowed = false;
  SwapState next;     // valid when allowed
  std::string error;  // member-facing reason when refused
};

bool is_swap_action(std::string_view action);
SwapOutcome apply_swap_action(const SwapState& state, SwapRole role, std::string_view action);

// Which of the three lists of the swap feed a status belongs to.
std::string_view swap_list_of(std::string_view status);  // "active", "history" or "disputes"

// Trust 0..100 from a member's completed and disputed swaps: 50 with no history, rising with
// completions, falling hard with disputes.
int trust_score(long completed, long disputed);

}  // namespace lumora::devserver
