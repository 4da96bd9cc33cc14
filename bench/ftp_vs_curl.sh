#!/usr/bin/env bash
# A 100 MB upload to a loopback pyftpdlib server (plain, then TLS with a
# certificate made here) by the delivery's own FTP code against `curl -T`,
# alternating, best of nine wall times each (the machine may be shared). Prints the ratio (ours /
# curl; 1 or below is the goal) of the wall times and of the client's CPU
# time (user + system, which a loaded machine disturbs less: the Python
# server is most of the wall time), and checks that both files arrived whole.
# Usage: bench/ftp_vs_curl.sh [path/to/bench_ftp_upload] [megabytes]
set -euo pipefail

HERE=$(cd "$(dirname "$0")/.." && pwd)
OURS=${1:-$HERE/build/release/bench/bench_ftp_upload}
MB=${2:-100}
[ -x "$OURS" ] || { echo "no bench_ftp_upload at $OURS (build the release preset)" >&2; exit 1; }
for tool in curl openssl cmp bc /usr/bin/time; do command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }; done
/usr/bin/python3 -c 'import pyftpdlib, OpenSSL' || { echo "python3-pyftpdlib and python3-openssl are needed" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/ftp_vs_curl.XXXXXX")
SERVER_PID=""
cleanup() { [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT
head -c $((MB * 1048576)) /dev/urandom > "$WORK/upload.dct"
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=bench -addext subjectAltName=IP:127.0.0.1 \
    -keyout "$WORK/key.pem" -out "$WORK/cert.pem" 2>/dev/null
cat "$WORK/cert.pem" "$WORK/key.pem" > "$WORK/server.pem"

start_server() {
    rm -rf "$WORK/root" && mkdir "$WORK/root"
    /usr/bin/python3 "$HERE/tests/support/ftp_server.py" --root "$WORK/root" --max-seconds 600 "$@" \
        > "$WORK/server.out" 2>/dev/null &
    SERVER_PID=$!
    for _ in $(seq 100); do grep -q PORT "$WORK/server.out" 2>/dev/null && break; sleep 0.05; done
    PORT=$(awk '/PORT/ {print $2}' "$WORK/server.out")
}
stop_server() { kill "$SERVER_PID"; wait "$SERVER_PID" 2>/dev/null || true; SERVER_PID=""; }

# "wall cpu" seconds of one run.
timed() { /usr/bin/time -o "$WORK/time" -f "%e %U %S" "$@" >/dev/null; awk '{print $1, $2 + $3}' "$WORK/time"; }
min() { if [ -z "$1" ] || [ "$(echo "$2 < $1" | bc -l)" = 1 ]; then echo "$2"; else echo "$1"; fi; }

run_case() {
    local name=$1 curl_tls=$2 ow="" oc="" tw="" tc="" w c
    shift 2
    start_server "$@"
    for _ in $(seq 9); do
        read -r w c < <(timed "$OURS" "127.0.0.1:$PORT" typist secret "$WORK/upload.dct" ours.dct)
        ow=$(min "$ow" "$w"); oc=$(min "$oc" "$c")
        read -r w c < <(timed curl -sS $curl_tls -T "$WORK/upload.dct" "ftp://typist:secret@127.0.0.1:$PORT/curl.dct")
        tw=$(min "$tw" "$w"); tc=$(min "$tc" "$c")
    done
    cmp "$WORK/upload.dct" "$WORK/root/ours.dct" && cmp "$WORK/upload.dct" "$WORK/root/curl.dct"
    stop_server
    printf '%-5s %d MB  wall: tavrine %6.3f s, curl -T %6.3f s, ratio %.2f   client CPU: %.3f s, %.3f s, ratio %.2f\n' \
        "$name" "$MB" "$ow" "$tw" "$(echo "$ow / $tw" | bc -l)" "$oc" "$tc" "$(echo "$oc / $tc" | bc -l)"
}

run_case plain ""
SSL_CERT_FILE="$WORK/cert.pem" run_case TLS "--ssl-reqd --cacert $WORK/cert.pem" --cert "$WORK/server.pem"
