"""What the installed package says about itself."""
import importlib.metadata
import platform
import re
from pathlib import Path

import verlix
from conftest import TREE


def test_version_is_the_library_header_version():
    header = (TREE / "include" / "verlix.h").read_text()
    version = re.search(r'^#define VERLIX_VERSION "([0-9.]+)"', header, re.M).group(1)
    assert verlix.__version__ == version
    assert importlib.metadata.version("verlix") == version


def best_kernel_for_this_processor():
    """The fastest kernel here, from the flags the system reports (Linux
    lists the AVX-512 ones only where it keeps their registers)."""
    machine = platform.machine()
    if machine == "aarch64":
        return "neon"
    if machine != "x86_64":
        return "reference"
    flags = set(re.search(r"^flags\s*:(.*)$", Path("/proc/cpuinfo").read_text(), re.M).group(1).split())
    if {"avx2", "bmi1", "bmi2", "popcnt"} <= flags:
        if {"avx512f", "avx512bw", "avx512vbmi", "avx512_vbmi2"} <= flags:
            return "avx512"
        return "avx2"
    return "sse2"


def test_implementation_is_the_best_kernel_for_this_processor():
    assert verlix.implementation() == best_kernel_for_this_processor()


def test_metadata():
    meta = importlib.metadata.metadata("verlix")
    assert meta["License"] == "MIT"
    assert "Programming Language :: Python :: 3.11" in meta.get_all("Classifier")
    assert "License :: OSI Approved :: MIT License" in meta.get_all("Classifier")
    assert "verlix" in meta["Description"]
    files = {str(f) for f in importlib.metadata.files("verlix")}
    assert {"verlix/py.typed", "verlix/_verlix.pyi", "verlix/_program.pyi", "verlix/__main__.py"} <= files
    assert any(f.endswith("LICENSE") for f in files)


def test_typing_files_shipped():
    package = Path(verlix.__file__).parent
    assert (package / "py.typed").exists()
    assert "def translate(text: str" in (package / "_verlix.pyi").read_text()


def test_the_module_exports_its_entry_alone():
    import ctypes
    from verlix import _verlix
    module = ctypes.CDLL(_verlix.__file__)
    assert hasattr(module, "PyInit__verlix")
    for inside in ("verlix_translate", "verlix_init", "verlix_version", "banner",
                   "_Z17apply_input_rulesPhmRb"):
        assert not hasattr(module, inside), inside


def test_each_import_of_the_module_has_its_own_state():
    # Initialised in phases, the module can be made again from its spec
    # (as each interpreter of a process does): a new module, with a
    # Translator type of its own, that works alike.
    import importlib.util
    from verlix import _verlix
    spec = importlib.util.find_spec("verlix._verlix")
    other = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(other)
    assert other is not _verlix and other.Translator is not _verlix.Translator
    t = other.Translator(crlf=True)
    assert type(t) is other.Translator and t.push("hand\n") == "handee\r\n"
    assert other.translate(b"hand\n") == b"handee\n"
    assert other.__version__ == _verlix.__version__
