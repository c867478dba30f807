# The README's commands. Builds go to build/ (and build-san/ for the sanitizer run).
BUILD   := build
SAN     := build-san
JOBS    := $(shell nproc 2>/dev/null || echo 2)
GEN     := $(if $(shell command -v ninja 2>/dev/null),-G Ninja,)

.PHONY: all play test clean

all:
	cmake -S . -B $(BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

play: all
	cd stages && ../$(BUILD)/quorvex

test: all
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	cmake -S . -B $(SAN) $(GEN) -DCMAKE_BUILD_TYPE=Debug -DQUORVEX_SANITIZE=ON
	cmake --build $(SAN) -j $(JOBS)
	ctest --test-dir $(SAN) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(SAN)
