# The two set-up commands of the README, plus a plain build.
.PHONY: demo check build clean

demo:
	scripts/demo.sh

check:
	scripts/check.sh

build:
	scripts/deps.sh cmake g++ make libpng-dev
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DINCPACK_TESTS=OFF -DINCPACK_BENCH=OFF
	cmake --build build/release -j

clean:
	rm -rf build
