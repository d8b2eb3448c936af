"""Arguments are checked before the library is called: TypeError for a
wrong type, ValueError for a wrong value, shape or dtype, and lossless
conversions where NumPy users expect them."""

import os
from pathlib import Path
from typing import Any, Callable, Dict, List, Protocol, Tuple, Type

import numpy as np
import pytest

import quorvel
from series import example_series, noise

# What a caller without type checking may pass: these tests are about what
# the binding makes of wrong arguments, which a type checker would refuse.
untyped: Any = quorvel
Call = Callable[..., Any]
Changes = Dict[str, Any]


class Form(Protocol):
    """A resize-like call with some arguments replaced."""

    def __call__(self, **changes: Any) -> Any: ...

IMAGE = noise(4, 5)
RADIANCE = np.ones((4, 5, 3), np.float32)


def _merge_call(**changes: Any) -> Callable[[Any], Any]:
    images, weights, curves, inverse = example_series()
    arguments: Changes = dict(images=images, weights=weights, response_curves=curves,
                     inverse_exposures=inverse)
    arguments.update(changes)
    return lambda path: untyped.merge(path=path, **arguments)


def _with(changes: Changes, **arguments: Any) -> Changes:
    """The arguments with some replaced."""
    return {**arguments, **changes}


def _resize_calls(path: Path) -> Dict[str, Form]:
    """Each resize-like call with one argument replaced."""
    return {
        "rescale": lambda **c: untyped.rescale(**_with(c, image=IMAGE, width=3, height=2)),
        "rescale_radiance file": lambda **c: untyped.rescale_radiance(**_with(
            c, path=path, source_width=5, source_height=4, width=3, height=2)),
        "rescale_radiance array": lambda **c: untyped.rescale_radiance(**_with(
            c, image=RADIANCE, width=3, height=2)),
    }


@pytest.fixture
def radiance_file(tmp_path: Path) -> Path:
    path = tmp_path / "source.rad"
    RADIANCE.astype("<f4").tofile(path)
    return path


MERGE_TYPE_ERRORS: List[Tuple[str, Changes]] = [
    ("images a list of lists", dict(images=[IMAGE.tolist()])),
    ("images a memoryview", dict(images=np.stack([IMAGE, IMAGE]).data)),
    ("images a generator", dict(images=(image for image in example_series()[0]))),
    ("weights a memoryview", dict(weights=np.ones(256, np.float32).data)),
    ("curves a string", dict(response_curves="abc")),
    ("inverse exposures a set", dict(inverse_exposures={0.5, 2.0})),
    ("inverse exposures a number", dict(inverse_exposures=0.5)),
    ("progress not callable", dict(progress=5)),
    ("fraction not callable", dict(fraction="50%")),
]


@pytest.mark.parametrize("changes", [c for _, c in MERGE_TYPE_ERRORS],
                         ids=[name for name, _ in MERGE_TYPE_ERRORS])
def test_merge_raises_type_error_for_a_wrong_type(changes: Changes, tmp_path: Path) -> None:
    path = tmp_path / "never.rad"
    with pytest.raises(TypeError):
        _merge_call(**changes)(path)
    assert not path.exists() and os.listdir(tmp_path) == []


def test_merge_raises_type_error_for_a_path_that_is_no_path(tmp_path: Path) -> None:
    with pytest.raises(TypeError, match="path"):
        _merge_call()(3)


def _bad_merge_values() -> List[Tuple[str, Changes]]:
    images, weights, curves, inverse = example_series()
    short = np.zeros(255, dtype=np.float32)
    return [
        ("image dtype", dict(images=[i.astype(np.float32) for i in images])),
        ("image shape", dict(images=[i[..., :2] for i in images])),
        ("a 3-D array of images", dict(images=images[0])),
        ("mismatched images", dict(images=[images[0], np.zeros((1, 3, 3), np.uint8)])),
        ("no images", dict(images=[])),
        ("weights bool", dict(weights=np.ones(256, np.bool_))),
        ("weights overflow float32", dict(weights=np.full(256, 1e300))),
        ("a weight underflows float32 to 0", dict(weights=np.r_[np.ones(255), 1e-300])),
        ("weights 2-D", dict(weights=weights.reshape(16, 16))),
        ("short weights", dict(weights=short)),
        ("curve shorter than weights", dict(weights=np.zeros(300, dtype=np.float32))),
        ("two curves", dict(response_curves=curves[:2])),
        ("curves 3-D", dict(response_curves=np.zeros((3, 256, 1), np.float32))),
        ("short curve", dict(response_curves=[curves[0], curves[1], short])),
        ("curve complex", dict(response_curves=[c.astype(np.complex64) for c in curves])),
        ("curve overflows float32", dict(response_curves=[curves[0], curves[1],
                                                          np.full(256, -1e40)])),
        ("inverse count", dict(inverse_exposures=inverse[:1])),
        ("inverse 2-D", dict(inverse_exposures=inverse.reshape(2, 1))),
        ("inverse strings", dict(inverse_exposures=["0.5", "2"])),
        ("inverse complex", dict(inverse_exposures=inverse.astype(np.complex64))),
        ("inverse ragged list", dict(inverse_exposures=[0.5, [2.0]])),
        ("inverse 0 (an infinite exposure)", dict(inverse_exposures=[0.0, 2.0])),
        ("inverse -0.0", dict(inverse_exposures=[-0.0, 2.0])),
        ("inverse negative", dict(inverse_exposures=[0.5, -2.0])),
        ("inverse NaN", dict(inverse_exposures=[0.5, np.nan])),
        ("inverse infinite (a zero exposure)", dict(inverse_exposures=[np.inf, 2.0])),
        ("inverse overflows float32", dict(inverse_exposures=[0.5, 1e39])),
        ("inverse underflows float32 to 0", dict(inverse_exposures=[0.5, 1e-50])),
    ]


@pytest.mark.parametrize("changes", [c for _, c in _bad_merge_values()],
                         ids=[name for name, _ in _bad_merge_values()])
def test_merge_raises_value_error_before_calling(changes: Changes, tmp_path: Path) -> None:
    path = tmp_path / "never.rad"
    with pytest.raises(ValueError):
        _merge_call(**changes)(path)
    assert os.listdir(tmp_path) == []


def test_inverse_exposure_message_names_the_value() -> None:
    with pytest.raises(ValueError, match=r"inverse_exposures\[1\] is nan.*positive, finite"):
        _merge_call(inverse_exposures=[0.5, float("nan")])(None)


@pytest.mark.parametrize("inverse", [
    [0.5, 2.0], (0.5, 2), np.array([0.5, 2.0]), np.array([1, 4], np.int64) / 2,
    np.array([0.5, 2.0], ">f8"), np.array([0.5, 2.0], np.float16)],
    ids=["list", "tuple", "float64", "computed float64", "big-endian float64", "float16"])
def test_inverse_exposures_convert_from_array_likes(inverse: Any, tmp_path: Path) -> None:
    expected = _merge_call()(None)
    assert np.array_equal(_merge_call(inverse_exposures=inverse)(None).view(np.uint32),
                          expected.view(np.uint32))


@pytest.mark.parametrize("table", ["weights", "response_curves", "inverse_exposures"])
def test_float64_tables_are_rounded_as_float32_would_be(table: str) -> None:
    weights = example_series()[1]
    third = 1 / 3  # not a float32 value
    tables: Dict[str, Any] = {"weights": np.where(weights > 0, third, 0.0),
              "response_curves": [np.linspace(0, 1, 256)] * 3,
              "inverse_exposures": np.array([third, 2.0])}
    rounded = _merge_call(**{table: tables[table]})(None)
    single = _merge_call(**{table: _float32(tables[table])})(None)
    assert np.array_equal(rounded.view(np.uint32), single.view(np.uint32))


def _float32(value: Any) -> Any:
    # Three curves become a (3, 256) array, which merge takes too.
    return np.asarray(value, np.float32)


@pytest.mark.parametrize("changes", [
    dict(weights=example_series()[1].astype(np.float16)),
    dict(weights=example_series()[1].astype(np.float64)),
    dict(weights=example_series()[1].tolist()),
    dict(response_curves=[c.astype(">f4") for c in example_series()[2]]),
    dict(response_curves=np.stack(example_series()[2]).astype(np.float64)),
    dict(response_curves=[c.tolist() for c in example_series()[2]]),
    dict(images=tuple(example_series()[0])),
], ids=["float16 weights", "float64 weights", "weights a list", "big-endian curves",
        "float64 curves", "curves lists", "a tuple of images"])
def test_every_table_converts_from_every_real_dtype(changes: Changes) -> None:
    # One rule for the weights, the curves and the inverse exposures (above).
    expected = _merge_call()(None)
    assert np.array_equal(_merge_call(**changes)(None).view(np.uint32), expected.view(np.uint32))


RESIZE_TYPE_ERRORS: List[Tuple[str, Changes]] = [
    ("image a list", dict(image=IMAGE.tolist())),
    ("image a memoryview", dict(image=IMAGE.data)),
    ("image a tuple", dict(image=tuple(IMAGE))),
    ("width a float", dict(width=2.5)),
    ("width a whole float", dict(width=3.0)),
    ("width a string", dict(width="3")),
    ("width None", dict(width=None)),
    ("height a bool", dict(height=True)),
    ("a a string", dict(a="-0.5")),
    ("a None", dict(a=None)),
    ("a complex", dict(a=0.5j)),
    ("progress not callable", dict(progress=1)),
    ("fraction not callable", dict(fraction=[])),
]


@pytest.mark.parametrize("form", ["rescale", "rescale_radiance file", "rescale_radiance array"])
@pytest.mark.parametrize("changes", [c for _, c in RESIZE_TYPE_ERRORS],
                         ids=[name for name, _ in RESIZE_TYPE_ERRORS])
def test_resizes_raise_type_error_for_a_wrong_type(form: str, changes: Changes,
                                                   radiance_file: Path) -> None:
    if "image" in changes:
        if form == "rescale_radiance file":
            pytest.skip("the file form takes a path")
        if form == "rescale_radiance array":
            changes = dict(image=np.asarray(changes["image"], np.float32).tolist())
    with pytest.raises(TypeError):
        _resize_calls(radiance_file)[form](**changes)


@pytest.mark.parametrize("source", [RADIANCE.tolist(), RADIANCE.data, 7, None],
                         ids=["list", "memoryview", "int", "None"])
def test_rescale_radiance_takes_a_path_or_an_array(source: Any) -> None:
    with pytest.raises(TypeError, match="path .* or a float32 NumPy array"):
        untyped.rescale_radiance(source, 5, 4, 3, 2)


RESIZE_VALUE_ERRORS: List[Tuple[str, Changes]] = [
    ("width negative", dict(width=-1)),
    ("height 2**31", dict(height=2 ** 31)),
    ("result of 2**31 elements", dict(width=2 ** 16, height=2 ** 15)),
    ("intermediate of 2**31 elements", dict(width=2 ** 31 // 12 + 1, height=0)),
    ("a NaN", dict(a=float("nan"))),
    ("a infinite", dict(a=float("inf"))),
    ("a minus infinity", dict(a=-np.inf)),
    ("a overflows float32", dict(a=1e39)),
]


@pytest.mark.parametrize("form", ["rescale", "rescale_radiance file", "rescale_radiance array"])
@pytest.mark.parametrize("changes", [c for _, c in RESIZE_VALUE_ERRORS],
                         ids=[name for name, _ in RESIZE_VALUE_ERRORS])
def test_resizes_raise_value_error_before_calling(form: str, changes: Changes,
                                                  radiance_file: Path) -> None:
    with pytest.raises(ValueError):
        _resize_calls(radiance_file)[form](**changes)


@pytest.mark.parametrize("call", [
    lambda: untyped.rescale(np.zeros((4, 4, 3), np.float32), 2, 2),
    lambda: untyped.rescale(np.zeros((4, 4, 3), np.int16), 2, 2),
    lambda: untyped.rescale(np.zeros((4, 4, 3), bool), 2, 2),
    lambda: untyped.rescale(np.zeros((4, 4), np.uint8), 2, 2),
    lambda: untyped.rescale(np.zeros((4, 4, 4), np.uint8), 2, 2),
    lambda: untyped.rescale_radiance(np.zeros((4, 4, 3), np.float64), 2, 2),
    lambda: untyped.rescale_radiance(np.zeros((4, 4, 3), np.int32), 2, 2),
    lambda: untyped.rescale_radiance(np.zeros((4, 4, 2), np.float32), 2, 2),
    lambda: untyped.rescale_radiance(__file__, -1, 1, 3, 2),
    lambda: untyped.rescale_radiance(__file__, 2 ** 16, 2 ** 15, 3, 2),
    lambda: untyped.read_radiance(__file__, 10 ** 4, 10 ** 4),
    lambda: untyped.read_radiance(__file__, -1, 1),
], ids=["float32 image", "int16 image", "bool image", "2-D image", "4 channels",
        "float64 radiance", "int32 radiance", "2 channels", "negative source width",
        "source of 2**31 elements", "read of 2**31 elements", "read negative width"])
def test_wrong_dtypes_shapes_and_sizes_raise_value_error(call: Call) -> None:
    with pytest.raises(ValueError):
        call()


@pytest.mark.parametrize("call,shape", [
    (lambda: untyped.rescale(IMAGE, 0, 0), (0, 0, 3)),
    (lambda: untyped.rescale(IMAGE, 0, 7), (7, 0, 3)),
    (lambda: untyped.rescale(np.zeros((0, 0, 3), np.uint8), 3, 2), (2, 3, 3)),
    (lambda: untyped.rescale(IMAGE, np.int64(3), np.uint16(2), a=np.float32(-0.75)), (2, 3, 3)),
    (lambda: untyped.rescale(IMAGE, 3, 2, a=0), (2, 3, 3)),
    (lambda: untyped.rescale_radiance(RADIANCE, 0, 0), (0, 0, 3)),
    (lambda: untyped.rescale_radiance(RADIANCE.astype(np.float16), 3, 2), (2, 3, 3)),
    (lambda: untyped.rescale_radiance(np.zeros((0, 4, 3), np.float32), 3, 2), (2, 3, 3)),
    (lambda: untyped.merge(np.zeros((2, 0, 0, 3), np.uint8), *example_series()[1:]), (0, 0, 3)),
], ids=["0 x 0", "0 x 7", "from 0 x 0", "NumPy scalars", "a = 0", "radiance to 0 x 0",
        "float16 radiance", "radiance from 0 rows", "merge of 0 x 0"])
def test_legal_edge_values_are_accepted(call: Call, shape: Tuple[int, ...]) -> None:
    result = call()
    assert result.shape == shape


MESSAGES: List[Tuple[str, Callable[[Path], Any], Type[BaseException], str]] = [
    ("a list as the source", lambda d: untyped.rescale_radiance([1.0], 2, 3), TypeError,
     r"^rescale_radiance\(\): the source must be a radiance file's path .* not list$"),
    ("a form short of a size", lambda d: untyped.rescale_radiance(str(d / "x.rad"), 5, 4, 3),
     TypeError, r"^rescale_radiance\(path, source_width, source_height, width, height, a=-0.5, "
                r"progress=None, fraction=None\): missing a required argument: 'height'$"),
    ("an argument of the other form", lambda d: untyped.rescale_radiance(RADIANCE, 3, 2,
                                                                          source_width=5),
     TypeError, r"^rescale_radiance\(image, width, .*unexpected keyword argument 'source_width'"),
    ("no source", lambda d: untyped.rescale_radiance(width=3, height=2), TypeError,
     r"^rescale_radiance\(\): missing its first argument"),
    ("a negative width", lambda d: untyped.rescale(IMAGE, -1, 2), ValueError,
     r"^rescale\(\): width must lie between 0 and 2\*\*31 - 1, not -1$"),
    ("weights of strings", lambda d: _merge_call(weights=["1"] * 256)(None), ValueError,
     r"^merge\(\): weights must hold real numbers"),
    ("a missing folder", lambda d: _merge_call()(d / "missing" / "out.rad"), FileNotFoundError,
     r"^\[Errno 2\] merge\(\): the output's folder does not exist: "),
    ("a missing source", lambda d: untyped.read_radiance(d / "none.rad", 2, 2),
     FileNotFoundError, r"^\[Errno 2\] read_radiance\(\): No such file or directory: "),
    ("a folder as the source", lambda d: untyped.rescale_radiance(d, 2, 2, 1, 1),
     IsADirectoryError, r"^\[Errno 21\] rescale_radiance\(\): Is a directory: "),
    ("a short source", lambda d: untyped.rescale_radiance(_short_source(d), 5, 4, 3, 2),
     ValueError, r"^rescale_radiance\(\): '.*short.rad' holds 12 bytes"),
]


def _short_source(folder: Path) -> Path:
    path = folder / "short.rad"
    path.write_bytes(bytes(12))
    return path


@pytest.mark.parametrize("call,error,message", [case[1:] for case in MESSAGES],
                         ids=[case[0] for case in MESSAGES])
def test_every_message_names_the_public_function(call: Callable[[Path], Any],
                                                 error: Type[BaseException],
                                                 message: str, tmp_path: Path) -> None:
    with pytest.raises(error, match=message) as raised:
        call(tmp_path)
    assert type(raised.value) is error
    if isinstance(raised.value, OSError):
        assert raised.value.filename is not None  # kept for the caller, as os.open gives it


def test_what_a_progress_function_raises_is_raised_unchanged() -> None:
    def progress(step: int, total: int) -> None:
        raise ValueError("from the caller")

    with pytest.raises(ValueError, match="^from the caller$"):
        untyped.rescale(IMAGE, 3, 2, progress=progress)
