// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim_options.h"

#include <QCommandLineParser>
#include <cmath>
#include <optional>

#include "core/number_text.h"

namespace pm::sim {
namespace {

// Turns the command line into SimOptions. parseOptions() declares the options, parses the
// arguments, deals with help and version, and then fills the struct value by value through small
// readers that check form and range. A bad value does not stop it: the readers note it in one
// shared text that is tested at the end, so the last one found is reported, and the struct may be
// partly filled when Error is returned. The text below heads the help output.
const char* kDescription = R"(Simulated digital storage oscilloscope for pulsemeter.

Answers the instrument's text command set on TCP port 5198 (ASCII commands ended by LF; text
replies ended by LF; waves and the screen as "#8" + eight digits + data + LF blocks) with
encoder signals: quadrature A/B on channels 1 and 2, an index pulse on channel 3 and a gate
pulse on channel 4. A new record is made at start and at every completed "WSGL" acquisition.

Queries answered: *IDN? DTINF? TDIV? ACQ? TSRC? TLVL? TRDL? TRMD? Cn:VDIV? Cn:OFST? Cn:TRA?
Cn:CPL? Cn:BWL? Cn:INV? TESR? HCUR? CURM? DTWAVE? "TSCRN? PNG". Commands taking effect:
DTFORM BYTE|WORD, DTBORD H/L|L/H, DTPOINTS n, DTSTART n, WAVESRC CHn, WSGL, *ESE n, TDIV t.
Other commands (STOP, ROLL OFF, DISP OFF/ON, GTL, ...) are accepted without a reply and
logged. Several commands may share a line separated by ";".

Zoom window (--zoom): after "GTL" the operator has put the instrument in zoom mode, so "TDIV?"
and "TRDL?" report the zoom window until a command other than TDIV?, TRDL?, HCUR?, CURM? or GTL
arrives ("TDIV t" sets the main time base again).

Faults: each fault option fires on its own eligible events - --delay-ms on every reply,
--ignore on every matching command, --close-after on every connection, --short-block and
--lying-header on every block, --garbage on every reply - as selected by --fault-every,
--fault-skip and --fault-times.

Encoder faults (--missing-pulse-every, --glitch-every, --reverse-at) and --phase-deg shape the
signals of every record; the fault selection above does not apply to them.

SIGINT and SIGTERM end the program cleanly.)";

// An optional lets the callers tell unreadable text from the number 0.
std::optional<double> number(const QString& text) { return core::readStrict(text.toStdString()); }

// One value serves all four channels, four are taken in order, and another count fails: "5" gives
// 5, 5, 5, 5. A failure at a later part leaves the earlier ones already written, so the caller has
// to treat false as an error.
bool numberList(const QString& text, std::array<double, 4>& out) {
  const QStringList parts = text.split(QLatin1Char(','));
  if (parts.size() != 1 && parts.size() != 4) return false;
  for (int i = 0; i < 4; ++i) {
    const auto v = number(parts[parts.size() == 1 ? 0 : i]);
    if (!v || !std::isfinite(*v)) return false;
    out[i] = *v;
  }
  return true;
}

// Writes value for the listed channels and leaves the others as they were: "1,3" touches indexes 0
// and 2. Empty text is valid and changes nothing, which is the case when the option is not given.
bool channelSet(const QString& text, std::array<bool, 4>& out, bool value) {
  for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool ok = false;
    const int ch = part.trimmed().toInt(&ok);
    if (!ok || ch < 1 || ch > 4) return false;
    out[ch - 1] = value;
  }
  return true;
}

}  // namespace

// A model text that was given wins; otherwise the channel count decides.
QString SimOptions::modelName() const {
  if (!model.isEmpty()) return model;
  return channels == 2 ? QStringLiteral("DS-5352") : QStringLiteral("DS-5354");
}

ParseResult parseOptions(const QStringList& arguments, SimOptions& o, QString& error,
                         QString& helpText) {
  QCommandLineParser p;
  p.setApplicationDescription(QString::fromUtf8(kDescription));
  // Lets "-port 5198" mean --port; by default Qt would read the letters as separate short options.
  p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  // Declares an option and returns it as the key for later value() and isSet() calls. Without a
  // value name it is a plain flag. A default is what value() returns when the option is absent;
  // isSet() stays false then, which the checks further down rely on.
  const auto opt = [&](const char* name, const char* help, const char* value = nullptr,
                       const char* def = nullptr) {
    QCommandLineOption option(QString::fromLatin1(name), QString::fromUtf8(help));
    if (value) option.setValueName(QString::fromLatin1(value));
    if (def) option.setDefaultValue(QString::fromLatin1(def));
    p.addOption(option);
    return option;
  };
  const auto help = p.addHelpOption();
  const auto version = opt("version", "Show the version and end.");
  const auto listen = opt("listen", "Address to listen on (loopback addresses only in tests).",
                          "ADDR", "127.0.0.1");
  const auto port = opt("port", "TCP port (the instrument's port is 5198).", "N", "5198");
  const auto log = opt("log", "Append every command line received to FILE, one per line.", "FILE");
  const auto verbose = opt("verbose", "Print every command and reply summary on stderr.");
  const auto channels = opt("channels", "Channel count: 4 (DS-5354) or 2 (DS-5352).", "N", "4");
  const auto model = opt("model", "Model text of *IDN? and DTINF? instead of the default.", "TEXT");
  const auto mode = opt("mode",
                        "Sampling mode reported by ACQ? (NORMAL, PEAK: 8-bit codes; HIGH_RES, "
                        "AVERAGE: 16-bit codes).",
                        "MODE", "NORMAL");
  const auto trmd = opt("trigger-mode", "Trigger mode reported by TRMD?.", "TEXT", "SINGLE");
  const auto tsrc = opt("trigger-source", "Trigger source reported by TSRC?.", "TEXT", "CH1");
  const auto tlvl = opt("trigger-level", "Trigger level in volts (TLVL?).", "V", "2.5");
  const auto trdl = opt("delay", "Trigger delay in seconds (TRDL?).", "S", "0");
  const auto tdiv =
      opt("tdiv", "Time per division in seconds; the record spans 10 divisions.", "S", "1E-03");
  // With the defaults the record spans 10 ms, a sample 100 ns, and the 10 kHz encoder signal shows
  // 100 periods.
  const auto points = opt("points", "Record length, 10 to 5000000 points.", "N", "100000");
  const auto dtinfPoints = opt(
      "dtinf-points", "State N as the record length in DTINF? (the record keeps --points).", "N");
  const auto acquire =
      opt("acquire-ms", "Time from WSGL until TESR? reports the acquisition complete.", "MS", "20");
  const auto vdiv = opt("vdiv", "Volts per division, one value or four (V1,V2,V3,V4).", "V", "5");
  // At 5 V/div the defaults put 0 V at 2.5, 0.5, -1.5 and -3.5 divisions. With levels of 0 and 5 V
  // each signal is one division high, so the four traces lie one above the other without overlap.
  const auto offset =
      opt("offset",
          "Offset in volts, one value or four; the screen centre shows -offset, so 0 V sits "
          "offset / (V/div) divisions above it.",
          "V", "12.5,2.5,-7.5,-17.5");
  const auto invert =
      opt("invert",
          "Channels (e.g. 1,3) that report Cn:INV? ON and are shown inverted; their data are "
          "sent as measured.",
          "LIST");
  const auto off = opt("off", "Channels (e.g. 3) whose trace is OFF (Cn:TRA?).", "LIST");
  const auto cursors =
      opt("cursors", "Horizontal cursors in divisions from the screen centre (HCUR?).", "C1,C2",
          "-3,2");
  const auto curm =
      opt("cursor-mode", "Cursor mode reported by CURM? (DH, DHDV, OFF, ...).", "TEXT", "DH");
  const auto zoom =
      opt("zoom", "Zoom window shown after GTL: time per division and delay.", "TDIV,DELAY");
  const auto freq = opt("frequency", "Encoder frequency of channels 1 and 2 in Hz.", "HZ", "10000");
  const auto duty = opt("duty", "Duty of channels 1 and 2 in percent.", "PCT", "50");
  const auto jitter = opt("jitter", "Edge jitter, rms, in percent of the period.", "PCT", "0.2");
  const auto noise = opt("noise", "Noise, rms, in volts.", "V", "0.05");
  // The generator draws straight ramps and divides this time by 0.8 to get their full width: 2E-07
  // gives 250 ns, or 2.5 samples at the default sampling.
  const auto rise = opt("rise-time", "Rise and fall time (10 % to 90 %) in seconds.", "S", "2E-07");
  const auto levels = opt("levels", "Low and high level of every signal in volts.", "LO,HI", "0,5");
  // The default of 25 cycles gives about four index pulses in the 100 periods of a default record.
  const auto index = opt("index-every", "Cycles per index pulse on channel 3 (the same as --ppr).",
                         "N", "25");
  const auto ppr = opt("ppr", "Encoder: A cycles per index pulse (pulses per revolution).", "N");
  const auto phaseDeg =
      opt("phase-deg", "Encoder: B's lag behind A in degrees; negative: B leads.", "D", "90");
  const auto missing =
      opt("missing-pulse-every", "Encoder fault: the A pulse of every Nth cycle is missing.", "N", "0");
  const auto glitch = opt("glitch-every",
                          "Encoder fault: every Nth cycle B rises together with A (an edge "
                          "coincident within one sample: an illegal transition).",
                          "N", "0");
  // Has no default, so that isSet() tells whether the shaft turns back at all.
  const auto reverse = opt("reverse-at",
                           "Encoder fault: the shaft turns back at this fraction of the record "
                           "(0 < F < 1), so B leads from there on.",
                           "F");
  const auto gate =
      opt("gate", "Gate pulse on channel 4 as fractions of the record.", "START,END", "0.2,0.8");
  const auto seed =
      opt("seed", "Seed of the signal generator; every acquisition differs.", "N", "1");
  const auto delayMs = opt("delay-ms", "Fault: delay replies by MS milliseconds.", "MS", "0");
  const auto ignore =
      opt("ignore", "Fault: never answer the command CMD (e.g. TESR?); may be repeated.", "CMD");
  const auto closeAfter =
      opt("close-after", "Fault: close the connection after N command lines.", "N", "0");
  const auto shortBlock =
      opt("short-block", "Fault: blocks hold half the data requested (header says so).");
  const auto lying = opt("lying-header",
                         "Fault: a block header that lies - 'over': it states more than was "
                         "requested; 'short': it states what was requested but half is sent.",
                         "over|short");
  const auto garbage = opt("garbage", "Fault: send a line of garbage instead of a reply.");
  const auto every = opt("fault-every", "Faults fire on every Nth eligible event.", "N", "1");
  const auto skip = opt("fault-skip", "Faults leave the first N eligible events alone.", "N", "0");
  const auto times =
      opt("fault-times", "Each fault fires at most N times (-1: always).", "N", "-1");

  // Taken after the last option is added, so that the text lists them all, and before parsing, so
  // that it is filled whatever the result.
  helpText = p.helpText();
  // parse() only reports a failure, where process() would print and end the program itself; the
  // caller decides on the output and the exit status.
  if (!p.parse(arguments)) {
    error = p.errorText();
    return ParseResult::Error;
  }
  // Help and version come before the values are checked, so "--help --port 0" still shows the
  // help. An unknown option has already failed above.
  if (p.isSet(help)) return ParseResult::Help;
  if (p.isSet(version)) return ParseResult::Version;
  if (!p.positionalArguments().isEmpty()) {
    error = QStringLiteral("unexpected argument ") + p.positionalArguments().first();
    return ParseResult::Error;
  }

  // Shared by the readers below; a later bad value replaces an earlier one.
  QString bad;
  // Reads a number from lo to hi, both included. On failure it notes the option and returns lo, so
  // the code that follows goes on with a value in range: "--port 70000" is noted and gives 1. The
  // negated test also refuses NaN, for which both comparisons are false.
  const auto num = [&](const QCommandLineOption& option, double lo, double hi) -> double {
    const auto v = number(p.value(option));
    if (!v || !(*v >= lo && *v <= hi)) {
      bad = QStringLiteral("--") + option.names().first() + QStringLiteral(": ") + p.value(option);
      return lo;
    }
    return *v;
  };
  // Adds the test for a whole number to num(), so 1000.5 points are refused. The limits the
  // callers pass also keep their casts within the target type, such as 65535 for the port and 2e9
  // for a 32-bit length.
  const auto integer = [&](const QCommandLineOption& option, double lo, double hi) -> int64_t {
    const double v = num(option, lo, hi);
    if (v != std::floor(v))
      bad = QStringLiteral("--") + option.names().first() + QStringLiteral(": ") + p.value(option);
    return static_cast<int64_t>(v);
  };
  // Needs exactly two readable numbers. On failure a and b keep what they held. Their range is not
  // tested here, so a caller that needs an order or limits checks afterwards, as for the gate.
  const auto pair = [&](const QCommandLineOption& option, double& a, double& b) {
    const QStringList parts = p.value(option).split(QLatin1Char(','));
    const auto x = parts.size() == 2 ? number(parts[0]) : std::nullopt;
    const auto y = parts.size() == 2 ? number(parts[1]) : std::nullopt;
    if (!x || !y) {
      bad = QStringLiteral("--") + option.names().first() + QStringLiteral(": ") + p.value(option);
      return;
    }
    a = *x;
    b = *y;
  };

  o.listen = p.value(listen);
  o.port = static_cast<quint16>(integer(port, 1, 65535));
  o.logFile = p.value(log);
  o.verbose = p.isSet(verbose);
  o.channels = static_cast<int>(integer(channels, 2, 4));
  // The range 2 to 4 lets 3 through, so it is refused separately.
  if (o.channels == 3) bad = QStringLiteral("--channels: 2 or 4");
  o.model = p.value(model);
  o.mode = p.value(mode);
  o.trigMode = p.value(trmd);
  o.trigSource = p.value(tsrc);
  o.trigLevel = num(tlvl, -1e6, 1e6);
  o.trigDelay = num(trdl, -1e6, 1e6);
  o.timePerDiv = num(tdiv, 1e-12, 1e6);
  o.points = static_cast<int32_t>(integer(points, 10, 5'000'000));
  // Stored only when given: dtinf() states the record's own length for a negative value, and 0 is
  // a length that can be asked for.
  if (p.isSet(dtinfPoints)) o.dtinfPoints = static_cast<int32_t>(integer(dtinfPoints, 0, 2e9));
  o.acquireMs = static_cast<int>(integer(acquire, 0, 3.6e6));
  if (!numberList(p.value(vdiv), o.voltPerDiv)) bad = QStringLiteral("--vdiv: ") + p.value(vdiv);
  // The generator divides by the volts per division, so zero and negative scales have to be
  // refused.
  for (double v : o.voltPerDiv)
    if (!(v > 0)) bad = QStringLiteral("--vdiv: ") + p.value(vdiv);
  if (!numberList(p.value(offset), o.offset)) bad = QStringLiteral("--offset: ") + p.value(offset);
  if (!channelSet(p.value(invert), o.invert, true)) bad = QStringLiteral("--invert");
  // The option lists what is off while the field says what is on, hence false.
  if (!channelSet(p.value(off), o.traceOn, false)) bad = QStringLiteral("--off");
  pair(cursors, o.cursor1, o.cursor2);
  o.cursorMode = p.value(curm);
  if (p.isSet(zoom)) {
    // This flag is what lets GTL switch TDIV? and TRDL? to the zoom window.
    o.zoomSet = true;
    pair(zoom, o.zoomTimePerDiv, o.zoomDelay);
  }
  // The lower limit keeps the period, 1 / frequency, finite: at most 1000 s.
  o.frequency = num(freq, 1e-3, 1e12);
  // From 1 to 99 percent, so that each period has both a high and a low part.
  o.duty = num(duty, 1, 99);
  o.jitter = num(jitter, 0, 20);
  o.noise = num(noise, 0, 1e3);
  o.riseTime = num(rise, 0, 1e3);
  pair(levels, o.low, o.high);
  // At least 1, because the generator takes a remainder by this number.
  o.indexEvery = static_cast<int>(integer(index, 1, 1e6));
  if (p.isSet(ppr)) {
    const int n = static_cast<int>(integer(ppr, 1, 1e6));
    // Giving both names is accepted when they agree. The default of 25 does not count as set, so
    // "--ppr 100" alone raises no conflict.
    if (p.isSet(index) && n != o.indexEvery)
      bad = QStringLiteral("--ppr and --index-every: two values for one setting");
    o.indexEvery = n;
  }
  o.phaseDeg = num(phaseDeg, -360, 360);
  // Here and for the glitches 0 is allowed and means that the fault is off.
  o.missingPulseEvery = static_cast<int>(integer(missing, 0, 1e6));
  o.glitchEvery = static_cast<int>(integer(glitch, 0, 1e6));
  if (p.isSet(reverse)) {
    o.reverseAt = num(reverse, 0, 1);
    // num() accepts the end points, which are refused here. The generator takes a value above 0 as
    // the sign that the shaft turns back, so 0 cannot stand for a position.
    if (!(o.reverseAt > 0 && o.reverseAt < 1))
      bad = QStringLiteral("--reverse-at: a fraction between 0 and 1, not ") + p.value(reverse);
  }
  pair(gate, o.gateStart, o.gateEnd);
  // The start must lie before the end and both within the record: "0.8,0.2" and "0.5,0.5" are
  // refused. The negation catches NaN as well.
  if (!(o.gateStart >= 0 && o.gateStart < o.gateEnd && o.gateEnd <= 1))
    bad = QStringLiteral("--gate: ") + p.value(gate);
  // The seed passes through a double; up to 9e15 each whole number survives that exactly, so
  // different seeds stay different.
  o.seed = static_cast<uint64_t>(integer(seed, 0, 9e15));
  o.delayMs = static_cast<int>(integer(delayMs, 0, 3.6e6));
  // values() returns each occurrence of the option. Trimmed and in upper case, an entry has the
  // form handle() gives a command header: "tesr?" becomes "TESR?".
  for (const QString& c : p.values(ignore)) o.ignore << c.trimmed().toUpper();
  o.closeAfter = static_cast<int>(integer(closeAfter, 0, 1e9));
  o.shortBlock = p.isSet(shortBlock);
  if (p.isSet(lying)) {
    o.lyingHeader = p.value(lying);
    // The text is compared as typed, so "Over" is refused.
    if (o.lyingHeader != QLatin1String("over") && o.lyingHeader != QLatin1String("short"))
      bad = QStringLiteral("--lying-header: over or short");
  }
  o.garbage = p.isSet(garbage);
  // Starts at 1, so the interval between faults is never zero.
  o.rule.every = static_cast<int>(integer(every, 1, 1e9));
  o.rule.skip = static_cast<int>(integer(skip, 0, 1e9));
  // The lower limit is -1 because that value stands for no limit on the count.
  o.rule.times = static_cast<int>(integer(times, -1, 1e9));
  // The one place where the noted values turn into a failure; a new check only has to set bad
  // before this point.
  if (!bad.isEmpty()) {
    error = QStringLiteral("bad option value ") + bad;
    return ParseResult::Error;
  }
  return ParseResult::Run;
}

}  // namespace pm::sim
