// SPDX-License-Identifier: GPL-3.0-or-later
// Incremental reader of the instrument's binary blocks: "#8", eight digits giving the data
// length L, L data bytes and one terminating byte. The socket code feeds whatever has arrived;
// the reader says whether it needs more, is done, or has failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pm::sources {

inline constexpr size_t kBlockHeaderSize = 10;

// "#8" and the length as eight digits.
std::string BlockHeader(size_t length);

class BlockReader {
 public:
  enum class State { NeedMore, Done, Error };

  // Starts a new block whose data may hold at most maxLength bytes (points x word size for a
  // wave, a generous bound for a picture). The data buffer is kept from block to block.
  void reset(size_t maxLength);

  // Takes bytes from the front of data and returns how many it used: never more than the block
  // still needs, so bytes after the terminating byte stay with the caller. Nothing is used
  // once the reader is done or has failed.
  size_t feed(std::span<const uint8_t> data);
  size_t feed(const char* data, size_t n) {
    return feed(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data), n));
  }

  // Direct filling for a socket that can read into memory: once the header is read and while
  // data bytes are missing, dataSpace() is the room for the rest of the data (not the
  // terminating byte); after writing n bytes there, commitData(n) counts them. The terminating
  // byte still goes through feed().
  std::span<uint8_t> dataSpace();
  void commitData(size_t n);

  State state() const { return state_; }
  bool done() const { return state_ == State::Done; }
  const std::string& error() const { return error_; }

  // Bytes the block still needs before it is complete: the rest of the header while the length
  // is unknown, then the rest of the data and the terminating byte.
  size_t missing() const;
  // The data length from the header; 0 until the header is read.
  size_t length() const { return length_; }
  bool headerRead() const { return headerRead_; }
  // The data bytes received so far (all L of them once done); the terminating byte is not part
  // of them.
  std::span<const uint8_t> data() const { return {data_.data(), received_}; }
  uint8_t terminator() const { return terminator_; }

 private:
  void parseHeader();

  State state_ = State::NeedMore;
  std::string error_;
  size_t maxLength_ = 0;
  char header_[kBlockHeaderSize] = {};
  size_t headerFill_ = 0;
  bool headerRead_ = false;
  size_t length_ = 0;
  size_t received_ = 0;
  uint8_t terminator_ = 0;
  std::vector<uint8_t> data_;
};

}  // namespace pm::sources
