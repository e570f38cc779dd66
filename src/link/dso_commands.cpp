// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/dso_commands.h"

#include "sources/dso_reply.h"
#include "sources/dso_setup.h"

namespace pm::link {
using namespace pm::sources;  // the pure protocol half: replies, blocks, decoding

bool linkFailed(DsoContext& c) {
  c.failure = c.link.failure().empty() ? std::string(kLinkLost) : c.link.failure();
  // An interrupted wait leaves the connection up for the "GTL" that ends the run.
  if (!c.link.interrupted()) {
    c.link.close();
    c.state.LinkOpen = false;
  }
  c.view.status(c.failure);
  return false;
}

bool commandFailed(DsoContext& c, const std::string& text) {
  c.failure = text;
  c.view.status(text);
  return false;
}

bool send(DsoContext& c, std::string_view command) {
  return c.link.SendDsoCommand(command) || linkFailed(c);
}

bool query(DsoContext& c, std::string_view command, size_t maxLen, std::string& reply) {
  return c.link.QueryDso(command, maxLen, reply) || linkFailed(c);
}

bool queryBatch(DsoContext& c, std::span<const DsoQuery> batch) {
  return c.link.QueryDsoBatch(batch) || linkFailed(c);
}

bool openLink(DsoContext& c, LinkUse use) {
  c.failure.clear();
  if (c.state.LinkOpen && c.linkAlive()) return true;
  // A link that was open but has gone is opened afresh.
  c.state.LinkOpen = false;
  if (use != LinkUse::Screen) c.view.status(kConnecting);
  while (c.link.LinkToSLA(c.acq.IPAdressText, kDsoPort) != LinkState::Connected) {
    c.failure = c.link.failure();
    if (c.link.interrupted()) return false;  // the window is closing: no question
    if (use != LinkUse::Acquisition) {
      c.view.message(kNotInterfaced, MessageButtons::OKCancel, kConfirmation);
      return false;
    }
    // "Try Again" connects again; Cancel and Continue end the command.
    if (c.view.message(kNotConnected, MessageButtons::CancelRetryContinue, kConfirmation) !=
        MessageAnswer::Retry)
      return false;
    c.view.status(kConnecting);
  }
  if (use == LinkUse::Screen) return true;

  std::string reply;
  if (!query(c, "*IDN?", kIdentityReplyMax, reply)) return false;
  const Identity id = ParseIdentity(reply);
  if (!id.ok()) {
    commandFailed(c, id.error);
    c.link.close();
    return false;
  }
  c.identity = {id.model, id.channelCount, reply, c.acq.IPAdressText};
  c.state.LinkOpen = true;
  return true;
}

}  // namespace pm::link
