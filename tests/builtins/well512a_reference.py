#!/usr/bin/env python3
"""Reference draws of the script random generator, computed apart from the
runner's code: WELL512a over 16 words seeded by the linear rule
x = ((x * 214013 + 2531011) as signed 32 bits >> 16) & 0x7FFFFFFF, then
random(1) (output / 2^32) and irandom(100) (two outputs, the second in the
high word, top bit cleared, modulo 101). Prints the C++ table that
random_test.cpp holds:  python3 well512a_reference.py
"""

MASK32 = 0xFFFFFFFF


def seeded(seed):
    state = []
    x = seed
    for _ in range(16):
        product = (x * 214013 + 2531011) & MASK32
        if product & 0x80000000:
            product -= 1 << 32
        x = (product >> 16) & 0x7FFFFFFF
        state.append(x)
    return state


class Well512a:
    def __init__(self, seed, mask):
        self.s = seeded(seed)
        self.i = 0
        self.mask = mask

    def next(self):
        s, i = self.s, self.i
        a = s[i]
        c = s[(i + 13) & 15]
        b = (a ^ c ^ (a << 16) ^ (c << 15)) & MASK32
        c = s[(i + 9) & 15]
        c ^= c >> 11
        a = s[i] = (b ^ c) & MASK32
        d = (a ^ ((a << 5) & self.mask)) & MASK32
        i = (i + 15) & 15
        a = s[i]
        s[i] = (a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28)) & MASK32
        self.i = i
        return s[i]


def main():
    for name, mask in (("current", 0xDA442D24), ("old", 0xDA442D20)):
        g = Well512a(5, mask)
        outputs = [g.next() for _ in range(20)]
        print("// %s mask, seed 5: the first 20 outputs" % name)
        print(", ".join("0x%08xu" % o for o in outputs))
        g = Well512a(5, mask)
        reals = [g.next() / 4294967296.0 for _ in range(3)]
        print("// random(1) three times: " + ", ".join(repr(r) for r in reals))
        g = Well512a(5, mask)
        ints = []
        for _ in range(3):
            low = g.next()
            high = g.next()
            ints.append((((high << 32) | low) & 0x7FFFFFFFFFFFFFFF) % 101)
        print("// irandom(100) three times: " + ", ".join(str(v) for v in ints))


if __name__ == "__main__":
    main()
