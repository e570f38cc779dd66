// SPDX-License-Identifier: GPL-3.0-or-later
// The wait for a block's data, which reads the socket descriptor itself: an instrument whose
// header announces more data than it sends leaves the link waiting in that phase, where an
// interrupt from an event handler ends the wait at once (the connection left up), and
// otherwise the block's time-out ends it (the connection closed).
#include <QTimer>

#include "acquisition_fixture.h"
#include "sources/dso_block.h"

namespace pm::link::testing {
namespace {

const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtApp);

struct DataWaitCase {
  const char* name;
  int host;
  bool interrupt;  // from a timer handler, once the header has been read
  const char* failure;
  LinkState after;
};
void PrintTo(const DataWaitCase& c, std::ostream* os) { *os << c.name; }

class BlockDataWaitTest : public AcquisitionTest,
                          public ::testing::WithParamInterface<DataWaitCase> {};

TEST_P(BlockDataWaitTest, EndsAsTheCaseSays) {
  const DataWaitCase& t = GetParam();
  // The header announces twice the 2,000 bytes asked for, and 16 more.
  startSim(t.host, {"--lying-header", "over"});
  ASSERT_TRUE(openLink(ctx_, LinkUse::Acquisition)) << ctx_.failure;
  for (const char* command : {"DTFORM WORD", "DTPOINTS 1000", "DTSTART 0", "WAVESRC CH1"})
    ASSERT_TRUE(send(ctx_, command)) << ctx_.failure;
  ASSERT_TRUE(send(ctx_, "DTWAVE?")) << ctx_.failure;

  sources::BlockReader block;
  QTimer poke;
  poke.setInterval(0);
  QObject::connect(&poke, &QTimer::timeout, [&] {
    if (!block.headerRead()) return;
    poke.stop();
    link_.interrupt();
  });
  if (t.interrupt) poke.start();
  EXPECT_FALSE(link_.ReadBinaryBlock(block, 10'000));
  EXPECT_EQ(link_.failure(), t.failure);
  EXPECT_TRUE(block.headerRead());
  EXPECT_EQ(block.length(), 4016u);
  EXPECT_EQ(block.state(), sources::BlockReader::State::NeedMore);
  EXPECT_EQ(block.data().size(), 2001u);  // the data sent and its terminating byte
  EXPECT_EQ(link_.state(), t.after);
  link_.resume();
}

const DataWaitCase kDataWaitCases[] = {
    {"InterruptedInTheDataPhase", 237, true, kLinkInterrupted, LinkState::Connected},
    {"TimedOutInTheDataPhase", 243, false, kLinkTimedOut, LinkState::Closed},
};
INSTANTIATE_TEST_SUITE_P(Ends, BlockDataWaitTest, ::testing::ValuesIn(kDataWaitCases),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace pm::link::testing
