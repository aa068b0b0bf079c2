#!/usr/bin/env bash
# Runs a command in a new network namespace with only loopback up, to prove that it needs
# no network. Where the kernel or the container refuses a namespace, says why and runs the
# command as it is.
#   scripts/no-network.sh ctest --test-dir build/asan -L unit
set -uo pipefail
if reason=$(unshare -n true 2>&1); then
  echo "no-network: running inside 'unshare -n' with only loopback up"
  exec unshare -n bash -c 'ip link set lo up || exit 1; exec "$@"' no-network "$@"
fi
echo "no-network: SKIPPED the network namespace (unshare -n refused: ${reason:-no reason given}); running with the network"
exec "$@"
