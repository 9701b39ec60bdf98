# The two set-up commands (make run, make test) and a few helpers.
.PHONY: run test test-tsan build package deps format format-check clean images fuzz screenshots web

JOBS ?= $(shell nproc)

deps:
	@./tools/install-deps.sh

build: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

run: deps
	cmake --preset release
	cmake --build --preset release --target qinghe qinghe-server -j $(JOBS)
	cmake --preset web
	cmake --build --preset web -j $(JOBS)
	@./tools/run.sh

# The app for a phone's browser (emscripten), finished in build/web/webapp/; the server
# serves it at /app/.
web: deps
	cmake --preset web
	cmake --build --preset web -j $(JOBS)

test: deps
	cmake --preset dev
	cmake --build --preset dev -j $(JOBS)
	ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --test-dir build/dev --output-on-failure -j $(JOBS)

# The server's tests under ThreadSanitizer (the tsan preset builds and runs only those).
test-tsan: deps
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan -j $(JOBS)

# The libFuzzer targets of fuzz/ (clang, the fuzz preset), each run for FUZZ_SECONDS from its
# seed corpus; crashes are kept in build/fuzz/fuzz-crashes/.
FUZZ_SECONDS ?= 60
fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) ./fuzz/run.sh build/fuzz

# The Debian packages qinghe and qinghe-server, from a release build of the packaged programs only
# (no tests or benchmarks), in build/package/packages/ (tools/package_check.sh checks them).
package: deps
	cmake --preset package
	cmake --build --preset package -j $(JOBS)

# A picture of every screen and overlay at 2x in out/screens/, with out/screens/index.html.
screenshots: deps
	cmake --preset release
	cmake --build --preset release --target qinghe qinghe-server -j $(JOBS)
	@./tools/screenshots.sh

# Regenerates images/ and the app icon with the release build of the image generator.
images: deps
	cmake --preset release
	cmake --build --preset release --target qinghe-gen-images -j $(JOBS)
	build/release/tools/gen_images/qinghe-gen-images --root .

format:
	@git ls-files '*.cpp' '*.h' | xargs -r clang-format -i

format-check:
	@git ls-files '*.cpp' '*.h' | xargs -r clang-format --dry-run --Werror

clean:
	rm -rf build
