// SPDX-License-Identifier: GPL-3.0-or-later
// What the instrument commands share: the link, the model and settings they work on, the main
// window's state, the operator's view and the identification of the instrument; and the
// opening of the link that every command starts with.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/model.h"
#include "core/settings.h"
#include "shell/main_state.h"
#include "link/acquisition_view.h"
#include "sources/dso_block.h"
#include "link/dso_link.h"

namespace pm::link {

// Model and channel count from "*IDN?" when the link was opened; kept while it stays open. The
// address and the whole reply of that connection stay after it closes, for the operator.
struct DsoIdentity {
  std::string model;
  int16_t channelCount = 0;
  std::string reply;    // the whole identification reply
  std::string address;  // where the link was opened
};

struct DsoContext {
  DsoLink& link;
  core::Model& model;
  core::Settings& settings;
  AcquisitionSettings& acq;
  shell::MainState& state;
  AcquisitionView& view;

  DsoIdentity identity;
  // The blocks of a transfer, one per channel at most; their buffers are kept from block to
  // block. A transfer that decodes while the next block arrives uses the first two in turn;
  // one that keeps its blocks until every channel has arrived uses one per channel.
  std::array<sources::BlockReader, core::kChannels> blocks;
  sources::BlockReader& block = blocks[0];
  // When a transfer decodes: each block while the next one arrives, into staging tables, or
  // every block after the last one has arrived, into the channel tables. `Auto` is AtEnd.
  enum class DecodePlan { Auto, WhileArriving, AtEnd };
  DecodePlan decodePlan = DecodePlan::Auto;
  std::string failure;  // why the last command failed (also shown in status panel 1)

  DsoContext(DsoLink& l, core::Model& m, core::Settings& s, AcquisitionSettings& a,
             shell::MainState& st, AcquisitionView& v)
      : link(l), model(m), settings(s), acq(a), state(st), view(v) {}

  // True while the connection is up: the commands that end a run send "GTL" only then.
  bool linkAlive() const { return link.state() == LinkState::Connected; }
};

// Who opens the link decides the message of a failed connection and whether the instrument is
// identified and LinkOpen set.
enum class LinkUse {
  Acquisition,  // acquisition and reject range: "DSO not connected normally.", identified
  Setup,        // setup query: "DSO not interfaced normally.", identified
  Screen,       // screen capture: "DSO not interfaced normally.", LinkOpen not set
};

// When LinkOpen is false: status panel 1 shows "Connecting to the DSO.", the link connects to
// IPAdressText port 5198 and, except for the screen, identifies the instrument ("*IDN?": model
// and channel count) and sets LinkOpen. A failed connection shows its message box ("Try Again"
// of the acquisition's box connects again); a failed identification shows why in panel 1 and
// closes the link. False when the link is not usable.
bool openLink(DsoContext& c, LinkUse use);

// After a failure of the link itself (time-out, lost connection, bad block): panel 1 shows the
// link's reason, the link is closed and LinkOpen becomes false, so the next command reconnects.
// An interrupted link (DsoLink::interrupt) stays open for the end of the run. Returns false for
// the caller to pass on.
bool linkFailed(DsoContext& c);

// Reports a failure that leaves the link usable: panel 1 shows text. Returns false.
bool commandFailed(DsoContext& c, const std::string& text);

// The link's operations with the failure handling above.
bool send(DsoContext& c, std::string_view command);
bool query(DsoContext& c, std::string_view command, size_t maxLen, std::string& reply);
bool queryBatch(DsoContext& c, std::span<const DsoQuery> batch);

}  // namespace pm::link
