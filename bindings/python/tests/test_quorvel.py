import os
import shutil
import subprocess
import sys

import numpy as np
import pytest

import quorvel
import host_cases

PACKAGE_DIR = os.path.dirname(os.path.abspath(quorvel.__file__))


def example_series():
    weights = np.zeros(256, dtype=np.float32)
    for code, weight in ((30, 0.5), (50, 0.75), (60, 0.5), (100, 1.0), (200, 0.25)):
        weights[code] = weight
    curve = (np.arange(256, dtype=np.float32) / np.float32(100)).astype(np.float32)
    images = [np.array([[[200, 100, 50], [255, 255, 255]]], dtype=np.uint8),
              np.array([[[60, 30, 10], [255, 255, 255]]], dtype=np.uint8)]
    return images, weights, [curve, curve, curve], np.array([0.5, 2.0], dtype=np.float32)


EXAMPLE_BITS = np.array([0x3F911111, 0x3F088889, 0x3E800000,
                         0x3E19999A, 0x3E19999A, 0x3E19999A], dtype=np.uint32)


@pytest.mark.parametrize("form", ["lists", "stacked arrays"])
def test_worked_example_merges_to_known_bits(form, tmp_path):
    images, weights, curves, inverse = example_series()
    if form == "stacked arrays":
        images, curves = np.stack(images), np.stack(curves)
    path = tmp_path / "example.rad"
    assert quorvel.merge(images, weights, curves, inverse, path) is True
    radiance = quorvel.read_radiance(path, 2, 1)
    assert radiance.dtype == np.float32 and radiance.shape == (1, 2, 3)
    assert np.array_equal(radiance.ravel().view(np.uint32), EXAMPLE_BITS)
    resized = quorvel.rescale_radiance(str(path), 2, 1, 2, 1)
    assert np.array_equal(resized.ravel().view(np.uint32), EXAMPLE_BITS)


@pytest.mark.parametrize("case", host_cases.load_cases(), ids=lambda case: case[1])
def test_repeats_the_c_host_calls_bit_for_bit(case, tmp_path):
    folder = host_cases.results_folder()
    kind, result = case[0], case[1]
    expected = os.path.join(folder, result)
    if kind == "merge":
        series, width, height, count = case[2], int(case[3]), int(case[4]), int(case[5])
        base = os.path.join(folder, "inputs", series)
        pixels = width * height * 3
        images = np.zeros((count, height, width, 3), dtype=np.uint8)
        for m in range(count):
            images[m] = np.fromfile("%s.image%d.u8" % (base, m), dtype=np.uint8)[
                :pixels].reshape(height, width, 3)
        curves = [host_cases.floats("%s.response%d.f32" % (base, c)) for c in range(3)]
        path = tmp_path / result
        assert quorvel.merge(images, host_cases.floats(base + ".weights.f32"), curves,
                             host_cases.floats(base + ".inverse.f32"), path)
        assert host_cases.same_floats(host_cases.floats(expected), host_cases.floats(path))
        return
    source, sw, sh, tw, th = case[2], int(case[3]), int(case[4]), int(case[5]), int(case[6])
    a = host_cases.parameter(case[7])
    if kind == "byte":
        pixels = np.fromfile(os.path.join(folder, source), dtype=np.uint8)
        image = pixels[:sw * sh * 3].reshape(sh, sw, 3)
        got = quorvel.rescale(image, tw, th, a)
        assert got.dtype == np.uint8 and got.shape == (th, tw, 3)
        assert np.array_equal(got.ravel(), np.fromfile(expected, dtype=np.uint8))
    else:
        got = quorvel.rescale_radiance(os.path.join(folder, source), sw, sh, tw, th, a)
        assert got.dtype == np.float32 and got.shape == (th, tw, 3)
        assert host_cases.same_floats(host_cases.floats(expected), got)


def test_host_results_are_present():
    if not host_cases.results_folder():
        pytest.skip("set %s to the C host program's results" % host_cases.RESULTS_VARIABLE)
    assert host_cases.load_cases()


def test_non_contiguous_arrays_are_copied_not_misread():
    rng = np.random.default_rng(7)
    wide = rng.integers(0, 256, size=(20, 60, 3), dtype=np.uint8)
    strided = wide[:, ::2]
    assert not strided.flags.c_contiguous
    assert np.array_equal(quorvel.rescale(strided, 45, 17),
                          quorvel.rescale(np.ascontiguousarray(strided), 45, 17))
    fortran = np.asfortranarray(strided)
    assert np.array_equal(quorvel.rescale(fortran, 45, 17),
                          quorvel.rescale(np.ascontiguousarray(strided), 45, 17))


def _bad_merge_arguments():
    images, weights, curves, inverse = example_series()
    short = np.zeros(255, dtype=np.float32)
    long_weights = np.zeros(300, dtype=np.float32)
    return [
        ("image dtype", ([i.astype(np.float32) for i in images], weights, curves, inverse)),
        ("image shape", ([i[..., :2] for i in images], weights, curves, inverse)),
        ("mismatched images", ([images[0], np.zeros((1, 3, 3), np.uint8)], weights, curves, inverse)),
        ("no images", ([], weights, curves, inverse)),
        ("weights dtype", (images, weights.astype(np.float64), curves, inverse)),
        ("weights list", (images, list(weights), curves, inverse)),
        ("short weights", (images, short, curves, inverse)),
        ("curve shorter than weights", (images, long_weights, curves, inverse)),
        ("two curves", (images, weights, curves[:2], inverse)),
        ("short curve", (images, weights, [curves[0], curves[1], short], inverse)),
        ("curve dtype", (images, weights, [c.astype(np.float64) for c in curves], inverse)),
        ("inverse count", (images, weights, curves, inverse[:1])),
        ("inverse dtype", (images, weights, curves, inverse.astype(np.float64))),
    ]


@pytest.mark.parametrize("name,arguments", _bad_merge_arguments(), ids=lambda v: v if isinstance(v, str) else "")
def test_merge_rejects_bad_arguments_before_calling(name, arguments, tmp_path):
    path = tmp_path / "never.rad"
    with pytest.raises(ValueError):
        quorvel.merge(*arguments, path)
    assert not path.exists()


@pytest.mark.parametrize("call", [
    lambda: quorvel.rescale(np.zeros((4, 4, 3), np.float32), 2, 2),
    lambda: quorvel.rescale(np.zeros((4, 4), np.uint8), 2, 2),
    lambda: quorvel.rescale(np.zeros((4, 4, 4), np.uint8), 2, 2),
    lambda: quorvel.rescale(np.zeros((4, 4, 3), np.uint8), -1, 2),
    lambda: quorvel.rescale(np.zeros((4, 4, 3), np.uint8), 2.5, 2),
    lambda: quorvel.rescale(np.zeros((4, 4, 3), np.uint8), 2 ** 16, 2 ** 15),
    lambda: quorvel.rescale_radiance(__file__, 1, 1, -3, 2),
    lambda: quorvel.read_radiance(__file__, 10 ** 4, 10 ** 4),
])
def test_resizes_reject_bad_arguments(call):
    with pytest.raises(ValueError):
        call()


def test_short_and_missing_radiance_files(tmp_path):
    path = tmp_path / "short.rad"
    np.zeros(5, dtype="<f4").tofile(path)
    with pytest.raises(ValueError):
        quorvel.read_radiance(path, 1, 2)
    with pytest.raises(ValueError):
        quorvel.rescale_radiance(path, 1, 2, 3, 3)
    with pytest.raises(FileNotFoundError):
        quorvel.rescale_radiance(tmp_path / "missing.rad", 1, 1, 3, 3)


def test_progress_receives_the_library_numbers_unchanged(tmp_path):
    # 250 pixels: a report every 2 pixels, each with the image count as total.
    images = [np.full((10, 25, 3), 100, np.uint8)] * 3
    _, weights, curves, _ = example_series()
    reports = []
    quorvel.merge(images, weights, curves, np.array([1, 2, 4], np.float32),
                  tmp_path / "m.rad", progress=lambda step, total: reports.append((step, total)))
    assert reports == [(step, 3) for step in range(0, 250, 2)]

    reports.clear()
    quorvel.rescale(np.zeros((10, 10, 3), np.uint8), 20, 20,
                    progress=lambda step, total: reports.append((step, total)))
    assert reports == [(step, 100) for step in range(30)]


def test_returning_true_cancels(tmp_path):
    path = tmp_path / "cancelled.rad"
    images, weights, curves, inverse = example_series()
    assert quorvel.merge(images, weights, curves, inverse, path,
                         progress=lambda step, total: True) is False
    assert not path.exists()
    reports = []

    def stop_at_third(step, total):
        reports.append(step)
        return len(reports) == 3

    assert quorvel.rescale(np.zeros((10, 10, 3), np.uint8), 20, 20, progress=stop_at_third) is None
    assert reports == [0, 1, 2]


class Boom(Exception):
    pass


def test_exception_in_progress_cancels_and_is_raised_again(tmp_path):
    path = tmp_path / "raised.rad"
    images, weights, curves, inverse = example_series()
    calls = []

    def explode(step, total):
        calls.append(step)
        raise Boom("from the callback")

    with pytest.raises(Boom):
        quorvel.merge(images, weights, curves, inverse, path, progress=explode)
    assert calls == [0] and not path.exists()
    with pytest.raises(Boom):
        quorvel.rescale(np.zeros((10, 10, 3), np.uint8), 20, 20, progress=explode)
    assert calls == [0, 0]
    # The binding is usable again afterwards.
    assert quorvel.merge(images, weights, curves, inverse, path) is True


def _library_files():
    folders = os.environ.get("QUORVEL_LIB_DIR", "").split(os.pathsep)
    found = []
    for folder in filter(None, folders):
        for name in sorted(os.listdir(folder)):
            if (name.startswith("libQuorvel.") and ".so" in name) or name.endswith(".dll"):
                found.append(os.path.join(folder, name))
    return found


LOADING_PROBE = ("import numpy as np, quorvel; "
                 "print(quorvel.rescale(np.full((2, 2, 3), 7, np.uint8), 2, 2).sum())")


@pytest.mark.parametrize("where", ["variable", "beside the package", "search path", "nowhere"])
def test_finds_the_library(where, tmp_path):
    libraries = _library_files()
    if not libraries:
        pytest.skip("QUORVEL_LIB_DIR does not name the built libraries")
    package = tmp_path / "site" / "quorvel"
    shutil.copytree(PACKAGE_DIR, package, ignore=shutil.ignore_patterns("__pycache__"))
    folder = tmp_path / "libs"
    folder.mkdir()
    for library in libraries:
        shutil.copy(library, package if where == "beside the package" else folder,
                    follow_symlinks=True)
    env = {key: value for key, value in os.environ.items()
           if key not in ("QUORVEL_LIB_DIR", "LD_LIBRARY_PATH")}
    env["PYTHONPATH"] = str(tmp_path / "site")
    if where == "variable":
        env["QUORVEL_LIB_DIR"] = str(folder)
    elif where == "search path":
        env["LD_LIBRARY_PATH"] = str(folder)
    run = subprocess.run([sys.executable, "-c", LOADING_PROBE], env=env,
                         capture_output=True, text=True, cwd=tmp_path)
    if where == "nowhere":
        assert run.returncode != 0 and "QUORVEL_LIB_DIR" in run.stderr
    else:
        assert run.returncode == 0, run.stderr
        assert run.stdout.strip() == str(7 * 12)
