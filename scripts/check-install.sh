#!/usr/bin/env bash
# Uses a finished build as its users would: installs it into a temporary prefix, builds
# the library examples against that prefix alone with find_package(zet) and with pkg-config
# and runs them, checks the man page against the tool's help, and builds and inspects the
# Debian package.
# Usage: scripts/check-install.sh <build folder>
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "check-install: $*" >&2
  exit 1
}

echo "-- install into a temporary prefix"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for path in bin/monofan lib/libzet.a include/zet/zet.h lib/cmake/zet/zetConfig.cmake lib/cmake/zet/zetTargets.cmake \
  lib/pkgconfig/zet.pc share/man/man1/monofan.1; do
  [[ -e $prefix/$path ]] || fail "$path is not installed"
done
headers=$(cd "$prefix/include/zet" && find . -name '*.h' -printf '%P\n' | sort)
umbrella=$(sed -n 's/^#include "zet\/\(.*\)"$/\1/p' "$prefix/include/zet/zet.h" | sort)
[[ $umbrella == "$(grep -vx zet.h <<<"$headers")" ]] || fail "zet.h does not include exactly the installed headers"
private=$(grep -E '^mp3/|Helper\.h$|^audiofiles/(formats/|split/|merge/|StagedFrame|FrameAppender|SampleFormatName)|^files/(Trash|FileHandle|FileCopier|PathLimits)\.h$|^utils/(StandardStreams|Interruption|OpenFileLimit|SystemInfos)\.h$' <<<"$headers" || true)
[[ -z $private ]] || fail "private headers are installed: $private"

example=$source_dir/examples/multichannel.wav
# The example's four channels peak at half of full scale, as sox measures them too.
expected="WAV File, 48000 Hz, 48000 frames
channel 1: peak 0.5
channel 2: peak 0.5
channel 3: peak 0.5
channel 4: peak 0.5"
check_peaks() {
  local output
  output=$("$1" "$example")
  [[ $output == "$expected" ]] || fail "$1 printed: $output"
}
# The channel that extract-channel writes holds the samples that sox reads from that channel
# of the input, bit for bit, in a mono file of the input's rate and depth; an existing output
# is refused with one message and left as it was.
check_extract() {
  local output=$work/channel-3.wav status=0 errors before
  rm -f "$output"
  "$1" "$example" 3 "$output" || fail "$1 failed"
  [[ "$(soxi -c "$output") $(soxi -r "$output") $(soxi -b "$output")" == "1 48000 24" ]] ||
    fail "$1 wrote $(soxi "$output")"
  cmp -s <(sox "$output" -t s24 -) <(sox "$example" -t s24 - remix 3) ||
    fail "$1 wrote other samples than sox reads from channel 3"
  before=$(md5sum <"$output")
  errors=$("$1" "$example" 1 "$output" 2>&1 >/dev/null) || status=$?
  [[ $status == 1 && $errors == *"File already exists \"$output\""* ]] ||
    fail "$1 did not refuse an existing output (status $status): $errors"
  [[ $(grep -c '^Exception occured' <<<"$errors") == 1 ]] || fail "$1 reported more than one message: $errors"
  [[ $(md5sum <"$output") == "$before" ]] || fail "$1 changed an existing output"
}

# The example includes <zet/zet.h>, so only the prefix on the include path proves that the
# installed headers are complete. A consumer's own headers with the library's folder names
# come first on its include path: our headers must never pick them up.
shadow=$work/consumer-headers
mkdir -p "$shadow/utils" "$shadow/text" "$shadow/files"
for header in utils/Exception.h text/String.h files/File.h; do
  echo '#error "a consumer header was picked up by the library"' >"$shadow/$header"
done
echo "-- the library examples, built with find_package(zet)"
cmake -S "$source_dir/examples/library" -B "$work/with-cmake" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="-I$shadow -Wall -Wextra" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/with-cmake" >/dev/null
check_peaks "$work/with-cmake/peaks"
check_extract "$work/with-cmake/extract-channel"

echo "-- the library examples, built with pkg-config as the README shows it"
flags=$(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --cflags --libs zet)
for program in peaks extract-channel; do
  # shellcheck disable=SC2086 # the flags are words
  c++ -std=c++20 -O2 -Wall -Wextra -I"$shadow" -o "$work/$program" "$source_dir/examples/library/$program.cpp" $flags
done
check_peaks "$work/peaks"
check_extract "$work/extract-channel"

echo "-- the man page"
page=$prefix/share/man/man1/monofan.1
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
[[ -z $warnings ]] || fail "man page warnings: $warnings"
# Every option of the help has an entry in OPTIONS that begins with its description.
help=$("$prefix/bin/monofan" -h || true)
options=$(sed -n 's/^     \(--*[a-z][a-z-]*\) *: \(.*\)$/\1 \2/p' <<<"$help")
[[ -n $options ]] || fail "no options in the help: $help"
while read -r option description; do
  escaped=${option//-/\\\\-} # as roff writes a dash, as a pattern
  entry=$(sed -n '/^\.SH OPTIONS/,/^\.SH/p' "$page" | grep -A2 '^\.TP$' | grep -A1 "^\.B[IR]* ${escaped}\b" || true)
  [[ -n $entry ]] || fail "the man page has no entry for $option"
  grep -qi "^${description}" <<<"$entry" || fail "the man page does not describe $option as \"$description\""
done <<<"$options"
version=$("$prefix/bin/monofan" --version)
version=${version%%$'\n'*}
grep -q "^\.TH MONOFAN 1 [^ ]* \"${version}\"" "$page" || fail "the man page's title does not name $version"

echo "-- the Debian package"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >/dev/null
deb=$(echo "$work"/deb/*.deb)
[[ -f $deb ]] || fail "cpack made no .deb"
info=$(dpkg-deb --info "$deb")
contents=$(dpkg-deb --contents "$deb")
grep -q '^ Package: monofan$' <<<"$info" || fail "wrong package name: $info"
grep -q "^ Version: ${version#monofan }$" <<<"$info" || fail "the package's version is not that of $version: $info"
if ldd "$prefix/bin/monofan" | grep -q libsndfile; then
  grep -Eq '^ Depends:.*\blibsndfile1\b' <<<"$info" || fail "the package does not depend on libsndfile: $info"
fi
if ldd "$prefix/bin/monofan" | grep -q libFLAC; then
  grep -Eq '^ Depends:.*\blibflac' <<<"$info" || fail "the package does not depend on libFLAC: $info"
fi
grep -q ' \./usr/bin/monofan$' <<<"$contents" || fail "the package lacks usr/bin/monofan: $contents"
grep -q ' \./usr/share/man/man1/monofan\.1\.gz$' <<<"$contents" || fail "the package lacks the man page: $contents"
for document in copyright changelog.gz; do
  grep -q " \./usr/share/doc/monofan/$document\$" <<<"$contents" || fail "the package lacks its $document: $contents"
done
! grep -Eq '/include/|\.a$|/cmake/|/pkgconfig/' <<<"$contents" || fail "the package holds development files: $contents"
dpkg-deb -x "$deb" "$work/unpacked"
packaged_help=$("$work/unpacked/usr/bin/monofan" -h || true)
[[ $packaged_help == "$help" ]] || fail "the packaged monofan does not run: $packaged_help"
zcat "$work/unpacked/usr/share/man/man1/monofan.1.gz" | cmp -s - "$page" || fail "the packaged man page differs"
# Both changelogs begin with the version that the tool names.
packaged_changes=$(zcat "$work/unpacked/usr/share/doc/monofan/changelog.gz" | head -n 1)
[[ $packaged_changes == "monofan (${version#monofan }) "* ]] || fail "the package's changelog begins with: $packaged_changes"
changes=$(grep -m 1 '^## ' "$source_dir/CHANGELOG.md")
[[ $changes == "## ${version#monofan } "* ]] || fail "CHANGELOG.md begins with: $changes"
echo "$info" | sed -n 's/^ \(Package\|Version\|Depends\): /  \1: /p'
if command -v lintian >/dev/null; then
  echo "-- lintian"
  findings=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v "^running with root privileges" || true)
  [[ -z $findings ]] || echo "$findings"
  # The placeholder maintainer address is the one finding allowed: a build to publish sets its own.
  unexpected=$(grep -Ev ': bogus-mail-host(-in-debian-changelog)? (Maintainer )?monofan@localhost\b' <<<"$findings" || true)
  [[ -z $unexpected ]] || fail "lintian finds more than the placeholder maintainer address: $unexpected"
fi
echo "check-install: the installed tool, library, man page and Debian package are usable"
