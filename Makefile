# The two set-up commands of the README, plus a plain build, the Debian package and the DOS demo.
.PHONY: demo check build deb clean dosdemo

demo:
	scripts/demo.sh

# The DOS picture viewer in DOSBox (headless without a display: the screen saved as a PNG).
dosdemo:
	scripts/dosdemo.sh

check:
	scripts/check.sh

build:
	scripts/deps.sh cmake g++ make libpng-dev nasm
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DINCPACK_TESTS=OFF -DINCPACK_BENCH=OFF
	cmake --build build/release -j

# The Debian package of the programs and the decoder routines: build/deb/incpack_<version>_<arch>.deb
deb:
	scripts/deps.sh cmake g++ make libpng-dev dpkg-dev nasm
	cmake -S . -B build/deb -DCMAKE_BUILD_TYPE=Release -DINCPACK_TESTS=OFF -DINCPACK_BENCH=OFF -DINCPACK_X86=OFF
	cmake --build build/deb -j
	cd build/deb && cpack -G DEB
	@ls build/deb/*.deb

clean:
	rm -rf build
