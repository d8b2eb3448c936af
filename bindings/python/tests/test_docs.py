"""help(quorvel.merge) and friends: NumPy-style sections, and examples that
run as written."""

import doctest
import inspect
import os
import re
from typing import Any, Callable

import pytest

import quorvel

FUNCTIONS = [name for name in quorvel.__all__ if callable(getattr(quorvel, name))]


@pytest.mark.parametrize("function", [getattr(quorvel, name) for name in FUNCTIONS],
                         ids=FUNCTIONS)
def test_docstrings_have_the_numpy_sections(function: Callable[..., Any]) -> None:
    text = inspect.getdoc(function) or ""
    for section in ("Parameters", "Returns", "Raises"):
        assert re.search(r"^%s\n-{%d}$" % (section, len(section)), text, re.M), section
    # Every parameter of the signature is described.
    if function is not quorvel.rescale_radiance:  # two forms, in its first lines
        for name in inspect.signature(function).parameters:
            assert re.search(r"^%s\b.* : " % name, text, re.M) or (
                re.search(r"^\w+, %s : " % name, text, re.M)), name


def test_the_docstring_examples_run(
        tmp_path: "os.PathLike[str]", monkeypatch: pytest.MonkeyPatch) -> None:
    monkeypatch.chdir(tmp_path)
    failed, tried = doctest.testmod(quorvel, optionflags=doctest.NORMALIZE_WHITESPACE)
    assert tried >= 3 and failed == 0


def test_the_fraction_formulas_are_the_same_in_docstrings_and_readme() -> None:
    guide = os.path.join(os.path.dirname(__file__), os.pardir, os.pardir, "README.md")
    with open(guide, encoding="utf-8") as text:
        readme = " ".join(text.read().split())
    for formula in ("(pixel + 1) / (height * width)", "(step + 1) / (source_height + width)"):
        documented = (inspect.getdoc(quorvel.merge) or "") + (inspect.getdoc(quorvel.rescale) or "")
        assert formula in documented
        assert formula in readme
