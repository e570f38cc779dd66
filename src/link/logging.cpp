// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/logging.h"

#include <QLoggingCategory>
#include <QString>

#include "core/log.h"

namespace pm::link {
namespace {

// Routes the core log into three Qt categories: installLogging hands enabled and write to the core
// layer as its hook, and both find a topic's category through the same switch. The QtInfoMsg
// threshold keeps debug messages off until a filter rule turns them on.
Q_LOGGING_CATEGORY(lcLink, "pulsemeter.link", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAcquisition, "pulsemeter.acquisition", QtInfoMsg)
Q_LOGGING_CATEGORY(lcFiles, "pulsemeter.files", QtInfoMsg)

const QLoggingCategory& category(core::LogTopic topic) {
  switch (topic) {
    case core::LogTopic::Link: return lcLink();
    case core::LogTopic::Acquisition: return lcAcquisition();
    case core::LogTopic::Files: break;
  }
  return lcFiles();
}

bool enabled(core::LogTopic topic) { return category(topic).isDebugEnabled(); }

// The view need not end in a null character, so its length goes along.
void write(core::LogTopic topic, std::string_view text) {
  const QLoggingCategory& c = category(topic);
  if (c.isDebugEnabled())
    qCDebug(c).noquote() << QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void installLogging() { core::setLogHook({&enabled, &write}); }

void enableVerboseLogging() {
  QLoggingCategory::setFilterRules(QStringLiteral("pulsemeter.*.debug=true"));
}

}  // namespace pm::link
