// SPDX-License-Identifier: GPL-3.0-or-later
// A batch of queries sent in one write and answered in order: each reply is the one its own
// query gets, commands without a reply in between take none, and the link stays in step for
// the next query. A fault in the middle of a batch (no reply, garbage, a closed connection,
// an interrupt) ends it with the link's reason, the replies before it filled and none after.
#include <QTimer>

#include "acquisition_fixture.h"
#include "link/dso_link.h"

namespace pm::link::testing {
namespace {

const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtApp);

class QueryBatchTest : public AcquisitionTest {
 protected:
  void connect(int host, const QStringList& faults = {}) {
    startSim(host, faults);
    ASSERT_EQ(link_.LinkToSLA(sim_.address(), kDsoPort), LinkState::Connected)
        << link_.failure();
  }

  // The batch of the setup's shape: a long reply, short ones, a command without a reply.
  struct Batch {
    std::string dtinf, timePerDiv, ignored, acq, voltPerDiv, invert;
    std::vector<DsoQuery> items() {
      return {{"DTINF?", 1000, &dtinf}, {"TDIV?", 80, &timePerDiv}, {"DTFORM WORD", 0, &ignored},
              {"ACQ?", 80, &acq},       {"C1:VDIV?", 80, &voltPerDiv}, {"C2:INV? ", 80, &invert}};
    }
    std::vector<std::string> replies() const {
      return {dtinf, timePerDiv, ignored, acq, voltPerDiv, invert};
    }
  };
};

TEST_F(QueryBatchTest, EveryReplyIsTheOneItsOwnQueryGets) {
  connect(217);
  std::vector<std::string> one;
  for (const DsoQuery& q : Batch{}.items()) {
    std::string reply;
    ASSERT_TRUE(link_.QueryDso(q.command, q.maxLen, reply)) << link_.failure();
    one.push_back(reply);
  }
  ASSERT_GT(one[0].size(), 80u) << "the long reply must be longer than the short limit";

  Batch b;
  const std::vector<DsoQuery> items = b.items();
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(link_.QueryDsoBatch(items)) << link_.failure();
    EXPECT_EQ(b.replies(), one);
  }
  std::string reply;  // in step afterwards
  ASSERT_TRUE(link_.QueryDso("TDIV?", 80, reply));
  EXPECT_EQ(reply, one[1]);
}

struct BatchFault {
  const char* name;
  int host;
  QStringList options;
  const char* failure;
  size_t filled;  // entries of the batch before the fault
  LinkState after;
};
void PrintTo(const BatchFault& f, std::ostream* os) { *os << f.name; }

class QueryBatchFaultTest : public QueryBatchTest,
                            public ::testing::WithParamInterface<BatchFault> {};

// The fault hits the fourth query (ACQ?).
TEST_P(QueryBatchFaultTest, EndsAtTheFaultWithTheRepliesBeforeIt) {
  const BatchFault& f = GetParam();
  connect(f.host, f.options);
  Batch clean;
  {
    Batch first;
    const std::vector<DsoQuery> items = first.items();
    // The first two replies, before any fault, to compare with.
    ASSERT_TRUE(link_.QueryDsoBatch(std::span(items).first(2))) << link_.failure();
    clean = first;
  }
  Batch b;
  b.acq = b.voltPerDiv = b.invert = "stale";
  const std::vector<DsoQuery> items = b.items();
  EXPECT_FALSE(link_.QueryDsoBatch(items));
  EXPECT_EQ(link_.failure(), f.failure);
  EXPECT_EQ(b.dtinf, clean.dtinf);
  EXPECT_EQ(b.timePerDiv, clean.timePerDiv);
  const std::vector<std::string> got = b.replies();
  for (size_t k = f.filled; k < got.size(); ++k)
    EXPECT_EQ(got[k], "") << "reply " << k << " after the fault";
  EXPECT_EQ(link_.state(), f.after);
}

const BatchFault kBatchFaults[] = {
    // The replies after a missing one are taken one place early, so the batch runs short of
    // one reply and ends in the time-out all the same (its replies are not used then).
    {"NoReply", 218, {"--ignore", "ACQ?"}, kLinkTimedOut, 6, LinkState::Closed},
    {"ClosedInTheMiddle", 219, {"--close-after", "5"}, kLinkLost, 3, LinkState::Closed},
};
INSTANTIATE_TEST_SUITE_P(Faults, QueryBatchFaultTest, ::testing::ValuesIn(kBatchFaults),
                         [](const auto& c) { return std::string(c.param.name); });

// A garbage line in place of the third reply is that query's reply: the link stays in step.
TEST_F(QueryBatchTest, AGarbageReplyTakesItsOwnPlace) {
  connect(220, {"--garbage", "--fault-skip", "2", "--fault-times", "1"});
  Batch b;
  const std::vector<DsoQuery> items = b.items();
  ASSERT_TRUE(link_.QueryDsoBatch(items)) << link_.failure();
  Batch clean;
  const std::vector<DsoQuery> again = clean.items();
  ASSERT_TRUE(link_.QueryDsoBatch(again)) << link_.failure();
  EXPECT_EQ(b.dtinf, clean.dtinf);
  EXPECT_EQ(b.timePerDiv, clean.timePerDiv);
  EXPECT_NE(b.acq, clean.acq);  // the garbage
  EXPECT_EQ(b.voltPerDiv, clean.voltPerDiv);
  EXPECT_EQ(b.invert, clean.invert);
}

// An interrupt from an event handler while the batch waits for a held-back reply ends the
// wait at once and leaves the connection up.
TEST_F(QueryBatchTest, AnInterruptEndsTheWaitAndLeavesTheConnection) {
  connect(221, {"--ignore", "ACQ?"});
  Batch b;
  const std::vector<DsoQuery> items = b.items();
  QTimer poke;
  poke.setInterval(0);
  QObject::connect(&poke, &QTimer::timeout, [&] {
    if (b.timePerDiv.empty()) return;  // once the replies before the held-back one are in
    poke.stop();
    link_.interrupt();
  });
  poke.start();
  EXPECT_FALSE(link_.QueryDsoBatch(items));
  EXPECT_EQ(link_.failure(), kLinkInterrupted);
  EXPECT_FALSE(b.dtinf.empty());
  EXPECT_EQ(b.invert, "");  // the batch is one reply short
  EXPECT_EQ(link_.state(), LinkState::Connected);
  link_.resume();
}

}  // namespace
}  // namespace pm::link::testing
