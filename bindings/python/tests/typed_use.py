"""The public API as a typed program sees it: checked by mypy and pyright
(the bindings.python.types test), never run. Each "type: ignore" marks a
call mypy must refuse; were it to accept one, the ignore would be unused and
mypy --strict would fail."""

from typing import List, Optional

import numpy as np
import numpy.typing as npt
from typing_extensions import assert_type

import quorvel

Radiance = npt.NDArray[np.float32]


def _stop(step: int, total: int) -> bool:
    return step > total


def calls(images: npt.NDArray[np.uint8], weights: npt.NDArray[np.float32],
          curves: List[npt.NDArray[np.float32]], radiance: Radiance) -> None:
    assert_type(quorvel.merge(images, weights, curves, [1.0, 0.5], "out.rad"), bool)
    assert_type(quorvel.merge(images, weights, curves, [1.0, 0.5], "out.rad", _stop), bool)
    # Without a progress function nothing can cancel: the result, never None.
    assert_type(quorvel.merge(images, weights, curves, np.array([1.0, 0.5])), Radiance)
    assert_type(quorvel.merge(images, weights, curves, [1.0, 0.5], progress=_stop),
                Optional[Radiance])
    assert_type(quorvel.rescale(images[0], 3, 2), npt.NDArray[np.uint8])
    assert_type(quorvel.rescale(images[0], 3, 2, -0.75), npt.NDArray[np.uint8])
    assert_type(quorvel.rescale(images[0], 3, 2, fraction=lambda done: print(done)),
                Optional[npt.NDArray[np.uint8]])
    assert_type(quorvel.rescale_radiance("out.rad", 4, 2, 3, 2), Radiance)
    assert_type(quorvel.rescale_radiance("out.rad", 4, 2, 3, 2, progress=_stop),
                Optional[Radiance])
    assert_type(quorvel.rescale_radiance(radiance, 3, 2, a=-0.75), Radiance)
    assert_type(quorvel.rescale_radiance(radiance, 3, 2, progress=_stop), Optional[Radiance])
    assert_type(quorvel.read_radiance("out.rad", 4, 2), Radiance)
    assert_type(quorvel.__version__, str)


def refused(image: npt.NDArray[np.uint8]) -> None:
    quorvel.rescale(image, 2.5, 2)  # type: ignore[call-overload]
    quorvel.rescale(image, 3, 2, progress=lambda done: None)  # type: ignore[arg-type,misc]
    quorvel.read_radiance(3, 4, 2)  # type: ignore[arg-type]
