// Storage for texts made while reading the postal lists (merged towns,
// widened readings, clean towns): large chunks that never move, so that the
// records can hold plain views into them.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quelbin {

class TextArena {
 public:
  TextArena() = default;
  TextArena(const TextArena&) = delete;
  TextArena& operator=(const TextArena&) = delete;
  TextArena(TextArena&&) = default;
  TextArena& operator=(TextArena&&) = default;

  // Room for `size` bytes that stays valid as long as the arena.
  char* allocate(std::size_t size) {
    if (size > left_) {
      const std::size_t chunk = std::max(size, kChunk);
      // Left uninitialised: every byte handed out is written before it is read.
      chunks_.emplace_back(new char[chunk]);
      next_ = chunks_.back().get();
      left_ = chunk;
    }
    char* out = next_;
    next_ += size;
    left_ -= size;
    return out;
  }

  std::string_view keep(std::string_view text) {
    if (text.empty()) return {};
    char* room = allocate(text.size());
    std::memcpy(room, text.data(), text.size());
    return {room, text.size()};
  }

  // Keeps a whole text (a decoded file) without copying it.
  std::string_view adopt(std::string text) {
    owned_.push_back(std::make_unique<std::string>(std::move(text)));
    return *owned_.back();
  }

  // Keeps `holder` (a mapped file, say) alive as long as the arena.
  void keepAlive(std::shared_ptr<void> holder) { held_.push_back(std::move(holder)); }

 private:
  static constexpr std::size_t kChunk = 1 << 20;
  std::vector<std::unique_ptr<char[]>> chunks_;
  std::vector<std::unique_ptr<std::string>> owned_;
  std::vector<std::shared_ptr<void>> held_;
  char* next_ = nullptr;
  std::size_t left_ = 0;
};

}  // namespace quelbin
