#!/usr/bin/env python3
"""A slow print system for tests: a socket in front of the private print
server's that passes everything through, but holds back each answer for a
number of seconds, as a loaded scheduler or a slow network does.

    slow-print-server.py LISTEN_SOCKET SCHEDULER_SOCKET DELAY_SECONDS

Clients reach it with CUPS_SERVER=LISTEN_SOCKET. It runs until it is killed.
"""

import os
import socket
import sys
import threading
import time

CHUNK = 65536


def pass_requests(client, scheduler, asked):
    """Client to scheduler, at once; notes that an answer is now owed."""
    try:
        while True:
            data = client.recv(CHUNK)
            if not data:
                break
            asked.set()
            scheduler.sendall(data)
    except OSError:
        pass
    finally:
        try:
            scheduler.shutdown(socket.SHUT_WR)
        except OSError:
            pass


def pass_answers(scheduler, client, asked, delay):
    """Scheduler to client: the first bytes of each answer wait `delay`."""
    try:
        while True:
            data = scheduler.recv(CHUNK)
            if not data:
                break
            if asked.is_set():
                asked.clear()
                time.sleep(delay)
            client.sendall(data)
    except OSError:
        pass
    finally:
        try:
            client.shutdown(socket.SHUT_WR)
        except OSError:
            pass


def serve(client, scheduler_path, delay):
    scheduler = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        scheduler.connect(scheduler_path)
    except OSError:
        client.close()
        return
    asked = threading.Event()
    threads = [
        threading.Thread(target=pass_requests, args=(client, scheduler, asked), daemon=True),
        threading.Thread(target=pass_answers, args=(scheduler, client, asked, delay), daemon=True),
    ]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    client.close()
    scheduler.close()


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    listen_path, scheduler_path, delay = sys.argv[1], sys.argv[2], float(sys.argv[3])
    if os.path.exists(listen_path):
        os.unlink(listen_path)
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(listen_path)
    server.listen(64)
    while True:
        client, _ = server.accept()
        threading.Thread(target=serve, args=(client, scheduler_path, delay), daemon=True).start()


if __name__ == "__main__":
    main()
