// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli_options.h"

#include <iostream>
#include <optional>

#include "core/encoder_settings.h"
#include "core/log.h"
#include "core/number_text.h"
#include "shell/results_line.h"
#ifdef PM_HAVE_ACQUIRE
#include "link/logging.h"
#endif

namespace pm::cli {
namespace {

// Turns command-line words into the analysis settings and output choices. parseAnalysisOption
// recognises one option, fetches its value from the same word or the next one, and hands
// structured values to the small parsers above it, which split the text and check it. Channels are
// numbered 1 to 4 on the command line and 0 to 3 in the settings, with -1 for an encoder channel
// that is not set. Bad values are either replaced by a fixed one or rejected with UsageError,
// depending on the option. setupLogging is separate and decides where log texts go.
std::string takeValue(const std::vector<std::string>& args, size_t& i, const std::string& name) {
  // Values may start with "-" (negative numbers), so the next word is always the value.
  if (i + 1 >= args.size()) throw UsageError{name + " needs a value"};
  // Leaves i on the value, not after it; the caller's loop makes the last step.
  return args[++i];
}

// Returns the zero-based channel: "3" gives 2. Exactly one digit is accepted, so "", "03" and "5"
// all throw.
int channelNumber(const std::string& text, const std::string& option) {
  if (text.size() == 1 && text[0] >= '1' && text[0] <= '4') return text[0] - '1';
  throw UsageError{option + ": channel must be 1, 2, 3 or 4, not \"" + text + "\""};
}

// Splits "CH=VALUE".
std::pair<int, std::string> channelValue(const std::string& text, const std::string& option) {
  // Only the first "=" splits, so the value may contain more of them: "2=Duty" gives channel 1 and
  // "Duty", while "2=" gives an empty value.
  const size_t eq = text.find('=');
  if (eq == std::string::npos) throw UsageError{option + " takes CH=VALUE, not \"" + text + "\""};
  return {channelNumber(text.substr(0, eq), option), text.substr(eq + 1)};
}

std::vector<std::string> commaFields(const std::string& text) {
  // Starts with one field, so empty text gives one empty field and a trailing comma adds another:
  // "1,2," gives "1", "2" and "".
  std::vector<std::string> f(1);
  for (char c : text) {
    if (c == ',')
      f.emplace_back();
    else
      f.back().push_back(c);
  }
  return f;
}

// "A,B" or "A,B,Z" (channel numbers), or "off".
void parseEncoderChannels(const std::string& text, core::EncoderSettings& e) {
  if (text == "off") {
    // All three are cleared, so that no index channel remains when the encoder is off.
    e.A = e.B = e.Z = -1;
    return;
  }
  const std::vector<std::string> f = commaFields(text);
  if (f.size() != 2 && f.size() != 3)
    throw UsageError{"--encoder takes A,B or A,B,Z (channel numbers) or off, not \"" + text + "\""};
  e.A = channelNumber(f[0], "--encoder");
  e.B = channelNumber(f[1], "--encoder");
  // Z is set to -1 explicitly when it is left out, because the settings may already hold an index
  // channel: "1,2" gives A = 0, B = 1, Z = -1.
  e.Z = f.size() == 3 ? channelNumber(f[2], "--encoder") : -1;
  if (e.A == e.B) throw UsageError{"--encoder: A and B must be two different channels"};
  // An unset Z is -1 and skips this comparison.
  if (e.Z >= 0 && (e.Z == e.A || e.Z == e.B))
    throw UsageError{"--encoder: Z must be a channel other than A and B"};
}

void parseLimits(const std::string& text, const std::string& option, std::string& low,
                 std::string& high) {
  const std::vector<std::string> f = commaFields(text);
  if (f.size() != 2) throw UsageError{option + " takes LO,HI, not \"" + text + "\""};
  // The option name is passed along so that the problem text can name it. The limits are stored
  // only after the pair has passed, so a bad pair leaves the old ones in place.
  if (const std::string p = core::limitPairProblem(option, f[0], f[1]); !p.empty())
    throw UsageError{p + " (\"" + text + "\")"};
  low = f[0];
  high = f[1];
}

}  // namespace

// Handles one option per call. When it returns false, neither i nor the options have changed, so
// the caller can offer the same word to another parser.
bool parseAnalysisOption(const std::vector<std::string>& args, size_t& i, AnalysisOptions& o) {
  std::string name = args[i];
  core::Settings& s = o.settings;
  // "--name=value" is taken like "--name value".
  std::optional<std::string> inlineValue;
  // Only words that start with "--" are split, so a file name such as "a=b.csv" stays whole. The
  // split is at the first "=": "--type=2=Duty" becomes the name "--type" and the value "2=Duty".
  if (const size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
    inlineValue = name.substr(eq + 1);
    name.resize(eq);
  }
  // Works on a copy of i, so the caller's index moves only once the option has been accepted.
  size_t next = i;
  // Called only in the branches that need a value; a flag such as --json therefore never takes the
  // following word.
  auto value = [&]() { return inlineValue ? *inlineValue : takeValue(args, next, name); };

  if (name == "--level") {
    s.PLevel = value();
  } else if (name == "--hysteresis") {
    s.Histerisis = value();
  } else if (name == "--smoothing") {
    // The count is normalised here and stored as text, like the other numeric settings.
    s.SmoothingNo = core::NormaliseCountText(value());
  } else if (name == "--max-periods") {
    s.MaxCycles = value();
    // Only text that reads as a number can be capped; other text is stored as it was given.
    if (auto v = core::readStrict(s.MaxCycles); v && *v > core::kMaxPeriods)
      s.MaxCycles = std::to_string(core::kMaxPeriods);
  } else if (name == "--margin") {
    s.LimitPoints = value();
    // Compared as float, so 9.00000001 rounds to 9 and is kept, while 9.5 and -0.3 become "0".
    // Text that does not read as a number is stored unchanged.
    if (auto v = core::readStrict(s.LimitPoints);
        v && (static_cast<float>(*v) < 0 || static_cast<float>(*v) > 9))
      s.LimitPoints = "0";
  } else if (name == "--type") {
    auto [ch, text] = channelValue(value(), name);
    // The check needs the channel as well as the text, because "Gate" is valid for channel 4 only.
    // The message adds 1 to get back to the number the user typed.
    if (core::signalTypeFromText(ch, text) == core::SignalType::Unknown)
      throw UsageError{"--type: \"" + text + "\" is not a signal type of channel " +
                       std::to_string(ch + 1)};
    s.ch[ch].InputSignal = text;
  } else if (name == "--vrate") {
    auto [ch, text] = channelValue(value(), name);
    s.ch[ch].VRate = text;
  } else if (name == "--off") {
    // Each --off adds a channel; repeat the option to switch off several.
    s.ch[channelNumber(value(), name)].DispOff = true;
  } else if (name == "--sample") {
    s.SampleNo = value();
    // The results file has no quoting: these would shift or cut its columns.
    if (shell::breaksFileColumns(s.SampleNo))
      throw UsageError{shell::noCommasMessage(shell::kCaptionSampleName)};
  } else if (name == "--index") {
    s.SampleIndex = value();
    if (shell::breaksFileColumns(s.SampleIndex))
      throw UsageError{shell::noCommasMessage(shell::kCaptionIndex)};
  } else if (name == "--results") {
    o.resultsPath = value();
  } else if (name == "--encoder") {
    parseEncoderChannels(value(), s.Encoder);
  } else if (name == "--ppr") {
    // An empty value, as in "--ppr=", skips the check and clears the expected count.
    const std::string v = value();
    if (!v.empty()) {
      if (const std::string p = core::pprProblem(v); !p.empty())
        throw UsageError{"--ppr: \"" + v + "\" is not a whole number from 1"};
    }
    s.Encoder.PPR = v;
  } else if (name == "--phase-limits") {
    parseLimits(value(), name, s.Encoder.PhaseLow, s.Encoder.PhaseHigh);
  } else if (name == "--state-limits") {
    parseLimits(value(), name, s.Encoder.StateLow, s.Encoder.StateHigh);
  } else if (name == "--encoder-results") {
    o.encoderPath = value();
    // An empty encoderPath means the command's default, so an empty value is refused rather than
    // silently taken as that default. --cycles refuses one too, since there empty means no file.
    if (o.encoderPath.empty()) throw UsageError{"--encoder-results needs a file path"};
  } else if (name == "--cycles") {
    o.cyclesPath = value();
    if (o.cyclesPath.empty()) throw UsageError{"--cycles needs a file path"};
  } else if (name == "--json") {
    o.json = true;
  } else if (name == "--verbose") {
    o.verbose = true;
  } else {
    return false;
  }
  // Reached only by recognised options. With an inline value or a flag, next still equals i.
  i = next;
  return true;
}

void setupLogging(bool verbose) {
#ifdef PM_HAVE_ACQUIRE
  // Installed even without --verbose, so that the logging rules from the environment can switch
  // categories on.
  link::installLogging();
  if (verbose) link::enableVerboseLogging();
#else
  if (!verbose) return;
  // The first function accepts every topic, the second writes the text. Using stderr keeps the log
  // out of the tables or JSON lines on stdout.
  core::setLogHook({[](core::LogTopic) { return true; },
                    [](core::LogTopic, std::string_view text) { std::cerr << text << "\n"; }});
#endif
}

const char* const kAnalysisOptionsHelp =
    "Analysis options (defaults are the main window's design values):\n"
    "  --level P          threshold in % between lower and upper level (50)\n"
    "  --hysteresis H     hysteresis in % of the threshold-to-nearer-level distance (10)\n"
    "  --smoothing N      moving-average count; below 1 becomes 1 (3). 1 or 2 selects the\n"
    "                     three-point smoothing of the scan; 3 or more reads samples as stored\n"
    "  --max-periods N    at most N cycles per channel; above 500000 becomes 500000 (1000)\n"
    "  --margin M         divisions cut off at each end of the window; outside 0..9 becomes 0 (0)\n"
    "  --type CH=NAME     signal type of channel CH (1..4): \"P.W.(%)\", \"Period\", \"Duty\",\n"
    "                     \"Ample\", \"P.W.\", \"Freq.\", \"rms\", \"Max\", \"Min\", and \"Gate\" for\n"
    "                     channel 4 only (Period)\n"
    "  --vrate CH=R       voltage rate of channel CH applied to voltage results (1)\n"
    "  --off CH           tick the OFF box of channel CH (not analysed, results 0)\n"
    "  --sample NAME      sample name (Sample); no commas or line breaks\n"
    "  --index N          sample index of the first results line (1)\n"
    "  --results PATH     append one test-results line per analysis to PATH (Shift_JIS, CR LF);\n"
    "                     a new file gets the two header lines first\n"
    "  --encoder A,B[,Z]  channels of the encoder's A, B and index Z (1,2,3); \"off\": no encoder\n"
    "                     measures. Z left out: no index measures\n"
    "  --ppr N            expected A cycles per index pulse (not checked)\n"
    "  --phase-limits LO,HI  limits of B's phase relative to A in degrees (80,100)\n"
    "  --state-limits LO,HI  limits of the AB state widths in % of the A period (20,30)\n"
    "  --encoder-results PATH  append one encoder-data line per analysis to PATH (Shift_JIS,\n"
    "                     CR LF; analyse: none without it; acquire: OutputData/EncoderData.csv\n"
    "                     in the data folder)\n"
    "  --cycles PATH      write the per-cycle values of every analysed channel to PATH (CSV,\n"
    "                     UTF-8): channel,cycle,mid_edge,time_s,value,unit,out_of_limits, the\n"
    "                     value in the type's unit with V Rate as the statistics take it; the\n"
    "                     analyses of several files or repetitions follow each other, cycle\n"
    "                     numbers starting at 1 for each\n"
    "  --json             one JSON object per analysis, one per line\n"
    "  --verbose          status texts and the log on stderr: files written, and for acquire\n"
    "                     every command to the instrument, the length of every reply and\n"
    "                     the acquisition steps (also QT_LOGGING_RULES=\"pulsemeter.*.debug=true\")\n"
    "Option values may be negative numbers (--margin -0.3); --name=value also works.\n";

}  // namespace pm::cli
