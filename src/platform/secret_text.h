// SecretText: the holder of the database key text. Every buffer it ever owned is overwritten with zero
// bytes before it goes back to the heap (the whole capacity, not just the length), it cannot be copied,
// and it prints only as a mask, so the key never reaches a log, an error text or freed memory.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

namespace kelvatro {

// Zeroes every block before releasing it; a string that grows hands its old block back through here.
template <class T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return std::allocator<T>{}.allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept;
  template <class U>
  friend bool operator==(const WipingAllocator&, const WipingAllocator<U>&) noexcept {
    return true;
  }
};

void wipe_memory(void* data, std::size_t size) noexcept;

template <class T>
void WipingAllocator<T>::deallocate(T* p, std::size_t n) noexcept {
  wipe_memory(p, n * sizeof(T));
  std::allocator<T>{}.deallocate(p, n);
}

struct SecretText {
  using Storage = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

  SecretText() = default;
  explicit SecretText(std::string_view text) : text_(text) {}
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  SecretText(SecretText&& other) noexcept;
  SecretText& operator=(SecretText&& other) noexcept;
  ~SecretText() { wipe(); }

  // Builds the text in place; reserve first so that no block is outgrown (outgrown blocks are wiped too).
  void reserve(std::size_t size) { text_.reserve(size); }
  void append(std::string_view part) { text_.append(part); }
  void push_back(char c) { text_.push_back(c); }

  std::string_view view() const { return {text_.data(), text_.size()}; }
  const char* data() const { return text_.data(); }
  std::size_t size() const { return text_.size(); }
  std::size_t capacity() const { return text_.capacity(); }
  bool empty() const { return text_.empty(); }

  // Zeroes the text over its length, then over the whole reserved storage, and leaves it empty.
  void wipe() noexcept;

 private:
  Storage text_;
};

// Always "[secret]": a stray log line or test failure message shows the mask, never the key.
std::ostream& operator<<(std::ostream& out, const SecretText& secret);

}  // namespace kelvatro
