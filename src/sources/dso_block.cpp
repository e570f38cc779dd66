// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/dso_block.h"

#include <algorithm>
#include <cstring>

#include "core/number_text.h"

namespace pm::sources {
namespace {

// Reads one length-prefixed block from bytes that arrive in pieces of any size. The header
// collects in header_ until its ten bytes are there, then parseHeader() checks it and makes room
// in data_. Data comes in through feed() or through dataSpace() and commitData(), which both
// advance received_, but only feed() takes the terminating byte and so reaches Done. Call reset()
// before each block: it sets the length limit, which is 0 until then.
std::string printable(const char* text, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      static const char* hex = "0123456789ABCDEF";
      out += "\\x";
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

}  // namespace

std::string BlockHeader(size_t length) {
  std::string digits = core::generalText(static_cast<int64_t>(length));
  // Pads with zeros on the left: 1234 gives "#800001234". The size test keeps the unsigned
  // subtraction from wrapping.
  return "#8" + std::string(digits.size() < 8 ? 8 - digits.size() : 0, '0') + digits;
}

void BlockReader::reset(size_t maxLength) {
  state_ = State::NeedMore;
  error_.clear();
  maxLength_ = maxLength;
  headerFill_ = 0;
  headerRead_ = false;
  length_ = 0;
  received_ = 0;
  terminator_ = 0;
}

size_t BlockReader::missing() const {
  if (state_ != State::NeedMore) return 0;
  if (!headerRead_) return kBlockHeaderSize - headerFill_;
  return length_ - received_ + 1;
}

void BlockReader::parseHeader() {
  headerRead_ = true;
  bool digits = header_[0] == '#' && header_[1] == '8';
  size_t length = 0;
  for (size_t i = 2; digits && i < kBlockHeaderSize; ++i) {
    const char c = header_[i];
    digits = c >= '0' && c <= '9';
    // A non-digit can wrap this value, but the loop then ends and the length is discarded.
    length = length * 10 + static_cast<size_t>(c - '0');
  }
  if (!digits) {
    state_ = State::Error;
    error_ = "The DSO sent \"" + printable(header_, kBlockHeaderSize) +
             "\" where a data block header (#8 and eight digits) was expected.";
    return;
  }
  if (length > maxLength_) {
    state_ = State::Error;
    error_ = "The DSO announced a block of " + core::generalText(static_cast<int64_t>(length)) +
             " bytes where at most " + core::generalText(static_cast<int64_t>(maxLength_)) +
             " were requested.";
    return;
  }
  length_ = length;
  // Grows only, so data_ may be longer than this block and hold older bytes past received_; take
  // the extent from length_ or received_, not data_.size().
  if (data_.size() < length_) data_.resize(length_);
}

size_t BlockReader::feed(std::span<const uint8_t> in) {
  size_t used = 0;
  if (state_ != State::NeedMore) return 0;
  if (!headerRead_) {
    const size_t take = std::min(in.size(), kBlockHeaderSize - headerFill_);
    if (take == 0) return 0;
    std::memcpy(header_ + headerFill_, in.data(), take);
    headerFill_ += take;
    used += take;
    if (headerFill_ < kBlockHeaderSize) return used;
    parseHeader();
    if (state_ == State::Error) return used;
  }
  if (received_ < length_) {
    const size_t take = std::min(in.size() - used, length_ - received_);
    if (take == 0) return used;
    std::memcpy(data_.data() + received_, in.data() + used, take);
    received_ += take;
    used += take;
  }
  // A block of length 0 gets here straight after its header. The terminating byte is stored
  // whatever its value.
  if (received_ == length_ && used < in.size()) {
    terminator_ = in[used];
    ++used;
    state_ = State::Done;
  }
  return used;
}

std::span<uint8_t> BlockReader::dataSpace() {
  if (state_ != State::NeedMore || !headerRead_) return {};
  return {data_.data() + received_, length_ - received_};
}

void BlockReader::commitData(size_t n) {
  if (state_ != State::NeedMore || !headerRead_) return;
  // The cap keeps received_ from passing length_, which would wrap the subtractions in missing()
  // and dataSpace().
  received_ += std::min(n, length_ - received_);
}

}  // namespace pm::sources
