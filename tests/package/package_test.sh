#!/usr/bin/env bash
# Checks of the Debian package and the installed metadata.
# usage: package_test.sh CHECK BUILD-DIR SOURCE-DIR
# Exit 77 means skipped: the tool the check needs is not installed (the reason is printed).
set -euo pipefail
check=$1 build=$2 source=$3
work=$build/package-test
deb() { ls "$work"/pelmora_*.deb; }
need() { command -v "$1" >/dev/null || { echo "skipped: $1 is not installed"; exit 77; }; }
fail() { echo "FAIL: $*"; exit 1; }

case $check in
  build)
    need dpkg-shlibdeps
    rm -rf "$work" && mkdir -p "$work"
    # The package is built as scripts/package builds it: a release build installed under /usr.
    PELMORA_PACKAGE_BUILD=$build/package-build "$source/scripts/package" "$work" >"$work/package.log" 2>&1 ||
      { tail -40 "$work/package.log"; fail "scripts/package failed"; }
    deb
    ;;
  contents)
    need dpkg-deb
    listing=$(dpkg-deb -c "$(deb)" | awk '{print $6}' | sed 's|^\./|/|')
    for path in /usr/bin/pelmora /usr/bin/pelmora-remind /usr/lib/systemd/user/pelmora-remind.service \
                /etc/xdg/autostart/pelmora-remind.desktop /usr/share/man/man1/pelmora-remind.1.gz \
                /usr/share/pelmora/config.ini /usr/share/pelmora/skin.pelmorablack.ini \
                /usr/share/pelmora/skin.pelmoralight.ini /usr/share/pelmora/fonts.conf \
                /usr/share/applications/org.pelmora.Pelmora.desktop \
                /usr/share/metainfo/org.pelmora.Pelmora.metainfo.xml \
                /usr/share/icons/hicolor/scalable/apps/pelmora.svg /usr/share/man/man1/pelmora.1.gz \
                /usr/share/doc/pelmora/copyright /usr/share/doc/pelmora/changelog.gz; do
      grep -qx "$path" <<<"$listing" || fail "$path missing from the package"
    done
    # Every language whose source the tree holds.
    for source_file in "$source"/resources/lang/*.txt; do
      path=/usr/share/pelmora/lang.$(basename "$source_file")
      grep -qx "$path" <<<"$listing" || fail "$path missing from the package"
    done
    if grep -E '^/(usr/)?(include|lib/cmake|lib/pkgconfig)' <<<"$listing"; then fail "development files packaged"; fi
    depends=$(dpkg-deb -f "$(deb)" Depends)
    echo "Depends: $depends"
    for lib in libsdl2-2.0-0 libsdl2-image-2.0-0 libical3 libfreetype6 libharfbuzz0b libfontconfig1 libsystemd0; do
      grep -q "$lib" <<<"$depends" || fail "dependency $lib missing"
    done
    recommends=$(dpkg-deb -f "$(deb)" Recommends)
    echo "Recommends: $recommends"
    for font in fonts-noto-color-emoji 'fonts-noto-cjk | fonts-wqy-microhei'; do
      grep -qF "$font" <<<"$recommends" || fail "recommended font $font missing"
    done
    if grep -Eq -- '-dev\b|\b(cmake|ninja-build|gcc|g\+\+|clang|librsvg2-bin)\b' <<<"$depends"; then
      fail "a build tool is a dependency"
    fi
    # The unpacked program runs from its folder and finds its data beside it.
    root=$work/root && rm -rf "$root" && dpkg-deb -x "$(deb)" "$root"
    home=$(mktemp -d) && trap 'rm -rf "$home"' EXIT
    env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$home" "$root/usr/bin/pelmora" --version |
      grep -qx 'Pelmora [0-9.]*' || fail "--version of the unpacked program"
    env -i PATH=/usr/bin:/bin HOME="$home" "$root/usr/bin/pelmora-remind" --version | grep -q '[0-9]' ||
      fail "--version of the unpacked reminder service"
    grep -qx 'ExecStart=/usr/bin/pelmora-remind' "$root/usr/lib/systemd/user/pelmora-remind.service" ||
      fail "the user unit does not start the installed service"
    dpkg-deb -e "$(deb)" "$work/control"
    grep -qx /etc/xdg/autostart/pelmora-remind.desktop "$work/control/conffiles" || fail "autostart entry is no conffile"
    env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$home" \
      "$root/usr/bin/pelmora" --render "$home/month.png" --size 240x320 --date 2008-03-12
    [ "$(head -c 8 "$home/month.png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || fail "--render wrote no PNG"
    ;;
  lintian)
    need lintian
    # --fail-on error: warnings are reported but do not fail.
    lintian --fail-on error --no-tag-display-limit "$(deb)"
    ;;
  metainfo)
    need appstreamcli
    appstreamcli validate --no-net "$build/doc/org.pelmora.Pelmora.metainfo.xml"
    # With the project's address, the homepage and the README's pictures as screenshots.
    tmp=$(mktemp -d) && trap 'rm -rf "$tmp"' EXIT
    write() {
      cmake -DMETAINFO_TEMPLATE="$source/resources/org.pelmora.Pelmora.metainfo.xml.in" -DMETAINFO_OUTPUT="$tmp/$1" \
        -DPROJECT_VERSION=0.0 -DPELMORA_WEB_ADDRESS="$2" -P "$source/cmake/Metainfo.cmake"
    }
    write with.xml https://example.org/pelmora
    appstreamcli validate --no-net "$tmp/with.xml"
    grep -q '<url type="homepage">https://example.org/pelmora</url>' "$tmp/with.xml" || fail "no homepage"
    images=$(grep -o '<image>[^<]*</image>' "$tmp/with.xml" | sed 's|<[/]*image>||g')
    [ "$(wc -l <<<"$images")" = 4 ] || fail "not four screenshots: $images"
    for image in $images; do
      name=${image#https://example.org/pelmora/screenshots/}
      [ -f "$source/docs/$name" ] || fail "$image names no picture of docs/"
      grep -q "docs/$name" "$source/README.md" || fail "$name is not one of the README's pictures"
    done
    ! grep -q '<screenshots>' "$build/doc/org.pelmora.Pelmora.metainfo.xml" || fail "screenshots without an address"
    for bad in http://example.org https://example.org/ 'https://example.org/"x' 'https://example.org/?a&b'; do
      if write bad.xml "$bad" 2>/dev/null; then fail "address '$bad' taken"; fi
    done
    ;;
  desktop)
    need desktop-file-validate
    for entry in "$source/resources/org.pelmora.Pelmora.desktop" "$build/resources/pelmora-remind.desktop"; do
      out=$(desktop-file-validate "$entry" 2>&1) || { echo "$out"; fail "desktop entry $entry"; }
      [ -z "$out" ] || { echo "$out"; fail "desktop entry $entry has hints"; }
    done
    ;;
  manpage)
    need man
    for manual in pelmora.1 pelmora-remind.1; do
      warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$source/docs/$manual" 2>&1 >/dev/null)
      [ -z "$warnings" ] || { echo "$warnings"; fail "$manual: warnings"; }
    done
    ;;
  *) fail "unknown check $check" ;;
esac
echo "ok: $check"
