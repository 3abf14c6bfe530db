#!/usr/bin/env python3
"""Writes the small hand-made Standard MIDI Files the renderer's tests read (tests/app/data/).

Every byte is spelled out here so a reader can check a file against the test that uses it:
    python3 tools/make_test_midi.py [output-directory]
"""
import os
import struct
import sys


def quantity(value):
    """A variable-length quantity: seven bits per byte, most significant first."""
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def chunk(kind, body):
    return kind + struct.pack(">I", len(body)) + body


def header(fmt, tracks, division_high, division_low):
    return chunk(b"MThd", struct.pack(">HH", fmt, tracks) + bytes([division_high, division_low]))


def metrical(fmt, tracks, ticks):
    return header(fmt, tracks, ticks >> 8, ticks & 0xFF)


def track(events):
    """events: (delta ticks, raw event bytes) pairs, the end-of-track event included by the caller."""
    return chunk(b"MTrk", b"".join(quantity(delta) + data for delta, data in events))


def tempo(microseconds):
    return bytes([0xFF, 0x51, 0x03]) + microseconds.to_bytes(3, "big")


END = bytes([0xFF, 0x2F, 0x00])


def note_on(channel, note, velocity):
    return bytes([0x90 | channel, note, velocity])


def note_off(channel, note):
    return bytes([0x80 | channel, note, 0])


def conductor_tempo():
    # 96 ticks per quarter. The conductor track sets 120 bpm at tick 0 and 60 bpm at tick 384; the drum
    # track itself sets 240 bpm at tick 768. Kicks every 192 ticks fall at 0, 1, 2, 4, 6 and 6.5 s and
    # the song ends at tick 1152 = 7 s.
    conductor = track([
        (0, tempo(500000)),
        (0, bytes([0xFF, 0x03, 0x09]) + b"conductor"),
        (384, tempo(1000000)),
        (768, END),
    ])
    drums = []
    last = 0
    for tick in range(0, 1152, 192):
        if tick == 768:
            drums.append((tick - last, tempo(250000)))
            last = tick
        drums.append((tick - last, note_on(9, 36, 100)))
        drums.append((48, note_off(9, 36)))
        last = tick + 48
    drums.append((1152 - last, END))
    return metrical(1, 2, 96) + conductor + track(drums)


def running_status():
    # 480 ticks per quarter, default tempo (120 bpm): 240 ticks = 0.25 s. Running status carries on
    # after a system-exclusive event and after a meta event.
    events = [
        (0, bytes([0x99, 36, 100])),
        (240, bytes([38, 80])),
        (240, bytes([0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7])),
        (0, bytes([42, 96])),
        (240, bytes([0xFF, 0x01, 0x04]) + b"hats"),
        (0, bytes([46, 112])),
        (240, bytes([0x89, 36, 0])),
        (0, bytes([38, 0])),
        (480, END),
    ]
    return metrical(0, 1, 480) + track(events)


def velocity_zero():
    # Note-ons of velocity 0 end the notes, written with running status as most sequencers do.
    events = [
        (0, note_on(0, 36, 100)),
        (48, bytes([36, 0])),
        (48, bytes([38, 90])),
        (48, bytes([38, 0])),
        (48, END),
    ]
    return metrical(0, 1, 96) + track(events)


def smpte():
    # SMPTE division: 25 frames per second (high byte -25 = 0xE7), 40 ticks per frame, so one tick is
    # 1 ms. The set-tempo event has no effect on a file in SMPTE time.
    events = [
        (0, tempo(1000000)),
        (0, note_on(9, 36, 100)),
        (250, note_on(9, 38, 100)),
        (250, note_on(9, 42, 100)),
        (500, note_on(9, 49, 100)),
        (500, END),
    ]
    return header(0, 1, 0xE7, 40) + track(events)


def unknown_chunk():
    # Chunks of unknown types before, between and after the tracks are skipped by their length; the
    # first one's body looks like an end-of-track event to catch a reader that parses it.
    first = chunk(b"XKVL", bytes([0x00, 0xFF, 0x2F, 0x00, 0x42]))
    empty = chunk(b"Junk", b"")
    conductor = track([(0, tempo(500000)), (0, END)])
    drums = track([(0, note_on(9, 36, 100)), (96, note_on(9, 38, 100)), (96, END)])
    trailing = chunk(b"XTRA", b"\x01\x02\x03")
    return metrical(1, 2, 96) + first + conductor + empty + drums + trailing


def truncated():
    # A well-formed file cut short inside its last track.
    return conductor_tempo()[:-10]


def format2():
    one = track([(0, note_on(9, 36, 100)), (96, END)])
    return metrical(2, 2, 96) + one + one


def channels():
    # The same kind of note on channels 1, 10 and 16 (0-based 0, 9 and 15), with a controller on 10.
    events = [
        (0, note_on(0, 36, 100)),
        (96, note_on(9, 38, 100)),
        (0, bytes([0xB9, 7, 100])),
        (96, note_on(9, 42, 100)),
        (96, note_on(15, 49, 100)),
        (96, END),
    ]
    return metrical(0, 1, 96) + track(events)


def timing_probe():
    # Three snare hits about three seconds apart, placed through tempo changes so their times are not
    # round: 120 bpm from tick 0, 100 bpm from tick 384, 75 bpm from tick 768 (96 ticks per quarter).
    # Tick 50 = 0.260416667 s, tick 600 = 3.35 s, tick 1000 = 6.333333333 s; the end is tick 1100.
    conductor = track([
        (0, tempo(500000)),
        (384, tempo(600000)),
        (384, tempo(800000)),
        (332, END),
    ])
    drums = track([
        (50, note_on(9, 38, 127)),
        (550, note_on(9, 38, 127)),
        (400, note_on(9, 38, 127)),
        (100, END),
    ])
    return metrical(1, 2, 96) + conductor + drums


FILES = {
    "conductor_tempo.mid": conductor_tempo,
    "running_status.mid": running_status,
    "velocity_zero.mid": velocity_zero,
    "smpte.mid": smpte,
    "unknown_chunk.mid": unknown_chunk,
    "truncated.mid": truncated,
    "format2.mid": format2,
    "channels.mid": channels,
    "timing_probe.mid": timing_probe,
}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "tests", "app", "data")
    os.makedirs(out, exist_ok=True)
    for name, make in FILES.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(make())


if __name__ == "__main__":
    main()
