// A cache of five slots filled in ring order: each store advances the ring
// position and overwrites that slot whole, so the first store after start
// lands in slot 1. Lookups scan slots 0 to 4 and take the first match.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

namespace yav {

template <typename Slot>
class RingCache {
 public:
  static constexpr std::size_t kSlots = 5;

  void Store(Slot slot) {
    position_ = (position_ + 1) % kSlots;
    slots_[position_] = std::move(slot);
  }

  template <typename Match>
  const Slot* Find(Match&& match) const {
    for (const auto& slot : slots_) {
      if (slot && match(*slot)) return &*slot;
    }
    return nullptr;
  }

  template <typename Match>
  void ClearIf(Match&& match) {
    for (auto& slot : slots_) {
      if (slot && match(*slot)) slot.reset();
    }
  }

  void Clear() {
    for (auto& slot : slots_) slot.reset();
    position_ = 0;
  }

  std::size_t Position() const { return position_; }
  const std::optional<Slot>& At(std::size_t index) const { return slots_[index]; }

 private:
  std::array<std::optional<Slot>, kSlots> slots_{};
  std::size_t position_ = 0;
};

}  // namespace yav
