# The commands of the README: `make run`, `make test` and `make package`.
# Each installs what a fresh Debian machine lacks, then builds.
SHELL := /bin/bash
BUILD := build
SANITIZE_BUILD := build-sanitize
FUZZ_BUILD := build-fuzz
FUZZ_SECONDS ?= 20
JOBS ?= 2
PREFIX ?=
INSTALL_PREFIX ?= /usr/local
# WERROR=ON|OFF sets warnings-as-errors; unset, each build keeps its setting
# (so `make run` after `make test` rebuilds nothing).
WERROR ?=
werror = $(if $(WERROR),-DYAV_WERROR=$(WERROR))
# Every build compiles its sources in batches of eight (a unity build): the
# headers and templates the sources share are compiled once per batch, which
# more than halves the time of the test build. Names at file scope must
# therefore differ between the files of one target.
unity := -DCMAKE_UNITY_BUILD=ON
PACKAGES := cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev \
  clang libclang-rt-14-dev libsqlite3-dev dpkg-dev procps util-linux openssh-server \
  openssh-client rsync sshfs strace

.PHONY: deps configure build build-all test test-sanitize fuzz run bench package package-test \
  lintian format clean install screenshots test-faults

deps:
	@missing=""; \
	for package in $(PACKAGES) $(EXTRA_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$package 2>/dev/null | grep -q "ok installed" || missing="$$missing $$package"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  sudo=""; [ "$$(id -u)" = 0 ] || sudo=sudo; \
	  $$sudo apt-get update -q && \
	  DEBIAN_FRONTEND=noninteractive $$sudo apt-get install -y -q --no-install-recommends $$missing; \
	fi

# The plain build: the programs, the window, the benchmarks and the package;
# the tests build and run under the sanitizers (test-sanitize).
configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DYAV_BUILD_TESTS=OFF \
	  -DCMAKE_INSTALL_PREFIX=/usr $(unity) $(werror)

# Only the two programs: what `make run` needs.
build: configure
	cmake --build $(BUILD) -j $(JOBS) --target zuzad yavctl

# Everything of the plain build, benchmarks and screenshot tool included.
build-all: configure
	cmake --build $(BUILD) -j $(JOBS)

# Four phases, each announced with the time since the start. Warnings are
# errors in every build.
TEST_START := $(shell date +%s)
phase = @echo; echo "== make test, phase $(1) of 4, at $$(( $$(date +%s) - $(TEST_START) )) s: $(2)"; echo
test:
	$(call phase,1,build the programs$(,) the window and the benchmarks (gcc$(,) RelWithDebInfo))
	$(MAKE) --no-print-directory build-all WERROR=ON
	$(call phase,2,build every test and run them all under ASan + UBSan (gcc$(,) Debug))
	$(MAKE) --no-print-directory test-sanitize WERROR=ON
	$(call phase,3,build the fuzz targets and run the five at once for $(FUZZ_SECONDS) s (clang))
	$(MAKE) --no-print-directory fuzz WERROR=ON
	$(call phase,4,build the .deb and install it into a scratch root)
	$(MAKE) --no-print-directory package-test
	@echo; echo "== make test passed in $$(( $$(date +%s) - $(TEST_START) )) s"
, := ,

# Line tables only (-g1): the sanitizers' reports keep files and lines, and
# the build is a fifth quicker than with full debug information.
test-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DYAV_SANITIZE=ON \
	  -DYAV_BUILD_BENCH=OFF $(werror) -DYAV_TEST_PCH=ON $(unity) -DCMAKE_CXX_FLAGS_DEBUG=-g1
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

DEMO ?=

# Each fuzz target runs FUZZ_SECONDS from the seeds in fuzz/corpus, all five
# at once; what they find new goes to the build directory, never into the
# repository, and their temporary nodes stay inside the build directory too.
FUZZ_TARGETS := databank inbox journal names text
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DYAV_FUZZ=ON -DYAV_BUILD_TESTS=OFF -DYAV_BUILD_BENCH=OFF -DYAV_BUILD_GUI=OFF \
	  $(unity) $(werror)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(FUZZ_TARGETS:%=%_fuzz)
	mkdir -p $(FUZZ_BUILD)/tmp
	pids=; for target in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus-$$target && \
	  TMPDIR=$(abspath $(FUZZ_BUILD))/tmp $(FUZZ_BUILD)/fuzz/$${target}_fuzz \
	    -max_total_time=$(FUZZ_SECONDS) -max_len=8192 -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/ \
	    $(FUZZ_BUILD)/corpus-$$target fuzz/corpus/$$target > $(FUZZ_BUILD)/fuzz-$$target.log 2>&1 & \
	  pids="$$pids $$!"; \
	done; \
	failed=0; \
	for pid in $$pids; do wait $$pid || failed=1; done; \
	for target in $(FUZZ_TARGETS); do \
	  echo "-- $$target:"; \
	  if [ $$failed = 1 ]; then tail -n 60 $(FUZZ_BUILD)/fuzz-$$target.log; \
	  else grep -E '^(stat::number_of_executed_units|stat::new_units_added|Done)' $(FUZZ_BUILD)/fuzz-$$target.log; fi; \
	done; \
	[ $$failed = 0 ]
	rm -rf $(FUZZ_BUILD)/tmp

run: build
ifeq ($(DEMO),cluster)
	scripts/run-cluster $(BUILD) $(PREFIX)
else
	scripts/run-agent $(BUILD) $(PREFIX)
endif

install: build
	cmake --build $(BUILD) -j $(JOBS) --target yav_docs
	cmake --install $(BUILD) --prefix "$(INSTALL_PREFIX)"

# The Debian package, in build/package.
package: build
	cmake --build $(BUILD) -j $(JOBS) --target yav_docs
	rm -f $(BUILD)/package/*.deb
	cd $(BUILD) && cpack -G DEB
	@ls $(BUILD)/package/*.deb

# Installs the package into a scratch root and runs the programs from there.
package-test: package
	tests/scripts/package_install_test.sh $(BUILD)/package/*.deb

# What lintian says of the package (lintian is installed when missing).
lintian: EXTRA_PACKAGES := lintian
lintian: package
	lintian --info $(BUILD)/package/*.deb

screenshots: build-all
	scripts/screenshots $(BUILD) docs

bench: build-all
	$(BUILD)/bench/yav_bench
	$(BUILD)/bench/yav_peers_bench
	$(BUILD)/bench/yav_shared_calls

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD) $(SHARED_BUILD)

# Every file-system call of set, entry pop, receive, post and a draining
# receiver failed (EIO, ENOSPC, EDQUOT) and killed at, one at a time, under
# strace (make test walks a sample of the same).
test-faults: deps
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DYAV_SANITIZE=ON \
	  -DYAV_BUILD_BENCH=OFF $(werror) -DYAV_TEST_PCH=ON $(unity) -DCMAKE_CXX_FLAGS_DEBUG=-g1
	cmake --build $(SANITIZE_BUILD) -j $(JOBS) --target yav_tests
	YAV_FAULT_WALK=full $(SANITIZE_BUILD)/tests/yav_tests --gtest_filter='FaultWalkTest.*'

# The hammers between two client mounts of a GlusterFS volume on this
# machine, beside the same workload on local disk, then docs/deploy.md
# followed step by step on two such mounts standing for two computers
# (scripts/test-deploy). Root and /dev/fuse.
# SHARED_OPTIONS: --quick, --with-defaults.
SHARED_OPTIONS ?=
.PHONY: test-shared
# A build of its own (the plain build has no tests, so no hammers): the
# optimised programs and the hammers, without the window.
SHARED_BUILD := build-shared
test-shared: deps
	cmake -S . -B $(SHARED_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DYAV_BUILD_TESTS=ON \
	  -DYAV_BUILD_BENCH=OFF -DYAV_BUILD_GUI=OFF $(unity) $(werror)
	cmake --build $(SHARED_BUILD) -j $(JOBS) --target shared_hammers zuzad yavctl
	scripts/test-shared $(SHARED_BUILD) $(SHARED_OPTIONS)
	scripts/test-deploy $(SHARED_BUILD)
