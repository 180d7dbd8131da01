# make run    installs what is missing, builds the game alone (not the tests) and starts it
# make test   installs what is missing, builds and runs every test: the format check, the native
#             suite, the Debian package's checks, the same suite under AddressSanitizer and
#             UndefinedBehaviorSanitizer, a few seconds of each fuzzer, then the browser build
#             and its tests in headless Chromium
# make check  builds only the unit tests and runs them, for the inner loop (seconds), with
#             clang-tidy beside over the C++ lines changed against main
# make golden writes the golden images of tests/golden/ anew from the current drawing code
# make format-check / make format   clang-format over every C++ file, Prettier over the page's
#             JavaScript and CSS and the browser tests; format-check also runs pycodestyle over
#             every Python file
# make web    the browser bundle in build-web/dist/;  make serve  serves it on 127.0.0.1
# make package  the Debian package build/dalvo-41_<version>_<arch>.deb
# make bench  the frame benchmark headless and in Xvfb, the installed game in Xvfb (memory,
#             threads, idle CPU, press frames, first frame) and the browser figures (the
#             records dialog over seeded stores too), each against its budget; fails when one
#             is missed
# make fuzz   every fuzzer for FUZZ_SECONDS (120) each
# make windows  the Windows build in build-win/dist/, its zip and installer in build-win/;
#               make test runs it under Wine (make windows-test)
# Every build is configured by a preset of CMakePresets.json (default in build/, asan, fuzz, web,
# windows); with CI set (CI=true, as CI runs) they all turn warnings into errors.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 120
PACKAGES := g++ cmake make pkg-config libsdl2-dev libsdl2-ttf-dev libfontconfig-dev libx11-dev \
            libgtest-dev libstb-dev libcurl4-openssl-dev fonts-noto-cjk python3-fonttools \
            python3-brotli librsvg2-bin imagemagick libspeechd-dev
# What the Debian package is made with (dpkg-shlibdeps, file), and what it is checked with.
PACKAGE_PACKAGES := dpkg-dev file
PACKAGE_CHECK_PACKAGES := lintian desktop-file-utils appstream man-db xvfb x11-utils xdotool \
                          python3-xlib
# What the browser tests need beyond the game's own packages (web/build-deps.sh installs the
# emscripten toolchain itself).
# The formatters and linters of make format-check and make check (Prettier comes with npm ci).
FORMAT_PACKAGES := clang-format pycodestyle
CHECK_PACKAGES := clang-tidy
TEST_PACKAGES := $(PACKAGES) $(PACKAGE_PACKAGES) $(PACKAGE_CHECK_PACKAGES) chromium poppler-utils clang-14 \
                 libclang-rt-14-dev $(FORMAT_PACKAGES) $(CHECK_PACKAGES)
DEB_VERSION := $(shell sed -n '1s/^[^(]*(\([^)]*\)).*/\1/p' packaging/changelog)
DEB_ARCH := $(shell dpkg --print-architecture 2>/dev/null)
DEB := $(BUILD_DIR)/dalvo-41_$(DEB_VERSION)_$(DEB_ARCH).deb
# The Windows cross build (web/build-deps.sh mingw installs its compilers itself) and its tests
# under Wine in a virtual X server.
WINDOWS_PACKAGES := g++-mingw-w64-x86-64 mingw-w64-tools nsis librsvg2-bin
WINE_TEST_PACKAGES := wine wine64 libgl1-mesa-dri libglx-mesa0 xvfb xdotool imagemagick evilwm \
                      python3-xlib e2fsprogs fonts-dejavu-core openssl
TEST_PACKAGES += $(WINDOWS_PACKAGES) $(WINE_TEST_PACKAGES)
# The reading aloud's test with the real speech-dispatcher and espeak-ng's Korean voice.
VOICE_TEST_PACKAGES := speech-dispatcher speech-dispatcher-espeak-ng espeak-ng
TEST_PACKAGES += $(VOICE_TEST_PACKAGES)
# The benchmark's quick run (part of the suite) runs the game in Xvfb. make bench also brings perf,
# which finds where the time goes (docs/PERFORMANCE.md).
BENCH_PACKAGES := xvfb xauth xdotool
PROFILE_PACKAGES := linux-perf
TEST_PACKAGES += $(BENCH_PACKAGES)
CXX_SOURCES = $(wildcard app/*.cpp app/*.h app/*/*.cpp app/*/*.h shared/*.cpp shared/*.h \
                         tests/*.cpp tests/*.h bench/*.cpp fuzz/*.cpp fuzz/*.h tools/*.cpp \
                         packaging/windows/*.cpp tests/windows/*.cpp)
JS_SOURCES = $(wildcard web/*.js web/js/*.js web/*.css tests/web/*.mjs bench/*.mjs)
PY_SOURCES = $(wildcard bench/*.py packaging/windows/*.py tests/desktop/*.py tests/windows/*.py \
                        tools/*.py web/*.py)
PRETTIER := node_modules/.bin/prettier
# Lines as long as the C++ code's.
PYCODESTYLE := pycodestyle --max-line-length=100

.PHONY: run test check golden format format-check build deps test-deps configure sanitize fuzz \
        web serve web-test node-deps bench package package-deps package-test clean
.PHONY: windows windows-test

run: deps configure
	cmake --build $(BUILD_DIR) --target dalvo_dist -j$(JOBS)
	cd $(BUILD_DIR)/dist && ./dalvo_41

test: test-deps format-check build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j$(JOBS) -LE browser
	$(MAKE) --no-print-directory package-test
	$(MAKE) --no-print-directory sanitize
	bash tools/run_fuzzers.sh 5
	$(MAKE) --no-print-directory windows-test
	$(MAKE) --no-print-directory web-test

# clang-tidy runs beside the build and the tests; either failing fails the target.
check: deps configure
	@bash tools/install_packages.sh $(CHECK_PACKAGES)
	JOBS=$(JOBS) /usr/bin/python3 tools/tidy_changed.py $(BUILD_DIR) & tidy=$$!; \
	cmake --build $(BUILD_DIR) --target dalvo_unit_tests -j$(JOBS) && \
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j$(JOBS) -L unit; status=$$?; \
	wait $$tidy || status=1; exit $$status

golden: deps configure
	cmake --build $(BUILD_DIR) --target golden -j$(JOBS)

format-check: $(PRETTIER)
	@bash tools/install_packages.sh $(FORMAT_PACKAGES)
	clang-format --dry-run --Werror $(CXX_SOURCES)
	$(PRETTIER) --check $(JS_SOURCES)
	$(PYCODESTYLE) $(PY_SOURCES)

format: $(PRETTIER)
	clang-format -i $(CXX_SOURCES)
	$(PRETTIER) --write --log-level warn $(JS_SOURCES)

# Prettier, pinned in package-lock.json, installed again whenever the lock file changes.
$(PRETTIER): package-lock.json
	@command -v npm >/dev/null || bash tools/install_packages.sh nodejs npm
	npm ci --no-audit --no-fund
	touch $@

# The native suite built with AddressSanitizer (leak checking on) and UndefinedBehaviorSanitizer;
# its soak runs shorter there.
sanitize:
	cmake --preset asan > /dev/null
	cmake --build --preset asan -j$(JOBS)
	ctest --preset asan -j$(JOBS)

package: deps package-deps build
	cd $(BUILD_DIR) && timeout 300 cpack -G DEB

package-deps:
	@bash tools/install_packages.sh $(PACKAGE_PACKAGES)

# lintian, desktop-file-validate and appstreamcli on the package, then its launcher in Xvfb.
package-test: package
	@bash tools/install_packages.sh $(PACKAGE_CHECK_PACKAGES)
	timeout 300 bash packaging/check_package.sh $(DEB)

fuzz: test-deps
	bash tools/run_fuzzers.sh $(FUZZ_SECONDS)

build: configure
	cmake --build $(BUILD_DIR) -j$(JOBS)

# The default preset, also over a build directory configured by hand: what the preset sets is
# set again, everything else stays.
configure:
	cmake --preset default -B $(BUILD_DIR) > /dev/null

deps:
	@bash tools/install_packages.sh $(PACKAGES)

test-deps:
	@bash tools/install_packages.sh $(TEST_PACKAGES)
	@command -v npm >/dev/null || bash tools/install_packages.sh nodejs npm

web: deps
	@command -v npm >/dev/null || bash tools/install_packages.sh nodejs npm
	bash web/build.sh

serve: web
	/usr/bin/python3 web/serve.py build-web/dist

node-deps:
	npm ci --no-audit --no-fund

web-test: web node-deps configure
	ctest --test-dir $(BUILD_DIR) --output-on-failure -L browser

# Every figure beside its budget; a missed budget fails the target once the browser figures, and
# the page's on a slow phone (bench/phone_figures.py), are printed too. make test runs the
# benchmark once in its quick mode, with wide margins (the suite's Bench.QuickRun).
# Lighthouse, for the page's audit, comes with the browser tests' packages (npm ci).
bench: deps build web node-deps
	@bash tools/install_packages.sh $(BENCH_PACKAGES) $(PROFILE_PACKAGES) chromium
	status=0; bash bench/run.sh $(BUILD_DIR) || status=$$?; \
		node bench/web_records_bench.mjs || status=$$?; \
		/usr/bin/python3 bench/web_figures.py build-web/dist 5 || status=$$?; \
		/usr/bin/python3 bench/phone_figures.py build-web/dist 5 || status=$$?; \
		exit $$status

# The Windows build needs the native build's print_texts to cut its font.
windows: deps configure
	cmake --build $(BUILD_DIR) --target print_texts -j$(JOBS)
	@bash tools/install_packages.sh $(WINDOWS_PACKAGES)
	bash tools/build_windows.sh $(BUILD_DIR)

# Each step inside is bounded too; this bounds the whole. The replication's tests start PouchDB
# Server, which npm ci installs with Prettier.
windows-test: windows $(PRETTIER)
	@bash tools/install_packages.sh $(WINE_TEST_PACKAGES)
	timeout 900 /usr/bin/python3 tests/windows/wine_test.py build-win

clean:
	rm -rf $(BUILD_DIR) build-web build-asan build-fuzz
	rm -rf build-win
