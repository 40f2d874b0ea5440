// Wiping of SecretText storage. explicit_bzero is used because a plain memset before a free is a dead
// store the optimiser may delete.
#include "platform/secret_text.h"

#include <string.h>

#include <ostream>

namespace kelvatro {

void wipe_memory(void* data, std::size_t size) noexcept {
  if (data != nullptr && size > 0) explicit_bzero(data, size);
}

void SecretText::wipe() noexcept {
  // The inline (short-string) buffer never passes through the allocator, so it is wiped here; the
  // terminating byte after the capacity belongs to the buffer as well.
  wipe_memory(text_.data(), text_.size());
  wipe_memory(text_.data(), text_.capacity() + 1);
  text_.clear();
}

SecretText::SecretText(SecretText&& other) noexcept : text_(std::move(other.text_)) { other.wipe(); }

SecretText& SecretText::operator=(SecretText&& other) noexcept {
  if (this != &other) {
    wipe();
    text_ = std::move(other.text_);
    other.wipe();
  }
  return *this;
}

std::ostream& operator<<(std::ostream& out, const SecretText&) { return out << "[secret]"; }

}  // namespace kelvatro
