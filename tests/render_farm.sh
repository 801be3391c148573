#!/usr/bin/env bash
# A render farm on this machine: three hosts in network namespaces, each with an OpenSSH server
# and a working folder of its own, run the capture recipe of docs/capture.md through GNU
# parallel's --sshlogin, --retries and --return. Midway one host loses its server and its
# renders; the job must still bring back every frame.
# usage: tests/render_farm.sh VELK DATA OUT [FPS CHUNK]
# Writes OUT/frames (every frame, as brought back), OUT/show.mp4 (encoded from them), OUT/joblog
# and OUT/summary. Exit status 77 (a skip) with the reason where it cannot run: not root, no
# network namespaces, a program missing.
set -euo pipefail
velk=$1 data=$2 out=$3 fps=${4:-6} chunk=${5:-6}
skip() {
  echo "render farm: SKIP: $*"
  exit 77
}
[ "$(id -u)" = 0 ] || skip "needs root (network namespaces and an OpenSSH server per host)"
for program in ip ssh ssh-keygen parallel rsync perl unshare; do
  command -v "$program" >/dev/null || skip "$program is not installed (scripts/install-deps.sh --full)"
done
sshd=$(command -v sshd || echo /usr/sbin/sshd)
[ -x "$sshd" ] || skip "sshd is not installed (scripts/install-deps.sh --full)"

tag=vf$$ # the namespaces' and links' names: this run's own
work=$(mktemp -d /tmp/velk-farm.XXXXXX)
made_run_sshd=""
hosts=(1 2 3)
cleanup() {
  set +e
  for i in "${hosts[@]}"; do
    if ip netns list | grep -qw "$tag-$i"; then
      pids=$(ip netns pids "$tag-$i")
      [ -z "$pids" ] || kill -9 $pids 2>/dev/null
      ip netns del "$tag-$i"
    fi
    ip link del "${tag}h$i" 2>/dev/null
  done
  ip netns del "$tag-probe" 2>/dev/null
  [ -z "$made_run_sshd" ] || rmdir /run/sshd 2>/dev/null
  # The hosts' homes were mounts in their own namespaces, gone with them.
  rm -rf "$work"
}
trap cleanup EXIT
trap 'echo "render farm: failed at line $LINENO: $BASH_COMMAND"' ERR
ip netns add "$tag-probe" 2>/dev/null || skip "network namespaces are not available here"
ip netns del "$tag-probe"

# A private /24 that no address or route of this machine is in.
net=""
for attempt in $(seq 1 20); do
  candidate=10.$((100 + RANDOM % 100)).$((RANDOM % 250))
  if ! ip -4 addr | grep -q " $candidate\." && ! ip -4 route | grep -q "^$candidate\."; then
    net=$candidate
    break
  fi
done
[ -n "$net" ] || skip "no free private address range found"

ssh-keygen -q -t ed25519 -N '' -f "$work/client"
ssh-keygen -q -t ed25519 -N '' -f "$work/hostkey"
if [ ! -d /run/sshd ]; then
  mkdir -m 0755 /run/sshd
  made_run_sshd=1
fi
address() { echo "$net.$((4 * $1 + 2))"; }
for i in "${hosts[@]}"; do
  ns=$tag-$i
  ip netns add "$ns"
  ip link add "${tag}h$i" type veth peer name "${tag}n$i"
  ip link set "${tag}n$i" netns "$ns"
  ip addr add "$net.$((4 * i + 1))/30" dev "${tag}h$i"
  ip link set "${tag}h$i" up
  ip netns exec "$ns" ip addr add "$(address "$i")/30" dev "${tag}n$i"
  ip netns exec "$ns" ip link set "${tag}n$i" up
  ip netns exec "$ns" ip link set lo up
  mkdir -p "$work/host$i/home"
  cat >"$work/host$i/sshd_config" <<CONFIG
ListenAddress $(address "$i")
Port 22
HostKey $work/hostkey
PidFile $work/host$i/sshd.pid
AuthorizedKeysFile $work/client.pub
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
MaxStartups 50
MaxSessions 50
CONFIG
  # The namespaces share the disk: each host's root gets a home of its own, mounted over /root
  # in a mount namespace that only its server and what it starts see.
  ip netns exec "$ns" unshare --mount --propagation private sh -c \
    'mount --bind "$1" /root && exec "$2" -D -e -f "$3"' sh "$work/host$i/home" "$sshd" \
    "$work/host$i/sshd_config" 2>>"$work/host$i/sshd.log" &
  disown
done

ssh_cmd="ssh -F /dev/null -i $work/client -o BatchMode=yes -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR -o ConnectTimeout=5 -o ServerAliveInterval=1 -o ServerAliveCountMax=3"
for i in "${hosts[@]}"; do
  up=""
  for attempt in $(seq 1 50); do
    if $ssh_cmd "root@$(address "$i")" true 2>/dev/null; then
      up=1
      break
    fi
    sleep 0.2
  done
  [ -n "$up" ] || { cat "$work/host$i/sshd.log"; echo "render farm: host $i's server does not answer"; exit 1; }
done

# The recipe, as docs/capture.md gives it, run from a folder of the controller's own.
mkdir -p "$work/controller" "$out"
cd "$work/controller"
export HOME=$work/controller # parallel's own notes go here, not into the user's home
n=$("$velk" --frame-count --fps "$fps" --data "$data")
logins=1/root@$(address 1),1/root@$(address 2),1/root@$(address 3)
start=$(date +%s%N)
seconds_since_start() { local ns=$(($(date +%s%N) - start)); printf "%d.%03d" $((ns / 1000000000)) $((ns / 1000000 % 1000)); }
seq 0 "$chunk" $((n - 1)) |
  timeout 300 parallel --will-cite --joblog "$out/joblog" --retries 3 --timeout 120 \
    --ssh "$ssh_cmd" --sshlogin "$logins" --return chunks/{} --cleanup \
    LP_NUM_THREADS=1 "$velk" --export-frames {}:{= "\$_ += $((chunk - 1))" =} --out chunks/{} \
    --fps "$fps" --data "$data" >"$work/parallel.out" 2>&1 &
farm=$!

# Midway, once host 2 has written part of a range and not brought it back, its server and
# everything it started end at once, as when a machine loses power.
lost=$(address 2) killed="" ranges="" unreturned=0
for attempt in $(seq 1 1800); do
  done_jobs=0
  [ ! -f "$out/joblog" ] || done_jobs=$(($(wc -l <"$out/joblog") - 1))
  partial=""
  for dir in "$work"/host2/home/chunks/*/; do
    [ -d "$dir" ] || continue
    count=$(find "$dir" -name 'frame_*.png' | wc -l)
    [ "$count" -eq 0 ] || [ "$count" -ge "$chunk" ] || partial=1
  done
  if [ -n "$partial" ] && [ "$done_jobs" -ge 2 ]; then
    pids=$(ip netns pids "$tag-2")
    kill -9 $pids 2>/dev/null || true
    killed=$(seconds_since_start)
    # What it wrote and never returned is spoilt here: were any of it used, the frames would
    # not match one process's.
    for frame in $(find "$work/host2/home/chunks" -name 'frame_*.png'); do
      printf 'lost' >>"$frame"
      unreturned=$((unreturned + 1))
    done
    for dir in $(cd "$work/host2/home/chunks" && ls | sort -n); do
      ranges="$ranges $dir:$(find "$work/host2/home/chunks/$dir" -name 'frame_*.png' | wc -l)"
    done
    break
  fi
  kill -0 $farm 2>/dev/null || break
  sleep 0.05
done
status=0
wait $farm || status=$?
took=$(seconds_since_start)
cat "$work/parallel.out"
[ -n "$killed" ] || { echo "render farm: the job ended before host 2 could be stopped"; exit 1; }
[ "$status" = 0 ] || { echo "render farm: parallel failed with status $status"; cat "$out/joblog"; exit 1; }

# Only what came back counts: the frames left in the lost host's folder are not looked at.
mkdir -p "$out/frames"
find chunks -name 'frame_*.png' -exec mv -t "$out/frames" {} +
"$velk" --export "$out/show.mp4" --from-frames "$out/frames" --fps "$fps" --data "$data"
# Where the lost host's ranges were drawn in the end: parallel's job log has each job's last try.
awk -F'\t' 'NR > 1 && $7 != 0 { bad = 1 } END { exit bad }' "$out/joblog"
final() { awk -F'\t' -v r="--out chunks/$1 " 'index($NF " ", r) { print $2 "\t" $4 }' "$out/joblog"; }
{
  printf 'frames: %d at %d fps in ranges of %d, on 3 hosts, one job each at a time\n' "$n" "$fps" "$chunk"
  printf 'lost host: %s, stopped %.1f s into the job; its folder held %d frames\n' \
    "$lost" "$killed" "$unreturned"
  for held in $ranges; do
    range=${held%:*}
    read -r host seconds <<<"$(final "$range")"
    if [ "$host" = "root@$lost" ]; then
      echo "range $range (${held#*:} frames there): brought back before the host stopped"
    else
      printf 'range %s (%s frames there, never brought back): drawn again on %s in %.1f s\n' \
        "$range" "${held#*:}" "${host#root@}" "$seconds"
    fi
  done
  printf 'whole job: %.1f s\n' "$took"
} | tee "$out/summary"
grep -q 'drawn again' "$out/summary" || { echo "render farm: the lost host held no range"; exit 1; }
