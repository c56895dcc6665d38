#!/usr/bin/env bash
# The database build through a real Slurm cluster: munge and Slurm from Debian, a one-node
# cluster on this machine (munged, slurmctld and slurmd with a configuration written into a
# scratch folder, on ports of their own), the 2- to 5-piece set built through
# scripts/slurm-dbgen.sh, and its files compared byte for byte with a local build.
#
# Usage: scripts/test-slurm.sh [QUOR]   (default: build-ci/tools/quor)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
source scripts/setup.sh
quor_install_packages slurm-wlm munge

quor="$(realpath "${1:-build-ci/tools/quor}")"
pieces=5
scratch="$(mktemp -d /tmp/quor-slurm-XXXXXX)"
pids=()
stop() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap stop EXIT
started=$(date +%s)

# munge: a fresh key and a socket of its own.
mkdir -p "$scratch/munge"
chmod 700 "$scratch/munge"
dd if=/dev/urandom of="$scratch/munge/munge.key" bs=1024 count=1 status=none
chmod 400 "$scratch/munge/munge.key"
socket="$scratch/munge/munge.socket"
munged --foreground --force --key-file="$scratch/munge/munge.key" --socket="$socket" \
  --pid-file="$scratch/munge/munged.pid" --log-file="$scratch/munge/munged.log" \
  --seed-file="$scratch/munge/munged.seed" >"$scratch/munged.out" 2>&1 &
pids+=($!)

# One node with every core and most of the memory; ports picked from the process id.
node="$(hostname -s)"
cpus="$(nproc)"
memory=$(($(awk '/MemTotal/ { print $2 }' /proc/meminfo) / 1024 * 3 / 4))
port=$((20000 + ($$ % 10000) * 2))
mkdir -p "$scratch/state" "$scratch/spool"
cat >"$scratch/slurm.conf" <<CONF
ClusterName=quortest
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$socket
CredType=cred/munge
StateSaveLocation=$scratch/state
SlurmdSpoolDir=$scratch/spool
SlurmctldPidFile=$scratch/slurmctld.pid
SlurmdPidFile=$scratch/slurmd.pid
SlurmctldLogFile=$scratch/slurmctld.log
SlurmdLogFile=$scratch/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MpiDefault=none
SwitchType=switch/none
SchedulerType=sched/backfill
SchedulerParameters=kill_invalid_depend
SelectType=select/cons_tres
SelectTypeParameters=CR_Core_Memory
ReturnToService=2
MinJobAge=30
NodeName=$node NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=$memory State=UNKNOWN
PartitionName=quor Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF="$scratch/slurm.conf"
for i in $(seq 50); do [ -S "$socket" ] && break; sleep 0.1; done
slurmctld -D -i -f "$SLURM_CONF" >"$scratch/slurmctld.out" 2>&1 &
pids+=($!)
slurmd -D -f "$SLURM_CONF" -N "$node" >"$scratch/slurmd.out" 2>&1 &
pids+=($!)
for i in $(seq 100); do
  sinfo -h -o %t 2>/dev/null | grep -q idle && break
  sleep 0.3
done
sinfo -h -o "%P %t %c %m" | grep -q idle || { echo "the test cluster did not come up"; tail -n 20 "$scratch"/*.out; exit 1; }
echo "== cluster up: $(sinfo -h -o '%n %c CPUs %m MB %t') after $(($(date +%s) - started)) s"

# The set through the cluster, and the same set built here.
if ! scripts/slurm-dbgen.sh "$quor" "$scratch/cluster" --pieces "$pieces" --cpus 2 --wait >/dev/null; then
  echo "the build through the cluster failed"
  tail -n 20 "$scratch"/cluster/slurm/*.log "$scratch/slurmctld.out" || true
  exit 1
fi
"$quor" dbgen "$scratch/local" --pieces "$pieces" >/dev/null
failed=0
for n in $(seq 2 "$pieces"); do
  for ext in idx cpr; do
    if ! cmp "$scratch/local/db$n.$ext" "$scratch/cluster/db$n.$ext"; then
      failed=1
    fi
  done
done
jobs=$(grep -vc '^#' "$scratch/cluster/slurm/plan.tsv")
if [ "$failed" -ne 0 ]; then
  echo "the cluster's files differ from the local build"
  exit 1
fi
echo "== Slurm: 2 to $pieces pieces, $jobs jobs, byte-identical to the local build, $(($(date +%s) - started)) s in all"
