"""Results, bit for bit: the worked example, the C host program's calls, and
the in-memory forms against the file forms."""

import os
from pathlib import Path
from typing import Any, Tuple

import numpy as np
import pytest

import host_cases
import quorvel
from series import EXAMPLE_BITS, example_series, noise, series


@pytest.mark.parametrize("form", ["lists", "stacked arrays"])
def test_worked_example_merges_to_known_bits(form: Any, tmp_path: Path) -> None:
    listed, weights, listed_curves, inverse = example_series()
    images: Any = listed
    curves: Any = listed_curves
    if form == "stacked arrays":
        images, curves = np.stack(listed), np.stack(listed_curves)
    path = tmp_path / "example.rad"
    assert quorvel.merge(images, weights, curves, inverse, path) is True
    radiance = quorvel.read_radiance(path, 2, 1)
    assert radiance.dtype == np.float32 and radiance.shape == (1, 2, 3)
    assert np.array_equal(radiance.ravel().view(np.uint32), EXAMPLE_BITS)
    resized = quorvel.rescale_radiance(str(path), 2, 1, 2, 1)
    assert np.array_equal(resized.ravel().view(np.uint32), EXAMPLE_BITS)
    in_memory = quorvel.merge(images, weights, curves, inverse)
    assert in_memory.dtype == np.float32 and in_memory.shape == (1, 2, 3)
    assert np.array_equal(in_memory.ravel().view(np.uint32), EXAMPLE_BITS)


def _refused_by_the_binding(inverse: Any) -> Any:
    # The host program also merges zero and NaN inverse exposures, which
    # the binding refuses as a caller's mistake before calling.
    return not np.all(np.isfinite(inverse) & (inverse > 0))


HOST_CASES = host_cases.load_cases()


@pytest.mark.parametrize("case", HOST_CASES, ids=[case[1] for case in HOST_CASES])
def test_repeats_the_c_host_calls_bit_for_bit(case: Any, tmp_path: Path) -> None:
    folder = host_cases.results_folder()
    assert folder is not None
    kind, result = case[0], case[1]
    expected = os.path.join(folder, result)
    if kind == "merge":
        series_name, width, height, count = case[2], int(case[3]), int(case[4]), int(case[5])
        base = os.path.join(folder, "inputs", series_name)
        pixels = width * height * 3
        images = np.zeros((count, height, width, 3), dtype=np.uint8)
        for m in range(count):
            images[m] = np.fromfile("%s.image%d.u8" % (base, m), dtype=np.uint8)[
                :pixels].reshape(height, width, 3)
        curves = [host_cases.floats("%s.response%d.f32" % (base, c)) for c in range(3)]
        weights = host_cases.floats(base + ".weights.f32")
        inverse = host_cases.floats(base + ".inverse.f32")
        path = tmp_path / result
        if _refused_by_the_binding(inverse):
            with pytest.raises(ValueError, match="inverse_exposures"):
                quorvel.merge(images, weights, curves, inverse, path)
            assert not path.exists()
            return
        assert quorvel.merge(images, weights, curves, inverse, path)
        assert host_cases.same_floats(host_cases.floats(expected), host_cases.floats(str(path)))
        return
    source, sw, sh, tw, th = case[2], int(case[3]), int(case[4]), int(case[5]), int(case[6])
    a = host_cases.parameter(case[7])
    if kind == "byte":
        codes = np.fromfile(os.path.join(folder, source), dtype=np.uint8)
        image = codes[:sw * sh * 3].reshape(sh, sw, 3)
        got = quorvel.rescale(image, tw, th, a)
        assert got.dtype == np.uint8 and got.shape == (th, tw, 3)
        assert np.array_equal(got.ravel(), np.fromfile(expected, dtype=np.uint8))
    else:
        radiance = quorvel.rescale_radiance(os.path.join(folder, source), sw, sh, tw, th, a)
        assert radiance.dtype == np.float32 and radiance.shape == (th, tw, 3)
        assert host_cases.same_floats(host_cases.floats(expected), radiance)


def test_host_results_are_present() -> None:
    if not host_cases.results_folder():
        pytest.skip("set %s to the C host program's results" % host_cases.RESULTS_VARIABLE)
    assert host_cases.load_cases()


def test_non_contiguous_arrays_are_copied_not_misread() -> None:
    wide = noise(20, 60)
    strided = wide[:, ::2]
    assert not strided.flags.c_contiguous
    assert np.array_equal(quorvel.rescale(strided, 45, 17),
                          quorvel.rescale(np.ascontiguousarray(strided), 45, 17))
    fortran = np.asfortranarray(strided)
    assert np.array_equal(quorvel.rescale(fortran, 45, 17),
                          quorvel.rescale(np.ascontiguousarray(strided), 45, 17))


@pytest.mark.parametrize("height,width", [(37, 23), (1, 1), (0, 5)])
def test_merge_in_memory_equals_the_file(height: Any, width: Any, tmp_path: Path) -> None:
    inputs = series(height, width)
    path = tmp_path / "scene.rad"
    assert quorvel.merge(*inputs, path)
    in_memory = quorvel.merge(*inputs)
    assert in_memory.shape == (height, width, 3)
    assert host_cases.same_floats(host_cases.floats(str(path)), in_memory)


@pytest.mark.parametrize("size,a", [((45, 17), -0.5), ((8, 90), -1.0), ((0, 4), -0.5)])
def test_rescale_radiance_of_an_array_equals_the_file(size: Tuple[int, int], a: float,
                                                      tmp_path: Path) -> None:
    inputs = series(30, 41)
    path = tmp_path / "scene.rad"
    assert quorvel.merge(*inputs, path)
    radiance = quorvel.read_radiance(path, 41, 30)
    radiance[0, 0] = (np.nan, -1.0, np.inf)  # samples the resize clamps
    radiance.astype("<f4").tofile(path)
    from_file = quorvel.rescale_radiance(path, 41, 30, size[0], size[1], a)
    from_array = quorvel.rescale_radiance(radiance, size[0], size[1], a)
    assert from_array.shape == (size[1], size[0], 3)
    assert host_cases.same_floats(from_file, from_array)
    # Keywords name the same forms.
    assert host_cases.same_floats(from_array, quorvel.rescale_radiance(
        image=radiance, width=size[0], height=size[1], a=a))
    assert host_cases.same_floats(from_file, quorvel.rescale_radiance(
        path=path, source_width=41, source_height=30, width=size[0], height=size[1], a=a))
