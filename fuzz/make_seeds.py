#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (corpus/<target>/).

Each seed spells out one call in the byte layout the target reads, so that
fuzzing starts from every mode: ordinary sizes, empty and negative sizes,
sums and products past 32 bits, null pointers, every kind of path, short and
long radiance files, and cancels in each pass.
"""
import os
import random
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def rng16(value, lowest, highest):
    span = highest - lowest + 1
    return struct.pack('<H', (value - lowest) % span)


def f32(value):
    return struct.pack('<f', value)


def bits(value):
    return struct.pack('<I', value)


def write(target, name, data):
    folder = os.path.join(HERE, 'corpus', target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as out:
        out.write(data)


def table(mode, constant=0.0, overrides=()):
    data = bytes([mode]) + f32(constant)
    if mode == 3:
        rand = random.Random(len(overrides) + 17)
        data += b''.join(f32(rand.uniform(-1, 2)) for _ in range(256))
    data += bytes([len(overrides)])
    for index, value in overrides:
        data += struct.pack('<H', index) + value
    return data


def merge_seed(width, height, images, weight_count, spoil=0, path=0,
             tables=None, exposures=None, cancel=-1, pixel_seed=1):
    data = rng16(width, -2, 24) + rng16(height, -2, 24) + rng16(images, -1, 6)
    data += rng16(weight_count, -3, 300) + bytes([spoil, path])
    if spoil == 1:
        data += rng16(0, 0, 20000)
    tables = tables or [table(1), table(2), table(2), table(2)]
    data += b''.join(tables)
    if exposures is None:
        data += bytes([0]) + b''.join(rng16(m % 4, 0, 6) for m in range(max(images, 0)))
    else:
        data += bytes([1]) + b''.join(exposures)
    if spoil in (4, 7):
        data += bytes([1])
    pixels = max(width, 0) * max(height, 0) * max(images, 0) * 3
    rand = random.Random(pixel_seed)
    data += bytes(rand.randrange(256) for _ in range(pixels))
    return data + rng16(cancel, -1, 700)


def merge_seeds():
    write('merge', 'example', merge_seed(2, 1, 2, 256, tables=[
        table(0, 0.0, [(30, f32(0.5)), (50, f32(0.75)), (60, f32(0.5)),
                       (100, f32(1.0)), (200, f32(0.25))]),
        table(2), table(2), table(2)],
        exposures=[f32(0.5), f32(2.0)]))
    write('merge', 'cancel-midway', merge_seed(10, 10, 3, 256, cancel=5))
    write('merge', 'cancel-first', merge_seed(24, 24, 6, 256, cancel=0))
    write('merge', 'raw-tables', merge_seed(7, 5, 4, 256,
                                        tables=[table(3), table(3), table(3), table(3)]))
    write('merge', 'no-images', merge_seed(6, 4, 0, 256))
    write('merge', 'negative-images', merge_seed(6, 4, -1, 256))
    write('merge', 'negative-width', merge_seed(-2, 4, 2, 256))
    write('merge', 'weight-count-zero', merge_seed(5, 5, 2, 0, tables=[
        table(0, 0.0), table(2), table(2), table(2)]))
    write('merge', 'weight-count-large', merge_seed(5, 5, 2, 300))
    write('merge', 'product-overflow', merge_seed(3, 3, 2, 256, spoil=1))
    for spoil, name in ((2, 'null-weights'), (3, 'null-curves'), (4, 'null-curve'),
                        (5, 'null-exposures'), (6, 'null-images'), (7, 'null-image'),
                        (8, 'null-progress')):
        write('merge', name, merge_seed(4, 3, 2, 256, spoil=spoil))
    for path, name in ((4, 'null-path'), (5, 'missing-parent'), (6, 'directory'),
                       (7, 'symlink')):
        write('merge', name, merge_seed(4, 3, 2, 256, path=path, cancel=2))
        write('merge', name + '-to-end', merge_seed(4, 3, 2, 256, path=path))
    write('merge', 'odd-exposures', merge_seed(6, 6, 5, 256, exposures=[
        f32(0.0), f32(-0.0), f32(float('inf')), bits(0x7fc00000), f32(2.0)]))
    write('merge', 'nan-weights', merge_seed(6, 6, 3, 256, tables=[
        table(0, 0.0, [(0, bits(0x7fc00001)), (255, f32(float('inf')))]),
        table(2), table(0, float('inf')), table(2)]))


def rescale_head(a, mode, sizes, largest, extra=b'', cancel=-1, form=0,
                silent=False, special=0):
    data = (f32(a) if isinstance(a, float) else bits(a)) + bytes([mode])
    data += b''.join(rng16(s, 0, largest) for s in sizes)
    # Then which form runs (0: the export), and how it is called: bit 0 drops
    # the callback, the rest picks a special parameter (SpecialParameter,
    # counted from 1; 0 keeps the one above).
    calling = (1 if silent else 0) | (special << 1)
    return data + extra + rng16(cancel, -1, 2 * largest + 1) + bytes([form, calling])


# The forms of rescale_checks.h: 0 the export, 1 the plain form, 2..5 the
# fast form at the scalar, SSE2, AVX2 and NEON levels.
FORMS = 6

# Cases also run through the plain form and each fast level.
VARIED_FORMS = ('enlarge', 'reduce', 'cancel-columns', 'odd-parameter', 'wide')

# Cases run without a callback too (the fast forms' interleaved passes).
SILENT = ('enlarge', 'reduce', 'wide', 'cancel-columns')

# The special parameters of rescale_checks.h, by their number there.
SPECIALS = ((1, 'nan'), (2, 'infinity'), (3, 'minus-infinity'), (4, 'largest'),
            (5, 'minus-largest'), (6, 'huge'), (7, 'minus-huge'), (8, 'denormal'))


def rescale_seeds():
    cases = [
        ('same-size', -0.5, (6, 5, 6, 5), -1),
        ('enlarge', -0.5, (5, 4, 17, 13), -1),
        ('reduce', -0.75, (40, 30, 20, 15), -1),
        ('odd-parameter', -0.6, (9, 9, 9, 9), -1),
        ('cancel-rows', -0.5, (8, 8, 5, 5), 2),
        ('cancel-columns', -1.0, (8, 8, 12, 5), 10),
        ('empty-source', -0.5, (0, 4, 5, 5), -1),
        ('empty-target', -0.5, (5, 4, 0, 3), -1),
        ('empty-height', -0.5, (5, 4, 3, 0), -1),
        ('nan-parameter', 0x7fc00000, (7, 6, 9, 4), -1),
        ('infinite-parameter', 0x7f800000, (7, 6, 9, 4), -1),
        ('wide', 1.5, (40, 1, 40, 2), -1),
    ]
    for name, a, sizes, cancel in cases:
        rand = random.Random(name)
        pixels = bytes(rand.randrange(256) for _ in range(sizes[0] * sizes[1] * 3))
        write('rescale_byte', name, rescale_head(a, 0, sizes, 40, cancel=cancel) + pixels)
        forms = range(1, FORMS) if name in VARIED_FORMS else ()
        for form in forms:
            write('rescale_byte', '%s-form%d' % (name, form),
                  rescale_head(a, 0, sizes, 40, cancel=cancel, form=form) + pixels)
        for form in range(FORMS) if name in SILENT else ():
            write('rescale_byte', '%s-silent-form%d' % (name, form),
                  rescale_head(a, 0, sizes, 40, cancel=cancel, form=form,
                              silent=True) + pixels)
        small = tuple(min(s, 24) for s in sizes)
        values = b''.join(f32(rand.choice([rand.uniform(0, 100), 0.0, -1.0, 1e30]))
                          for _ in range(small[0] * small[1] * 3))
        for kind, length, suffix in ((0, b'\x00', ''), (0, b'\x01\x0e\x00', '-short'),
                                     (0, b'\x02\x05', '-long'), (6, b'\x00', '-missing'),
                                     (7, b'\x00', '-directory')):
            if suffix and name not in ('same-size', 'enlarge', 'cancel-columns'):
                continue
            for form in range(FORMS) if name in VARIED_FORMS and not suffix else (0,):
                write('rescale_single', name + suffix + ('-form%d' % form if form else ''),
                      rescale_head(a, 0, small, 24, cancel=cancel, form=form) +
                      bytes([kind]) + length + values)
            for form in range(FORMS) if name in SILENT and suffix in ('', '-short') else ():
                write('rescale_single', '%s%s-silent-form%d' % (name, suffix, form),
                      rescale_head(a, 0, small, 24, cancel=cancel, form=form,
                                  silent=True) + bytes([kind]) + length + values)
    # Special parameters at every form, with and without a callback: a shape
    # that widens and narrows, and a short radiance file.
    rand = random.Random('special')
    sizes = (7, 6, 9, 4)
    pixels = bytes(rand.randrange(256) for _ in range(7 * 6 * 3))
    values = b''.join(f32(rand.choice([rand.uniform(0, 100), 0.0, 1e30]))
                      for _ in range(7 * 6 * 3))
    for number, special in SPECIALS:
        for form in range(FORMS):
            for silent in (False, True):
                name = 'special-%s%s-form%d' % (special, '-silent' if silent else '', form)
                write('rescale_byte', name,
                      rescale_head(-0.5, 0, sizes, 40, form=form, silent=silent,
                                  special=number) + pixels)
                write('rescale_single', name,
                      rescale_head(-0.5, 0, sizes, 24, form=form, silent=silent,
                                  special=number) + b'\x00\x01\x10\x00' + values)
    misuse = [
        ('negative-size', 12, b'\x02' + bits(4)),
        ('source-sum-overflow', 13, rng16(3, 1, 40) + rng16(1, 0, 65535)),
        ('column-sum-overflow', 14, rng16(3, 1, 40) + rng16(0, 0, 65535)),
        ('null-source', 15, b'\x00'),
        ('null-target', 15, b'\x01'),
    ]
    for name, mode, extra in misuse:
        write('rescale_byte', name, rescale_head(-0.5, mode, (4, 4, 4, 4), 40, extra))
        write('rescale_single', name,
              rescale_head(-0.5, mode, (4, 4, 4, 4), 24, extra) + b'\x00\x00' + bytes(12))


if __name__ == '__main__':
    merge_seeds()
    rescale_seeds()
