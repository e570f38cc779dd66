#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes an example wave file of a rotary encoder, in the format pulsemeter writes.

Channels: 1 and 2 are the quadrature outputs A and B (B a quarter cycle behind A), 3 the index
pulse Z (once per revolution, a quarter cycle wide), 4 a gate pulse over the middle of the
record. Levels are 0 V and the high level, with edges of 2 to 3 samples, edge-time jitter and
noise. The output is CR LF text with numbers in the wave file's print form (float32, at most 7
significant digits, a space before a value that is not negative and one after every value):
the bytes pulsemeter itself writes for the same wave set. The same seed gives the same file.
"""

import argparse
import random
import struct
import sys


def f32(x):
    """x rounded to float32."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def number_body(v, leading_zero):
    """The digits of a float32 value: 7 significant digits, exponent form outside 1E-4 .. 1E+7."""
    if v == 0:
        return "0"
    mantissa, exponent = ("%.6e" % abs(v)).split("e")
    digits = mantissa.replace(".", "").rstrip("0") or "0"
    e = int(exponent)
    if e < -4 or e >= 7:
        body = digits[0] + ("." + digits[1:] if len(digits) > 1 else "")
        body += "E" + ("-" if e < 0 else "+") + "%02d" % abs(e)
    elif e < 0:
        body = ("0" if leading_zero else "") + "." + "0" * (-e - 1) + digits
    else:
        whole = e + 1
        if len(digits) <= whole:
            body = digits + "0" * (whole - len(digits))
        else:
            body = digits[:whole] + "." + digits[whole:]
    return ("-" if v < 0 else "") + body


def print_text(v):
    """Print form of a float32 value, e.g. " .0123 " or "-.5 "."""
    body = number_body(v, False)
    return body + " " if body.startswith("-") else " " + body + " "


def print_int(n):
    return ("%d " % n) if n < 0 else (" %d " % n)


class Pulses:
    """A two-level signal from a list of edges: (time in samples, new level, rise in samples)."""

    def __init__(self, low, edges):
        self.edges = sorted(edges)
        self.low = low

    def render(self, n):
        out = [0.0] * n
        level = self.low
        k = 0
        edges = self.edges
        for i in range(n):
            while k < len(edges) and edges[k][0] + edges[k][2] / 2 <= i:
                level = edges[k][1]
                k += 1
            if k < len(edges) and edges[k][0] - edges[k][2] / 2 < i:
                t, new, rise = edges[k]
                out[i] = level + (new - level) * (i - (t - rise / 2)) / rise
            else:
                out[i] = level
        return out


def quadrature(n, period, lag, high, jitter, rng):
    """Square wave of the given period (samples), 50 % duty, delayed by lag samples."""
    edges = []
    k = -1
    while True:
        start = lag + k * period
        if start > n + period:
            break
        for t, level in ((start, high), (start + period / 2, 0.0)):
            edges.append((t + rng.uniform(-jitter, jitter), level, rng.uniform(2.0, 3.0)))
        k += 1
    return Pulses(0.0, edges)


def index_pulse(n, period, ppr, high, rng):
    """One pulse a quarter cycle wide per revolution of ppr cycles."""
    edges = []
    start = period * 0.6
    while start < n:
        edges.append((start, high, rng.uniform(2.0, 3.0)))
        edges.append((start + period / 4, 0.0, rng.uniform(2.0, 3.0)))
        start += ppr * period
    return Pulses(0.0, edges)


def gate_pulse(n, share, high, rng):
    """One pulse over the middle share of the record."""
    first = n * (1 - share) / 2
    return Pulses(0.0, [(first, high, rng.uniform(2.0, 3.0)),
                        (n - first, 0.0, rng.uniform(2.0, 3.0))])


def build(args):
    rng = random.Random(args.seed)
    n = args.rows
    channels = args.channels
    period = n / args.cycles
    signals = [quadrature(n, period, 0.0, args.high, args.jitter, rng),
               quadrature(n, period, period / 4, args.high, args.jitter, rng)]
    if channels == 4:
        signals.append(index_pulse(n, period, args.ppr, args.high, rng))
        signals.append(gate_pulse(n, args.gate, args.high, rng))
    waves = []
    for s in signals:
        waves.append([f32(v + rng.gauss(0.0, args.noise)) for v in s.render(n)])

    model = args.model or ("DS-5354" if channels == 4 else "DS-5352")
    time_per_div = f32(args.time_per_div)
    delay = f32(args.delay)
    delta = f32(time_per_div * 10 / n)  # the record spans 10 divisions
    volt_per_div = f32(args.volt_per_div)
    # Trigger position: the middle of the record shifted by the delay, float32 arithmetic as
    # the writer does it, halves rounded to even.
    divisions = f32(f32(delay / time_per_div) + 5.0)
    trigger = round(divisions * n / 10)

    lines = ["ModelName," + model, "FileVersion,1", "Acquisition Time, " + args.acq_time,
             "Time/div(second)," + print_text(time_per_div),
             "Delay (second)," + print_text(delay),
             "Delta (second)," + print_text(delta),
             "Acquisition Mode,SINGLE",
             "Trigger Address," + print_int(trigger)]
    count = channels
    lines += ["CH%d Display,ON" % c for c in range(1, count + 1)]
    lines += ["CH%d Volt/div,%s" % (c, print_text(volt_per_div)) for c in range(1, count + 1)]
    lines += ["CH%d Offset,%s" % (c, print_text(0.0)) for c in range(1, count + 1)]
    lines += ["CH%d Coupling,DC" % c for c in range(1, count + 1)]
    lines += ["CH%d Bandwidth,FULL" % c for c in range(1, count + 1)]
    lines.append("Points ," + print_int(n))
    lines.append("Ch1 V,Ch2 V" if channels == 2 else "Ch1 V,Ch2 V,Ch3 V,Ch4 V")
    for i in range(n):
        lines.append(",".join(print_text(w[i]) for w in waves))
    return "".join(line + "\r\n" for line in lines)


def main():
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter,
        epilog="Example: %(prog)s --rows 10000 -o examples/encoder_4ch.csv")
    parser.add_argument("-o", "--output", default="-",
                        help="file to write, '-' for standard output (default)")
    parser.add_argument("--rows", type=int, default=10000,
                        help="samples per channel, also the Points line (default 10000)")
    parser.add_argument("--channels", type=int, choices=(2, 4), default=4,
                        help="4: A, B, Z and gate; 2: A and B only (default 4)")
    parser.add_argument("--model", default=None,
                        help="model text (default DS-5354 for 4 channels, DS-5352 for 2)")
    parser.add_argument("--seed", type=int, default=1,
                        help="random seed of jitter, edge lengths and noise (default 1)")
    parser.add_argument("--cycles", type=float, default=250,
                        help="cycles of A and B in the record (default 250)")
    parser.add_argument("--ppr", type=int, default=100,
                        help="cycles per revolution, one Z pulse each (default 100)")
    parser.add_argument("--gate", type=float, default=0.8,
                        help="share of the record the gate pulse covers (default 0.8)")
    parser.add_argument("--high", type=float, default=5.0,
                        help="high level in volts; the low level is 0 V (default 5)")
    parser.add_argument("--noise", type=float, default=0.02,
                        help="standard deviation of the noise in volts (default 0.02)")
    parser.add_argument("--jitter", type=float, default=0.3,
                        help="edge-time jitter, +/- samples (default 0.3)")
    parser.add_argument("--time-per-div", type=float, default=1e-3,
                        help="seconds per division; Delta = 10 x this / rows (default 1E-03)")
    parser.add_argument("--delay", type=float, default=0.0,
                        help="trigger delay in seconds (default 0)")
    parser.add_argument("--volt-per-div", type=float, default=2.0,
                        help="volts per division of every channel (default 2)")
    parser.add_argument("--acq-time", default="2024/05/06 07:08:09",
                        help="acquisition time text (default 2024/05/06 07:08:09)")
    args = parser.parse_args()
    if args.rows < 1 or args.rows > 5000011:
        parser.error("--rows must be 1 .. 5000011")
    if args.cycles <= 0 or args.ppr < 1 or not 0 < args.gate < 1 or args.time_per_div <= 0:
        parser.error("--cycles, --ppr, --time-per-div must be positive and --gate in (0, 1)")

    data = build(args).encode("ascii")
    if args.output == "-":
        sys.stdout.buffer.write(data)
    else:
        with open(args.output, "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
