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
	scripts/deps.sh cmake g++ make nasm
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DINCPACK_TESTS=OFF -DINCPACK_BENCH=OFF
	cmake --build build/release -j

# The Debian package of the programs, the decoder routines and the man pages,
# build/deb/incpack_<version>_<arch>.deb, checked by lintian (an error or a warning fails).
deb:
	scripts/deps.sh cmake g++ make dpkg-dev lintian nasm
	cmake -S . -B build/deb -DCMAKE_BUILD_TYPE=Release -DINCPACK_TESTS=OFF -DINCPACK_BENCH=OFF -DINCPACK_X86=OFF
	cmake --build build/deb -j
	rm -f build/deb/*.deb && cd build/deb && cpack -G DEB
	lintian --fail-on error,warning build/deb/*.deb
	@ls build/deb/*.deb

clean:
	rm -rf build
