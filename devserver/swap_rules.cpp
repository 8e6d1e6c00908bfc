/*
 * Decides what a swap action leads to, which list a status belongs to and how a member's trust is
 * scored. It touches no storage: the action function edits a copy of the state and returns that or
 * a refusal, and the caller must save the result. Only pending and accepted swaps can change; any
 * other status refuses every action.
 */
#include "swap_rules.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace lumora::devserver {

namespace {
constexpr std::array<std::string_view, 5> kActions = {"accept", "decline", "cancel", "confirm",
                                                      "dispute"};

SwapOutcome refuse(std::string message) { return {false, {}, std::move(message)}; }
SwapOutcome go(SwapState next) { return {true, std::move(next), {}}; }
}  // namespace

bool is_swap_action(std::string_view action) {
  return std::find(kActions.begin(), kActions.end(), action) != kActions.end();
}

SwapOutcome apply_swap_action(const SwapState& s, SwapRole role, std::string_view action) {
  const bool target = role == SwapRole::Target;
  SwapState next = s;
  if (s.status == "pending") {
    if (action == "accept" || action == "decline") {
      if (!target) return refuse("só quem recebeu a proposta pode responder a ela");
      next.status = action == "accept" ? "accepted" : "declined";
      return go(next);
    }
    if (action == "cancel") {
      if (target) return refuse("quem recebeu a proposta pode recusá-la, não cancelá-la");
      next.status = "cancelled";
      return go(next);
    }
    // Reached by confirm, dispute and any name not in kActions.
    return refuse("a troca ainda não foi aceita");
  }
  if (s.status == "accepted") {
    // Either side may cancel or dispute once the swap is accepted, even after confirming.
    if (action == "cancel" || action == "dispute") {
      next.status = action == "cancel" ? "cancelled" : "disputed";
      return go(next);
    }
    if (action == "confirm") {
      // A reference into the copy, so setting it changes the returned state. If the target has
      // already confirmed, the requester's confirmation completes the swap.
      bool& mine = target ? next.target_confirmed : next.requester_confirmed;
      if (mine) return refuse("você já confirmou esta troca");
      mine = true;
      if (next.target_confirmed && next.requester_confirmed) next.status = "completed";
      return go(next);
    }
    return refuse("a troca já foi aceita");
  }
  return refuse("esta troca já foi encerrada");
}

std::string_view swap_list_of(std::string_view status) {
  if (status == "pending" || status == "accepted") return "active";
  if (status == "disputed") return "disputes";
  // Unknown statuses land here too.
  return "history";
}

// Negative counts are taken as zero. With 3 completed and none disputed the score is 100 * 4 / 5 =
// 80; one dispute makes it 100 * 4 / 8 = 50.
int trust_score(long completed, long disputed) {
  completed = std::max(0L, completed);
  disputed = std::max(0L, disputed);
  // Smoothed share of good outcomes, a dispute weighing three completions.
  double score = 100.0 * static_cast<double>(completed + 1) /
                 static_cast<double>(completed + 3 * disputed + 2);
  return std::clamp(static_cast<int>(std::lround(score)), 0, 100);
}

}  // namespace lumora::devserver
