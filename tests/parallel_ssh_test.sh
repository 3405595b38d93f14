#!/usr/bin/env bash
# The recipe across machines: GNU parallel cuts a text at line ends and
# sends the pieces over ssh to two other hosts and to this machine; the
# output, kept in order, must equal one run on the whole text, and each of
# the three must have translated some of the pieces.
#
# The two hosts are network namespaces made here, each with nothing but its
# loopback up and an sshd of its own listening on it, with a host key, a
# client key and an ssh configuration made for this run. ssh reaches a host
# through nc run inside its namespace, so no address outside these
# namespaces is used. Every host has on its PATH a verlix that notes the
# namespace it ran in and then runs the program under test.
#
#   parallel_ssh_test.sh VERLIX MAKE_CORPUS
set -euo pipefail
verlix=$1
make_corpus=$2

skip() {
  echo "$*: skipped"
  exit 77
}
((EUID == 0)) || skip "making network namespaces needs root"
ip=$(command -v ip) || skip "no ip command (Debian: iproute2)"
"$ip" netns list >/dev/null 2>&1 || skip "this ip has no netns"
sshd=/usr/sbin/sshd
[[ -x $sshd ]] || skip "no $sshd (Debian: openssh-server)"
for tool in ssh ssh-keygen:openssh-client nc:netcat-openbsd parallel; do
  command -v "${tool%%:*}" >/dev/null || skip "no ${tool%%:*} (Debian: ${tool#*:})"
done

tmp=${TMPDIR:-/tmp}
prefix=verlix-ssh-$$
work=$(mktemp -d "$tmp/$prefix.XXXXXX")
hosts=(host1 host2)

# Every process in a namespace made here was started by this run: end
# them, and only then delete the namespace (a namespace still in use would
# live on, nameless).
end_namespace() {
  local ns=$1 pids try
  for try in TERM TERM TERM TERM TERM KILL; do
    pids=$("$ip" netns pids "$ns" 2>/dev/null) || break
    [[ -n $pids ]] || break
    # shellcheck disable=SC2086 # one id a word
    kill -s "$try" $pids 2>/dev/null || true
    sleep 0.2
  done
  "$ip" netns del "$ns" || echo "could not delete the network namespace $ns"
}
cleanup() {
  local host
  for host in "${hosts[@]}"; do
    [[ -e /run/netns/$prefix-$host ]] && end_namespace "$prefix-$host"
  done
  wait
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# A run killed outright (ctest ends a test past its time limit with
# SIGKILL) leaves its namespaces and folder, named after its process id:
# those of runs no longer going are cleared here.
for ns in $("$ip" netns list | cut -d ' ' -f 1); do
  [[ $ns =~ ^verlix-ssh-([0-9]+)-host[0-9]+$ ]] || continue
  [[ -d /proc/${BASH_REMATCH[1]} ]] || end_namespace "$ns"
done
for folder in "$tmp"/verlix-ssh-*.??????; do
  [[ -d $folder && $folder =~ /verlix-ssh-([0-9]+)\.[^/]+$ ]] || continue
  [[ -d /proc/${BASH_REMATCH[1]} ]] || rm -rf "$folder"
done

ssh-keygen -q -t ed25519 -N '' -C verlix-test -f "$work/client_key"
cp "$work/client_key.pub" "$work/authorized_keys"

# verlix on every host's PATH.
mkdir "$work/bin"
# shellcheck disable=SC2016 # the wrapper's own expansions
{
  echo '#!/bin/bash'
  printf 'where=$(%q netns identify)\n' "$ip"
  printf 'echo "${where:-this machine}" >> %q\n' "$work/ran"
  # A program for another processor, run through an emulator here, needs
  # its libraries' place in the sessions too, which ssh does not pass on.
  [[ -n ${QEMU_LD_PREFIX:-} ]] && printf 'export QEMU_LD_PREFIX=%q\n' "$QEMU_LD_PREFIX"
  printf 'exec %q "$@"\n' "$verlix"
} > "$work/bin/verlix"
chmod +x "$work/bin/verlix"

# sshd keeps its unprivileged child in this folder, as Debian's service does.
mkdir -p /run/sshd
for host in "${hosts[@]}"; do
  ns=$prefix-$host
  if ! error=$("$ip" netns add "$ns" 2>&1); then
    skip "cannot make a network namespace ($error)"
  fi
  "$ip" -n "$ns" link set lo up
  ssh-keygen -q -t ed25519 -N '' -C "$host" -f "$work/$host.key"
  echo "$host $(cut -d ' ' -f 1,2 "$work/$host.key.pub")" >> "$work/known_hosts"
  cat > "$work/$host.sshd_config" <<EOF
ListenAddress 127.0.0.1:22
HostKey $work/$host.key
PidFile none
AuthorizedKeysFile $work/authorized_keys
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
SetEnv PATH=$work/bin:/usr/bin:/bin
EOF
  "$sshd" -t -f "$work/$host.sshd_config"
  "$ip" netns exec "$ns" "$sshd" -D -f "$work/$host.sshd_config" -E "$work/$host.sshd.log" &
done
for host in "${hosts[@]}"; do
  for ((try = 0; try < 50; try++)); do
    "$ip" netns exec "$prefix-$host" nc -z 127.0.0.1 22 2>/dev/null && break
    sleep 0.1
  done
done

cat > "$work/ssh_config" <<EOF
Host ${hosts[*]}
  User root
  ProxyCommand $ip netns exec $prefix-%h nc 127.0.0.1 22
  IdentityFile $work/client_key
  IdentitiesOnly yes
  IdentityAgent none
  BatchMode yes
  StrictHostKeyChecking yes
  UserKnownHostsFile $work/known_hosts
  GlobalKnownHostsFile /dev/null
  ConnectTimeout 10
EOF

# 1 MiB pieces of a 12 MiB text, two at a time on each of the three.
"$make_corpus" 12 5 > "$work/big.txt"
"$verlix" < "$work/big.txt" > "$work/whole.out" 2>/dev/null
"$verlix" < /dev/null 2> "$work/banner" > /dev/null
mkdir "$work/parallel"
status=0
PATH=$work/bin:$PATH PARALLEL_HOME=$work/parallel timeout -k 5 40 \
  parallel --will-cite --pipepart -a "$work/big.txt" --block 1M -k -j 2 \
  -S "${hosts[0]},${hosts[1]},:" --ssh "ssh -F $work/ssh_config" verlix \
  > "$work/pieces.out" 2> "$work/parallel.err" < /dev/null || status=$?

failed() {
  echo "$*"
  echo "--- parallel's standard error, without the banners:"
  grep -v -x -F -f "$work/banner" "$work/parallel.err" | head -n 20 || true
  for host in "${hosts[@]}"; do
    echo "--- $host's sshd log:"
    tail -n 10 "$work/$host.sshd.log" || true
  done
  exit 1
}
((status != 124)) || failed "parallel did not finish within 40 s"
((status == 0)) || failed "parallel ended with status $status"
touch "$work/ran"
pieces=$(wc -l < "$work/ran")
((pieces >= 12)) || failed "only $pieces pieces were translated"
for where in "${hosts[@]/#/$prefix-}" "this machine"; do
  count=$(grep -c -x -F "$where" "$work/ran") || true
  ((count > 0)) || failed "no piece was translated on ${where#"$prefix-"}"
  echo "${where#"$prefix-"}: $count pieces"
done
cmp "$work/whole.out" "$work/pieces.out" ||
  failed "the pieces' output differs from a single run"
echo "$(stat -c %s "$work/big.txt") bytes in $pieces pieces over ssh: the same output as one run"
