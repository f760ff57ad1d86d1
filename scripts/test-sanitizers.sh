#!/usr/bin/env bash
# Builds Pavix and its tests with AddressSanitizer and UndefinedBehaviorSanitizer
# in ./build-asan (./build-asan-werror with PAVIX_WERROR=ON) and runs the
# whole test suite there once more. The first error stops the test that
# meets it; leaks count as errors, except those of
# Qt's own libraries listed in tests/sanitizers/lsan.supp.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
build="$("$root/scripts/build-folder.sh" build-asan)"

# The benchmarks are left out: they measure speed, which a sanitizer changes.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAVIX_SANITIZE=ON -DPAVIX_WERROR="${PAVIX_WERROR:-OFF}" -DPAVIX_BUILD_BENCHMARKS=OFF
cmake --build "$build" -j"$(nproc)"

# Some tests run as an ordinary user, who must be able to read the
# suppressions wherever this clone lives.
supp="$(mktemp -d)"
trap 'rm -rf "$supp"' EXIT
cp "$root/tests/sanitizers/lsan.supp" "$supp/"
chmod 755 "$supp"
chmod 644 "$supp/lsan.supp"

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp"
ctest --test-dir "$build" --output-on-failure --timeout 900 -j"$(nproc)"
