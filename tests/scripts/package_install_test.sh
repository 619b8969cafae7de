#!/usr/bin/env bash
# Installs the .deb into a scratch root with dpkg -x and runs the programs
# from there: the package holds what it promises, zuzad and yavctl start,
# yavctl makes a node and the agent runs on it headless. The systemd user
# unit and the system units of a cluster node pass systemd-analyze verify
# where systemd is present.
set -euo pipefail
deb=${1:?usage: package_install_test.sh PACKAGE.deb}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/package-test-XXXXXX")
agent=
cleanup() {
  [ -z "$agent" ] || kill -TERM "$agent" 2> /dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

dpkg -x "$deb" "$scratch/root"
root=$scratch/root
for file in usr/bin/zuzad usr/bin/yavctl usr/share/man/man1/zuzad.1.gz \
  usr/share/man/man1/yavctl.1.gz usr/share/icons/hicolor/scalable/apps/yav-service-pack.svg \
  usr/share/applications/zuzad.desktop etc/xdg/autostart/zuzad.desktop \
  usr/lib/systemd/user/zuzad.service usr/lib/systemd/system/zuzad@.service \
  usr/lib/systemd/system/yav-relay@.service usr/share/doc/yav-service-pack/README.md.gz \
  usr/share/doc/yav-service-pack/copyright usr/share/doc/yav-service-pack/changelog.Debian.gz; do
  [ -e "$root/$file" ] || fail "the package lacks /$file"
done
dpkg-deb -f "$deb" Depends | grep -q libc6 || fail "the package does not depend on libc6"

[ "$("$root/usr/bin/zuzad" --version)" = "YAV Service Pack v119d" ] || fail "zuzad --version"
node=$scratch/node
"$root/usr/bin/yavctl" --prefix "$node" init --id PC1 --pulse 200 > /dev/null || fail "yavctl init"
[ "$("$root/usr/bin/yavctl" --prefix "$node" status local-id)" = PC1 ] || fail "yavctl status"

"$root/usr/bin/zuzad" --headless --prefix "$node" > "$scratch/agent.out" 2>&1 &
agent=$!
for _ in $(seq 100); do
  [ "$("$root/usr/bin/yavctl" --prefix "$node" status running 'Service Pack')" = True ] && break
  sleep 0.1
done
[ "$("$root/usr/bin/yavctl" --prefix "$node" status running 'Service Pack')" = True ] ||
  fail "the installed agent did not register: $(cat "$scratch/agent.out")"
kill -TERM "$agent"
wait "$agent" || fail "the installed agent ended with status $?"
agent=
grep -q "zuzad: shut down" "$scratch/agent.out" || fail "the agent did not say it shut down"

# The unit, its command pointed at the scratch root and its man pages found
# there: any complaint (even one systemd only warns about) fails.
if command -v systemd-analyze > /dev/null; then
  mkdir "$scratch/unit"
  sed "s|/usr/bin/zuzad|$root/usr/bin/zuzad|" "$root/usr/lib/systemd/user/zuzad.service" \
    > "$scratch/unit/zuzad.service"
  complaints=$(MANPATH=$root/usr/share/man systemd-analyze verify "$scratch/unit/zuzad.service" 2>&1) ||
    fail "systemd-analyze verify: $complaints"
  [ -z "$complaints" ] || fail "systemd-analyze verify: $complaints"
  echo "systemd-analyze verify: the user unit is sound"
  # The system units of a cluster node, as an instance for a user.
  for unit in zuzad@ yav-relay@; do
    sed -e "s|/usr/bin/zuzad|$root/usr/bin/zuzad|" -e "s|/usr/bin/yavctl|$root/usr/bin/yavctl|" \
      "$root/usr/lib/systemd/system/$unit.service" > "$scratch/unit/${unit}yav.service"
    complaints=$(MANPATH=$root/usr/share/man systemd-analyze verify "$scratch/unit/${unit}yav.service" 2>&1) ||
      fail "systemd-analyze verify $unit: $complaints"
    [ -z "$complaints" ] || fail "systemd-analyze verify $unit: $complaints"
  done
  echo "systemd-analyze verify: the system units are sound"
fi
if command -v man > /dev/null; then
  for page in zuzad yavctl; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 > /dev/null)
    [ -z "$warnings" ] || fail "man $page: $warnings"
  done
fi
echo "package install test: $(basename "$deb") installs and runs from a scratch root"
