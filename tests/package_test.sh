#!/usr/bin/env bash
# The Debian package as a user gets it: builds it with CPack from a finished
# build directory, checks the dependencies it declares, unpacks it into a
# scratch root with dpkg -x and runs the programs from there.
# Usage: package_test.sh BUILD_DIR SAMPLE_KEN_ALL VERSION WITH_WINDOW(ON|OFF)
set -euo pipefail

build="$1"
sample="$2"
version="$3"
with_window="$4"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/quelbin-package-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

log="$scratch/cpack.log"
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$log" 2>&1; then
  cat "$log" >&2
  fail "cpack -G DEB"
fi
debs=("$scratch"/out/*.deb)
((${#debs[@]} == 1)) || fail "expected one package, got: ${debs[*]}"
deb="${debs[0]}"

depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
required=(libc6 libstdc++6 libarchive13 libexpat1 libxlsxwriter4)
if [[ "$with_window" == ON ]]; then
  required+=(libqt6widgets6 libqt6gui6 libqt6core6 libqt6svg6 fonts-ipafont-gothic)
fi
# The names alone, without their versions, each between blanks.
names=" $(sed -E 's/ \([^)]*\)//g; s/[,|]/ /g' <<<"$depends") "
for package in "${required[@]}"; do
  [[ "$names" == *" $package "* ]] || fail "Depends lacks $package"
done

root="$scratch/root"
dpkg -x "$deb" "$root"
files=(usr/bin/quelbin-cli usr/share/man/man1/quelbin-cli.1.gz)
if [[ "$with_window" == ON ]]; then
  files+=(usr/bin/quelbin usr/share/applications/quelbin.desktop
          usr/share/applications/quelbin-book.desktop
          usr/share/icons/hicolor/scalable/apps/quelbin.svg
          usr/share/metainfo/io.github.quelbin.Quelbin.metainfo.xml)
fi
for file in "${files[@]}"; do
  [[ -s "$root/$file" ]] || fail "the package has no $file"
done
if [[ "$with_window" == ON ]]; then
  grep -qx 'Exec=quelbin --book --desktop' "$root/usr/share/applications/quelbin-book.desktop" ||
    fail "quelbin-book.desktop does not start the address-book window"
fi

[[ "$("$root/usr/bin/quelbin-cli" --version)" == "quelbin-cli $version" ]] ||
  fail "quelbin-cli --version from the package said: $("$root/usr/bin/quelbin-cli" --version)"
zcat "$root/usr/share/man/man1/quelbin-cli.1.gz" | grep -q '^\.TH QUELBIN-CLI' ||
  fail "the manual page has no title line"

# The unpacked program converts too, in a data directory of its own.
mkdir "$scratch/data"
cp "$sample" "$scratch/data/ken_all.csv"
got="$(cd "$scratch/data" && printf '100-0001\n' | "$root/usr/bin/quelbin-cli")"
[[ "$got" == $'100-0001\t東京都千代田区千代田' ]] || fail "quelbin-cli from the package said: $got"

echo "package: $(basename "$deb") unpacks into working programs"
