"""Small inputs shared by the tests."""

from typing import List, Tuple

import numpy as np
import numpy.typing as npt

Bytes = npt.NDArray[np.uint8]
Floats = npt.NDArray[np.float32]


def example_series() -> Tuple[List[Bytes], Floats, List[Floats], Floats]:
    """The worked example: two exposures of 2 x 1 pixels, with the
    radiance bits it merges to (EXAMPLE_BITS)."""
    weights = np.zeros(256, dtype=np.float32)
    for code, weight in ((30, 0.5), (50, 0.75), (60, 0.5), (100, 1.0), (200, 0.25)):
        weights[code] = weight
    codes = np.linspace(0, 255, 256, dtype=np.float32)  # 0, 1, ... 255 exactly
    curve = (codes / np.float32(100)).astype(np.float32)
    images = [np.array([[[200, 100, 50], [255, 255, 255]]], dtype=np.uint8),
              np.array([[[60, 30, 10], [255, 255, 255]]], dtype=np.uint8)]
    return images, weights, [curve, curve, curve], np.array([0.5, 2.0], dtype=np.float32)


EXAMPLE_BITS = np.array([0x3F911111, 0x3F088889, 0x3E800000,
                         0x3E19999A, 0x3E19999A, 0x3E19999A], dtype=np.uint32)


def noise(height: int, width: int, seed: int = 7) -> Bytes:
    return codes(np.random.default_rng(seed), (height, width, 3))


def codes(generator: np.random.Generator, shape: Tuple[int, ...]) -> Bytes:
    """Random 8-bit codes of that shape."""
    # NumPy 1.24's stubs leave Generator.integers partly unknown to pyright.
    made: Bytes = generator.integers(  # pyright: ignore[reportUnknownMemberType]
        0, 256, size=shape, dtype=np.uint8)
    return made


def series(height: int, width: int, count: int = 3,
           seed: int = 7) -> Tuple[Bytes, Floats, Floats, Floats]:
    """count exposures of one noisy scene, with tables that use every code."""
    rng = np.random.default_rng(seed)
    images = codes(rng, (count, height, width, 3))
    weights = np.ones(256, dtype=np.float32)
    curve = np.linspace(0, 1, 256, dtype=np.float32)
    inverse = np.array([2.0 ** -m for m in range(count)], dtype=np.float32)
    return images, weights, np.stack([curve, curve, curve]), inverse
