"""The type check: mypy --strict and pyright --strict over the package, its
tests and the docs' examples (the Python snippet of bindings/README.md and
every docstring's examples), as a typed program would use them.

    python3 tests/type_check.py [PYRIGHT]

PYRIGHT is the pyright program (bindings/python/typing holds the version
CI installs with npm ci). Both checkers run; either failing fails the check.
"""

import doctest
import json
import os
import subprocess
import sys
import tempfile
from typing import List

PACKAGE_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
README = os.path.join(PACKAGE_ROOT, os.pardir, "README.md")
SNIPPET = "<!-- snippet: python -->"
# The oldest Python the package installs into.
OLDEST_PYTHON = "3.8"


def readme_example() -> str:
    with open(README, encoding="utf-8") as text:
        lines = text.read().splitlines()
    start = lines.index(SNIPPET) + 2  # past the marker and the opening fence
    end = lines.index("```", start)
    return "\n".join(lines[start:end]) + "\n"


def docstring_examples() -> List[str]:
    """Each documented function's examples as a module of its own."""
    sys.path.insert(0, PACKAGE_ROOT)
    import quorvel
    modules: List[str] = []
    for test in doctest.DocTestFinder().find(quorvel):
        # An example that shows a value prints it, as the doctest does.
        lines = [("print(%s)\n" % example.source.rstrip("\n")) if example.want else example.source
                 for example in test.examples]
        if lines:
            modules.append("".join(lines))
    return modules


def main() -> int:
    pyright = sys.argv[1] if len(sys.argv) > 1 else "pyright"
    with tempfile.TemporaryDirectory(prefix="quorvel-types-") as folder:
        examples = [readme_example()] + docstring_examples()
        paths: List[str] = []
        for index, source in enumerate(examples):
            paths.append(os.path.join(folder, "example_%d.py" % index))
            with open(paths[-1], "w", encoding="utf-8") as out:
                out.write(source)
        checked = ["quorvel", "tests"] + paths
        mypy = subprocess.run(
            [sys.executable, "-m", "mypy", "--strict", "--python-version", OLDEST_PYTHON,
             "--cache-dir=/dev/null", "platform_tag.py"] + checked, cwd=PACKAGE_ROOT)
        configuration = os.path.join(folder, "pyrightconfig.json")
        with open(configuration, "w", encoding="utf-8") as out:
            json.dump({"typeCheckingMode": "strict", "pythonVersion": OLDEST_PYTHON,
                       "extraPaths": [PACKAGE_ROOT, os.path.join(PACKAGE_ROOT, "tests")]}, out)
        right = subprocess.run(
            [pyright, "--pythonpath", sys.executable, "-p", configuration]
            + [os.path.join(PACKAGE_ROOT, path) for path in checked], cwd=PACKAGE_ROOT)
    print("type check: %d examples; mypy %s, pyright %s"
          % (len(examples), "passed" if mypy.returncode == 0 else "FAILED",
             "passed" if right.returncode == 0 else "FAILED"))
    return 0 if mypy.returncode == 0 and right.returncode == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
