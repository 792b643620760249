"""Where `import lossy_gray` finds the package: never a folder of the repository taken for it. From the
root, a Python without the package installed finds nothing; from python/, the source folder says that it
is one instead of failing on its missing extension module."""
import os
import subprocess
import sys

import pytest

from conftest import SOURCE_DIR

# folder, interpreter options, words of the ImportError
CASES = [
    # The C++ sources once sat in a root folder of the package's name, which Python took for an empty
    # namespace package.
    pytest.param(".", ["-S"], "No module named 'lossy_gray'", id="root, no site-packages"),
    pytest.param("python", [], "a source folder holds none: install the package", id="the source folder"),
]


@pytest.mark.parametrize("folder, options, words", CASES)
def test_import_from_a_repository_folder_raises_import_error(folder, options, words):
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "PYTHONHOME")}
    # -c puts the working directory first on the path, as an interactive session does.
    done = subprocess.run([sys.executable, *options, "-c", "import lossy_gray"], cwd=SOURCE_DIR / folder, env=env,
                          capture_output=True, text=True, timeout=60)
    assert done.returncode != 0, "imported lossy_gray from " + str(SOURCE_DIR / folder)
    assert "ImportError" in done.stderr or "ModuleNotFoundError" in done.stderr, done.stderr
    assert words in done.stderr, done.stderr
