# The two set-up commands of the README, plus a plain build.
.PHONY: demo check build clean dosdemo

demo:
	scripts/demo.sh

# The DOS picture viewer in DOSBox (headless without a display: the screen saved as a PNG).
dosdemo:
	scripts/dosdemo.sh

check:
	scripts/check.sh

build:
	scripts/deps.sh cmake g++ make libpng-dev
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DINCPACK_TESTS=OFF -DINCPACK_BENCH=OFF
	cmake --build build/release -j

clean:
	rm -rf build
