# The two commands of the README:
#   make demo   build everything, install the sample add-on into build/demo under Wine, show it
#   make test   build everything and run every test (host, host under ASan/UBSan, Windows under Wine)
# Both install missing toolchain packages first (scripts/setup-toolchain).

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
LWPACK := $(CURDIR)/build/host/lwpack

.PHONY: demo test setup host host-asan win32 clean

demo: win32
	scripts/demo

test: host host-asan win32
	scripts/run-tests

setup:
	@scripts/setup-toolchain

host: setup
	@cmake --preset host >/dev/null
	cmake --build --preset host -j $(JOBS)

host-asan: setup
	@cmake --preset host-asan >/dev/null
	cmake --build --preset host-asan -j $(JOBS)

win32: host
	@cmake --preset win32 -DLIBWEAVE_LWPACK=$(LWPACK) >/dev/null
	cmake --build --preset win32 -j $(JOBS)

clean:
	rm -rf build
