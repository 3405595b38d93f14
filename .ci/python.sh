#!/usr/bin/env bash
# CI for Python: the wheel built with Debian's own setuptools (no build
# isolation, nothing downloaded), installed into a fresh virtual
# environment, and the tests run there against the native program; then
# the tests again under AddressSanitizer, the type hints checked by mypy, and the README's install commands and
# example in other fresh environments: pip's isolated build (Debian's wheel
# files standing for the package index, which CI cannot reach), the
# offline route, and the message of a build that cannot make a wheel.
# Debian's Python is used by its path: another python3 may come first in
# PATH. Quiet when green: a line per step; the full log of a step that
# fails (.ci/lib.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
. .ci/lib.sh
root=$PWD
python=/usr/bin/python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

install_packages python3-dev python3-setuptools python3-wheel python3-pip python3-venv python3-pytest \
  python3-pytest-timeout mypy python3-setuptools-whl python3-wheel-whl cmake g++

# The native program, whose bytes python -m verlix must give.
quiet "python: native program" native_build

quiet "python: pip wheel --no-build-isolation" \
  "$python" -m pip wheel --no-build-isolation --no-deps -w "$work/wheel" ./python
wheel=$(echo "$work"/wheel/verlix-*.whl)
echo "      $(basename "$wheel"), $(du -k "$wheel" | cut -f1) KiB"

# --system-site-packages: the environment sees Debian's pytest.
quiet "python: fresh venv, the wheel installed" bash -c \
  "'$python' -m venv --system-site-packages '$work/venv' && '$work/venv/bin/pip' install --no-index '$wheel'"
where=$("$work/venv/bin/python" -c 'import verlix; print(verlix.__file__)')
[[ $where == "$work/venv/"* ]] || { echo "verlix imported from $where, not the venv"; exit 1; }
# The wheel's version is the library's, verlix.__version__ (the project's:
# the VersionsAgree tests).
module_version=$("$work/venv/bin/python" -c 'import verlix; print(verlix.__version__)')
[[ $(basename "$wheel") == "verlix-$module_version-"* ]] ||
  { echo "$(basename "$wheel") is not verlix.__version__ $module_version"; exit 1; }
quiet "python: the wheel's version" bash tests/artifact_versions_test.sh . "$wheel"

# Each test ends within two minutes (the longest takes two seconds, twenty
# under AddressSanitizer): one that does not ends the run with its stack,
# from a timer thread, which works where the test waits in C; each test is
# named as it starts (-v). The whole run ends within a quarter of an hour
# (it takes a quarter of a minute, one under the sanitizer) even should
# that timer fail.
bounded_pytest=(timeout -k 10 900)
pytest_limits=(-v --timeout=120 --timeout-method=thread)

# From outside the tree, so that the installed package is the one tested.
# pytest's status 5 (no tests collected) fails like any other; a skip
# would hide a test, so none is allowed.
tests() {
  cd "$work" && VERLIX_PROGRAM="$root/build/verlix" "${bounded_pytest[@]}" \
    "$work/venv/bin/python" -m pytest -p no:cacheprovider "${pytest_limits[@]}" -rs "$root/python/tests"
}
quiet "python: pytest in the venv" tests
show "python: pytest in the venv" "^=+ .*(passed|failed|skipped|error)"
if grep -qE "[0-9]+ skipped" "$(log_of "python: pytest in the venv")"; then
  echo "python: tests were skipped"; exit 1
fi

# The module and the library under AddressSanitizer, every allocation of
# Python's through malloc so that a write past the room reserved is seen,
# and leak detection on: what a call leaves behind is reported at exit.
# The tests of the installed package's metadata are left out here, and so
# are the two that count memory with tracemalloc, which under the leak
# checker loses blocks of its own (Python 3.11; without verlix too).
asan() {
  local flags="-fsanitize=address -fno-omit-frame-pointer"
  cd "$root/python" &&
    CFLAGS="$flags" CXXFLAGS="$flags" LDFLAGS="-fsanitize=address" \
      "$python" setup.py build_ext -f -b "$work/asan/lib" -t "$work/asan/build" &&
    cp verlix/*.py "$work/asan/lib/verlix/" &&
    cd "$work" && "${bounded_pytest[@]}" env PYTHONPATH="$work/asan/lib" \
      LD_PRELOAD="$(gcc -print-file-name=libasan.so)" ASAN_OPTIONS=detect_leaks=1 PYTHONMALLOC=malloc \
      VERLIX_PROGRAM="$root/build/verlix" \
      "$python" -m pytest -s -p no:cacheprovider "${pytest_limits[@]}" "$root/python/tests" \
      --ignore="$root/python/tests/test_module.py" \
      -k "not memory_stays_flat and not memory_is_bounded"
}
quiet "python: tests under AddressSanitizer" asan
show "python: tests under AddressSanitizer" "^=+ .*(passed|failed|skipped|error)"

# The shipped type hints, as a type checker reads them from the wheel.
typing_check() {
  cd "$work" && "$work/venv/bin/python" -m mypy --strict --warn-unused-ignores --no-incremental \
    --cache-dir=/dev/null "$root/python/types-test/usage.py"
}
quiet "python: mypy on the shipped type hints" typing_check

# The README's commands and example, as a user types them, each in a
# fresh environment.
# The README's example as it is there; each line it prints must be what its
# comment shows (the path chosen for the processor may be another of the
# four that the comment's "(or ...)" stands for).
readme_example=$(awk '/^## / { section = ($0 == "## In Python") } section' "$root/README.md" |
  sed -n '/^```python$/,/^```$/p' | sed '1d;$d')
[[ -n $readme_example ]] || { echo "README.md's In Python section has no python example"; exit 1; }
example() {
  local got line want printed=0
  got=$(cd "$work" && "$1/bin/python" -c "$readme_example") || return
  echo "$got"
  while IFS= read -r line; do
    [[ $line == print\(* ]] || continue
    printed=$((printed + 1))
    want=${line##*# }
    line=$(sed -n "${printed}p" <<<"$got")
    if [[ $want == *" (or "* ]]; then
      want=${want%% (or *}
      [[ $line =~ ^(avx512|avx2|sse2|reference)\ ${want#* }$ ]] || { echo "printed '$line', not '$want'"; return 1; }
    else
      [[ $line == "$want" ]] || { echo "printed '$line', not '$want'"; return 1; }
    fi
  done <<<"$readme_example"
  ((printed == $(wc -l <<<"$got"))) || { echo "$printed lines in the example, $(wc -l <<<"$got") printed"; return 1; }
}
# pip install ./python: an isolated build, with the setuptools and wheel
# that pyproject.toml asks for, here from Debian's wheel files.
isolated() {
  cd "$root" && "$python" -m venv "$work/isolated" &&
    "$work/isolated/bin/pip" install --no-index --find-links /usr/share/python-wheels ./python &&
    example "$work/isolated"
}
quiet "python: README pip install ./python (isolated build)" isolated
show "python: README pip install ./python (isolated build)" "^(Purree|b'|avx512 |avx2 |sse2 |reference )"
offline() {
  cd "$root" && "$python" -m venv --system-site-packages "$work/user" &&
    "$work/user/bin/pip" install --no-build-isolation ./python &&
    example "$work/user"
}
quiet "python: README offline install and example" offline
show "python: README offline install and example" "^(Purree|b'|avx512 |avx2 |sse2 |reference )"
# A venv that does not see Debian's wheel has setuptools without
# bdist_wheel (before 70.1) and no wheel package: the build stops, saying
# what is missing and what to install.
no_wheel() {
  local status=0
  cd "$root" && "$python" -m venv "$work/no-wheel" || return
  ! "$work/no-wheel/bin/python" -c 'import setuptools.command.bdist_wheel' 2>/dev/null &&
    ! "$work/no-wheel/bin/python" -c 'import wheel' 2>/dev/null || { echo "this venv can make wheels"; return 1; }
  "$work/no-wheel/bin/pip" install --no-index --no-build-isolation ./python >"$work/no-wheel.log" 2>&1 || status=$?
  cat "$work/no-wheel.log"
  ((status != 0)) && grep -q "verlix: cannot build a wheel with $work/no-wheel/bin/python" "$work/no-wheel.log" &&
    grep -q "install wheel where the build runs" "$work/no-wheel.log"
}
quiet "python: a build that cannot make a wheel says why" no_wheel
show "python: a build that cannot make a wheel says why" "verlix: cannot build"
