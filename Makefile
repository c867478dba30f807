# The README's commands. Builds go to build/ (and build-san/ for the sanitizer run).
BUILD   := build
SAN     := build-san
FUZZ    := build-fuzz
# Seconds each fuzz target runs under `make fuzz`, one target after another
# on FUZZ_JOBS processes (every core); `make test` gives each 25 seconds and
# one process, the six side by side.
FUZZ_SECONDS ?= 600
FUZZ_JOBS    ?= $(JOBS)
BENCH   := build-bench
SOAK    := build-soak
PKG     := build-pkg
WEB     := build-web
NEEDS   := build-needs
# Games `make soak` plays, and the most minutes on the game clock each may last.
SOAK_GAMES   ?= 6000
SOAK_MINUTES ?= 10
JOBS    := $(shell nproc 2>/dev/null || echo 2)
GEN     := $(if $(shell command -v ninja 2>/dev/null),-G Ninja,)
# Warnings are errors for the tests and CI; a plain build only shows them.
WERROR  ?= OFF
# Groups of tests to skip on purpose where a tool they need is missing
# (`make test SKIP="screen lint"`); CI sets QUORVEX_REQUIRE_ALL=1, and then none may be.
SKIP    ?=
QUORVEX_REQUIRE_ALL ?= OFF
GROUPS  := -DQUORVEX_SKIP="$(SKIP)" -DQUORVEX_REQUIRE_ALL=$(QUORVEX_REQUIRE_ALL)
# The test builds make the .deb too, to test it.
TESTING := -DBUILD_TESTING=ON -DQUORVEX_PACKAGE=ON $(GROUPS)
# What make test and make deps look for first, every group of it at once.
NEEDS_LIST ?= cmake/needs.txt
NEEDS_CHECK = rm -rf $(NEEDS) && cmake -S cmake/needs -B $(NEEDS) $(GROUPS) \
		-DQUORVEX_NEEDS_LIST=$(abspath $(NEEDS_LIST))
# make deps installs with sudo, unless it is root already.
SUDO    ?= $(if $(filter 0,$(shell id -u)),,sudo)
APT_INSTALL = $(strip $(SUDO) apt-get install)
# The browser tests' node modules are installed by make test wherever node and npm are.
NODE_MODULES := $(if $(and $(shell command -v node 2>/dev/null),$(shell command -v npm 2>/dev/null)),\
		node_modules/.package-lock.json)
# The fuzz build's compiler; with no clang++ about, the build says what it misses.
FUZZ_CXX ?= $(or $(shell command -v clang++ 2>/dev/null),c++)
# A test run that finds no tests has tested nothing. Each build's results go
# to test-results.xml in it, in JUnit's form, for CI to read.
CTEST   := ctest --output-on-failure --no-tests=error --output-junit test-results.xml -j $(JOBS)

.PHONY: all play test deps needs matrix fuzz soak bench package web clean

# The game and its tools, without the tests (`make test` builds those).
PLAIN   = cmake -S . -B $(BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEX_WERROR=$(WERROR) \
		-DBUILD_TESTING=OFF

all:
	$(PLAIN)
	cmake --build $(BUILD) -j $(JOBS)

# Only the game is built before it starts.
play:
	$(PLAIN)
	cmake --build $(BUILD) -j $(JOBS) --target quorvex
	cd stages && ../$(BUILD)/quorvex

# Every tool missing, of every group, is named in one message before anything
# is built. The browser tests use the page that `make web` builds, built once,
# here with warnings as errors.
test: $(NODE_MODULES)
	$(NEEDS_CHECK) -DQUORVEX_NEEDS_STOP=ON
	cmake -S . -B $(BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEX_WERROR=ON $(TESTING) \
		-DQUORVEX_PAGE_BUILD=$(CURDIR)/$(WEB)
	cmake --build $(BUILD) -j $(JOBS)
	$(CTEST) --test-dir $(BUILD)
	cmake -S . -B $(SAN) $(GEN) -DCMAKE_BUILD_TYPE=Debug -DQUORVEX_SANITIZE=ON -DQUORVEX_WERROR=ON \
		$(TESTING)
	cmake --build $(SAN) -j $(JOBS)
	$(CTEST) --test-dir $(SAN)
	$(MAKE) fuzz FUZZ_SECONDS=25 FUZZ_JOBS=1

# The node modules as package-lock.json pins them, installed again whenever it
# is newer; puppeteer-core drives Debian's Chromium and fetches no browser of its own.
node_modules/.package-lock.json: package-lock.json
	PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund
	touch $@

# Looks for everything cmake/needs.txt names (NEEDS_CI=ON: what only CI needs
# too), and writes the Debian packages of what is missing to $(NEEDS)/packages.
NEEDS_CI ?= OFF
needs:
	$(NEEDS_CHECK) -DQUORVEX_NEEDS_CI=$(NEEDS_CI)

# The packages make test names as missing, installed by the line it names.
# CMake reads the list, so where it is missing it is installed first.
deps:
	@command -v cmake >/dev/null || { echo "$(APT_INSTALL) cmake"; $(APT_INSTALL) cmake; }
	$(MAKE) needs
	@packages=$$(cat $(NEEDS)/packages); \
	if [ -z "$$packages" ]; then echo "Nothing to install: every package make test needs is here"; \
	else echo "$(APT_INSTALL) $$packages" && $(APT_INSTALL) $$packages; fi

# Every build type with g++ and with clang++, warnings as errors, the tests and
# the benchmarks built but not run, each in build-matrix/COMPILER-TYPE. They
# build side by side, sharing make's job slots (hence make's own generator).
MATRIX := $(foreach cxx,g++ clang++,$(foreach type,Debug Release RelWithDebInfo MinSizeRel,\
		build-matrix/$(cxx)-$(type)))
matrix:
	$(MAKE) -j$(JOBS) --output-sync=target $(MATRIX)
.PHONY: $(MATRIX)
$(MATRIX):
	cmake -S . -B $@ -G "Unix Makefiles" -DCMAKE_CXX_COMPILER=$(firstword $(subst -, ,$(notdir $@))) \
		-DCMAKE_BUILD_TYPE=$(lastword $(subst -, ,$@)) -DQUORVEX_WERROR=ON -DBUILD_TESTING=ON \
		-DQUORVEX_BENCH=ON $(GROUPS)
	+cmake --build $@

# The fuzz targets, built with clang's libFuzzer, ASan and UBSan, and no other tests.
fuzz:
	cmake -S . -B $(FUZZ) $(GEN) -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DQUORVEX_FUZZ=ON -DQUORVEX_FUZZ_SECONDS=$(FUZZ_SECONDS) -DQUORVEX_FUZZ_JOBS=$(FUZZ_JOBS) \
		-DQUORVEX_WERROR=ON \
		-DBUILD_TESTING=OFF $(GROUPS)
	cmake --build $(FUZZ) -j $(JOBS)
	$(CTEST) --test-dir $(FUZZ) -L fuzz $(if $(filter 1,$(FUZZ_JOBS)),,-j 1)

# Thousands of whole games under ASan and UBSan, a referee checking every pass.
soak:
	cmake -S . -B $(SOAK) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEX_SANITIZE=ON \
		-DBUILD_TESTING=OFF
	cmake --build $(SOAK) -j $(JOBS) --target quorvex_soak
	$(SOAK)/tests/quorvex_soak --games $(SOAK_GAMES) --minutes $(SOAK_MINUTES) --jobs $(JOBS)

# Release build without sanitizers; every figure is printed as a numbered row beside its target.
bench: $(NODE_MODULES)
	cmake -S . -B $(BENCH) $(GEN) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DQUORVEX_BENCH=ON \
		-DBUILD_TESTING=OFF
	cmake --build $(BENCH) -j $(JOBS) --target quorvex quorvex_micro quorvex_runs quorvex_check_bench \
		quorvex_next_figure
	$(BENCH)/bench/quorvex_runs --game $(BENCH)/quorvex --stages stages
	$(BENCH)/bench/quorvex_micro
	$(BENCH)/bench/quorvex_check_bench
	$(WEBPAGE) -DBENCH=ON -P cmake/web_page.cmake
	for engine in chromium firefox; do \
		QUORVEX_ENGINE=$$engine node bench/web/web_bench.js --page $(WEB)/quorvex.html \
			--watched $(WEB)/bench/web/quorvex_watched.html --no-gamepad $(WEB)/bench/web/quorvex_no_gamepad.html \
			--first-figure $$($(BENCH)/bench/quorvex_next_figure) || exit 1; \
	done

# The .deb, built as Debian builds its packages: no build type of CMake's, the
# flags of dpkg-buildflags with every hardening on, no tests.
DEBFLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
package:
	cmake -S . -B $(PKG) $(GEN) -DCMAKE_BUILD_TYPE=None -DBUILD_TESTING=OFF -DQUORVEX_WERROR=$(WERROR) \
		-DQUORVEX_PACKAGE=ON \
		-DCMAKE_CXX_FLAGS="$$($(DEBFLAGS) CXXFLAGS) $$($(DEBFLAGS) CPPFLAGS)" \
		-DCMAKE_EXE_LINKER_FLAGS="$$($(DEBFLAGS) LDFLAGS)"
	cmake --build $(PKG) -j $(JOBS)
	rm -f $(PKG)/*.deb
	cd $(PKG) && cpack -G DEB

# The game as one page, $(WEB)/quorvex.html, built with Debian's emscripten
# as the browser tests build it (cmake/web_page.cmake); `make bench` builds the
# pages the benchmarks play beside it (bench/web).
WEBPAGE = cmake -DSOURCE=$(CURDIR) -DBUILD=$(CURDIR)/$(WEB) -DWERROR=$(WERROR) -DJOBS=$(JOBS)
web:
	$(WEBPAGE) -P cmake/web_page.cmake

clean:
	rm -rf $(BUILD) $(SAN) $(FUZZ) $(BENCH) $(SOAK) $(PKG) $(WEB) $(NEEDS) build-matrix
