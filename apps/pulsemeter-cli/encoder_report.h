// SPDX-License-Identifier: GPL-3.0-or-later
// The encoder measures in the CLI's output: the "encoder" object of the JSON line and the block
// of the table.
#pragma once

#include <string>

#include "core/model.h"
#include "core/settings.h"
#include "json_writer.h"

namespace pm::cli {

// Writes "encoder": {...} when the settings name A and B; nothing otherwise.
void writeEncoderJson(JsonWriter& j, const core::Model& m, const core::Settings& s);

// The encoder rows as the grid of the tab shows them; empty when A or B is not set.
std::string encoderTable(const core::Model& m, const core::Settings& s);

}  // namespace pm::cli
