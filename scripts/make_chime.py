#!/usr/bin/env python3
"""Writes the completion chime, resources/sounds/IDR_TADA.wav: two rising tones (a
fifth apart, with a soft octave partial) that ring into each other and fade out.
Mono, 16-bit, 22,050 Hz, under a second. Run it again only to change the sound.
"""

import math
import os
import struct
import sys
import wave

RATE = 22050
NOTES = [  # (start in seconds, frequency in Hz, length in seconds)
    (0.00, 659.25, 0.55),  # E5
    (0.16, 987.77, 0.62),  # B5
]
LENGTH = 0.80
PEAK = 0.45  # of full scale, so two overlapping notes never clip


def sample(t):
    value = 0.0
    for start, freq, length in NOTES:
        local = t - start
        if local < 0 or local > length:
            continue
        attack = min(1.0, local / 0.008)  # 8 ms: no click at the start
        decay = math.exp(-4.5 * local / length) * (1.0 - local / length)  # reaches zero at its end
        phase = 2 * math.pi * freq * local
        value += attack * decay * (math.sin(phase) + 0.25 * math.sin(2 * phase))
    return value


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "resources", "sounds", "IDR_TADA.wav")
    frames = bytearray()
    for i in range(int(RATE * LENGTH)):
        v = max(-1.0, min(1.0, sample(i / RATE) * PEAK))
        frames += struct.pack("<h", int(round(v * 32767)))
    with wave.open(out, "wb") as f:
        f.setnchannels(1)
        f.setsampwidth(2)
        f.setframerate(RATE)
        f.writeframes(bytes(frames))


if __name__ == "__main__":
    main()
