"""pip install --no-build-isolation of python/ into a fresh virtual environment, offline, and the
module's suites run against what it installed."""

import os
import shutil
import subprocess
import sys

import pytest

PYTHON_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE_ROOT = os.path.dirname(PYTHON_DIR)
SUITES = ["test_detector.py", "test_decode.py", "test_generate.py", "test_records.py", "test_plot.py"]


def run(*args, **kwargs):
    completed = subprocess.run(args, capture_output=True, text=True, **kwargs)
    assert completed.returncode == 0, "%s failed:\n%s\n%s" % (" ".join(args), completed.stdout, completed.stderr)
    return completed.stdout


@pytest.fixture(scope="module")
def venv(tmp_path_factory):
    root = tmp_path_factory.mktemp("pip")
    # A copy of python/, so that the build leaves nothing in the checkout; the C++ sources are read
    # from the checkout itself.
    project = root / "python"
    shutil.copytree(PYTHON_DIR, project, ignore=shutil.ignore_patterns("build", "*.egg-info", "__pycache__"))
    run(sys.executable, "-m", "venv", "--system-site-packages", str(root / "venv"))
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env.update(DTMF_SOURCE_ROOT=SOURCE_ROOT, DTMF_CMAKE_BUILD_DIR=str(root / "cmake"), PIP_NO_INDEX="1",
               PIP_DISABLE_PIP_VERSION_CHECK="1")
    python = str(root / "venv" / "bin" / "python")
    run(python, "-m", "pip", "install", "--no-build-isolation", str(project), env=env, cwd=str(root))
    return python, env, root


def test_installed_module_names_the_project_version(venv):
    python, env, root = venv
    out = run(python, "-c", "import importlib.metadata as m, dtmf; "
              "print(dtmf.__version__, m.version('dtmf'), dtmf.__file__)", env=env, cwd=str(root))
    version, metadata, location = out.split()
    assert version == metadata == os.environ["DTMF_EXPECTED_VERSION"]
    assert location.startswith(str(root / "venv"))


def test_suites_pass_against_the_install(venv):
    python, env, root = venv
    here = os.path.dirname(os.path.abspath(__file__))
    run(python, "-m", "pytest", "-q", "-p", "no:cacheprovider", *[os.path.join(here, s) for s in SUITES],
        env=env, cwd=str(root))
