#include "quorvel/core/claims.hpp"

#include <mutex>
#include <utility>
#include <vector>

namespace quorvel_core {

namespace {

struct Claims {
  std::mutex lock;
  std::vector<std::pair<std::filesystem::path, UniqueFd>> held;
};

// Never destroyed: a claim may be let go by a thread still running after `main` returned.
Claims& claims() {
  static Claims* const all = new Claims;
  return *all;
}

}  // namespace

void hold_claim(std::filesystem::path path, UniqueFd fd) {
  Claims& all = claims();
  std::lock_guard guard(all.lock);
  all.held.emplace_back(std::move(path), std::move(fd));
}

void release_claims(const std::function<bool(const std::filesystem::path&)>& settled) {
  Claims& all = claims();
  std::lock_guard guard(all.lock);
  std::erase_if(all.held, [&](const auto& claim) { return settled(claim.first); });
}

}  // namespace quorvel_core
