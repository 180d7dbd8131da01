# make run   installs what is missing, builds and starts the game
# make test  installs what is missing, builds and runs every test
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PACKAGES := g++ cmake make pkg-config libsdl2-dev libsdl2-ttf-dev libfontconfig-dev \
            libgtest-dev fonts-noto-cjk python3-fonttools

.PHONY: run test build deps configure clean web serve

run: build
	cd $(BUILD_DIR)/dist && ./dalvo_41

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j$(JOBS)

build: configure
	cmake --build $(BUILD_DIR) -j$(JOBS)

configure: deps
	@[ -f $(BUILD_DIR)/CMakeCache.txt ] || cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo

deps:
	@bash tools/install_packages.sh $(PACKAGES)

# The browser build: build-web/dist/ served on 127.0.0.1.
web: deps
	bash web/build.sh

serve: web
	/usr/bin/python3 web/serve.py build-web/dist

clean:
	rm -rf $(BUILD_DIR) build-web
