#!/usr/bin/env python3
"""Load generator for norvan-server: CLIENTS clients post one photo to /adjust
again and again for SECONDS (after a 503 they wait its Retry-After). Prints
`bench server_load_<N>_clients_*` lines: OK replies per second, p50/p95 reply
time, 503 replies, connection resets or other failures, and the server's peak
resident memory (from /proc). Asserts nothing.

usage: server-load.py BASE_URL SERVER_PID PHOTO CLIENTS [SECONDS]"""
import http.client
import sys
import threading
import time
import urllib.parse
import uuid


def main():
    base, pid, photo, clients = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
    seconds = float(sys.argv[5]) if len(sys.argv) > 5 else 15
    url = urllib.parse.urlparse(base)
    boundary = uuid.uuid4().hex
    data = open(photo, "rb").read()
    body = (f"--{boundary}\r\nContent-Disposition: form-data; name=\"exposure\"\r\n\r\n20\r\n"
            f"--{boundary}\r\nContent-Disposition: form-data; name=\"file\"; filename=\"p.png\"\r\n"
            f"Content-Type: image/png\r\n\r\n").encode() + data + f"\r\n--{boundary}--\r\n".encode()
    headers = {"Content-Type": f"multipart/form-data; boundary={boundary}"}
    lock = threading.Lock()
    times, counts = [], {"ok": 0, "busy": 0, "failed": 0}
    stop = time.monotonic() + seconds

    def client():
        while time.monotonic() < stop:
            start = time.monotonic()
            wait = 0.0
            try:
                c = http.client.HTTPConnection(url.hostname, url.port, timeout=120)
                c.request("POST", "/adjust", body, headers)
                r = c.getresponse()
                r.read()
                c.close()
                kind = "ok" if r.status == 200 else "busy" if r.status == 503 else "failed"
                if r.status == 503:
                    wait = float(r.getheader("Retry-After", "1"))
            except OSError:
                kind = "failed"
                wait = 1.0
            with lock:
                counts[kind] += 1
                times.append(time.monotonic() - start)
            time.sleep(wait)

    started = time.monotonic()
    threads = [threading.Thread(target=client) for _ in range(clients)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    elapsed = time.monotonic() - started
    peak = 0
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmHWM"):  # the server's peak so far
            peak = int(line.split()[1]) // 1024
    times.sort()
    pct = lambda p: times[min(len(times) - 1, int(p * len(times)))] * 1000 if times else 0
    name = f"server_load_{clients}_clients"
    print(f"bench {name}_ok_per_s {counts['ok'] / elapsed:.2f}")
    print(f"bench {name}_p50_ms {pct(0.5):.0f}")
    print(f"bench {name}_p95_ms {pct(0.95):.0f}")
    print(f"bench {name}_busy_replies {counts['busy']}")
    print(f"bench {name}_resets_or_failures {counts['failed']}")
    print(f"bench {name}_peak_rss_mb {peak}")


main()
