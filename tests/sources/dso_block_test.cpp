// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/dso_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace pm::sources {
namespace {

// Builds the string from pointer and size, so zero bytes in the data do not cut the comparison
// short.
std::string bytesOf(const BlockReader& r) {
  return {reinterpret_cast<const char*>(r.data().data()), r.data().size()};
}

TEST(DsoBlockHeader, EightDigitsOfLength) {
  EXPECT_EQ(BlockHeader(1000), "#800001000");
  EXPECT_EQ(BlockHeader(0), "#800000000");
  EXPECT_EQ(BlockHeader(40000000), "#840000000");
}

TEST(DsoBlockReader, WholeBlockAtOnceLeavesTheBytesAfterIt) {
  BlockReader r;
  r.reset(100);
  const std::string wire = "#800000003abc\nNEXT";
  // 10 header bytes, 3 data bytes and 1 terminator make 14; "NEXT" stays with the caller.
  EXPECT_EQ(r.feed(wire.data(), wire.size()), 14u);
  ASSERT_TRUE(r.done()) << r.error();
  EXPECT_EQ(r.length(), 3u);
  EXPECT_EQ(bytesOf(r), "abc");
  EXPECT_EQ(r.terminator(), '\n');
  EXPECT_EQ(r.feed("more", 4), 0u);
}

TEST(DsoBlockReader, ByteByByteGivesTheSameBlock) {
  // The data starts with a zero byte, hence the explicit length 6, and contains "#8", which must
  // not be taken for the start of another header.
  const std::string data = std::string("\x00\x80\xff\x10#8", 6) + "01234";
  const std::string wire = BlockHeader(data.size()) + data + "\n";
  BlockReader r;
  r.reset(data.size());
  for (size_t i = 0; i < wire.size(); ++i) {
    ASSERT_FALSE(r.done()) << i;
    // Until the header is complete the data length is unknown, so only header bytes count as
    // missing: 7 at i = 3. From i = 10 the count covers data and terminator: 22 - 10 = 12, for 11
    // data bytes and the final one.
    EXPECT_EQ(r.missing(), i < kBlockHeaderSize ? kBlockHeaderSize - i : wire.size() - i);
    EXPECT_EQ(r.feed(wire.data() + i, 1), 1u);
  }
  ASSERT_TRUE(r.done());
  EXPECT_EQ(bytesOf(r), data);
  EXPECT_EQ(r.missing(), 0u);
}

TEST(DsoBlockReader, EmptyBlock) {
  BlockReader r;
  r.reset(10);
  // Even a block of length zero is done only after its terminator, so 11 bytes are taken and not
  // 10.
  EXPECT_EQ(r.feed("#800000000\n", 11), 11u);
  ASSERT_TRUE(r.done());
  EXPECT_TRUE(r.data().empty());
}

TEST(DsoBlockReader, ShortBlockWaitsAndNeverReadsPastTheBytesReceived) {
  BlockReader r;
  r.reset(1000);
  const std::string wire = "#800001000" + std::string(500, 'x');
  EXPECT_EQ(r.feed(wire.data(), wire.size()), wire.size());
  EXPECT_EQ(r.state(), BlockReader::State::NeedMore);
  EXPECT_TRUE(r.headerRead());
  EXPECT_EQ(r.length(), 1000u);
  EXPECT_EQ(r.missing(), 501u);  // the rest of the data and the terminating byte
  // data() covers the bytes received so far, while length() already gives the 1000 announced.
  EXPECT_EQ(r.data().size(), 500u);
}

TEST(DsoBlockReader, HeaderThatIsNotHashEightAndEightDigitsFails) {
  for (const std::string& wire :
       {std::string("GARBAGE!!!and more"), std::string("#900000001x\n"),
        std::string("#8000001a0xyz"), std::string("8000000100"), std::string("#8 0000010x"),
        std::string("#80000-100"), std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09", 10),
        std::string("12.5\n12.5\n"), std::string("#4100012345")}) {
    BlockReader r;
    r.reset(1000);
    // The header is judged once all ten bytes are in, so exactly ten are consumed however many
    // follow, and nothing more is asked for after the error.
    EXPECT_EQ(r.feed(wire.data(), wire.size()), kBlockHeaderSize) << wire;
    EXPECT_EQ(r.state(), BlockReader::State::Error) << wire;
    EXPECT_NE(r.error().find("block header"), std::string::npos) << r.error();
    EXPECT_TRUE(r.data().empty());
    EXPECT_EQ(r.missing(), 0u);
  }
}

TEST(DsoBlockReader, HeaderClaimingMoreThanRequestedFailsBeforeAnyData) {
  BlockReader r;
  r.reset(2002);  // 1001 points of 2 bytes
  const std::string wire = "#800002003" + std::string(2004, 'w');
  EXPECT_EQ(r.feed(wire.data(), wire.size()), kBlockHeaderSize);
  EXPECT_EQ(r.state(), BlockReader::State::Error);
  EXPECT_NE(r.error().find("2003"), std::string::npos) << r.error();
  EXPECT_NE(r.error().find("2002"), std::string::npos) << r.error();

  r.reset(2003);  // a reset after an error starts afresh
  // With the limit raised to 2003 the same header passes: 10 + 2003 + 1 = 2014 bytes. The last 'w'
  // is taken as the terminator, so that byte need not be a newline.
  EXPECT_EQ(r.feed(wire.data(), wire.size()), 2014u);
  EXPECT_TRUE(r.done());
}

TEST(DsoBlockReader, ResetKeepsTheBufferButReportsOnlyTheNewBlock) {
  BlockReader r;
  r.reset(100);
  const std::string first = BlockHeader(50) + std::string(50, 'a') + "\n";
  r.feed(first.data(), first.size());
  ASSERT_TRUE(r.done());
  r.reset(100);
  EXPECT_EQ(r.data().size(), 0u);
  // Shorter than the first block, so any leftover 'a' would show in the comparison.
  const std::string second = BlockHeader(5) + "bbbbb\n";
  r.feed(second.data(), second.size());
  ASSERT_TRUE(r.done());
  EXPECT_EQ(bytesOf(r), "bbbbb");
}

TEST(DsoBlockReader, DirectFillingThroughDataSpace) {
  BlockReader r;
  r.reset(8);
  EXPECT_TRUE(r.dataSpace().empty());  // header not read yet
  r.feed("#800000008", 10);
  auto space = r.dataSpace();
  ASSERT_EQ(space.size(), 8u);
  std::memcpy(space.data(), "0123", 4);
  r.commitData(4);
  EXPECT_EQ(r.dataSpace().size(), 4u);
  // 4 data bytes are still open, plus the terminator, which dataSpace() does not include.
  EXPECT_EQ(r.missing(), 5u);
  // The space is fetched again because it now begins after the 4 committed bytes; the earlier span
  // still points at the first one.
  std::memcpy(r.dataSpace().data(), "4567", 4);
  r.commitData(99);  // never counts more than the room it gave
  EXPECT_TRUE(r.dataSpace().empty());
  // Full data alone does not finish the block; the terminator has to come through feed(), which
  // takes it and leaves the 'X'.
  EXPECT_FALSE(r.done());
  EXPECT_EQ(r.feed("\nX", 2), 1u);
  ASSERT_TRUE(r.done());
  EXPECT_EQ(bytesOf(r), "01234567");
}

}  // namespace
}  // namespace pm::sources
