#!/usr/bin/env bash
# Builds the engine, controller and X11 tests with ThreadSanitizer in their
# own build directory and runs them, the search thread under real load (the
# controller's searches of a real X11 grab); any report fails the stage. Only
# the targets it runs are built.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

build=build-tsan
targets=(engine_object_test finders_test engine_run_x11 x11_services_test)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRELLIX_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

# Qt and the system libraries are not built with ThreadSanitizer: accesses
# made inside them are theirs (their own locks, futexes, are invisible to
# it). Our code, also where Qt's event loop calls it, is checked; no
# suppressions.
export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1:ignore_noninstrumented_modules=1"
regex="^($(IFS='|'; echo "${targets[*]}"))$"
scripts/xsession.sh ctest --test-dir "$build" -R "$regex" --output-on-failure --no-tests=error
