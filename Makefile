# The README's commands. Builds go to build/ (and build-san/ for the sanitizer run).
BUILD   := build
SAN     := build-san
FUZZ    := build-fuzz
# Seconds each fuzz target runs under `make fuzz`; `make test` gives each 25.
FUZZ_SECONDS ?= 600
BENCH   := build-bench
SOAK    := build-soak
PKG     := build-pkg
# Games `make soak` plays, and the most minutes on the game clock each may last.
SOAK_GAMES   ?= 6000
SOAK_MINUTES ?= 10
JOBS    := $(shell nproc 2>/dev/null || echo 2)
GEN     := $(if $(shell command -v ninja 2>/dev/null),-G Ninja,)
# Warnings are errors for the tests and CI; a plain build only shows them.
WERROR  ?= OFF

.PHONY: all play test fuzz soak bench package clean

all:
	cmake -S . -B $(BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEX_WERROR=$(WERROR)
	cmake --build $(BUILD) -j $(JOBS)

play: all
	cd stages && ../$(BUILD)/quorvex

test:
	$(MAKE) all WERROR=ON
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	cmake -S . -B $(SAN) $(GEN) -DCMAKE_BUILD_TYPE=Debug -DQUORVEX_SANITIZE=ON -DQUORVEX_WERROR=ON
	cmake --build $(SAN) -j $(JOBS)
	ctest --test-dir $(SAN) --output-on-failure -j $(JOBS)
	$(MAKE) fuzz FUZZ_SECONDS=25

# The fuzz targets, built with clang's libFuzzer, ASan and UBSan.
fuzz:
	cmake -S . -B $(FUZZ) $(GEN) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DQUORVEX_FUZZ=ON -DQUORVEX_FUZZ_SECONDS=$(FUZZ_SECONDS) -DQUORVEX_WERROR=ON
	cmake --build $(FUZZ) -j $(JOBS) --target fuzz_stage fuzz_check fuzz_console
	ctest --test-dir $(FUZZ) --output-on-failure -L fuzz -j $(JOBS)

# Thousands of whole games under ASan and UBSan, a referee checking every pass.
soak:
	cmake -S . -B $(SOAK) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEX_SANITIZE=ON
	cmake --build $(SOAK) -j $(JOBS) --target quorvex_soak
	$(SOAK)/tests/quorvex_soak --games $(SOAK_GAMES) --minutes $(SOAK_MINUTES) --jobs $(JOBS)

# Release build without sanitizers; every figure is printed as a numbered row beside its target.
bench:
	cmake -S . -B $(BENCH) $(GEN) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DQUORVEX_BENCH=ON
	cmake --build $(BENCH) -j $(JOBS) --target quorvex quorvex_micro quorvex_runs quorvex_check_bench
	$(BENCH)/bench/quorvex_runs --game $(BENCH)/quorvex --stages stages
	$(BENCH)/bench/quorvex_micro
	$(BENCH)/bench/quorvex_check_bench

# The .deb, built as Debian builds its packages: no build type of CMake's, the
# flags of dpkg-buildflags with every hardening on, no tests.
DEBFLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
package:
	cmake -S . -B $(PKG) $(GEN) -DCMAKE_BUILD_TYPE=None -DBUILD_TESTING=OFF -DQUORVEX_WERROR=$(WERROR) \
		-DCMAKE_CXX_FLAGS="$$($(DEBFLAGS) CXXFLAGS) $$($(DEBFLAGS) CPPFLAGS)" \
		-DCMAKE_EXE_LINKER_FLAGS="$$($(DEBFLAGS) LDFLAGS)"
	cmake --build $(PKG) -j $(JOBS)
	rm -f $(PKG)/*.deb
	cd $(PKG) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(SAN) $(FUZZ) $(BENCH) $(SOAK) $(PKG)
